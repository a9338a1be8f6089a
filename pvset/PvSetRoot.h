#pragma once
// Fanorel::PvSetRoot: what the candidate filter and the DF port update read of the routing root
// of their address family: the bridging configuration, the feature configuration, the root's
// ignoreVlanForL2Groups, port-property mask and MACsec interfaces, the hook object, the EVPN
// questions and the family's shared output-interface sets. The routing root supplies one (an
// adapter over Fanorel::MiraRoot); tests fill one by hand.
//
//   PvSetRoot root;
//   root.brConfigIs(brConfig);  root.miraHelperIs(helper);
//   maybeAddPvToPvSet(vlan, candidate, groupMac, kind, root, vlanStatus, ...);
//
// The stored inputs may be absent (null). The EVPN questions answer as for a root without EVPN
// state (no single-active segment; every port may flood) until a derived root overrides them.
//
// The VLAN expansion and its member collectors also read the bridging, snooping, topology and
// MLAG state, the VLAN interfaces, the PIM VLANs and SBD VLANs, the two port/tunnel directors
// and the VXLAN and IGMP-proxy questions. The multicast-tunnel, VXLAN flood-set and pseudowire
// member sources, the underlay skip, the multicast-tunnel set of a route and the MVPN tunnel
// members read the tunnel inputs below (the tunnel configuration directories, the VXLAN, OISM,
// IP-tunnel and MVPN state); an absent input contributes nothing. A contribution skipped because
// the family lacks a table or director the build needs is counted (skippedContributions) and the
// route computation then leaves its route dirty.

#include <cstdint>

#include "nivo/IntfId.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/iptunnel/IpTunnelForwardingStatus.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/iptunnel/OismFloodSet.h"
#include "pkg/iptunnel/VxlanStatus.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mlag/MlagStatus.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pkg/vxlan/MlagStatus.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/RouteComputationScratch.h"
#include "state/config/ConfigValues.h"
#include "state/config/PimEnabled.h"
#include "state/local/MacSecEnabledIntf.h"
#include "state/local/MiraConfig.h"
#include "state/local/MiraHelper.h"
#include "state/pvset/OifSet.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/MrouteTableColl.h"
#include "state/tunnel/DedupTV.h"
#include "state/tunnel/TVList.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "trace/DropCounter.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"

namespace Fanorel {

class Mira;
class Mroute;

// What the expansion of one VLAN accumulates, owned by the caller: the PV set (members already
// present stay), the three filter words, the to-CPU flag and the two tunnel/version lists (null:
// not recorded; may be the same list). director: the port/tunnel director of the build the
// expansion serves; null picks the root's by the context (PvSetRoot::pvDirectorFor).
struct VlanMemberOutputs {
  PortVlanSet &pvSet;
  std::uint64_t &vlanPortFilter;
  std::uint64_t &ulTunnelFilter;
  std::uint64_t &mcastTunnelFilter;
  bool &toCpu;
  Vorn::Ptr<TVList> tunnelTvList;
  Vorn::Ptr<TVList> vplsTvList;
  MiraPvDirector *director = nullptr;
};

class PvSetRoot {
 public:
  PvSetRoot() = default;
  virtual ~PvSetRoot() = default;

  virtual MiraConfig const *config() const { return config_.get(); }
  void configIs(Vorn::PtrConst<MiraConfig> c) noexcept { config_ = std::move(c); }
  virtual Bridging::Config const *brConfig() const { return brConfig_.get(); }
  void brConfigIs(Vorn::PtrConst<Bridging::Config> c) noexcept { brConfig_ = std::move(c); }
  virtual bool ignoreVlanForL2Groups() const { return ignoreVlanForL2Groups_; }
  void ignoreVlanForL2GroupsIs(bool v) noexcept { ignoreVlanForL2Groups_ = v; }
  virtual PortPropertyMask portPropertyMask() const { return portPropertyMask_; }
  void portPropertyMaskIs(PortPropertyMask m) noexcept { portPropertyMask_ = m; }
  virtual MacSecEnabledIntf const *macSecEnabledIntf() const { return macSecEnabledIntf_.get(); }
  void macSecEnabledIntfIs(Vorn::PtrConst<MacSecEnabledIntf> m) noexcept { macSecEnabledIntf_ = std::move(m); }
  // The family's hook object; null when it has none.
  virtual MiraHelper *miraHelper() const { return miraHelper_.get(); }
  void miraHelperIs(Vorn::Ptr<MiraHelper> h) noexcept { miraHelper_ = std::move(h); }
  // The hook object, or the default one when the family has none.
  MiraHelper &miraHelperOrDefault() const {
    MiraHelper *h = miraHelper();
    return h ? *h : defaultMiraHelper();
  }

  // The port is an edge port of a single-active EVPN segment.
  virtual bool isSingleActiveEvpnPort(Bridging::VlanId, Nivo::IntfId) const { return false; }
  // The port may flood on the VLAN as the EVPN designated forwarder (or the VLAN has no DF state).
  virtual bool checkEvpnDfPorts(Bridging::VlanId, Nivo::IntfId) const { return true; }

  // The family's one shared output-interface set equal to pvSet; null without a table collection.
  virtual Vorn::PtrConst<OifSet> getOifSet(PortVlanSet const &pvSet) const {
    return mrouteTableColl_ ? mrouteTableColl_->getOifSet(pvSet) : nullptr;
  }
  void mrouteTableCollIs(Vorn::Ptr<MrouteTableColl> c) noexcept { mrouteTableColl_ = std::move(c); }
  virtual MrouteTableColl const *mrouteTableColl() const { return mrouteTableColl_.get(); }

  // Bridging, snooping, topology and MLAG state of the family.
  virtual Bridging::VlanStatusDir const *vlanStatusDir() const { return vlanStatusDir_.get(); }
  void vlanStatusDirIs(Vorn::PtrConst<Bridging::VlanStatusDir> d) noexcept { vlanStatusDir_ = std::move(d); }
  virtual Bridging::IgmpSnooping::Status const *snoopingStatus() const { return snoopingStatus_.get(); }
  void snoopingStatusIs(Vorn::PtrConst<Bridging::IgmpSnooping::Status> s) noexcept { snoopingStatus_ = std::move(s); }
  virtual Bridging::Topology::Config const *brTopo() const { return brTopo_.get(); }
  void brTopoIs(Vorn::PtrConst<Bridging::Topology::Config> t) noexcept { brTopo_ = std::move(t); }
  virtual Mlag::Status const *mlagStatus() const { return mlagStatus_.get(); }
  void mlagStatusIs(Vorn::PtrConst<Mlag::Status> s) noexcept { mlagStatus_ = std::move(s); }
  // The routed interfaces' internal VLANs: the interface a VLAN stands for.
  virtual IntfVlanId::Table const *intfVlanIdTable() const { return intfVlanIdTable_.get(); }
  void intfVlanIdTableIs(Vorn::PtrConst<IntfVlanId::Table> t) noexcept { intfVlanIdTable_ = std::move(t); }
  virtual PimEnabled const *pimEnabled() const { return pimEnabled_.get(); }
  void pimEnabledIs(Vorn::PtrConst<PimEnabled> p) noexcept { pimEnabled_ = std::move(p); }
  // L2 flood sets and unknown multicast are not expanded; the configuration's setting by default.
  virtual bool disableL2Flooding() const { return config_ && config_->disableL2Flooding(); }
  virtual bool floodToVlanWithPim() const { return floodToVlanWithPim_; }
  void floodToVlanWithPimIs(bool v) noexcept { floodToVlanWithPim_ = v; }
  // An SBD VLAN of one of the family's VRFs.
  virtual bool isSbdVlan(Bridging::VlanId vlan) const { return sbdVlans_.has(vlan.value()); }
  void sbdVlanIs(Bridging::VlanId vlan) { sbdVlans_.insert(vlan.value()); }
  void sbdVlanDel(Bridging::VlanId vlan) { sbdVlans_.erase(vlan.value()); }

  // The main port/tunnel director and the secondary route director's one (side builds).
  virtual MiraPvDirector *pvDirector() const { return pvDirector_.get(); }
  void pvDirectorIs(Vorn::Ptr<MiraPvDirector> d) noexcept { pvDirector_ = std::move(d); }
  virtual MiraPvDirector *secondaryPvDirector() const { return secondaryPvDirector_.get(); }
  void secondaryPvDirectorIs(Vorn::Ptr<MiraPvDirector> d) noexcept { secondaryPvDirector_ = std::move(d); }
  // The route director of the side builds; setting it also makes its port/tunnel director the
  // secondary one, so the collectors of a side build hand their ports to the director that builds.
  virtual MiraRouteDirector *secondaryRouteDirector() const { return secondaryRouteDirector_.get(); }
  void secondaryRouteDirectorIs(Vorn::Ptr<MiraRouteDirector> d) noexcept {
    secondaryPvDirector_ = d ? d->pvDirector() : nullptr;
    secondaryRouteDirector_ = std::move(d);
  }
  // The main route director; its port/tunnel director is pvDirector().
  virtual MiraRouteDirector *routeDirector() const { return routeDirector_.get(); }
  void routeDirectorIs(Vorn::Ptr<MiraRouteDirector> d) noexcept { routeDirector_ = std::move(d); }
  // The director of the build ctx serves: the secondary one for side builds (notify,
  // static-fastdrop, FRR, fastdrop), else the main one. Null when the root has none.
  MiraPvDirector *pvDirectorFor(MrouteBuilderContext const &ctx) const;

  // VXLAN and IGMP-proxy questions; without VXLAN or proxy state: not VXLAN, proxy disabled.
  virtual bool isVxlanVlan(Bridging::VlanId) const { return false; }
  virtual bool isVxlanPimVlan(Bridging::VlanId) const { return false; }
  virtual bool igmpProxyDisabled(Bridging::VlanId) const { return true; }
  // Whether the port may carry the build's traffic on the VLAN: its topology state, the EVPN DF
  // state for routes not accepted on a VXLAN VLAN, and the configured-LAG exemption.
  virtual bool validPort(MrouteBuilderContext const &ctx, Bridging::VlanId vlan, Nivo::IntfId port) const;

  // Member sources of other kinds. The multicast tunnel of interface tunnelIntf
  // (doAddMcastTunnelPortVlanSet), the VLAN's VXLAN flood set (maybeAddVxlanVlanFloodSetToPvSet),
  // the pseudowire pw.
  virtual void addMcastTunnelMembers(Bridging::VlanId vlan, MrouteBuilderContext const &ctx, Nivo::IntfId tunnelIntf,
                                     Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                     VlanMemberOutputs &out) const;
  virtual void addVxlanVlanFloodSet(Bridging::VlanId vlan, MrouteBuilderContext const &ctx,
                                    Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                    VlanMemberOutputs &out) const;
  // The pseudowire's members come from addVplsPwToPvSet (pvset/VplsPwMembers.h).
  virtual void addVplsPw(Bridging::VlanId, MrouteBuilderContext const &, Nivo::IntfId /*pw*/,
                         Vorn::PtrConst<Bridging::VlanStatus> const &, VlanMemberOutputs &) const;
  // The process-wide tunnel de-duplication table and the VPLS pseudowire encapsulation
  // configurations the pseudowire members need; null when absent.
  virtual DedupTVListTable *mcastTunnelDedupTable() const { return mcastTunnelDedupTable_.get(); }
  void mcastTunnelDedupTableIs(Vorn::Ptr<DedupTVListTable> t) noexcept { mcastTunnelDedupTable_ = std::move(t); }
  virtual VplsPwEncapConfigDir *vplsPwEncapConfigDir() const { return vplsPwEncapConfigDir_.get(); }
  void vplsPwEncapConfigDirIs(Vorn::Ptr<VplsPwEncapConfigDir> d) noexcept { vplsPwEncapConfigDir_ = std::move(d); }

  // --- What the route computation reads beyond the expansion ---
  // The VRF's SBD VLAN (none when it has none) and identifier (none when the map has none).
  virtual Bridging::VlanIdOrNone vrfToSBDVlan(L3::VrfName const &vrf) const { return sbdVlanOfVrf_.get(vrf); }
  void vrfToSBDVlanIs(L3::VrfName const &vrf, Bridging::VlanIdOrNone vlan) { sbdVlanOfVrf_.put(vrf, vlan); }
  virtual Vrf::VrfIdMap::VrfId vrfId(L3::VrfName const &vrf) const { return vrfId_.get(vrf); }
  void vrfIdIs(L3::VrfName const &vrf, Vrf::VrfIdMap::VrfId id) { vrfId_.put(vrf, id); }
  // The PV set of a bidirectional route carries its bidirectional mark.
  virtual bool bidirInOifSet() const { return bidirInOifSet_; }
  void bidirInOifSetIs(bool v) noexcept { bidirInOifSet_ = v; }
  // --- Tunnel inputs; each may be absent ---
  // The tunnel configurations the tunnel members create and fill (VXLAN multicast, head-end
  // replication, BUM).
  virtual Multicast::Vxlan::VxlanMcastTunnelConfigDir *vxlanMcastTunnelConfigDir() const {
    return vxlanMcastTunnelConfigDir_.get();
  }
  void vxlanMcastTunnelConfigDirIs(Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> d) noexcept {
    vxlanMcastTunnelConfigDir_ = std::move(d);
  }
  virtual Multicast::Vxlan::VxlanMcastHerTunnelConfigDir *vxlanMcastHerTunnelConfigDir() const {
    return vxlanMcastHerTunnelConfigDir_.get();
  }
  void vxlanMcastHerTunnelConfigDirIs(Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> d) noexcept {
    vxlanMcastHerTunnelConfigDir_ = std::move(d);
  }
  virtual Multicast::Vxlan::VxlanBumTunnelConfigDir *vxlanBumTunnelConfigDir() const {
    return vxlanBumTunnelConfigDir_.get();
  }
  void vxlanBumTunnelConfigDirIs(Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> d) noexcept {
    vxlanBumTunnelConfigDir_ = std::move(d);
  }
  // The underlay flood groups of the VLANs, the overlay-to-underlay forwarding status, the OISM
  // flood sets, the IP tunnel decapsulation configuration.
  virtual Routing::Multicast::IpTunnelVlanGroupStatus const *tunnelVlanGrpStatus() const {
    return tunnelVlanGrpStatus_.get();
  }
  void tunnelVlanGrpStatusIs(Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> s) noexcept {
    tunnelVlanGrpStatus_ = std::move(s);
  }
  virtual Routing::Multicast::IpTunnelForwardingStatus const *tunnelForwardingStatus() const {
    return tunnelForwardingStatus_.get();
  }
  void tunnelForwardingStatusIs(Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> s) noexcept {
    tunnelForwardingStatus_ = std::move(s);
  }
  virtual Routing::Multicast::Evpn::OismFloodSet const *oismFloodSet() const { return oismFloodSet_.get(); }
  void oismFloodSetIs(Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> s) noexcept {
    oismFloodSet_ = std::move(s);
  }
  virtual Routing::Multicast::IpTunnelDecapConfig const *ipTunnelDecapConfig() const {
    return ipTunnelDecapConfig_.get();
  }
  void ipTunnelDecapConfigIs(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> c) noexcept {
    ipTunnelDecapConfig_ = std::move(c);
  }
  // The VXLAN enabled status (local VTEP, VLAN-to-VNI map), the VXLAN MLAG status (the peer's
  // VTEP) and the PIM-over-VXLAN status.
  virtual Vxlan::EnabledStatus const *enabledStatus() const { return enabledStatus_.get(); }
  void enabledStatusIs(Vorn::PtrConst<Vxlan::EnabledStatus> s) noexcept { enabledStatus_ = std::move(s); }
  virtual Vxlan::MlagStatus const *vxlanMlagStatus() const { return vxlanMlagStatus_.get(); }
  void vxlanMlagStatusIs(Vorn::PtrConst<Vxlan::MlagStatus> s) noexcept { vxlanMlagStatus_ = std::move(s); }
  virtual Routing::Multicast::Vxlan::Status const *pimVxlanStatus() const { return pimVxlanStatus_.get(); }
  void pimVxlanStatusIs(Vorn::PtrConst<Routing::Multicast::Vxlan::Status> s) noexcept {
    pimVxlanStatus_ = std::move(s);
  }
  // The port-channel statuses (their members) and the multicast tunnel RIB, whose presence is
  // the MVPN tunnel input the legacy PMSI path asks for.
  virtual Interface::EthLagIntfStatusDir const *lagStatusDir() const { return lagStatusDir_.get(); }
  void lagStatusDirIs(Vorn::PtrConst<Interface::EthLagIntfStatusDir> d) noexcept { lagStatusDir_ = std::move(d); }
  virtual Tunnel::TunnelTable::MulticastTunnelRib const *mcastTunnelRib() const { return mcastTunnelRib_.get(); }
  void mcastTunnelRibIs(Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> r) noexcept {
    mcastTunnelRib_ = std::move(r);
  }
  // The de-duplication table of the routes' MVPN (tunnel, version) pairs: the table
  // collection's; null without either.
  virtual DedupTVPairTable *mvpnDedupTable() const {
    return mrouteTableColl_ ? mrouteTableColl_->mvpnDedupTable().get() : nullptr;
  }
  // The key's source is the local VTEP of its family: a VXLAN underlay route.
  bool isUnderlayRoute(Routing::Multicast::Fib::IpGenRouteKey const &key) const;

  // Contributions the build skipped for a missing table or director (trace at level 1).
  std::uint64_t skippedContributions() const noexcept { return skippedContributions_; }
  void contributionSkipped(std::string_view what) const;

  // The tunnel parts of a build (pvset/UnderlayPvSet.h, pvset/McastTunnelRoutePvSet.h,
  // pvset/MvpnTunnelPvSet.h). The tunnel members of the overlay VLAN's traffic (words and list
  // accumulate); the MVPN tunnel input, and the route's MVPN tunnel members added for the PMSI
  // VLAN or removed. (Whether a VXLAN underlay route leaves a VLAN out: skipPvSetForUnderlayRoute.)
  virtual PortVlanSet computeMcastTunnelPvSetForMroute(MrouteBuilderContext const &ctx,
                                                       Bridging::VlanIdOrNone sbdVlan, Mira const &mira,
                                                       Nivo::EthAddr const &groupMac, std::uint64_t &vlanPortFilter,
                                                       std::uint64_t &ulTunnelFilter,
                                                       Vorn::Ptr<TVList> const &tvList) const;
  virtual bool mvpnTunnelInputPresent() const { return mcastTunnelRib() != nullptr; }
  virtual void doMaybeAddMvpnTunnelPvSet(Bridging::VlanIdOrNone pmsiVlan, Multicast::Tunnel::TunnelId const &tunnel,
                                         Mroute &route, PortVlanSet &pvSet) const;
  virtual void doDelMvpnTunnelPvSet(Mroute &route, PortVlanSet &pvSet) const;

  // MFIB interfaces the route computation could not use (a noRpf interface without a VLAN).
  std::uint64_t intfDrops() const noexcept { return intfDrops_.drops(); }
  void intfDrop(char const *what, std::string_view why) const { intfDrops_.drop(what, why); }

  // VLAN numbers from outside (0 or above 4094) that the expansion dropped.
  std::uint64_t invalidVlanDrops() const noexcept { return invalidVlanDrops_; }
  virtual void invalidVlanDropsInc() const { ++invalidVlanDrops_; }

  // The storage the route computations on this root share (pvset/RouteComputationScratch.h).
  RouteComputationScratch &computationScratch() const noexcept { return computationScratch_; }

 private:
  Vorn::PtrConst<MiraConfig> config_;
  Vorn::PtrConst<Bridging::Config> brConfig_;
  bool ignoreVlanForL2Groups_ = false;
  PortPropertyMask portPropertyMask_;
  Vorn::PtrConst<MacSecEnabledIntf> macSecEnabledIntf_;
  Vorn::Ptr<MiraHelper> miraHelper_;
  Vorn::Ptr<MrouteTableColl> mrouteTableColl_;
  Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir_;
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus_;
  Vorn::PtrConst<Bridging::Topology::Config> brTopo_;
  Vorn::PtrConst<Mlag::Status> mlagStatus_;
  Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable_;
  Vorn::PtrConst<PimEnabled> pimEnabled_;
  bool floodToVlanWithPim_ = false;
  Zel::HashSet<std::uint16_t> sbdVlans_;
  Vorn::Ptr<MiraPvDirector> pvDirector_;
  Vorn::Ptr<MiraPvDirector> secondaryPvDirector_;
  Vorn::Ptr<MiraRouteDirector> secondaryRouteDirector_;
  Vorn::Ptr<MiraRouteDirector> routeDirector_;
  Zel::ValueMap<L3::VrfName, Bridging::VlanIdOrNone> sbdVlanOfVrf_;
  Zel::ValueMap<L3::VrfName, Vrf::VrfIdMap::VrfId> vrfId_;
  bool bidirInOifSet_ = false;
  mutable Zel::DropCounter intfDrops_{Vorn::Platform::getDebugHandler("Mira::MrouteTableReview")};
  Vorn::Ptr<DedupTVListTable> mcastTunnelDedupTable_;
  Vorn::Ptr<VplsPwEncapConfigDir> vplsPwEncapConfigDir_;
  mutable std::uint64_t invalidVlanDrops_ = 0;
  mutable std::uint64_t skippedContributions_ = 0;
  mutable RouteComputationScratch computationScratch_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> vxlanMcastTunnelConfigDir_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> vxlanMcastHerTunnelConfigDir_;
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> vxlanBumTunnelConfigDir_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelVlanGrpStatus_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingStatus_;
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> ipTunnelDecapConfig_;
  Vorn::PtrConst<Vxlan::EnabledStatus> enabledStatus_;
  Vorn::PtrConst<Vxlan::MlagStatus> vxlanMlagStatus_;
  Vorn::PtrConst<Routing::Multicast::Vxlan::Status> pimVxlanStatus_;
  Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir_;
  Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> mcastTunnelRib_;
};

}  // namespace Fanorel
