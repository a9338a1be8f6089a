/*
 * Keeps one interface machine per bounded interface in step with the boundary statuses and the
 * VLAN table, and retries the interfaces a chip refused. Changes arrive through two subscriptions,
 * pass the dispatch filters and end in handleIntfBoundary, which drops the interface's machine and
 * builds a new one. Refusals come back through intfRefused into unprogrammedIntf_, which
 * handleClock works through when the clock reactor fires. Work that can empty that list runs
 * inside a Reaction, so nested steps are judged once, at the outermost end. The derived
 * constructor starts the first programming with handleInitialized, and the derived destructor runs
 * teardown.
 */
#include "boundary/BoundaryMachine.h"

#include <fmt/format.h>

#include <vector>

#include "boundary/BoundaryTrace.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
// Needs a VLAN that is not none: VLAN 10 gives "Vlan10". The caller tests isNone() first.
std::string vlanIntfName(Bridging::VlanIdOrNone vlan) { return fmt::format("Vlan{}", vlan.value()); }
}  // namespace

// The clock reactor: the retry pass at its deadline.
template <class Kind>
class BoundaryMachine<Kind>::ZelClock : public Zel::Clock::NotifieeConst {
 public:
  ZelClock(BoundaryMachine *owner, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), owner_(owner) {}
  // The owner is a raw pointer, so teardown clears it here; a deadline change after that finds
  // null and does nothing.
  void ownerDel() noexcept { owner_ = nullptr; }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::attrTimeMin_ && owner_ && !isZombie()) owner_->handleClock();
  }

 private:
  BoundaryMachine *owner_;
};

// The members are set in declaration order, and the depth is read before it is raised. The first
// scope sees 0 and is outermost; one opened inside it sees 1, so its waited_ stays false and its
// end raises nothing.
template <class Kind>
BoundaryMachine<Kind>::Reaction::Reaction(BoundaryMachine &m)
    : m_(m), outermost_(m.reactionDepth_++ == 0), waited_(outermost_ && !m.unprogrammedIntf_.empty()) {}

// NORMAL needs both ends: interfaces waiting when the outermost scope began and none now. If an
// interface leaves the list and is refused again within the scope, the list is not empty here and
// nothing is raised.
template <class Kind>
BoundaryMachine<Kind>::Reaction::~Reaction() {
  --m_.reactionDepth_;
  if (waited_ && m_.unprogrammedIntf_.empty() && !m_.tornDown_) m_.resourceDomain_.raiseNormalIfNoneWaits();
}

// Programs nothing itself: a refusal would call refusalQueued, which is pure virtual until the
// derived class is under construction. Notifications start off as well, since active_ is false.
template <class Kind>
BoundaryMachine<Kind>::BoundaryMachine(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                       Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                       Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, char const *className)
    : className_(className),
      mfibStatus_(std::move(mfibStatus)),
      fabric_(std::move(fabric)),
      clock_(std::move(clock)),
      intfVlanIdTable_(std::move(intfVlanIdTable)) {
  // Without an MFIB status no interface has a boundary: the machine programs nothing, and the
  // selection may start it on the TCAM inputs alone.
  if (!fabric_) throw Zel::NullArgumentException(className_, "fabric");
  if (!clock_) throw Zel::NullArgumentException(className_, "clock");
  if (!intfVlanIdTable_) throw Zel::NullArgumentException(className_, "intfVlanIdTable");
  resourceDomain_.fabricIs(fabric_.get());
  clockReactor_ = Vorn::make<ZelClock>(this, clock_.get());
  mfibReactor_ =
      Vorn::make<Zel::Subscription<BoundaryMachine>>(this, &BoundaryMachine::mfibDispatch, mfibStatus_.get());
  vlanReactor_ =
      Vorn::make<Zel::Subscription<BoundaryMachine>>(this, &BoundaryMachine::vlanDispatch, intfVlanIdTable_.get());
}

// Also covers a derived constructor that throws, where the derived destructor does not run. After
// a normal derived destructor this second teardown returns at once.
template <class Kind>
BoundaryMachine<Kind>::~BoundaryMachine() {
  teardown();
}

template <class Kind>
void BoundaryMachine<Kind>::teardown() {
  if (tornDown_) return;
  // Set before the interface machines go, because intfSmDelAll opens a Reaction and its end must
  // not raise NORMAL for a machine that is being destroyed.
  tornDown_ = true;
  // Named with its class to bypass the virtual override: this part switches off just the base's
  // reactors and the interface machines still present.
  BoundaryMachine::hasNotificationActiveIs(false);
  mfibReactor_->ownerDel();
  mfibReactor_->notifierIs(nullptr);
  vlanReactor_->ownerDel();
  vlanReactor_->notifierIs(nullptr);
  // The owner is cut before the deadline is touched, so the change of timeMin on the next line
  // cannot lead into handleClock.
  clockReactor_->ownerDel();
  clockReactor_->timeMinIs(Zel::Clock::never);
  clockReactor_->zelDoZombieReactors(true);
  // Each interface machine deletes its routes as it goes (unless testKill is set).
  intfSmDelAll();
  unprogrammedIntf_.clear();
}

template <class Kind>
double BoundaryMachine<Kind>::retryTime() const noexcept {
  return clockReactor_->timeMin();
}

// Defined here rather than in the header because the conversion to the base pointer needs the
// complete ZelClock.
template <class Kind>
Zel::Clock::NotifieeConst *BoundaryMachine<Kind>::clockReactor() const noexcept {
  return clockReactor_.get();
}

template <class Kind>
double BoundaryMachine<Kind>::now() const {
  return clock_->now();
}

// With a deadline of 5.0, retryAt(6.0) changes nothing and retryAt(4.0) moves it to 4.0. To set a
// later time, the deadline must first be put back to never, as handleClock does.
template <class Kind>
void BoundaryMachine<Kind>::retryAt(double t) {
  if (t < clockReactor_->timeMin()) clockReactor_->timeMinIs(t);
}

template <class Kind>
void BoundaryMachine<Kind>::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  mfibReactor_->notificationActiveIs(on);
  vlanReactor_->notificationActiveIs(on);
  clockReactor_->notificationActiveIs(on);
  for (auto const &[key, sm] : intfSm_) sm->hasNotificationActiveIs(on);
}

// --- Interface machines ---

template <class Kind>
typename BoundaryMachine<Kind>::IntfSm *BoundaryMachine<Kind>::intfSm(IntfKey const &key) const {
  auto const *sm = intfSm_.find(key);
  return sm ? sm->get() : nullptr;
}

// A mismatch throws instead of rebuilding, so a caller that wants new values deletes the machine
// first, as handleIntfBoundary does.
template <class Kind>
typename BoundaryMachine<Kind>::IntfSm *BoundaryMachine<Kind>::intfSmIs(
    IntfKey const &key, Bridging::VlanId vlanId, Vorn::Ptr<Fabric> const &fabric,
    Vorn::PtrConst<Nivo::IntfBoundaryStatus> const &intf) {
  if (auto *sm = intfSm(key)) {
    if (sm->vlanId() != vlanId) throw Zel::ReinstantiationException(className_, "intfSm", "vlanId");
    if (sm->fabric() != fabric) throw Zel::ReinstantiationException(className_, "intfSm", "fabric");
    if (sm->intf() != intf) throw Zel::ReinstantiationException(className_, "intfSm", "intf");
    return sm;
  }
  // The machine programs its boundary while being built, before intfSm_ holds it. A refusal
  // reported at that point travels by key, so it needs no lookup of the machine.
  auto sm = IntfSm::BoundaryIntfSmIs(key, vlanId, fabric, intf, this);
  sm->hasNotificationActiveIs(active_);
  intfSm_.put(key, sm);
  return sm.get();
}

// An unknown key is a no-op. The machine leaves the map before removed() runs, so a lookup made
// meanwhile finds none, while the local pointer keeps it alive. That pointer is declared after the
// Reaction and so is released before NORMAL is judged.
template <class Kind>
void BoundaryMachine<Kind>::intfSmDel(IntfKey const &key) {
  Reaction const reaction(*this);
  Vorn::Ptr<IntfSm> sm;
  if (!intfSm_.take(key, &sm)) return;
  sm->removed();
}

template <class Kind>
void BoundaryMachine<Kind>::intfSmDelAll() {
  Reaction const reaction(*this);
  // Takes the first key afresh each round, as intfSmDel changes the map and would upset an
  // iterator. The key is copied because its entry goes away during the call.
  while (!intfSm_.empty()) {
    IntfKey const key = intfSm_.firstKey();
    intfSmDel(key);
  }
}

// Unlike the setter, this runs in a Reaction: taking out the last waiting interface can raise
// NORMAL.
template <class Kind>
void BoundaryMachine<Kind>::unprogrammedIntfDel(IntfKey const &key) {
  Reaction const reaction(*this);
  unprogrammedIntf_.erase(key);
}

template <class Kind>
void BoundaryMachine<Kind>::unprogrammedIntfDelAll() {
  Reaction const reaction(*this);
  unprogrammedIntf_.clear();
}

// The interface is queued before the derived machine hears of it, so refusalQueued already sees it
// waiting. Refusing a waiting interface again keeps its single entry.
template <class Kind>
void BoundaryMachine<Kind>::intfRefused(IntfKey const &key, bool flagStillTrue) {
  unprogrammedIntf_.put(key, true);
  refusalQueued(flagStillTrue);
}

// --- Inputs ---

template <class Kind>
void BoundaryMachine<Kind>::mfibDispatch(Zel::AttrId attr, Zel::Change const &change) {
  // The key is read as a string only after keyIs has confirmed its type; other attributes and keys
  // are ignored.
  if (attr != Routing::Multicast::Fib::Status::attrIntfBoundaryStatus_ || !change.keyIs<std::string>()) return;
  handleIntfBoundary(change.key<std::string>());
}

template <class Kind>
void BoundaryMachine<Kind>::vlanDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != IntfVlanId::Table::attrInternalVlanId_ || !change.keyIs<Nivo::IntfId>()) return;
  handleInternalVlanId(change.key<Nivo::IntfId>());
}

template <class Kind>
void BoundaryMachine<Kind>::handleIntfBoundary(std::string const &name) {
  DTRACE(BoundaryTrace::debug<Kind>(), 9, "{} handleIntfBoundary", name);
  // Declared before the Reaction and therefore released after it, since the Reaction's destructor
  // still uses this machine.
  Vorn::Hold const keep(this);
  Reaction const reaction(*this);
  Nivo::IntfId const intfId(name);
  IntfKey const key = Kind::intfKey(name);
  Vorn::Ptr<Nivo::IntfBoundaryStatus> const status = mfibStatus_ ? mfibStatus_->intfBoundaryStatus(name) : nullptr;
  Bridging::VlanIdOrNone const vlan = intfVlanIdTable_->intfIdToVlanId(intfId);
  // The old routes go and the new ones come in this one reaction.
  intfSmDel(key);
  // The old machine is already gone here, so losing the boundary or the VLAN amounts to a plain
  // removal.
  if (!status || vlan.isNone()) return;
  // A VLAN of the table is 1 to 4094 once it is not none.
  IntfSm *sm = intfSmIs(key, Bridging::VlanId(vlan.value()), fabric_, status);
  intfSmCreated(*sm, intfId);
}

// Names are copied first, so the walk does not depend on the status collection while interfaces
// are rebuilt.
template <class Kind>
void BoundaryMachine<Kind>::handleIntfBoundary() {
  if (!initialized_ || !mfibStatus_) return;
  std::vector<std::string> names;
  names.reserve(mfibStatus_->intfBoundaryStatusCount());
  for (auto const &[name, status] : mfibStatus_->intfBoundaryStatus()) names.push_back(name);
  for (auto const &name : names) handleIntfBoundary(name);
}

// The record in internalVlanId_ serves to find the old VLAN; the rebuilds read the table itself.
// When an interface goes from VLAN 10 to 20, the record becomes 20, then Vlan20, the interface and
// Vlan10 are re-evaluated. When its entry goes or turns none, the record is erased and only the
// interface and Vlan10 follow.
template <class Kind>
void BoundaryMachine<Kind>::handleInternalVlanId(Nivo::IntfId intfId) {
  DTRACE(BoundaryTrace::debug<Kind>(), 9, "{} handleInternalVlanId", intfId);
  Vorn::Hold const keep(this);
  // The three re-evaluations are one reaction: NORMAL is judged after the last.
  Reaction const reaction(*this);
  // Taken by value before the record is overwritten, as the last step still needs it.
  Bridging::VlanIdOrNone const old = internalVlanId(intfId);
  bool const hasEntry = intfVlanIdTable_->internalVlanId().has(intfId);
  Bridging::VlanIdOrNone const next = intfVlanIdTable_->internalVlanId(intfId);
  if (hasEntry && next == old) return;
  if (hasEntry && !next.isNone()) {
    internalVlanId_.put(intfId, next);
    handleIntfBoundary(vlanIntfName(next));
  } else {
    // Only a missing entry needs this test: an entry that is none while the record is none too has
    // already returned as unchanged.
    if (!hasEntry && old.isNone()) return;
    internalVlanId_.erase(intfId);
  }
  handleIntfBoundary(intfId.stringValue());
  if (!old.isNone()) handleIntfBoundary(vlanIntfName(old));
}

template <class Kind>
void BoundaryMachine<Kind>::handleInternalVlanId() {
  ZEL_ASSERT(false);
}

// --- Retry ---

template <class Kind>
void BoundaryMachine<Kind>::handleClock() {
  if (!initialized_) return;
  DTRACE(BoundaryTrace::debug<Kind>(), 9, "handleClock waiting {}", unprogrammedIntf_.size());
  Vorn::Hold const keep(this);
  Reaction const reaction(*this);
  // Cleared before the pass, because retryAt accepts only an earlier time: the expired deadline
  // would otherwise block every retry armed during the pass.
  clockReactor_->timeMinIs(Zel::Clock::never);
  retryStarted();
  retrying_ = true;
  bool stopped = false;
  while (!unprogrammedIntf_.empty()) {
    IntfKey const key = unprogrammedIntf_.firstKey();
    // Erased before the attempt, so finding the key again afterwards means this attempt was
    // refused. With A, B and C waiting, A programmed and B refused, the pass ends with B and C
    // waiting, and no NORMAL is raised.
    unprogrammedIntf_.erase(key);
    // An interface left waiting by a machine that went under testKill has nothing to retry.
    Vorn::Ptr<IntfSm> const sm(intfSm(key));
    if (!sm) continue;
    sm->handleBoundary();
    if (unprogrammedIntf(key)) {
      DTRACE(BoundaryTrace::debug<Kind>(), 9, "Failed to restore {}", key);
      stopped = true;
      break;
    }
  }
  retrying_ = false;
  if (stopped) retryStopped();
}

// The order matters: the deadline is cleared first so that refusals during programming can arm it,
// and initialized_ is set before handleIntfBoundary(), which returns early without it.
template <class Kind>
void BoundaryMachine<Kind>::handleInitialized() {
  DTRACE(BoundaryTrace::debug<Kind>(), 9, "handleInitialized");
  clockReactor_->timeMinIs(Zel::Clock::never);
  initializing();
  initialized_ = true;
  handleIntfBoundary();
  // The baseline later VLAN changes are compared with.
  for (auto const &[intf, vlan] : intfVlanIdTable_->internalVlanId()) internalVlanId_.put(intf, vlan);
}

// The method bodies live in this source file, so another chip kind needs its own instantiation
// here and an extern declaration in the header.
template class BoundaryMachine<SyncBoundaryChips>;
template class BoundaryMachine<AsyncBoundaryChips>;

}  // namespace Fanorel
