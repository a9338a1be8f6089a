// Fanorel::MiraRoot: the initialisation, which runs at the end of construction and again on
// every change of the state-database entity manager, and the deletion handling.

#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "zel/Assert.h"

namespace Fanorel {

using Multicast::Tunnel::TunnelType;

void MiraRoot::entityManagerIs(Vorn::Ptr<Kordex::EntityManager> em) {
  if (em == entityManager_) return;
  entityManager_ = std::move(em);
  handleInitialized();
}

void MiraRoot::handleInitialized() {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleInitialized af: {}", af());
  ZEL_ASSERT_TEXT(in_.ipGenStatus, "ipGenStatus()");
  ipGenStatusSmIs(in_.ipGenStatus, nullptr);
  doInitializeVidToTopoMap();
  initTunnelBookkeeping();
  secondaryRouteDirector_ = in_.info ? in_.info->routeDirectorRef().clone() : ErasedRef();
  if (!entityManager_) return;

  mfibVrfDirIs();
  initMfibDirectories();
  initSubIntfMapping();
  ZEL_ASSERT_TEXT(in_.info && in_.info->localStatus(), "info()->localStatus()");
  in_.info->localStatus()->dirtyChangeSetIs();
  lagStatusReactorIs(in_.lagStatusDir);
  enabledStatusIs(in_.info->enabledStatus());
  vtiStatusDirIs(in_.info->vtiStatusDir());
  ipTunnelDecapConfigIs(in_.info->ipTunnelDecapConfig());
  initTunnelDirectories();

  initialized_ = true;
  doNsfInit();
  doCreateMiraL2();
  doEvalMiraEnabled();
  handleVrf();
  handleMfibVrfConfig();
  handleRoutingInfo();
  handleIntfConfig();
  rpfSocket_.doOpenSocket();
  if (in_.prefixMrouteStatusDir) {
    std::vector<std::string> slices;
    for (auto const &[name, e] : in_.prefixMrouteStatusDir->entities()) slices.push_back(name);
    for (auto const &name : slices) handleSlice(name);
  }
  handleVrfToSBDVlan();
  handleDecapRoute();
  registerVersionLists();
  handleDecapFloodsetExcludeCpu();
}

bool MiraRoot::greMcastSupported() const {
  return in_.info && in_.info->localStatus() && in_.info->localStatus()->config() &&
         in_.info->localStatus()->config()->greMcastSupported();
}

// Version lists and de-duplication tables of the route-table collection; every run builds new
// tables, so only the sharing of lists starts again.
void MiraRoot::initTunnelBookkeeping() {
  auto const &coll = in_.mrouteTableColl;
  if (!coll) return;
  coll->dedupTunVersionTableIs(Vorn::make<DedupTVListTable>(coll->tunVersionListCollIs()));
  vxlanMcastTunnelToRevisionCollIs();
  if (af() == Nivo::AddressFamily::ipv4) {
    coll->vplsPwDedupTableIs(Vorn::make<DedupTVListTable>(coll->vplsPwVersionListCollIs()));
    if (greMcastSupported()) coll->dedupTunVersionTableIs(Vorn::make<DedupTVListTable>(coll->greVersionListCollIs()));
  }
  coll->mvpnDedupTableIs(Vorn::make<DedupTVPairTable>(coll->mvpnVersionListCollIs()));
}

// Both MFIB directory machines feed mfibVrfDir: the shared-memory one while "MrouteMfibPelgar"
// is on, the state-database one always.
void MiraRoot::initMfibDirectories() {
  auto const *th = MiraRootTrace::root();
  if (Toggle::enabled("MrouteMfibPelgar", "Mroute.json")) {
    DTRACE(th, 8, "handleInitialized: Instantiating MfibDirSm for pelgar");
    auto const shmem = ZelSharedMem::EntityManager::getEntityManager(entityManager_->shmemName(), false);
    if (shmem) {
      auto const mounter =
          mfibDirMounterSmIs(shmem, Pelgar::Multicast::Fib::StatusByVrf::mountPath(af(), ""),
                             "Pelgar::Multicast::Fib::StatusByVrf", ZelPelgar::MountInfo(false, true, true));
      mounter->doInitialize();
      mfibDirSmPelgarIs(mounter->mountedPaths(), mfibVrfDir_, shmem);
    } else {
      // An agent without shared memory: the state-database MFIB is the only source.
      DTRACE(th, 1, "handleInitialized: no shared-memory manager {} for the MFIB tables", entityManager_->shmemName());
    }
  }
  mfibDirSmIs(in_.mfibDir, mfibVrfDir_, entityManager_);
}

// Every run gets a new, empty parent-to-sub-interface directory and so a new mapping machine.
void MiraRoot::initSubIntfMapping() {
  parentIntfToSubIntfDir_ = Vorn::make<Bridging::ParentIntfToSubIntfDir>();
  subIntfConfigDir_ = entityManager_->getEntity<Interface::SubIntfConfigDir>("interface/config/subintf");
  subIntfMappingSmIs(subIntfConfigDir_, parentIntfToSubIntfDir_);
}

namespace {
template <class D, class Coll>
Vorn::Ptr<D> configDir(Coll const &coll, TunnelType t) {
  return coll ? Vorn::ptrCast<D>(coll->tunnelConfigDir(t)) : nullptr;
}
template <class D, class Coll>
Vorn::Ptr<D> statusDir(Coll const &coll, TunnelType t) {
  return coll ? Vorn::ptrCast<D>(coll->tunnelStatusDir(t)) : nullptr;
}
// Sets `field` only when the collection holds a directory of the type.
template <class D>
void take(Vorn::Ptr<D> &field, Vorn::Ptr<D> dir) {
  if (dir) field = std::move(dir);
}
}  // namespace

void MiraRoot::initTunnelDirectories() {
  using namespace Multicast::Vxlan;
  using Multicast::Tunnel::TunnelTable::McastTunnelConfigDir;
  using Multicast::Tunnel::TunnelTable::McastTunnelStatusDir;
  auto const &cfg = in_.tunnelConfigDirColl;
  auto const &st = in_.tunnelStatusDirColl;
  take(vxlanMcastTunnelConfigDir_, configDir<VxlanMcastTunnelConfigDir>(cfg, TunnelType::vxlanMcast));
  take(vxlanMcastTunnelStatusDir_, statusDir<VxlanMcastTunnelStatusDir>(st, TunnelType::vxlanMcast));
  if (auto her = configDir<VxlanMcastHerTunnelConfigDir>(cfg, TunnelType::vxlanIR)) {
    her->waitForDeletionIs(Toggle::enabled("HERRefactor", "Mroute.json"));
    vxlanMcastHerTunnelConfigDir_ = std::move(her);
  }
  take(vxlanMcastHerTunnelStatusDir_, statusDir<VxlanMcastHerTunnelStatusDir>(st, TunnelType::vxlanIR));
  take(vxlanBumTunnelConfigDir_, configDir<VxlanBumTunnelConfigDir>(cfg, TunnelType::vxlanBum));
  take(vxlanBumTunnelStatusDir_, statusDir<VxlanBumTunnelStatusDir>(st, TunnelType::vxlanBum));
  if (auto mvpn = configDir<McastTunnelConfigDir>(cfg, TunnelType::mpls)) {
    mvpnTunnelConfigDir_ = std::move(mvpn);
    maybeStartOrDeleteMvpnSms();
  }
  take(mvpnTunnelStatusDir_, statusDir<McastTunnelStatusDir>(st, TunnelType::mpls));
  if (af() != Nivo::AddressFamily::ipv4) return;
  take(vplsPwEncapConfigDir_, configDir<VplsPwEncapConfigDir>(cfg, TunnelType::vpls));
  if (auto vpls = statusDir<VplsPwEncapStatusDir>(st, TunnelType::vpls)) vplsPwEncapStatusDirIs(std::move(vpls));
}

// The version-list collections the tunnel configuration reviewers read, by tunnel type: each the
// collection the routes' use of that type is recorded in. Routes de-duplicate their tunnel and
// pseudowire lists in the local status's table (mcastTunnelDedupTable), so types 1, 2, 3 and 6
// are read from the collection that table fills; the route-table collection's own lists of those
// types are filled by no route, and a reviewer reading them would remove every configuration in
// use. The MVPN pair goes through the collection's mvpnDedupTable, so type 4 reads its list.
void MiraRoot::registerVersionLists() {
  auto const dirColl = tunnelVersionListDirCollIs();
  auto const &coll = in_.mrouteTableColl;
  if (!coll) return;
  auto const table = mcastTunnelDedupTable();
  Vorn::Ptr<TunnelVersionListColl> const used = table ? table->useStatus() : nullptr;
  // Without the table nothing is recorded: no entry, so the reviewer leaves those kinds alone.
  dirColl->tunnelVersionListCollIs(TunnelType::vxlanMcast, used);
  dirColl->tunnelVersionListCollIs(TunnelType::vxlanIR, used);
  dirColl->tunnelVersionListCollIs(TunnelType::mpls, coll->mvpnVersionListColl());
  if (af() != Nivo::AddressFamily::ipv4) return;
  dirColl->tunnelVersionListCollIs(TunnelType::vpls, used);
  if (greMcastSupported()) dirColl->tunnelVersionListCollIs(TunnelType::gre, used);
}

void MiraRoot::handleDel() {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 8, "handleDel af: {}", af());
  initialized_ = false;
  rpfSocket_.doCloseSocket();
  DTRACE(th, 8, "handleDel delete vpls dedup collection ");
  if (in_.mrouteTableColl) in_.mrouteTableColl->vplsPwVersionListCollDel();
  if (greMcastSupported()) {
    DTRACE(th, 8, "void Fanorel::MiraRoot::handleDel() delete gre dedup collection ");
    if (in_.mrouteTableColl) in_.mrouteTableColl->greVersionListCollDel();
  }
  miraHelperIs(nullptr);
}

void MiraRoot::handleSlice(std::string const &name) {
  DTRACE(MiraTrace::mira(), 8, "handleSlice slice: {} af: {}", name, af());
  auto const status =
      in_.prefixMrouteStatusDir
          ? in_.prefixMrouteStatusDir->entityPtr<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus>(name)
          : nullptr;
  prefixMrouteStatusIs(name, status);
}

Vorn::PtrConst<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus> MiraRoot::prefixMrouteStatus(
    std::string const &slice) const {
  auto const *s = prefixMrouteStatus_.find(slice);
  return s ? *s : nullptr;
}

void MiraRoot::prefixMrouteStatusIs(std::string const &slice,
                                    Vorn::PtrConst<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus> s) {
  if (!s) {
    prefixMrouteStatus_.erase(slice);
    return;
  }
  prefixMrouteStatus_.put(slice, std::move(s));
}

void MiraRoot::prefixMrouteStatusDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Zel::Dir::attrEntity_ || !change.keyIs<std::string>() || !initialized_) return;
  handleSlice(change.key<std::string>());
}

}  // namespace Fanorel
