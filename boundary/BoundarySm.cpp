/*
 * Adds to the shared boundary machine what synchronous chips need: PIM statuses handed to the
 * interface machines, and chip signals that bring retries forward. Subscriptions follow the PIM
 * status and the fabric's chips, and one reactor per chip watches its TCAM flag. Flag changes and
 * joining chips meet in chipSignal, which informs the back-off and arms the base's retry clock;
 * refusals reach the same clock through refusalQueued. The constructor programs with notifications
 * off, and the factory turns them on afterwards.
 */
#include "boundary/BoundarySm.h"

#include <vector>

#include "boundary/BoundaryTrace.h"
#include "zel/Construct.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::BoundarySm, &Fanorel::BoundarySm::BoundarySmIs);

namespace {
Vorn::DebugHandle *th() { return BoundaryTrace::debug<SyncBoundaryChips>(); }
}  // namespace

// The reactor on one chip: its boundary TCAM flag, whichever way it changes.
class BoundarySm::ZelChip : public Zel::NotifieeConst {
 public:
  ZelChip(BoundarySm *owner, SwitchChip const *chip) : Zel::NotifieeConst(chip), owner_(owner) {}
  // The cast holds because the constructor and chipIs hand this reactor nothing but a SwitchChip
  // or, on destruction, null.
  SwitchChip const *chip() const noexcept { return static_cast<SwitchChip const *>(notifier()); }
  void ownerDel() noexcept { owner_ = nullptr; }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    // The owner is tested before the chip is used: after ownerDel, a late change ends here.
    if (attr != SwitchChip::attrBoundaryTcamFree_ || !owner_ || isZombie()) return;
    DTRACE(th(), 9, "handleTcamFree chip {}", chip()->name());
    owner_->chipSignal();
  }

 private:
  BoundarySm *owner_;
};

BoundarySm::BoundarySm(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                       Vorn::PtrConst<PimStatus> prefixMrouteStatus, Vorn::Ptr<Fabric> fabric,
                       Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable)
    : BoundaryMachine(std::move(mfibStatus), std::move(fabric), std::move(clock), std::move(intfVlanIdTable),
                      "Fanorel::BoundarySm"),
      prefixMrouteStatus_(std::move(prefixMrouteStatus)) {
  // The base is already built at this point, so a throw runs its destructor and with it teardown.
  if (!prefixMrouteStatus_) throw Zel::NullArgumentException("Fanorel::BoundarySm", "prefixMrouteStatus");
  pimReactor_ = Vorn::make<Zel::Subscription<BoundarySm>>(this, &BoundarySm::pimDispatch, prefixMrouteStatus_.get());
  // Goes through this->fabric() because the parameter of the same name has been moved from.
  fabricReactor_ = Vorn::make<Zel::Subscription<BoundarySm>>(this, &BoundarySm::fabricDispatch, this->fabric().get());
  // Each chip signals as it is added, but no interface waits yet, so no retry is armed.
  for (auto const &[name, chip] : this->fabric()->chipColl()) chipIs(chip);
  // Comes last: programming calls intfSmCreated, which reads prefixMrouteStatus_, and a refusal
  // calls refusalQueued, which uses backoff_. From this constructor body the virtual calls reach
  // the overrides of this class.
  handleInitialized();
}

// Runs teardown itself instead of leaving it to the base destructor, because the interface
// machines delete their routes there and a virtual call made meanwhile must still find this
// class's overrides.
BoundarySm::~BoundarySm() {
  hasNotificationActiveIs(false);
  pimReactor_->ownerDel();
  pimReactor_->notifierIs(nullptr);
  fabricReactor_->ownerDel();
  fabricReactor_->notifierIs(nullptr);
  for (auto const &[name, r] : chip_) {
    // Cut first, so that nothing the next two calls set off can reach this machine.
    r->ownerDel();
    r->zelDoZombieReactors(true);
    r->notifierIs(nullptr);
  }
  chip_.clear();
  teardown();
}

Vorn::Ptr<BoundarySm> BoundarySm::BoundarySmIs(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                               Vorn::PtrConst<PimStatus> prefixMrouteStatus, Vorn::Ptr<Fabric> fabric,
                                               Vorn::PtrConst<Zel::Clock> clock,
                                               Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  auto sm = Vorn::make<BoundarySm>(std::move(mfibStatus), std::move(prefixMrouteStatus), std::move(fabric),
                                   std::move(clock), std::move(intfVlanIdTable));
  sm->hasNotificationActiveIs(true);
  return sm;
}

// This active_ is separate from the base's private flag, which guards the base's own reactors.
// Both start false and change together here, so the base call must stay.
void BoundarySm::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  BoundaryMachine::hasNotificationActiveIs(on);
  pimReactor_->notificationActiveIs(on);
  fabricReactor_->notificationActiveIs(on);
  for (auto const &[name, r] : chip_) r->notificationActiveIs(on);
}

// --- PIM statuses ---

void BoundarySm::pimDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != PimStatus::attrIntfStatus_ || !change.keyIs<Nivo::IntfId>()) return;
  handleIntfStatus(change.key<Nivo::IntfId>());
}

// Runs in a Reaction because new connected prefixes can get a waiting interface programmed and so
// empty the list.
void BoundarySm::handleIntfStatus(Nivo::IntfId intfId) {
  DTRACE(th(), 9, "{} handleIntfStatus", intfId);
  Vorn::Hold const keep(this);
  Reaction const reaction(*this);
  // An interface without a machine gets its status when the machine is built.
  if (auto *sm = intfSm(intfId.stringValue())) sm->prefixIntfStatusIs(prefixMrouteStatus_->intfStatus(intfId));
}

// Copies the interface ids before handling them, so the walk does not rely on the collection
// staying as it is.
void BoundarySm::handleIntfStatus() {
  if (!initialized()) return;
  std::vector<Nivo::IntfId> intfs;
  intfs.reserve(prefixMrouteStatus_->intfStatus().size());
  for (auto const &[intf, s] : prefixMrouteStatus_->intfStatus()) intfs.push_back(intf);
  for (auto const intf : intfs) handleIntfStatus(intf);
}

// Called inside handleIntfBoundary's Reaction, so NORMAL is judged after the pairs for the PIM
// status have been tried too. Without a status the new machine is left as built.
void BoundarySm::intfSmCreated(IntfSm &sm, Nivo::IntfId intfId) {
  if (auto const pim = prefixMrouteStatus_->intfStatus(intfId)) sm.prefixIntfStatusIs(pim);
}

// --- Chips ---

void BoundarySm::fabricDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Fabric::attrChip_ || !change.keyIs<std::string>()) return;
  std::string const name = change.key<std::string>();
  // What the fabric holds now decides, not the kind of change: a chip found under the name is
  // followed, a missing one is dropped.
  if (auto const chip = fabric()->chip(name))
    chipIs(chip);
  else
    chipDel(name);
}

// Three cases: the same chip object returns without a signal, another object under a known name
// re-points the existing reactor, and a new name gets its own reactor.
void BoundarySm::chipIs(Vorn::Ptr<SwitchChip> const &chip) {
  if (!chip) throw Zel::NullArgumentException("Fanorel::BoundarySm", "chip");
  if (auto const *r = chip_.find(chip->name())) {
    Vorn::Ptr<ZelChip> const reactor = *r;
    if (reactor->chip() == chip.get()) return;
    reactor->notifierIs(chip.get());
    if (!reactor->isZombie()) chipSignal();
    return;
  }
  auto reactor = Vorn::make<ZelChip>(this, chip.get());
  chip_.put(chip->name(), reactor);
  // Signalled by hand, since joining changes no flag that the reactor could report.
  chipSignal();
  // Takes the machine's present state: a chip added during construction stays silent until the
  // factory switches everything on.
  reactor->notificationActiveIs(active_);
}

// Sends no signal, as a chip that leaves makes no room. An unknown name changes nothing.
void BoundarySm::chipDel(std::string const &name) {
  Vorn::Ptr<ZelChip> reactor;
  if (!chip_.take(name, &reactor)) return;
  // Its routes stay recorded and go through it with their pairs.
  reactor->zelDoZombieReactors(true);
  reactor->ownerDel();
  reactor->notificationActiveIs(false);
}

void BoundarySm::chipDelAll() {
  while (!chip_.empty()) {
    // A copy, because chipDel takes the name by reference and removes the entry that holds it.
    std::string const name = chip_.firstKey();
    chipDel(name);
  }
}

// --- Retry ---

void BoundarySm::chipSignal() {
  // Told before handleTcamFree, which returns early when nothing waits; the back-off thus hears of
  // every signal.
  backoff_.signalled();
  handleTcamFree();
}

void BoundarySm::handleTcamFree() {
  DTRACE(th(), 9, "handleTcamFree waiting {}", unprogrammedIntfCount());
  // The flag's value is not read: any change may mean room. A pending retry keeps its deadline
  // (a back-off retry further out is brought forward).
  if (unprogrammedIntfCount() == 0) return;
  // At 100.0, a back-off retry due at 100.5 moves to 100.0001. A second signal at 100.00005 asks
  // for 100.00015, which is later, so a burst of signals ends in one pass.
  retryAt(now() + retryDelay);
}

// The refusal is recorded before the delay is asked for, since the answer depends on it. An empty
// answer arms nothing, and the interface then waits for a signal or a retry already armed.
void BoundarySm::refusalQueued(bool flagStillTrue) {
  backoff_.refusedIs(flagStillTrue);
  // A chip that refused with its flag true gives no signal: come back later, each time later.
  if (auto const delay = backoff_.nextRetryDelay()) retryAt(now() + *delay);
}

}  // namespace Fanorel
