/*
 * Programs prefix multicast routes on the chips of a fabric and removes them again, on top of the
 * base class, whose hooks doAddMroute, doDeleteMrouteUtil and routeQueued are implemented here.
 * Fabric changes enter through fabricDispatch, which keeps one reactor per chip in chip_; a flag
 * change or a joining chip ends in chipSignal, which starts the base's retry. The record in
 * mrouteInfo_ ties a prefix and interface to the handles the chips gave out, and deletion and
 * destruction work from that record alone. Construction leaves notification off, so
 * PrefixMrouteSmIs switches it on once the object is complete.
 */
#include "prefix/PrefixMrouteSm.h"

#include "trace/DuoTrace.h"
#include "zel/Construct.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::PrefixMrouteSm, &Fanorel::PrefixMrouteSm::PrefixMrouteSmIs);

namespace {
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("PrefixMroute");
  return h;
}
Flitlog::TraceHandle *fh() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("PrefixMroute");
  return h;
}
L3::VrfName const &defaultVrf() {
  static L3::VrfName const v("default");
  return v;
}
}  // namespace

using Routing::Multicast::Fib::PimIntf::PrefixMroute;

// The reactor on one chip: its boundary TCAM flag, whichever way it changes.
class PrefixMrouteSm::ZelChip : public Zel::NotifieeConst {
 public:
  ZelChip(PrefixMrouteSm *owner, SwitchChip const *chip) : Zel::NotifieeConst(chip), owner_(owner) {}
  void ownerDel() noexcept { owner_ = nullptr; }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    // The owner is null once ownerDel has run, so a notification that still arrives during removal
    // or destruction does nothing.
    if (attr != SwitchChip::attrBoundaryTcamFree_ || !owner_) return;
    DTRACE(th(), 9, "handleTcamFree chip: {}", static_cast<SwitchChip const *>(notifier())->name());
    owner_->chipSignal();
  }

 private:
  PrefixMrouteSm *owner_;
};

PrefixMrouteSm::PrefixMrouteSm(Vorn::Ptr<PimIntfStatus> mfibStatus, Vorn::PtrConst<Zel::Clock> clock,
                               Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<PrefixMrouteStatus> status,
                               Vorn::Ptr<Fabric> fabric)
    : PrefixMrouteBaseSm(std::move(mfibStatus), std::move(clock), std::move(intfVlanIdTable), std::move(status)),
      fabric_(std::move(fabric)) {
  // The clock parameter has been moved into the base by now, so the test has to read the base's
  // accessor; the parameter itself no longer tells anything.
  if (!this->clock()) throw Zel::NullArgumentException("Fanorel::PrefixMrouteSm", "clock");
  resourceFabricIs(fabric_.get());
  fabricReactor_ = Vorn::make<Zel::Subscription<PrefixMrouteSm>>(this, &PrefixMrouteSm::fabricDispatch, fabric_.get());
  DTRACE(th(), 9, "handleInitialized");
  // Comes before the chips are added, because chipIs ends in handleTcamFree of the base.
  initializedIs();
  if (fabric_)
    for (auto const &[name, chip] : fabric_->chipColl()) chipIs(chip);
}

PrefixMrouteSm::~PrefixMrouteSm() {
  // Notification goes off first, so that no change reaches a machine that is being taken apart;
  // after that the reactors lose their owner and their notifier.
  hasNotificationActiveIs(false);
  fabricReactor_->ownerDel();
  fabricReactor_->notifierIs(nullptr);
  for (auto const &[name, r] : chip_) {
    r->ownerDel();
    r->zelDoZombieReactors(true);
    r->notifierIs(nullptr);
  }
  chip_.clear();
  teardown();
  // The routes leave the chips with the machine.
  while (!mrouteInfo_.empty()) {
    // A copy, not a reference: take removes the entry that holds the original key, and the key is
    // still needed for the status below.
    PrefixIntfKey const key = mrouteInfo_.begin()->first;
    MrouteInfo info;
    mrouteInfo_.take(key, &info);
    for (auto const &[chip, h] : info.routeHandle) chip->doDeleteRoute(h);
    if (status()) status()->routeDel(PrefixMroute(key.intfId, key.prefix));
  }
}

Vorn::Ptr<PrefixMrouteSm> PrefixMrouteSm::PrefixMrouteSmIs(Vorn::Ptr<PimIntfStatus> mfibStatus,
                                                           Vorn::PtrConst<Zel::Clock> clock,
                                                           Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                                           Vorn::Ptr<PrefixMrouteStatus> status,
                                                           Vorn::Ptr<Fabric> fabric) {
  auto sm = Vorn::make<PrefixMrouteSm>(std::move(mfibStatus), std::move(clock), std::move(intfVlanIdTable),
                                       std::move(status), std::move(fabric));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void PrefixMrouteSm::hasNotificationActiveIs(bool on) {
  // A repeated call with the same value stops here and reaches neither the base nor the reactors.
  if (active_ == on) return;
  active_ = on;
  PrefixMrouteBaseSm::hasNotificationActiveIs(on);
  fabricReactor_->notificationActiveIs(on);
  for (auto const &[name, r] : chip_) r->notificationActiveIs(on);
}

// --- Chips ---

void PrefixMrouteSm::fabricDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Fabric::attrChip_ || !change.keyIs<std::string>()) return;
  std::string const name = change.key<std::string>();
  // The fabric's present content decides between joining and leaving, so a chip replaced under the
  // same name takes the chipIs path and keeps its reactor.
  if (auto const chip = fabric_->chip(name))
    chipIs(chip);
  else
    chipDel(name);
}

void PrefixMrouteSm::chipIs(Vorn::Ptr<SwitchChip> const &chip) {
  if (!chip) throw Zel::NullArgumentException("Fanorel::PrefixMrouteSm", "chip");
  if (auto const *r = chip_.find(chip->name())) {
    // The counted reference keeps the reactor alive while it is moved to the new chip object.
    Vorn::Ptr<ZelChip> const reactor = *r;
    reactor->notifierIs(chip.get());
    if (!reactor->isZombie()) chipSignal();
    return;
  }
  auto reactor = Vorn::make<ZelChip>(this, chip.get());
  chip_.put(chip->name(), reactor);
  chipSignal();
  // Follows the machine's state: still off for chips added by the constructor, which
  // hasNotificationActiveIs switches on later, and on at once for a chip that joins a running
  // machine.
  reactor->notificationActiveIs(active_);
}

void PrefixMrouteSm::chipDel(std::string const &name) {
  Vorn::Ptr<ZelChip> reactor;
  if (!chip_.take(name, &reactor)) return;
  // Its handles stay recorded and go with their routes.
  reactor->zelDoZombieReactors(true);
  reactor->ownerDel();
  reactor->notificationActiveIs(false);
}

void PrefixMrouteSm::chipSignal() {
  // The backoff learns of the signal before the retry starts, so a refusal during that retry is
  // counted after the signal and not wiped out by it.
  backoff_.signalled();
  handleTcamFree();
}

// An empty delay means that no timed retry is needed and the next chip signal will do. Otherwise
// the successive delays run 0.0001, 0.0002, 0.0004 s and so on.
void PrefixMrouteSm::routeQueued() {
  // A chip that refused with room gives no signal: come back later, each time later.
  if (auto const delay = backoff_.nextRetryDelay()) retryAt(now() + *delay);
}

// --- Routes ---

void PrefixMrouteSm::doAddMroute(Vorn::PtrConst<PrefixRouteInfo> const &route) {
  if (!route || !route->owner()) return;
  Nivo::IpGenPrefix const &p = route->prefix();
  Nivo::IntfId const i = route->owner()->intfId();
  DTRACE(th(), 9, "Prefix: {} IntfId: {}", p, i);
  PrefixIntfKey const key(p, i);
  // A route that is already recorded is left alone, also when its record holds no handle because
  // the fabric had no chip.
  if (mrouteInfo_.has(key)) return;
  mrouteInfo_.put(key, MrouteInfo{});
  if (fabric_ && fabric_->chipCount()) {
    Bridging::VlanIdOrNone const vlan = vlanOf(i);
    Routing::Multicast::Fib::IpGenRouteKey const sg(p, PrefixRouteInfo::prefixGroup(p.af()));
    std::vector<std::pair<Vorn::Ptr<SwitchChip>, RouteHandle>> handles;
    handles.reserve(fabric_->chipCount());
    for (auto const &[name, chip] : fabric_->chipColl()) {
      chip->doAllocateRoute(sg, vlan, true, nullptr, false, false, Routing::Multicast::Fib::RpaIndex(), defaultVrf());
      // The allocation leaves its result in the chip, so the handle is read before anything else
      // is asked of that chip; a null handle is a refusal.
      RouteHandle const h = chip->routeHandle();
      if (h.isNull()) {
        DTRACE(th(), 1, "Failed to allocate tcam entry in chip {}", chip->index());
        DUOTRACE(th(), fh(), 2, "doAddMroute(): Failed to allocate tcam entry for key: {} intfId: {} in chip: {}", sg,
                 i, chip->index());
        backoff_.refusedIs(chip->boundaryTcamFree());
        // The handles gained so far are recorded before the failure is reported, so that a
        // deletion of this key can find them. With three chips and a refusal by the third, two
        // handles are stored.
        if (auto *info = mrouteInfo_.findMutable(key)) info->routeHandle = std::move(handles);
        updatePrefixRouteStatus(p, i, true);
        return;
      }
      // Set before activation, so that the route does not start to forward with another bridge
      // action.
      chip->doSetBridgeAction(h, false);
      chip->doActivateRoute(h);
      handles.emplace_back(chip, h);
    }
    if (auto *info = mrouteInfo_.findMutable(key)) info->routeHandle = std::move(handles);
  }
  updatePrefixRouteStatus(p, i, false);
}

void PrefixMrouteSm::doDeleteMrouteUtil(Nivo::IpGenPrefix const &pfx, Nivo::IntfId intfId,
                                        Bridging::VlanIdOrNone vlanId) {
  DTRACE(th(), 9, "Prefix: {} IntfId: {} vlanId: {}", pfx, intfId, vlanId);
  PrefixIntfKey const key(pfx, intfId);
  MrouteInfo info;
  // Taking the entry out first makes a second deletion of the same key a no-op. The VLAN plays no
  // part in the key and is merely traced.
  if (!mrouteInfo_.take(key, &info)) return;
  deleteIntfInfo(pfx, intfId);
  DUOTRACE(th(), fh(), 7, "doDeleteMrouteUtil(): delete prefix mroute prefix: {} for intf: {}", pfx, intfId);
  for (auto const &[chip, h] : info.routeHandle) chip->doDeleteRoute(h);
  if (status()) status()->routeDel(PrefixMroute(intfId, pfx));
}

}  // namespace Fanorel
