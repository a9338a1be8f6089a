/*
 * Builds the machines of the MPLS multicast service from the mount and the local status, and owns
 * them until they are removed or the service ends. The constructor runs handleInitialized, which
 * gathers the inputs, checks most of them with lacks and passes them to the creators; a creator
 * either returns the present machine or replaces it through rebuild. The machines are linked by
 * shared objects: the merge writes the merged status, the mapper machine reads it and feeds the
 * mapper, and the configuration and underlay machines work from that mapper. Building therefore
 * follows this order.
 */
#include "tunnel/MplsService.h"

#include "service/FeatureToggles.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *mplsTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::Mpls");
  return h;
}

// The slot is emptied before the machine is switched off, so anything that looks at the slot
// during the switch-off finds it null. The last reference held here goes at the end of the `if`.
// An empty slot is left alone.
template <class M>
void switchOff(Vorn::Ptr<M> &m) {
  if (auto old = std::exchange(m, nullptr)) old->hasNotificationActiveIs(false);
}
// Like switchOff, but the reference goes to the caller, who decides how long the silent machine
// lives. An empty slot gives null.
template <class M>
Vorn::Ptr<M> take(Vorn::Ptr<M> &m) {
  auto old = std::exchange(m, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}
// Builds a new machine in place of the present one. The present one is switched off and released first: a mapper's
// teardown leaves `ready` false, which must come before the new machine's start, not after it.
template <class M, class Make>
Vorn::Ptr<M> rebuild(Vorn::Ptr<M> &slot, Make make) {
  // `old` lives only as long as this `if` statement, so its reference is gone before make() runs.
  // Declared in the function's own scope, it would put the teardown after the new machine's start.
  // Should make() throw, the slot stays empty.
  if (auto old = std::exchange(slot, nullptr)) old->hasNotificationActiveIs(false);
  slot = make();
  return slot;
}
}  // namespace

MplsService::MplsService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService(serviceName, std::move(mount), std::move(localStatus)), drops_(mplsTrace()) {
  // This must stay in the body: handleInitialized fills the slots, counts on drops_ and reads
  // initialized_, so all of them have to be constructed first.
  handleInitialized();
}

// The machines go in attribute order; the mapper output, the merged status and the bindings stay.
MplsService::~MplsService() {
  // Both calls belong here rather than in the base destructor, where this class's
  // cascadeNotificationActive could no longer be reached. The switchOff calls below may meet a
  // machine that is already off; for the underlay machine that is a no-op, as its
  // hasNotificationActiveIs returns when the state is unchanged.
  notificationActiveIs(false);
  zelDoZombieReactors(true);
  switchOff(mplsTunnelEncapStatusSm_);
  switchOff(mplsMapperSm_);
  switchOff(mplsTunnelConfigSm_);
  switchOff(mplsMiraUnderlaySm_);
  switchOff(mplsTunnelCounterMapSm_);
}

// Stops at the first absent input, so a machine counts one drop however many inputs it lacks, and
// the order of the list decides which name is traced. With both inputs of the configuration
// marking absent, only "MVPN interface status" is named.
bool MplsService::lacks(char const *machine, std::initializer_list<std::pair<char const *, bool>> inputs) {
  for (auto const &[name, present] : inputs) {
    if (present) continue;
    drops_.drop(machine, fmt::format("not built: the mount catalogue has no {}", name));
    return true;
  }
  return false;
}

void MplsService::handleInitialized() {
  // The set-up runs once per service. The flag is also set when the mount or the local status is
  // absent, so a second call neither retries nor brings back a machine taken out by a remover.
  if (initialized_) return;
  DTRACE(mplsTrace(), 8, "void Fanorel::MplsService::handleInitialized()");
  auto const &m = mount();
  auto const &ls = localStatus();
  if (!m || !ls) {
    // Called for its trace and count alone; the result is not needed, since this branch returns
    // anyway.
    lacks("MPLS service", {{"mount catalogue", bool(m)}, {"local status", bool(ls)}});
    initialized_ = true;
    return;
  }
  if (!ls->mvpnMapper()) ls->mvpnMapperIs(m->mvpnIntfStatus(), m->vrfIdToNameStatus());
  auto const mapper = ls->mvpnMapper();
  auto const v4Mount = ipv4Mount();
  auto const v4 = ipv4LocalStatus();
  Quorx::SmControl control;
  control.priority = 3;
  control.synchronous = Quorx::SmControl::synchronousMode;

  // This one object is the output of the merge and the input of the mapper machine. Without an
  // IPv4 local status it is null, neither machine is built, and two drops are counted. The three
  // source statuses are not required: without an IPv4 mount they are passed as null and the merge
  // is still built.
  auto const merged = v4 ? v4->mplsTunnelEncapStatus() : nullptr;
  if (!lacks("merged encapsulation status", {{"IPv4 merged encapsulation status", bool(merged)}}))
    mplsTunnelEncapStatusSmIs(v4Mount ? v4Mount->mvpnTunnelEncapStatus() : nullptr,
                              v4Mount ? v4Mount->staticMvpnTunnelEncapStatus() : nullptr,
                              v4Mount ? v4Mount->oismTunnelEncapStatus() : nullptr, merged, control);
  if (!lacks("MVPN mapper",
             {{"IPv4 merged encapsulation status", bool(merged)}, {"multicast tunnel RIB", bool(m->mcastTunnelRib())}}))
    mplsMapperSmIs(merged, m->mcastTunnelRib(), mapper, control);

  // The same control block serves three machines. The merge and the mapper machine above get it in
  // synchronous mode; from here on it is asynchronous, with priority 3 unchanged. Moving a creator
  // call across this line changes the mode its machine runs in.
  control.synchronous = Quorx::SmControl::asynchronousMode;
  if (!lacks("MVPN tunnel configuration marking",
             {{"MVPN interface status", bool(m->mvpnIntfStatus())},
              {"MVPN tunnel configuration directory", bool(m->mvpnTunnelConfigDir())}}))
    mplsTunnelConfigSmIs(mapper, m->mvpnIntfStatus(), m->mvpnTunnelConfigDir(), control);

  // No lacks check here, because the underlay machine tests its pointers before use. It has to
  // come after the mapper is put into the local status: its constructor picks the mapper up from
  // there once, to follow `ready`.
  mplsMiraUnderlaySmIs(m->tunnelStatusDirColl(), m->mvpnTunnelConfigDir(), m->vrfIdToNameStatus(), ls);

  // The toggle is read only during this one set-up, so a later change neither builds nor removes
  // the counter machine. Just two inputs are required; the tables and key maps of either address
  // family may be null.
  if (FeatureToggles::mvpnTunnelIngressCounters()) {
    auto const v6Mount = ipv6Mount();
    auto const v6 = ipv6LocalStatus();
    auto const &wrapper = m->vrfNameToIdMapWrapper();
    if (!lacks("counter binding",
               {{"VRF id-to-name status", bool(m->vrfIdToNameStatus())},
                {"route counter binding table", bool(m->mrouteCounterIndexToTunnelCounterKeyTable())}}))
      mplsTunnelCounterMapSmIs(v4 ? Vorn::PtrConst<MrouteTableColl>(v4->mrouteTableColl()) : nullptr,
                               v4Mount ? v4Mount->mrouteCounterKeyMapTable() : nullptr,
                               v6 ? Vorn::PtrConst<MrouteTableColl>(v6->mrouteTableColl()) : nullptr,
                               v6Mount ? v6Mount->mrouteCounterKeyMapTable() : nullptr, ls->schedulerRoot(),
                               m->vrfIdToNameStatus(), wrapper ? wrapper->nameToIdMap() : nullptr,
                               m->mrouteCounterIndexToTunnelCounterKeyTable());
  }
  initialized_ = true;
}

Vorn::Ptr<Routing::Multicast::MergedMcastTunnelEncapStatusSm> MplsService::mplsTunnelEncapStatusSmIs(
    Vorn::PtrConst<EncapStatus> const &mvpn, Vorn::PtrConst<EncapStatus> const &staticMvpn,
    Vorn::PtrConst<EncapStatus> const &oism, Vorn::Ptr<EncapStatus> const &merged, Quorx::SmControl const &control) {
  // The present machine takes the new control block before its inputs are compared, even if it is
  // then replaced. Inputs are compared as pointers: a different object with equal content still
  // causes a rebuild, while a repeated call with the same four returns the same machine.
  if (auto const &cur = mplsTunnelEncapStatusSm_) {
    cur->quorrControlIs(control);
    if (cur->in1() == mvpn && cur->in2() == staticMvpn && cur->in3() == oism && cur->out() == merged) return cur;
  }
  return rebuild(mplsTunnelEncapStatusSm_, [&] {
    return Routing::Multicast::MergedMcastTunnelEncapStatusSm::MergedMcastTunnelEncapStatusSmIs(mvpn, staticMvpn, oism,
                                                                                                merged, control);
  });
}

Vorn::Ptr<MvpnMapperSm> MplsService::mplsMapperSmIs(
    Vorn::PtrConst<EncapStatus> const &encap, Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> const &rib,
    Vorn::Ptr<Routing::Multicast::MvpnMapper> const &mapper, Quorx::SmControl const &control) {
  if (auto const &cur = mplsMapperSm_) {
    cur->quorrControlIs(control);
    if (cur->mvpnEncap() == encap && cur->mvpnRib() == rib && cur->mvpnMap() == mapper) return cur;
  }
  // A replacement here reaches further than this slot: the old machine's teardown leaves `ready`
  // false, and when `ready` rises again the underlay machine scans its whole status directory
  // anew.
  return rebuild(mplsMapperSm_, [&] { return MvpnMapperSm::MvpnMapperSmIs(encap, rib, mapper, control); });
}

Vorn::Ptr<MvpnTunnelConfigSm> MplsService::mplsTunnelConfigSmIs(
    Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mapper,
    Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const &intfStatus,
    Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &configDir, Quorx::SmControl const &control) {
  if (auto const &cur = mplsTunnelConfigSm_) {
    cur->quorrControlIs(control);
    if (cur->mvpnMap() == mapper && cur->mvpnIntfStatus() == intfStatus && cur->mvpnTunnelConfigDir() == configDir)
      return cur;
  }
  return rebuild(mplsTunnelConfigSm_,
                 [&] { return MvpnTunnelConfigSm::MvpnTunnelConfigSmIs(mapper, intfStatus, configDir, control); });
}

Vorn::Ptr<MplsMiraUnderlaySm> MplsService::mplsMiraUnderlaySmIs(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirs,
    Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &configDir,
    Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus, Vorn::Ptr<LocalStatus> const &localStatus) {
  // With no control block to hand over, the comparison is all there is to do. The mapper is not
  // part of it: another mapper in the same local status keeps this machine, which is moved to it
  // by its own mvpnMapperIs.
  if (auto const &cur = mplsMiraUnderlaySm_;
      cur && cur->tunnelStatusDirColl() == statusDirs && cur->tunnelConfigDir() == configDir &&
      cur->vrfIdToNameStatus() == vrfIdToNameStatus && cur->localStatus() == localStatus)
    return cur;
  return rebuild(mplsMiraUnderlaySm_, [&] {
    return MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(statusDirs, configDir, vrfIdToNameStatus, localStatus);
  });
}

Vorn::Ptr<MplsTunnelCounterMapSm> MplsService::mplsTunnelCounterMapSmIs(
    Vorn::PtrConst<MrouteTableColl> const &ipv4Tables, Vorn::PtrConst<MplsTunnelCounterMapSm::KeyMap> const &ipv4Map,
    Vorn::PtrConst<MrouteTableColl> const &ipv6Tables, Vorn::PtrConst<MplsTunnelCounterMapSm::KeyMap> const &ipv6Map,
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
    Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap,
    Vorn::Ptr<MplsTunnelCounterMapSm::Binding> const &binding) {
  // All eight inputs must match. One machine serves both address families, so a change of the IPv6
  // table collection alone also rebuilds the IPv4 side.
  if (auto const &cur = mplsTunnelCounterMapSm_;
      cur && cur->ipv4MrouteTableColl() == ipv4Tables && cur->ipv4MrouteCounterKeyMapTable() == ipv4Map &&
      cur->ipv6MrouteTableColl() == ipv6Tables && cur->ipv6MrouteCounterKeyMapTable() == ipv6Map &&
      cur->scheduler() == scheduler && cur->vrfIdToNameStatus() == vrfIdToNameStatus &&
      cur->vrfNameToIdMap() == vrfNameToIdMap && cur->mrouteCounterIndexToTunnelCounterKeyTable() == binding)
    return cur;
  return rebuild(mplsTunnelCounterMapSm_, [&] {
    return MplsTunnelCounterMapSm::MplsTunnelCounterMapSmIs(ipv4Tables, ipv4Map, ipv6Tables, ipv6Map, scheduler,
                                                            vrfIdToNameStatus, vrfNameToIdMap, binding);
  });
}

// After a removal the slot is empty: cascadeNotificationActive passes over it, and the next call
// of the matching creator builds a new machine.
Vorn::Ptr<Routing::Multicast::MergedMcastTunnelEncapStatusSm> MplsService::mplsTunnelEncapStatusSmDel() {
  return take(mplsTunnelEncapStatusSm_);
}
Vorn::Ptr<MvpnMapperSm> MplsService::mplsMapperSmDel() { return take(mplsMapperSm_); }
Vorn::Ptr<MvpnTunnelConfigSm> MplsService::mplsTunnelConfigSmDel() { return take(mplsTunnelConfigSm_); }
Vorn::Ptr<MplsMiraUnderlaySm> MplsService::mplsMiraUnderlaySmDel() { return take(mplsMiraUnderlaySm_); }
Vorn::Ptr<MplsTunnelCounterMapSm> MplsService::mplsTunnelCounterMapSmDel() { return take(mplsTunnelCounterMapSm_); }

// Slots may be empty, because an input was absent, the toggle was off or a remover ran, hence the
// test on each. Switching on and off both go in building order, the merge before the mapper
// machine that reads its output.
void MplsService::cascadeNotificationActive(bool on) {
  if (mplsTunnelEncapStatusSm_) mplsTunnelEncapStatusSm_->hasNotificationActiveIs(on);
  if (mplsMapperSm_) mplsMapperSm_->hasNotificationActiveIs(on);
  if (mplsTunnelConfigSm_) mplsTunnelConfigSm_->hasNotificationActiveIs(on);
  if (mplsMiraUnderlaySm_) mplsMiraUnderlaySm_->hasNotificationActiveIs(on);
  if (mplsTunnelCounterMapSm_) mplsTunnelCounterMapSm_->hasNotificationActiveIs(on);
}

}  // namespace Fanorel
