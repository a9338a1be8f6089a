// Fanorel::MiraRoot: the VXLAN underlay seen from the overlay routes. Decapsulation routes mark
// their group in the VRF "default"; the overlay's decapsulation-table and head-end-replication
// underlay machines are created here (through the creators overlay/ installs); VLAN interfaces
// running PIM over VXLAN mark their VLAN and decide the core-side flood sets of the non-VXLAN
// VLANs; and two services for the hosting code and the route computation.

#include <vector>

#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "trace/DuoTrace.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {
L3::VrfName const defaultVrf("default");
}

// --- Decapsulation routes ---

void MiraRoot::ipTunnelDecapConfigIs(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> c) {
  if (c == ipTunnelDecapConfig_) return;
  ipTunnelDecapConfig_ = std::move(c);
  ipTunnelDecapConfigReactor_->notifierIs(ipTunnelDecapConfig_.get());
}

// The configuration going is every route of it leaving: their groups are marked.
Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> MiraRoot::ipTunnelDecapConfigDel() {
  ipTunnelDecapConfigReactor_->notifierIs(nullptr);
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> old = std::exchange(ipTunnelDecapConfig_, nullptr);
  if (old && !deleting_) {
    std::vector<Routing::Multicast::UnderlayRoute> routes;
    ZelSharedMem::walk(old->decapRouteColl(), [&](auto const &e) { routes.push_back(e.key); });
    for (auto const &r : routes) handleDecapRoute(r);
  }
  return old;
}

void MiraRoot::ipTunnelDecapConfigDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Routing::Multicast::IpTunnelDecapConfig::attrDecapRoute_ ||
      !change.keyIs<Routing::Multicast::UnderlayRoute>() || deleting_)
    return;
  handleDecapRoute(change.key<Routing::Multicast::UnderlayRoute>());
}

void MiraRoot::handleDecapRoute(Routing::Multicast::UnderlayRoute const &route) {
  DTRACE(MiraRootTrace::root(), 8, "handleDecapRoute decapRoute {}", route.group);
  if (auto const m = mira(defaultVrf)) m->doMarkGroupSetDirty(route.group);
}

void MiraRoot::handleDecapRoute() {
  DTRACE(MiraRootTrace::root(), 8, "handleDecapRoute af: {}", af());
  if (!ipTunnelDecapConfig_) return;
  std::vector<Routing::Multicast::UnderlayRoute> routes;
  ZelSharedMem::walk(ipTunnelDecapConfig_->decapRouteColl(), [&](auto const &e) { routes.push_back(e.key); });
  for (auto const &r : routes) handleDecapRoute(r);
}

// --- The overlay's machines ---

ErasedRef const &MiraRoot::mrouteVxlanDecapTableSmIs() {
  if (auto const make = overlayMachineCreators_.mrouteVxlanDecapTableSm) make(*this, mrouteVxlanDecapTableSm_);
  return mrouteVxlanDecapTableSm_;
}

ErasedRef const &MiraRoot::miraHerUnderlaySmIs() {
  if (auto const make = overlayMachineCreators_.miraHerUnderlaySm) make(*this, miraHerUnderlaySm_);
  return miraHerUnderlaySm_;
}

// Once, with the inputs of the moment (absent ones too); later changes of them do not rebuild it.
void MiraRoot::doCheckMiraHerUnderlaySm() {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "doCheckMiraHerUnderlaySm");
  if (miraHerUnderlaySm_) return;
  DTRACE(th, 8, "doCheckMiraHerUnderlaySm, creating miraHerUnderlaySm");
  miraHerUnderlaySmIs();
}

// --- PIM over VXLAN ---

void MiraRoot::pimVxlanStatusIs(Vorn::PtrConst<Routing::Multicast::Vxlan::Status> s) {
  if (s == pimVxlanStatus_) return;
  pimVxlanStatus_ = std::move(s);
  pimVxlanStatusReactor_->notifierIs(pimVxlanStatus_.get());
}

// The status going is every interface of it leaving: the core-side flood sets it asked for go.
Vorn::PtrConst<Routing::Multicast::Vxlan::Status> MiraRoot::pimVxlanStatusDel() {
  pimVxlanStatusReactor_->notifierIs(nullptr);
  Vorn::PtrConst<Routing::Multicast::Vxlan::Status> old = std::exchange(pimVxlanStatus_, nullptr);
  if (old && !deleting_) {
    std::vector<Nivo::IntfId> intfs;
    for (auto const &[intf, on] : old->vxlanIntf()) intfs.push_back(intf);
    for (Nivo::IntfId const intf : intfs) handlePimVxlanIntf(intf);
  }
  return old;
}

void MiraRoot::pimVxlanStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Routing::Multicast::Vxlan::Status::attrVxlanIntf_ || !change.keyIs<Nivo::IntfId>() || deleting_) return;
  handlePimVxlanIntf(change.key<Nivo::IntfId>());
}

void MiraRoot::handlePimVxlanIntf(Nivo::IntfId intf) {
  if (!initialized_) return;
  Bridging::VlanIdOrNone const vid = in_.intfVlanIdTable ? in_.intfVlanIdTable->intfIdToVlanId(intf)
                                                         : Bridging::VlanIdOrNone();
  if (vid.isNone()) {
    DTRACE(MiraTrace::mira(), 2, "handlePimVxlanIntfvid is null");
    return;
  }
  if (miraL2_ && miraHelper_ && miraHelper_->useVxlanCoreSideFloodset()) {
    bool const wanted = pimVxlanIntfPresent();
    if (wanted != coreSideFloodsetInAllVlans_) {
      // A copy: adding or removing L2 routes may reach code that changes the topology map.
      std::vector<Bridging::VlanId> vlans;
      if (in_.brTopo)
        for (auto const &[vlan, topo] : in_.brTopo->vidToTopoMap())
          if (!isVxlanVlan(vlan)) vlans.push_back(vlan);
      for (Bridging::VlanId const vlan : vlans) {
        auto const key = Routing::Multicast::Fib::makeRouteKeyVxlanCoreSideFloodset(vlan);
        if (wanted)
          doMaybeAddL2Route(vlan, key);
        else
          l2RouteDel(key);
      }
      coreSideFloodsetInAllVlans_ = wanted;
    }
  }
  markVlanDirtyInChangeSet(Bridging::VlanId(vid.value()));
  if (auto const m = mira(defaultVrf)) m->vxlanIntfDirtyIs(true);
}

// --- Services ---

void MiraRoot::markUnderlayIpTunnelDirty(Bridging::VlanId vlan, Nivo::IpGenAddr const &tunnelAddr) {
  DTRACE(MiraRootTrace::root(), 8, "markUnderlayIpTunnelDirty, vlanId: {}, IP: {}", vlan, tunnelAddr);
  if (miraL2_ && !sbdVlanToVrf_.has(vlan)) {
    DUOTRACE(MiraRootTrace::root(), MiraRootTrace::rootRing(), 8, "markUnderlayIpTunnelDirtyMark Vlan: {}dirty for L2",
             vlan.value());
    miraL2_->doMarkVlanDirty(Bridging::VlanIdOrNone(vlan));
  }
  if (auto const m = getMiraSm(vlan)) m->doMarkUlTunnelDirty(tunnelAddr);
}

bool MiraRoot::isUnderlayRoute(Routing::Multicast::Fib::IpGenRouteKey const &key) const {
  auto const enabled = in_.info ? in_.info->enabledStatus() : nullptr;
  if (!enabled) return false;
  Nivo::IpGenAddr const vtep = enabled->vtepAddr(af());
  bool const unset = !vtep || vtep.bytes() == Nivo::IpGenAddr::Bytes{};
  bool const underlay = !unset && key.sourceAddr() == vtep;
  DTRACE(MiraTrace::mira(), 8, "isUnderlayRoute key: {}=>{}", key, underlay);
  return underlay;
}

}  // namespace Fanorel
