// Fanorel::MiraRoot: the per-VRF route state. A VRF gets its Mira once the root is initialised
// with an entity manager and the VRF has its MFIB configuration, its routing information and
// (except "default") its local VRF status and MFIB adapter; it loses it when one of them goes,
// at once when its table is empty, else once its review has emptied the table. Also the MFIB VRF
// directory with the machines that fill it, and the IP status and sub-interface machines.

#include "mira/MiraRoot.h"
#include "mira/MiraRootReactors.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"

namespace Fanorel {

using MiraRootTrace::tf;

namespace {
// The one VRF that doCreateMira excuses from the local VRF status and the adapter, and the only
// one for which createMira sets up the VXLAN decapsulation machine.
L3::VrfName const defaultVrf("default");
}

// --- The four VRF inputs ---

void MiraRoot::allVrfStatusLocalDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Ip::AllVrfStatusLocal::attrVrf_ && change.keyIs<L3::VrfName>()) handleVrf(change.key<L3::VrfName>());
}

void MiraRoot::mfibVrfConfigDispatch(Zel::AttrId attr, Zel::Change const &change) {
  using VrfConfig = Routing::Multicast::Fib::VrfConfig;
  // Both attributes handled here are keyed by a string, but with different meanings: a VRF name
  // for the configuration, an interface name for the interface configuration.
  if (!change.keyIs<std::string>()) return;
  if (attr == VrfConfig::attrConfig_)
    handleMfibVrfConfig(change.key<std::string>());
  else if (attr == VrfConfig::attrIntfConfig_)
    handleIntfConfig(Nivo::IntfId(change.key<std::string>()));
}

void MiraRoot::routingInfoDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Zel::Dir::attrEntity_ && change.keyIs<std::string>()) handleRoutingInfo(change.key<std::string>());
}

// This and the next three tests answer for one input each. An input that has not been set counts
// as one without the VRF, so callers need no null checks of their own.
bool MiraRoot::mfibVrfConfigHas(L3::VrfName const &vrf) const {
  return in_.mfibVrfConfig && in_.mfibVrfConfig->config(vrf.value());
}
bool MiraRoot::routingInfoHas(L3::VrfName const &vrf) const {
  return in_.routingInfoDir && in_.routingInfoDir->entityPtr(vrf.value());
}
bool MiraRoot::allVrfStatusLocalHas(L3::VrfName const &vrf) const {
  return in_.allVrfStatusLocal && in_.allVrfStatusLocal->vrf(vrf);
}
bool MiraRoot::mfibVrfAdapterHas(L3::VrfName const &vrf) const {
  return mfibVrfDir_ && mfibVrfDir_->mfibVrfAdapter(vrf);
}

void MiraRoot::handleVrf(L3::VrfName const &vrf) {
  DTRACE(MiraRootTrace::root(), 8, "handleVrf ( {} ) af: {}", vrf, af());
  if (!initialized_) return;
  // Presence only asks for creation: doCreateMira checks the other inputs again, so the inputs may
  // arrive in any order and the last one brings the Mira up. Absence of this one input is enough
  // to start the deletion.
  if (allVrfStatusLocalHas(vrf))
    doCreateMira(vrf);
  else
    doDeleteMira(vrf);
}

// Replays the VRFs present in the input. A Mira whose VRF is not listed there is not visited, so
// this walk is no substitute for the per-VRF deletion.
void MiraRoot::handleVrf() {
  DTRACE(MiraRootTrace::root(), 8, "handleVrf af: {}", af());
  if (!initialized_ || !in_.allVrfStatusLocal) return;
  // The names are copied because handling a VRF creates or deletes state, and the walk should not
  // rest on a container that may change under it.
  std::vector<L3::VrfName> vrfs;
  for (auto const &[vrf, s] : in_.allVrfStatusLocal->vrf()) vrfs.push_back(vrf);
  for (auto const &vrf : vrfs) handleVrf(vrf);
}

void MiraRoot::handleMfibVrfConfig(std::string const &name) {
  DTRACE(MiraRootTrace::root(), 8, "handleMfibVrfConfig af: {}", af());
  if (!initialized_) return;
  // The configuration is keyed by plain strings. A name that yields no VRF name ends the handling
  // here, with neither creation nor deletion.
  auto const vrf = vrfNameOf(name, "MFIB configuration VRF name");
  if (!vrf) return;
  if (mfibVrfConfigHas(*vrf))
    doCreateMira(*vrf);
  else
    doDeleteMira(*vrf);
}

void MiraRoot::handleMfibVrfConfig() {
  DTRACE(MiraRootTrace::root(), 8, "handleMfibVrfConfig af: {}", af());
  if (!initialized_ || !in_.mfibVrfConfig) return;
  // The raw strings are copied, and each is converted and tested by the single-name overload.
  std::vector<std::string> names;
  for (auto const &[name, c] : in_.mfibVrfConfig->config()) names.push_back(name);
  for (auto const &name : names) handleMfibVrfConfig(name);
}

void MiraRoot::handleRoutingInfo(std::string const &name) {
  DTRACE(MiraRootTrace::root(), 8, "handleRoutingInfo ( {} ) af: {}", name, af());
  if (!initialized_) return;
  // The label tells vrfNameOf which input the name came from.
  auto const vrf = vrfNameOf(name, "routing information VRF name");
  if (!vrf) return;
  if (routingInfoHas(*vrf))
    doCreateMira(*vrf);
  else
    doDeleteMira(*vrf);
}

void MiraRoot::handleRoutingInfo() {
  DTRACE(MiraRootTrace::root(), 8, "handleRoutingInfo af: {}", af());
  if (!initialized_ || !in_.routingInfoDir) return;
  std::vector<std::string> names;
  for (auto const &[name, e] : in_.routingInfoDir->entities()) names.push_back(name);
  for (auto const &name : names) handleRoutingInfo(name);
}

void MiraRoot::handleMfibVrfDir(L3::VrfName const &vrf) {
  DTRACE(MiraRootTrace::root(), 8, "handleMfibVrfDir");
  if (!initialized_) return;
  // The adapter directory is keyed by VRF name already, so no conversion is needed as for the two
  // string-keyed inputs.
  if (mfibVrfAdapterHas(vrf))
    doCreateMira(vrf);
  else
    doDeleteMira(vrf);
}

void MiraRoot::handleMfibVrfDir() {
  DTRACE(MiraRootTrace::root(), 8, "handleMfibVrfDir");
  if (!initialized_ || !mfibVrfDir_) return;
  std::vector<L3::VrfName> vrfs;
  for (auto const &[vrf, a] : mfibVrfDir_->mfibVrfAdapter()) vrfs.push_back(vrf);
  for (auto const &vrf : vrfs) handleMfibVrfDir(vrf);
}

// --- Creation ---

void MiraRoot::doCreateMira(L3::VrfName const &vrf) {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "doCreateMira ( {} ) af: {}", vrf, af());
  if (!initialized_ || !entityManager_) {
    DTRACE(th, 8, "Not creating Mira. initialized: {}, entityManager: {}", tf(initialized_), tf(bool(entityManager_)));
    return;
  }
  bool const config = mfibVrfConfigHas(vrf);
  // This is false whenever the configuration is missing, whatever the routing information says.
  // The trace below therefore asks routingInfoHas again to print the real state.
  bool const routingInfo = config && routingInfoHas(vrf);
  bool const local = allVrfStatusLocalHas(vrf);
  bool const adapter = mfibVrfAdapterHas(vrf);
  // A VRF "red" with configuration, routing information and local status but no adapter stops
  // here, since local && adapter is false; the adapter's arrival then comes through
  // handleMfibVrfDir and passes. For "default" the last part is false from the start, so the first
  // two inputs suffice.
  if (!config || !routingInfo || (vrf != defaultVrf && !(local && adapter))) {
    DTRACE(th, 8,
           "Not creating Mira. initialized: mfibVrfConfig: {}, mfibVrfAdapter: {}, mira: {}, routingInfo: {}, "
           "allVrfLocalStatus: {}",
           tf(config), tf(adapter), tf(miraHas(vrf)), tf(routingInfoHas(vrf)), tf(local));
    return;
  }
  if (!in_.mrouteTableColl) return;
  auto const table = in_.mrouteTableColl->vrfMrouteTableIs(vrf);
  if (in_.status) in_.status->vrfStatusIs(vrf);
  // An existing Mira is kept. This method also runs when an input is reported again, and then only
  // the steps below apply.
  Vorn::Ptr<Mira> m = mira(vrf);
  if (!m) m = createMira(vrf, table);
  if (!m) return;
  // Withdraws a deletion still waiting for the table to empty: when the missing input returns in
  // time, the same Mira carries on.
  m->markedForDeletionIs(false);
  auto const a = mfibVrfDir_ ? mfibVrfDir_->mfibVrfAdapter(vrf) : nullptr;
  DTRACE(th, 8, "MfibVrfAdapter: {}", tf(bool(a)));
  // This runs for old and new Miras alike, so a replaced adapter reaches the existing one. For
  // "default" it may be null.
  m->mfibVrfAdapterIs(a);
}

void MiraRoot::pvSetComputationsIs(Mira::PvSetComputations c) {
  // The field is kept as well as handed out, because createMira gives it to Miras made later.
  pvSetComputations_ = std::move(c);
  for (auto const &[vrf, m] : mira_) m->pvSetComputationsIs(pvSetComputations_);
}

// Gathers the per-VRF inputs, has miraIs build and register the Mira, hands over the state that is
// not a construction argument, and then runs the checks that depend on a VRF having come up.
// doCreateMira calls it only when the VRF has no Mira.
Vorn::Ptr<Mira> MiraRoot::createMira(L3::VrfName const &vrf, Vorn::Ptr<MrouteTable> const &table) {
  auto const *th = MiraRootTrace::root();
  if (in_.mrouteVxlanDecapTable && vrf == defaultVrf) mrouteVxlanDecapTableSmIs();
  auto const boundaryStatus =
      in_.boundaryFastdropStatusColl ? in_.boundaryFastdropStatusColl->vrfStatusIs(vrf) : nullptr;
  // The multicast interface machine is set up for IPv4 only, and needs both its root and the
  // directory of the info object.
  if (in_.info && in_.info->multicastIntfsAppDir() && af() == Nivo::AddressFamily::ipv4 && mcastIntfRoot_)
    mcastIntfRoot_->vrfSmIs(vrf, af(), in_.info->multicastIntfsAppDir());
  // One new change set goes both into the family's set root under this VRF and into the Mira, so
  // what is marked through the root is what this Mira sees. Being new on each call, it would also
  // make miraIs throw if the VRF already had a Mira.
  auto const changeSet = Vorn::make<DirtyChangeSet>();
  if (in_.info && in_.info->localAfStatus())
    in_.info->localAfStatus()->dirtyChangeSetRootIs()->l3ChangeSetIs(vrf, changeSet);
  auto const config = in_.mfibVrfConfig ? in_.mfibVrfConfig->config(vrf.value()) : nullptr;
  auto const routingInfo =
      in_.routingInfoDir ? in_.routingInfoDir->entityPtr<Routing::RoutingGenInfo>(vrf.value()) : nullptr;
  auto const m = miraIs(vrf, table, in_.brTopo, in_.vlanStatusDir, in_.lagStatusDir, in_.snoopingStatus, config,
                        in_.status, in_.fastdropClock, in_.fastdropLogClock, in_.intfVlanIdTable,
                        config_ ? config_->lagOperation() : in_.lagOperation, in_.pimEnabled, routingInfo,
                        in_.mlagStatus, in_.brConfig, in_.staticNatInfo, in_.reviewInfo, in_.ipGenStatus,
                        in_.pimIntfStatus, boundaryStatus, in_.mbrIntf, in_.sparseModeStatus, changeSet);
  m->pimVxlanStatusIs(pimVxlanStatus_);
  m->pvSetComputationsIs(pvSetComputations_);
  // The setter is called only on a difference, so a Mira that already has the root's value is left
  // alone.
  if (m->nsfMiraEnabled() != nsfMiraEnabledForAllVrfs_) m->nsfMiraEnabledIs(nsfMiraEnabledForAllVrfs_);
  DUOTRACE(th, MiraRootTrace::rootRing(), 4, "Created Mira for VRF {}, nsfMiraEnabled: {}", vrf.value(),
           nsfMiraEnabledForAllVrfs_);
  // From here on the Mira is registered under its VRF, so steps that look it up with mira(vrf)
  // find it.
  doMaybeInitializeL2Routes();
  doCreateIntfConfigSm(vrf);
  doCheckMiraHerUnderlaySm();
  // The tunnel status is keyed by VRF id, not by name, so it can be fetched only when the map
  // already knows this VRF. Otherwise the Mira starts without it.
  if (vrfNameToIdMapWrapper_ && mvpnTunnelEncapStatus_ && vrfNameToIdMapWrapper_->vrfIdExists(vrf)) {
    m->mvpnVrfTunnelEncapStatusIs(mvpnTunnelEncapStatus_->vrfStatus(vrfNameToIdMapWrapper_->vrfId(vrf)));
    doCheckMvpnMiraUnderlaySm();
  }
  return m;
}

// Returns the VRF's Mira, building it when there is none. For a present one the arguments must
// match those it was built from, apart from the two that can be updated.
Vorn::Ptr<Mira> MiraRoot::miraIs(
    L3::VrfName const &vrf, Vorn::Ptr<MrouteTable> table, Vorn::PtrConst<Bridging::Topology::Config> brTopo,
    Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir, Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
    Vorn::PtrConst<Routing::Multicast::Fib::Config> mfibConfig,
    Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status, Vorn::PtrConst<Zel::Clock> fastdropClock,
    Vorn::PtrConst<Zel::Clock> fastdropLogClock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
    LagOperation lagOperation, Vorn::PtrConst<PimEnabled> pimEnabled,
    Vorn::PtrConst<Routing::RoutingGenInfo> routingGenInfo, Vorn::PtrConst<Mlag::Status> mlagStatus,
    Vorn::PtrConst<Bridging::Config> brConfig, Vorn::PtrConst<StaticNatInfo> staticNatInfo,
    Vorn::Ptr<ReviewInfo> reviewInfo, Vorn::Ptr<IpGen::Status> ipGenStatus,
    Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus,
    Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus,
    Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> mbrIntf,
    Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus, Vorn::Ptr<DirtyChangeSet> changeSet) {
  if (auto const m = mira(vrf)) {
    // Every input but the hardware status and the LAG operation must be the one it was built from.
    auto const differs = [&]() -> char const * {
      if (m->mrouteTable() != table) return "mrouteTable";
      if (m->brTopo() != brTopo) return "brTopo";
      if (m->vlanStatusDir() != vlanStatusDir) return "vlanStatusDir";
      if (m->lagStatusDir() != lagStatusDir) return "lagStatusDir";
      if (m->snoopingStatus() != snoopingStatus) return "snoopingStatus";
      if (m->mfibConfig() != mfibConfig) return "mfibConfig";
      if (m->fastdropClock() != fastdropClock) return "fastdropClock";
      if (m->fastdropLogClock() != fastdropLogClock) return "fastdropLogClock";
      if (m->intfVlanIdTable() != intfVlanIdTable) return "intfVlanIdTable";
      if (m->pimEnabled() != pimEnabled) return "pimEnabled";
      if (m->routingGenInfo() != routingGenInfo) return "routingGenInfo";
      if (m->mlagStatus() != mlagStatus) return "mlagStatus";
      if (m->brConfig() != brConfig) return "brConfig";
      if (m->staticNatInfo() != staticNatInfo) return "staticNatInfo";
      if (m->reviewInfo() != reviewInfo) return "reviewInfo";
      if (m->ipGenStatus() != ipGenStatus) return "ipGenStatus";
      if (m->pimIntfStatus() != pimIntfStatus) return "pimIntfStatus";
      if (m->boundaryFastdropStatus() != boundaryFastdropStatus) return "boundaryFastdropStatus";
      if (m->mbrIntf() != mbrIntf) return "mbrIntf";
      if (m->sparseModeStatus() != sparseModeStatus) return "sparseModeStatus";
      if (m->dirtyChangeSet() != changeSet) return "inputDirtyChangeSet";
      return nullptr;
    }();
    // The exception carries the name of the first input that differs, in the order tested above.
    // It is thrown before anything is changed, so the present Mira stays as it was.
    if (differs) throw Zel::ReinstantiationException("Fanorel::MiraRoot", "mira", differs);
    // These two inputs were left out of the comparison because they may change during the Mira's
    // life; they are simply passed on.
    m->statusIs(std::move(status));
    m->lagOperationIs(lagOperation);
    return m;
  }
  auto m = Mira::MiraIs(vrf, std::move(table), std::move(brTopo), std::move(vlanStatusDir), std::move(lagStatusDir),
                        std::move(snoopingStatus), std::move(mfibConfig), std::move(status), std::move(fastdropClock),
                        std::move(fastdropLogClock), std::move(intfVlanIdTable), lagOperation, std::move(pimEnabled),
                        std::move(routingGenInfo), std::move(mlagStatus), std::move(brConfig), std::move(staticNatInfo),
                        std::move(reviewInfo), std::move(ipGenStatus), std::move(pimIntfStatus),
                        std::move(boundaryFastdropStatus), std::move(mbrIntf), std::move(sparseModeStatus),
                        std::move(changeSet), this);
  // A Mira made while the root is inactive is switched off before it is registered, so that it
  // does not react ahead of its root.
  if (!active_) m->hasNotificationActiveIs(false);
  mira_.put(vrf, m);
  return m;
}

// Registers a ready Mira under its own VRF name, without the comparison and the activity step of
// the long form; null is ignored.
void MiraRoot::miraIs(Vorn::Ptr<Mira> const &m) {
  if (m) mira_.put(m->vrfName(), m);
}

// Returns null for a VRF without a Mira. Callers rely on this as the test for existence.
Vorn::Ptr<Mira> MiraRoot::mira(L3::VrfName const &vrf) const {
  auto const *m = mira_.find(vrf);
  return m ? *m : nullptr;
}

Vorn::Ptr<Mira> MiraRoot::miraDel(L3::VrfName const &vrf) {
  Vorn::Ptr<Mira> gone;
  // The Mira leaves the map before it is switched off, so a lookup made during the switch no
  // longer finds it. An unknown VRF gives null and changes nothing.
  if (!mira_.take(vrf, &gone)) return nullptr;
  gone->hasNotificationActiveIs(false);
  // The set holds the PMSI VLANs of the VRFs that have state.
  if (gone->mvpnEnabled()) pmsiVlansDel(gone->pmsiVlan());
  return gone;
}

// Each pass starts again from the first entry, because miraDel removes it from the map and an
// iterator kept across the call could not be relied on.
void MiraRoot::miraDelAll() {
  while (!mira_.empty()) miraDel(mira_.begin()->first);
}

// --- Deletion ---

void MiraRoot::doDeleteMira(L3::VrfName const &vrf) {
  DTRACE(MiraRootTrace::root(), 8, "doDeleteMira af: {}", af());
  if (!initialized_) return;
  Vorn::Ptr<Mira> const m = mira(vrf);
  if (!m) return;
  // The mark is set before the table is looked at, so a review kicked below already sees that the
  // VRF is to go. doCreateMira clears it again if the inputs return.
  m->markedForDeletionIs(true);
  Vorn::Ptr<MrouteTable> const table = m->mrouteTable();
  // With 3 routes left, the review is told to walk the whole table, is kicked, and the method
  // returns with Mira and table still in place. With 0 routes, or no table, the deletion is
  // completed at once.
  if (table && table->mrouteCount() > 0) {
    table->dirtyInfoIs()->walkAllMroutesIs(true);
    m->doKickReview();
    return;
  }
  doDeleteMiraFinally(vrf, m);
}

void MiraRoot::doDeleteMiraFinally(L3::VrfName const &vrf, Vorn::Ptr<Mira> const &m) {
  // The interface configuration reactors of the VRF go with its Mira: none may act on it later.
  std::vector<std::string> reactors;
  // Ownership is decided by the Mira each machine points to. The names are gathered first because
  // taking a machine out changes the map.
  for (auto const &[name, sm] : intfConfigSm_)
    if (sm->mira() == m.get()) reactors.push_back(name);
  for (auto const &name : reactors) {
    Vorn::Ptr<IntfConfigSm> sm;
    intfConfigSm_.take(name, &sm);
    // The machine drops its Mira before its notifications are switched off, so nothing that still
    // runs in it can reach the Mira.
    sm->miraDel();
    sm->notificationActiveIs(false);
  }
  // The caller's pointer keeps the Mira alive past this call. Its table, review information,
  // interface machine and change set go only after it has been switched off and taken from the
  // map.
  miraDel(vrf);
  if (in_.mrouteTableColl) in_.mrouteTableColl->vrfMrouteTableDel(vrf);
  doMaybeDeleteReviewInfo(vrf);
  if (mcastIntfRoot_) mcastIntfRoot_->vrfSmDel(vrf);
  // The set root is asked for with the plain getter and tested, where createMira uses the form
  // that may make one: a deletion has no use for a new root.
  if (in_.info && in_.info->localAfStatus() && in_.info->localAfStatus()->dirtyChangeSetRoot())
    in_.info->localAfStatus()->dirtyChangeSetRoot()->l3ChangeSetDel(vrf);
  DUOTRACE(MiraRootTrace::root(), MiraRootTrace::rootRing(), 4, "Deleted Mira for VRF {}", vrf.value());
}

void MiraRoot::doMaybeDeleteReviewInfo(L3::VrfName const &vrf) {
  DTRACE(MiraTrace::mira(), 8, "doMaybeDeleteReviewInfo vrfName: {} af: {}", vrf, af());
  if (!in_.reviewInfo) return;
  // Each address family keeps its reviews in its own collection, so the root must remove only the
  // one of its family and leave the other family's alone.
  if (af() == Nivo::AddressFamily::ipv4)
    in_.reviewInfo->reviewDel(vrf);
  else
    in_.reviewInfo->review6Del(vrf);
}

// --- The MFIB VRF directory and its reactor ---

Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> MiraRoot::mfibVrfDirIs() {
  // The directory is made on first use and kept. Each later call returns the same one and points
  // the reactor at it again.
  if (!mfibVrfDir_) mfibVrfDir_ = Vorn::make<Routing::Multicast::Fib::MfibVrfDir>("mfibVrfDir");
  mfibVrfIs(mfibVrfDir_);
  return mfibVrfDir_;
}

Routing::Multicast::Fib::MfibVrfDir const *MiraRoot::mfibVrf() const noexcept {
  return mfibVrf_ ? mfibVrf_->dir() : nullptr;
}

// Makes the directory reactor or points the present one at another directory; null removes it.
// There is at most one reactor at a time.
void MiraRoot::mfibVrfIs(Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfDir> dir) {
  if (!dir) {
    mfibVrfDel();
    return;
  }
  if (mfibVrf_) {
    mfibVrf_->notifierIs(dir.get());
    return;
  }
  mfibVrf_ = Vorn::make<ZelMfibVrf>(this, dir.get());
  // A root that is already a zombie passes this on before the new reactor is switched on, so the
  // reactor starts in the same state as its root.
  if (zombie_) mfibVrf_->zelDoZombieReactors(true);
  mfibVrf_->notificationActiveIs(reacting());
}

Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfDir> MiraRoot::mfibVrfDel() {
  if (!mfibVrf_) return nullptr;
  // The directory is saved before the reactor is dropped, because it is the result and afterwards
  // the reactor can no longer be asked.
  Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfDir> const dir(mfibVrf_->dir());
  mfibVrf_->zelDoZombieReactors(true);
  mfibVrf_->rootDel();
  mfibVrf_->notificationActiveIs(false);
  mfibVrf_ = nullptr;
  return dir;
}

// --- The machines of other packages ---

namespace {
// The owned-machine rule: the present machine stays while built from equal inputs; otherwise a
// new one (switched on by its creator) replaces it and the old one is switched off.
template <class Sm, class Same, class Make>
Vorn::Ptr<Sm> ownedSmIs(Vorn::Ptr<Sm> &field, Same &&same, Make &&make) {
  // Equal inputs return the running machine untouched, so callers may repeat the call without
  // restarting it.
  if (field && same(*field)) return field;
  // The new machine is made before the field is touched. If making it throws, the old one stays in
  // place and running.
  Vorn::Ptr<Sm> fresh = make();
  fresh->hasNotificationActiveIs(true);
  // The field points to the new machine before the old one is switched off, so code reached by the
  // switch finds the new one. The old one is kept alive until that is done.
  Vorn::Ptr<Sm> old = std::exchange(field, fresh);
  if (old) old->hasNotificationActiveIs(false);
  return fresh;
}
// Empties the field first, then switches the machine off and returns it, so the caller decides how
// long it lives. An empty field gives null.
template <class Sm>
Vorn::Ptr<Sm> ownedSmDel(Vorn::Ptr<Sm> &field) {
  Vorn::Ptr<Sm> old = std::exchange(field, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}
}  // namespace

Vorn::Ptr<MiraRoot::MfibDirSm> MiraRoot::mfibDirSmIs(Vorn::PtrConst<Zel::Dir> const &mfibDir,
                                                     Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir,
                                                     Vorn::Ptr<Kordex::EntityManager> const &em) {
  // The three inputs are compared as pointers: another directory object with the same contents
  // still leads to a new machine.
  return ownedSmIs(
      mfibDirSm_,
      [&](MfibDirSm const &sm) { return sm.mfibDir() == mfibDir && sm.mfibVrfDir() == mfibVrfDir && sm.em() == em; },
      [&] { return MfibDirSm::MfibDirSmIs(mfibDir, mfibVrfDir, em); });
}
Vorn::Ptr<MiraRoot::MfibDirSm> MiraRoot::mfibDirSmDel() { return ownedSmDel(mfibDirSm_); }

Vorn::Ptr<ZelPelgar::DirMounter> MiraRoot::mfibDirMounterSmIs(Vorn::Ptr<ZelSharedMem::EntityManager> const &em,
                                                              std::string const &path, std::string const &typeName,
                                                              ZelPelgar::MountInfo const &info) {
  return ownedSmIs(
      mfibDirMounterSm_,
      [&](ZelPelgar::DirMounter const &m) {
        // The path, type name and mount information are compared by value, so equal strings in new
        // objects keep the mounter running.
        return m.em() == em && m.prefix() == path && m.typeName() == typeName && m.mountInfo() == info;
      },
      [&] { return Vorn::make<ZelPelgar::DirMounter>(em, path, typeName, info); });
}
Vorn::Ptr<ZelPelgar::DirMounter> MiraRoot::mfibDirMounterSmDel() { return ownedSmDel(mfibDirMounterSm_); }

Vorn::Ptr<MiraRoot::MfibDirSmPelgar> MiraRoot::mfibDirSmPelgarIs(
    Vorn::PtrConst<ZelSharedMem::MountedPaths> const &paths,
    Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir,
    Vorn::Ptr<ZelSharedMem::EntityManager> const &em) {
  return ownedSmIs(
      mfibDirSmPelgar_,
      [&](MfibDirSmPelgar const &sm) {
        // The key here is the set of mounted paths in place of the directory that mfibDirSmIs
        // takes. The two machines have separate fields, so setting one does not replace the other.
        return sm.mountedPaths() == paths && sm.mfibVrfDir() == mfibVrfDir && sm.em() == em;
      },
      [&] { return MfibDirSmPelgar::MfibDirSmIs(paths, mfibVrfDir, em); });
}
Vorn::Ptr<MiraRoot::MfibDirSmPelgar> MiraRoot::mfibDirSmPelgarDel() { return ownedSmDel(mfibDirSmPelgar_); }

Vorn::Ptr<IpGen::StatusSm> MiraRoot::ipGenStatusSmIs(Vorn::Ptr<IpGen::Status> const &status,
                                                     Vorn::PtrConst<IpGen::Status> const &other) {
  // Both statuses belong to the identity of the machine: a change of either replaces it, while a
  // repeated call with the same pair returns the one that runs.
  return ownedSmIs(
      ipGenStatusSm_, [&](IpGen::StatusSm const &sm) { return sm.status() == status && sm.other() == other; },
      [&] { return IpGen::StatusSm::StatusSmIs(status, other); });
}
Vorn::Ptr<IpGen::StatusSm> MiraRoot::ipGenStatusSmDel() { return ownedSmDel(ipGenStatusSm_); }

Vorn::Ptr<Bridging::SubIntfMappingSm> MiraRoot::subIntfMappingSmIs(
    Vorn::PtrConst<Interface::SubIntfConfigDir> const &config, Vorn::Ptr<Bridging::ParentIntfToSubIntfDir> const &dir) {
  return ownedSmIs(
      subIntfMappingSm_,
      [&](Bridging::SubIntfMappingSm const &sm) {
        // A new configuration directory or a new target directory each call for a new machine,
        // since the mapping is built from the one into the other.
        return sm.subIntfConfigDir() == config && sm.parentIntfToSubIntfDir() == dir;
      },
      [&] { return Bridging::SubIntfMappingSm::SubIntfMappingSmIs(config, dir); });
}
Vorn::Ptr<Bridging::SubIntfMappingSm> MiraRoot::subIntfMappingSmDel() { return ownedSmDel(subIntfMappingSm_); }

}  // namespace Fanorel
