#pragma once
// Fanorel::MiraRootView: the PV-set construction's view (Fanorel::PvSetRoot) of a family's routing
// root (Fanorel::MiraRoot). Every question is answered live from the root and its input bag, so
// the view never goes stale: the bridging, snooping, topology and MLAG state, the configuration,
// the hook object, the directors (the bag's and the root's secondary one), the VRF maps and the
// VXLAN, IGMP-proxy, EVPN and port checks the root itself answers, and the tunnel inputs (the
// root's tunnel configuration directories, VXLAN, OISM, IP-tunnel and MVPN state, and those of
// its information bag).
//
//   auto view = std::make_shared<MiraRootView>(*root);
//   root->pvSetComputationsIs(routeComputations(view));   // installRouteComputation(*root)
//
// Never: keep a view past its root (it holds the root by plain pointer; the Miras holding the
// installed computation belong to the root).

#include <memory>

#include "mira/MiraRoot.h"
#include "pvset/PvSetRoot.h"

namespace Fanorel {

class MiraRootView : public PvSetRoot {
 public:
  explicit MiraRootView(MiraRoot const &root) : root_(&root) {}

  MiraRoot const &miraRoot() const noexcept { return *root_; }

  MiraConfig const *config() const override { return root_->config().get(); }
  Bridging::Config const *brConfig() const override { return root_->brConfig().get(); }
  bool ignoreVlanForL2Groups() const override { return root_->ignoreVlanForL2Groups(); }
  PortPropertyMask portPropertyMask() const override { return root_->portPropertyMask(); }
  MacSecEnabledIntf const *macSecEnabledIntf() const override;
  MiraHelper *miraHelper() const override { return root_->miraHelper().get(); }
  bool isSingleActiveEvpnPort(Bridging::VlanId vlan, Nivo::IntfId port) const override {
    return root_->isSingleActiveEvpnPort(vlan, port);
  }
  bool checkEvpnDfPorts(Bridging::VlanId vlan, Nivo::IntfId port) const override {
    return root_->checkEvpnDfPorts(vlan, port);
  }
  Vorn::PtrConst<OifSet> getOifSet(PortVlanSet const &pvSet) const override;
  MrouteTableColl const *mrouteTableColl() const override { return root_->mrouteTableColl().get(); }

  Bridging::VlanStatusDir const *vlanStatusDir() const override { return root_->vlanStatusDir().get(); }
  Bridging::IgmpSnooping::Status const *snoopingStatus() const override { return root_->snoopingStatus().get(); }
  Bridging::Topology::Config const *brTopo() const override { return root_->brTopo().get(); }
  Mlag::Status const *mlagStatus() const override { return root_->mlagStatus().get(); }
  IntfVlanId::Table const *intfVlanIdTable() const override { return root_->intfVlanIdTable().get(); }
  PimEnabled const *pimEnabled() const override { return root_->pimEnabled().get(); }
  bool disableL2Flooding() const override { return root_->disableL2Flooding(); }
  bool floodToVlanWithPim() const override { return root_->floodToVlanWithPim(); }
  bool isSbdVlan(Bridging::VlanId vlan) const override { return root_->sbdVlanToVrf().has(vlan); }

  MiraPvDirector *pvDirector() const override { return root_->pvDirector().get(); }
  MiraRouteDirector *secondaryRouteDirector() const override { return root_->secondaryRouteDirector().get(); }
  MiraPvDirector *secondaryPvDirector() const override;
  MiraRouteDirector *routeDirector() const override { return root_->routeDirector().get(); }

  bool isVxlanVlan(Bridging::VlanId vlan) const override { return root_->isVxlanVlan(vlan); }
  bool isVxlanPimVlan(Bridging::VlanId vlan) const override { return root_->isVxlanPimVlan(vlan); }
  bool igmpProxyDisabled(Bridging::VlanId vlan) const override { return root_->igmpProxyDisabled(vlan); }
  bool validPort(MrouteBuilderContext const &ctx, Bridging::VlanId vlan, Nivo::IntfId port) const override {
    return root_->validPort(ctx.forwardingType(), ctx.acceptingVlanId(), vlan, port);
  }

  DedupTVListTable *mcastTunnelDedupTable() const override { return root_->mcastTunnelDedupTable().get(); }
  VplsPwEncapConfigDir *vplsPwEncapConfigDir() const override { return root_->vplsPwEncapConfigDir().get(); }

  Multicast::Vxlan::VxlanMcastTunnelConfigDir *vxlanMcastTunnelConfigDir() const override {
    return root_->vxlanMcastTunnelConfigDir().get();
  }
  Multicast::Vxlan::VxlanMcastHerTunnelConfigDir *vxlanMcastHerTunnelConfigDir() const override {
    return root_->vxlanMcastHerTunnelConfigDir().get();
  }
  Multicast::Vxlan::VxlanBumTunnelConfigDir *vxlanBumTunnelConfigDir() const override {
    return root_->vxlanBumTunnelConfigDir().get();
  }
  Routing::Multicast::IpTunnelVlanGroupStatus const *tunnelVlanGrpStatus() const override {
    return root_->tunnelVlanGrpStatus().get();
  }
  Routing::Multicast::IpTunnelForwardingStatus const *tunnelForwardingStatus() const override;
  Routing::Multicast::Evpn::OismFloodSet const *oismFloodSet() const override { return root_->oismFloodSet().get(); }
  Routing::Multicast::IpTunnelDecapConfig const *ipTunnelDecapConfig() const override {
    return root_->ipTunnelDecapConfig().get();
  }
  Vxlan::EnabledStatus const *enabledStatus() const override { return root_->enabledStatus().get(); }
  Vxlan::MlagStatus const *vxlanMlagStatus() const override;
  Routing::Multicast::Vxlan::Status const *pimVxlanStatus() const override { return root_->pimVxlanStatus().get(); }
  Interface::EthLagIntfStatusDir const *lagStatusDir() const override { return root_->lagStatusDir().get(); }
  Tunnel::TunnelTable::MulticastTunnelRib const *mcastTunnelRib() const override {
    return root_->mcastTunnelRib().get();
  }
  DedupTVPairTable *mvpnDedupTable() const override;

  Bridging::VlanIdOrNone vrfToSBDVlan(L3::VrfName const &vrf) const override { return root_->vrfToSBDVlan(vrf); }
  Vrf::VrfIdMap::VrfId vrfId(L3::VrfName const &vrf) const override { return root_->vrfId(vrf); }
  bool bidirInOifSet() const override { return root_->bidirInOifSet(); }

 private:
  MiraRoot const *root_;
};

// Installs the route computation over a view of the root in every Mira the root has and creates,
// and the L2 flood-set computation for the root's L2 review.
void installRouteComputation(MiraRoot &root);

}  // namespace Fanorel
