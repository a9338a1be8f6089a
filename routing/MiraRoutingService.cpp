// Fanorel::MiraRoutingService: the start-up of one family's route computation and the three
// configuration changes it forwards to the family's root.

#include "routing/MiraRoutingService.h"

#include <vector>

#include "log/Toggle.h"
#include "pvset/GreMcastTunnelBuilder.h"
#include "pvset/LagResolver.h"
#include "pvset/McastTunnelPortBuilder.h"
#include "pvset/MiraRootView.h"
#include "pvset/MplsTunnelBuilder.h"
#include "pvset/PortVlanSetFixup.h"
#include "pvset/VxlanMcastHerTunnelBuilder.h"
#include "pvset/VxlanMcastRouteBuilders.h"
#include "pvset/VxlanMcastTunnelBuilder.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
// Looked up once, on the first call, and shared by the methods below.
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::Routing");
  return h;
}
bool mplsTunnelBuilderToggle() {
  // "MvpnMiraRefactor" is asked first, "OismMplsTunnel" only when it is off.
  return Toggle::enabled("MvpnMiraRefactor", "MvpnLib.json") || Toggle::enabled("OismMplsTunnel", "MvpnLib.json");
}
}  // namespace

// Subscribes to the three sources, takes hold of the configuration objects and then runs the whole
// start-up, so the object is complete when the constructor returns. config_ and floodPkt_ must be
// set before handleInitialized, which reads both while it fills the root and the builders. Either
// may be null; the start-up then falls back to defaults.
MiraRoutingService::MiraRoutingService(std::string name, Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus,
                                       Nivo::AddressFamily af)
    : MulticastService(std::move(name), std::move(mount), std::move(localStatus)), af_(af) {
  // Each subscription is given a plain pointer to this service, which is why the destructor cuts
  // the owner link of all three.
  configReactor_ = Vorn::make<Subscription>(this, &MiraRoutingService::configDispatch);
  floodPktReactor_ = Vorn::make<Subscription>(this, &MiraRoutingService::floodPktDispatch);
  localStatusReactor_ = Vorn::make<Subscription>(this, &MiraRoutingService::localStatusDispatch);
  localStatusReactor_->notifierIs(this->localStatus().get());
  config_ = this->localStatus() ? this->localStatus()->config() : nullptr;
  configReactor_->notifierIs(config_.get());
  floodPkt_ = this->mount() ? this->mount()->multicastHardwareConfig() : nullptr;
  floodPktReactor_->notifierIs(floodPkt_.get());
  handleInitialized();
}

// Silences notifications first, then detaches the subscriptions from this object and from their
// sources, and only then lets go of the objects the handlers use. Releasing those first would let
// a late notification find a half-dismantled service. Setting the directors and info_ to null
// drops only the references held here.
MiraRoutingService::~MiraRoutingService() {
  notificationActiveIs(false);
  configReactor_->ownerDel();
  floodPktReactor_->ownerDel();
  localStatusReactor_->ownerDel();
  configReactor_->notifierIs(nullptr);
  floodPktReactor_->notifierIs(nullptr);
  localStatusReactor_->notifierIs(nullptr);
  routeDirector_ = nullptr;
  pvDirector_ = nullptr;
  info_ = nullptr;
  rootDel();
  floodPkt_ = nullptr;
  config_ = nullptr;
}

// Switches the three subscriptions and the root together, so neither side goes on reacting while
// the other is paused. The root may be absent, before start-up has built it or after rootDel.
void MiraRoutingService::cascadeNotificationActive(bool on) {
  configReactor_->notificationActiveIs(on);
  floodPktReactor_->notificationActiveIs(on);
  localStatusReactor_->notificationActiveIs(on);
  if (root_) root_->hasNotificationActiveIs(on);
}

// Null without a local status; callers test the result before they use it.
Vorn::Ptr<LocalAfStatus> MiraRoutingService::localAfStatus() const {
  return localStatus() ? localStatus()->afStatus(af_) : nullptr;
}

Vorn::Ptr<MiraAfMount> MiraRoutingService::afMount() const { return mount() ? mount()->afMount(af_) : nullptr; }

// Any family other than IPv4 gets the IPv6 information.
Vorn::PtrConst<StaticNatInfo> MiraRoutingService::staticNatInfo() const {
  if (!config_) return nullptr;
  return af_ == Nivo::AddressFamily::ipv4 ? config_->staticNatInfoIpv4() : config_->staticNatInfoIpv6();
}

// Unsubscribes before giving up the pointer and returns the old configuration to the caller. The
// root is not told here and keeps the values it was given; from now on hook answers null for both
// families.
Vorn::PtrConst<MiraConfig> MiraRoutingService::configDel() {
  configReactor_->notifierIs(nullptr);
  return std::exchange(config_, nullptr);
}

// Works like configDel. A later handlePktFlood would pass false to the root, since floodPkt_ is
// then null.
Vorn::Ptr<MulticastHardwareConfig> MiraRoutingService::floodPktDel() {
  floodPktReactor_->notifierIs(nullptr);
  return std::exchange(floodPkt_, nullptr);
}

// Creates the director on the first call and returns the same one afterwards, so the builders
// registered on it stay in place. pvDirectorIs and infoIs work the same way.
Vorn::Ptr<MiraRouteDirector> MiraRoutingService::routeDirectorIs() {
  if (!routeDirector_) routeDirector_ = MiraRouteDirector::MiraRouteDirectorIs();
  return routeDirector_;
}

Vorn::Ptr<MiraPvDirector> MiraRoutingService::pvDirectorIs() {
  if (!pvDirector_) pvDirector_ = MiraPvDirector::MiraPvDirectorIs();
  return pvDirector_;
}

Vorn::Ptr<MiraRootInfo> MiraRoutingService::infoIs() {
  if (!info_) info_ = MiraRootInfo::MiraRootInfoIs();
  return info_;
}

// Replaces the root only when the inputs differ; with equal inputs the present root and its
// computed state stay. On a change the new root is stored first, the old one is silenced, and then
// the route computation is installed on the new one. The local reference keeps the old root alive
// until this method returns.
Vorn::Ptr<MiraRoot> MiraRoutingService::rootIs(MiraRoot::Inputs const &inputs) {
  if (root_ && root_->inputs() == inputs) return root_;
  Vorn::Ptr<MiraRoot> old = std::exchange(root_, MiraRoot::MiraRootIs(inputs));
  if (old) old->hasNotificationActiveIs(false);
  installRouteComputation(*root_);
  return root_;
}

// Silences the root before releasing it, because the caller receives the reference and may keep
// the object alive for longer.
Vorn::Ptr<MiraRoot> MiraRoutingService::rootDel() {
  if (root_) root_->hasNotificationActiveIs(false);
  return std::exchange(root_, nullptr);
}

// The platform hook of the family asked for, which need not be the family of this service:
// setupTunnelBuilders asks for the IPv4 one in an IPv6 service too.
Vorn::Ptr<MiraHelper> MiraRoutingService::hook(Nivo::AddressFamily af) const {
  return config_ ? config_->miraHelper(af) : nullptr;
}

// --- Start-up ---

void MiraRoutingService::handleInitialized() {
  DTRACE(th(), 8, "handleInitialized:{}", af_);
  routeDirectorIs();
  pvDirectorIs();
  setupRouteDirector();
  setupPvBuilder();
  infoIs();
  fillInfo();
  // Without a configuration the descriptor gets the plain name "fastdrop".
  auto const fileDescriptor =
      Vorn::make<Zel::FileDescriptor>(config_ ? config_->fastdropHandleName() : std::string("fastdrop"));
  rootIs(rootInputs(fileDescriptor));
  handRootItsInputs();
  // Runs setupTunnelBuilders a second time. The first run, from setupPvBuilder, came before the
  // root and reached only the primary director; this one also covers the director of the root's
  // secondary route director.
  handleMiraHelper(af_);
  // Passed on only when the hardware configuration exists; otherwise the root keeps the value it
  // was built with.
  if (root_ && floodPkt_) root_->floodToVlanWithPimIs(floodPkt_->floodToVlanWithPim());
  // Set last, so that the handlers for the mapper, L2 flooding and packet flooding do nothing
  // until the root has its first values. handleMiraHelper does not test it and needs only a root,
  // which lets the start-up call it above.
  initialized_ = true;
}

// Fills the shared information object through its pointer, so the root that receives info_ sees
// the same object and not a copy. Both directors must exist by now, as they are stored here too.
// An absent mount, family mount or status turns into null fields.
void MiraRoutingService::fillInfo() {
  auto const &m = mount();
  auto const a = afMount();
  auto &i = *info_;
  i.igmpProxyStatusIs(a ? a->evpnGmpProxyStatus() : nullptr);
  i.staticIgmpProxyStatusIs(a ? a->staticGmpProxyStatus() : nullptr);
  i.evpnStatusIs(m ? m->evpnStatus() : nullptr);
  i.enabledStatusIs(m ? m->vxlanEnabledStatus() : nullptr);
  i.mplsVrfStatusIs(a ? a->mplsVrfStatus() : nullptr);
  i.ipTunnelDecapConfigIs(a ? a->ipTunnelDecapConfig() : nullptr);
  i.multicastIntfsAppDirIs(a ? a->multicastIntfsAppDir() : nullptr);
  i.tunnelForwardingStatusIs(a ? a->ipTunnelForwardingStatus() : nullptr);
  i.localStatusIs(localStatus());
  i.localAfStatusIs(localAfStatus());
  i.ethIntfStatusDirIs(m ? m->ethIntfStatusDir() : nullptr);
  i.l3IntfStatusDirIs(m ? m->l3IntfStatusDir() : nullptr);
  i.vtiStatusDirIs(m ? m->vtiStatusDir() : nullptr);
  i.pvDirectorIs(pvDirector_);
  i.routeDirectorIs(routeDirector_);
  i.vxlanMlagStatusIs(m ? m->vxlanMlagStatus() : nullptr);
  i.gmpProxyStatusIs(m ? m->gmpProxyStatus() : nullptr);
}

// Gathers what the root is built from. rootIs compares this set with that of the present root, so
// a field that differs here leads to a new root. Each source may be missing: pointers then become
// null, switches false, and the LAG operation and port property mask take the defaults given
// below.
MiraRoot::Inputs MiraRoutingService::rootInputs(Vorn::Ptr<Zel::FileDescriptor> const &fileDescriptor) const {
  auto const &m = mount();
  auto const a = afMount();
  auto const las = localAfStatus();
  auto const &ls = localStatus();
  auto const &c = config_;
  MiraRoot::Inputs in;
  in.mrouteTableColl = las ? las->mrouteTableColl() : nullptr;
  in.clock = ls ? ls->clock() : nullptr;
  in.brTopo = m ? m->brTopo() : nullptr;
  in.vlanStatusDir = m ? m->vlanStatusDir() : nullptr;
  in.lagStatusDir = m ? m->lagStatusDir() : nullptr;
  in.snoopingStatus = a ? a->snoopingStatus() : nullptr;
  in.mfibVrfConfig = a ? a->mfibVrfConfig() : nullptr;
  in.mfibDir = a ? a->mfibDir() : nullptr;
  in.fileDescriptor = fileDescriptor;
  in.status = a ? a->mfibHardwareStatus() : nullptr;
  // The fastdrop clocks are the same object as in.clock, so this must follow its assignment.
  in.fastdropClock = in.clock;
  in.fastdropLogClock = in.clock;
  in.intfVlanIdTable = c ? c->intfVlanIdTable() : nullptr;
  in.lagOperation = c ? c->lagOperation() : LagOperation::keepLag;
  in.l2Enabled = c && c->l2Enabled();
  // Only this family's PIM setting is passed, while the switches around it come from the
  // configuration as a whole.
  in.pimEnabled = c ? c->pimEnabled(af_) : nullptr;
  in.routingInfoDir = a ? a->routingInfoDir() : nullptr;
  in.mlagStatus = m ? m->mlagStatus() : nullptr;
  in.brConfig = m ? m->bridgingConfig() : nullptr;
  in.staticNatInfo = staticNatInfo();
  in.reviewInfo = ls ? ls->reviewInfo() : nullptr;
  in.allVrfStatusLocal = m ? m->allVrfStatusLocal() : nullptr;
  in.ipGenStatus = a ? a->ipGenStatus() : nullptr;
  in.pimIntfStatus = a ? a->pimIntfStatus() : nullptr;
  in.prefixMrouteStatusDir = a ? a->prefixMrouteStatusDir() : nullptr;
  in.ignoreVlanForL2Groups = c && c->ignoreVlanForL2Groups();
  in.portPropertyMask = c ? c->portPropertyMask() : PortPropertyMask();
  in.boundaryFastdropStatusColl = las ? las->boundaryFastdropStatusColl() : nullptr;
  in.mbrIntf = a ? a->mbrIntf() : nullptr;
  in.sparseModeStatus = a ? a->sparseModeStatus() : nullptr;
  in.tunnelVlanGrpStatus = a ? a->localIpTunnelVlanGroupStatus() : nullptr;
  in.tunnelConfigDirColl = m ? m->tunnelConfigDirColl() : nullptr;
  in.tunnelStatusDirColl = m ? m->tunnelStatusDirColl() : nullptr;
  in.mrouteVxlanDecapTable = a ? a->mrouteVxlanDecapTable() : nullptr;
  in.info = info_;
  in.oismFloodSet = m ? m->oismFloodSet() : nullptr;
  return in;
}

// The status inputs and switches the root gets after it is built; the MFIB ready statuses of
// applications without one are null.
void MiraRoutingService::handRootItsInputs() {
  // The root is dereferenced without further checks from here on.
  if (!root_) return;
  auto &r = *root_;
  auto const &m = mount();
  auto const a = afMount();
  auto const &c = config_;
  r.bidirMfibReadyStatusIs(a ? a->mfibReadyStatus("bidir") : nullptr);
  r.lagConfigDirIs(m ? m->lagConfigDir() : nullptr);
  r.mcastEnabledStatusIs(a ? a->mcastEnabledStatus() : nullptr);
  r.mcastPimStatusIs(a ? a->mcastPimStatus() : nullptr);
  r.mfibReadyStatusIs(a ? a->mfibReadyStatus("sparsemode") : nullptr);
  r.mvpnIntfStatusIs(m ? m->mvpnIntfStatus() : nullptr);
  r.nsfTimerIs(localStatus() ? localStatus()->clock() : nullptr);
  r.pimVxlanStatusIs(a ? a->pimVxlanStatus() : nullptr);
  r.staticMfibReadyStatusIs(a ? a->mfibReadyStatus("static") : nullptr);
  r.vrfIdToNameStatusIs(m ? m->vrfIdToNameStatus() : nullptr);
  r.mrouteCounterIndexToTunnelCounterKeyTableIs(m ? m->mrouteCounterIndexToTunnelCounterKeyTable() : nullptr);
  r.mrouteCounterKeyMapTableIs(a ? a->mrouteCounterKeyMapTable() : nullptr);
  r.vrfNameToIdMapWrapperIs(m ? m->vrfNameToIdMapWrapper() : nullptr);
  // Only the value at start-up; handleMvpnMapper passes on a later mapper.
  r.mvpnMapperIs(localStatus() ? localStatus()->mvpnMapper() : nullptr);
  r.allowL2FloodsetSharingIs(c && c->allowL2FloodsetSharing());
  r.bidirInOifSetIs(c && c->bidirInOifSet());
  r.configuredLagMembersInOifSetIs(c && c->configuredLagMembersInOifSet());
  // Of the five switches set here, this is the one whose later changes configDispatch forwards.
  r.disableL2FloodingIs(c && c->disableL2Flooding());
  r.ignorePimConfigForL2RoutesIs(c && c->ignorePimConfigForL2Routes());
}

// --- Builders and resolvers ---

void MiraRoutingService::setupRouteDirector() {
  auto const &m = mount();
  auto const a = afMount();
  auto const &ls = localStatus();
  // Both VXLAN route builders reach the port/tunnel director through the route director and add
  // nothing while it has none.
  routeDirector_->pvDirectorIs(pvDirector_);
  // The flood builder is given the EVPN proxy status of this family, the same table that
  // setupPvBuilder hands to its sub-builders, so both judge a VLAN's proxy state from one source.
  routeDirector_->routeBuilderIs(vxlanMcastFloodRouteBuilderFactory(
      m ? m->vxlanEnabledStatus() : nullptr, a ? a->evpnGmpProxyStatus() : nullptr,
      a ? a->localIpTunnelVlanGroupStatus() : nullptr));
  routeDirector_->routeBuilderIs(
      vxlanMcastIRBRouteBuilderFactory(a ? a->snoopingStatus() : nullptr, a ? a->irbStatus() : nullptr));
  routeDirector_->portVlanSetResolverIs(lagResolverFactory(
      config_, m ? m->lagStatusDir() : nullptr, ls ? ls->lagExpansion() : nullptr, m ? m->mlagStatus() : nullptr, af_,
      m ? m->redundancyStatus() : nullptr, m ? m->redundancyConfig() : nullptr));
  routeDirector_->portVlanSetResolverIs(portVlanSetFixupFactory(af_, config_, a ? a->mfibHardwareStatus() : nullptr));
}

void MiraRoutingService::setupPvBuilder() {
  using Multicast::Tunnel::McastTunnelType;
  namespace Sub = McastTunnelIntfBuilder;
  auto const &m = mount();
  auto const a = afMount();
  auto const las = localAfStatus();
  auto const &ls = localStatus();
  // Read once and shared by the sub-builders registered below.
  auto const proxy = a ? a->evpnGmpProxyStatus() : nullptr;
  // The multicast tunnel port builder (interface type 113) over the tunnel policy, with its
  // sub-builders: PIM-VXLAN (type 2) always, MPLS (type 4) and head-end replication (type 1) by
  // their toggles.
  auto const portBuilder = mcastTunnelPortBuilderFactory(ls ? ls->mcastTunnelPolicy() : nullptr);
  portBuilder->portBuilderIs(McastTunnelType::pimVxlan,
                             Sub::pimVxlanSubBuilderFactory(a ? a->localIpTunnelVlanGroupStatus() : nullptr,
                                                            a ? a->ipTunnelForwardingStatus() : nullptr,
                                                            a ? a->ipTunnelForwardingStatusRemoteDomain() : nullptr,
                                                            proxy));
  // Asks for "OismMplsTunnel" alone, whereas the MPLS tunnel builder is also let in by
  // "MvpnMiraRefactor". With only the latter on, setupTunnelBuilders can register an MPLS tunnel
  // builder while no MPLS sub-builder exists here.
  if (Toggle::enabled("OismMplsTunnel", "MvpnLib.json"))
    portBuilder->portBuilderIs(McastTunnelType::mpls,
                               Sub::mplsTunnelPortBuilderFactory(proxy, las ? las->mplsTunnelEncapStatus() : nullptr,
                                                                 m ? m->mcastTunnelRib() : nullptr));
  if (Toggle::enabled("HERRefactor", "Mroute.json"))
    portBuilder->portBuilderIs(McastTunnelType::vxlanIR,
                               Sub::vxlanHerTunnelSubBuilderFactory(proxy, m ? m->vxlanEnabledStatus() : nullptr));
  // Registered once its sub-builders are in place.
  pvDirector_->portBuilderIs(portBuilder);
  // False because nothing has been registered yet that could need removing, and there is no root
  // whose routes would have to be computed again.
  setupTunnelBuilders(false);
}

// The tunnel builders that follow the hook objects: VXLAN multicast (type 1), GRE (type 6,
// greMcastSupported) and MPLS (type 4, mplsTunnelSupported and an MVPN toggle) with the IPv4
// hook, head-end replication (type 2, toggle "HERRefactor") with the family's hook. Once a hook
// goes, the builders that needed it are removed. They go on both port/tunnel directors, the
// root's secondary one being a clone made before a late hook arrived. A change after start-up
// has every route of the family computed again, so that the routes a builder served (or now
// serves) drop (or gain) its tunnel members.
void MiraRoutingService::setupTunnelBuilders(bool removeMissing) {
  using Multicast::Tunnel::TunnelType;
  auto const &m = mount();
  auto const a = afMount();
  auto const las = localAfStatus();
  std::vector<Vorn::Ptr<MiraPvDirector>> directors{pvDirector_};
  if (root_)
    if (auto const secondary = root_->secondaryRouteDirector<MiraRouteDirector>();
        secondary && secondary->pvDirector() && secondary->pvDirector() != pvDirector_)
      directors.push_back(secondary->pvDirector());
  // Registers one builder object on each director, so the primary and the secondary share it.
  auto const is = [&](Vorn::Ptr<TunnelBuilderBase> const &builder) {
    for (auto const &d : directors) d->tunnelBuilderIs(builder);
  };
  // Does nothing in the first run; later it removes the builder of that type from each director.
  auto const del = [&](TunnelType type) {
    if (!removeMissing) return;
    for (auto const &d : directors) d->tunnelBuilderDel(type);
  };
  // The IPv4 hook and the family's hook are tested separately. In an IPv6 service that loses only
  // its IPv4 hook, the VXLAN multicast, GRE and MPLS builders go, while head-end replication stays
  // if its toggle is on.
  Vorn::Ptr<MiraHelper> const ipv4Hook = hook(Nivo::AddressFamily::ipv4);
  if (ipv4Hook) {
    // Needs nothing beyond the hook, unlike GRE and MPLS below, which also depend on the
    // configuration.
    is(vxlanMcastTunnelBuilderFactory(ipv4Hook, m ? m->vxlanTunnelConfigDir() : nullptr));
    if (config_ && config_->greMcastSupported())
      is(greMcastTunnelBuilderFactory(ipv4Hook, m ? m->greTunnelConfigInfo() : nullptr,
                                      m ? m->greTunnelStatusInfo() : nullptr));
    else
      del(TunnelType::gre);
    if (config_ && config_->mplsTunnelSupported() && mplsTunnelBuilderToggle())
      is(mplsTunnelBuilderFactory(a ? a->evpnGmpProxyStatus() : nullptr, m ? m->vxlanEnabledStatus() : nullptr,
                                  m ? m->mvpnIntfStatus() : nullptr, las ? las->mplsTunnelEncapStatus() : nullptr,
                                  m ? m->mvpnTunnelConfigDir() : nullptr, ipv4Hook));
    else
      del(TunnelType::mpls);
  } else {
    del(TunnelType::vxlanMcast);
    del(TunnelType::gre);
    del(TunnelType::mpls);
  }
  if (Vorn::Ptr<MiraHelper> const familyHook = hook(af_); familyHook && Toggle::enabled("HERRefactor", "Mroute.json"))
    is(vxlanMcastHerTunnelBuilderFactory(familyHook, m ? m->vxlanHerTunnelConfigDir() : nullptr,
                                         m ? m->oismFloodSet() : nullptr));
  else
    del(TunnelType::vxlanIR);
  // Comes after all changes to the builders, so the new computation finds the final set.
  if (removeMissing) recomputeAllRoutes();
}

void MiraRoutingService::recomputeAllRoutes() {
  if (!root_) return;
  DTRACE(th(), 8, "recomputeAllRoutes:{}", af_);
  std::vector<Vorn::Ptr<Mira>> all;
  // Collects references first, so the loop below does not walk the root's collection while the
  // calls act on its members, and each object stays alive until its turn is over.
  for (auto const &[vrf, mira] : root_->miraColl()) all.push_back(mira);
  for (auto const &mira : all) {
    // Both marks are set before the kick, so a review that starts at once already finds all the
    // work.
    mira->doMarkAllVlansDirty();
    mira->doMarkAllMvpnTunnelDirty();
    mira->doKickReview();
  }
  if (auto const &l2 = root_->miraL2()) l2->doMarkAllVlansDirty();
}

// Takes up a hook that has come, changed or gone. The family argument is only traced and does not
// filter: an IPv6 service must act on an IPv4 change as well, since three of its tunnel builders
// use the IPv4 hook. The root's own hook is read again for af_ each time.
void MiraRoutingService::handleMiraHelper(Nivo::AddressFamily af) {
  DTRACE(th(), 8, "handleMiraHelper:{}", af);
  if (!root_) return;
  // Set before the tunnel builders, because setupTunnelBuilders(true) ends by having the routes
  // computed again and they should meet the new hook.
  root_->miraHelperIs(hook(af_));
  setupTunnelBuilders(true);
  // The root has an entity manager only while this family has a hook; losing the hook takes it
  // away again.
  root_->entityManagerIs(hook(af_) && mount() ? mount()->kordexEm() : nullptr);
}

// --- Reactions ---

void MiraRoutingService::configDispatch(Zel::AttrId attr, Zel::Change const &change) {
  // The two attributes handled here are the only ones acted on; changes to others pass without
  // effect.
  if (attr == MiraConfig::attrDisableL2Flooding_) {
    handleDisableL2Flooding();
  } else if (attr == MiraConfig::attrMiraHelper_ && change.keyIs<Nivo::AddressFamily>()) {
    // The key is the family whose hook changed. The type test in the condition comes first, so a
    // change without such a key is ignored and never read as a family.
    handleMiraHelper(change.key<Nivo::AddressFamily>());
  }
}

void MiraRoutingService::floodPktDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == MulticastHardwareConfig::attrFloodToVlanWithPim_) handlePktFlood();
}

void MiraRoutingService::localStatusDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == LocalStatus::attrMvpnMapper_) handleMvpnMapper();
}

// Reads the mapper from the local status again instead of taking it from the notification, so
// several quick changes end with the latest value. Before start-up is complete nothing is lost by
// returning, as handRootItsInputs passes the mapper itself.
void MiraRoutingService::handleMvpnMapper() {
  if (!initialized_ || !root_) return;
  DTRACE(th(), 8, "handleMvpnMapper:{}", af_);
  root_->mvpnMapperIs(localStatus() ? localStatus()->mvpnMapper() : nullptr);
}

void MiraRoutingService::handleDisableL2Flooding() {
  if (!initialized_ || !root_) return;
  // A configuration that has been removed counts as flooding not disabled.
  root_->disableL2FloodingIs(config_ && config_->disableL2Flooding());
}

void MiraRoutingService::handlePktFlood() {
  if (!initialized_ || !root_) return;
  // Unlike at start-up, a missing hardware configuration is passed on here as false.
  root_->floodToVlanWithPimIs(floodPkt_ && floodPkt_->floodToVlanWithPim());
}

}  // namespace Fanorel
