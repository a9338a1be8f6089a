#include "state/local/MiraKespHelper.h"

#include "pkg/evpn/EvpnStatus.h"
#include "trace/DebugHandle.h"
#include "zel/Reflect.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira");
  return h;
}

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

// The kinds whose ports get non-DF out-LIFs; routes (kind 8) only on VXLAN VLANs.
bool outLifKind(RouteKeyType kind) {
  return kind == RouteKeyType::vlanFloodset || kind == RouteKeyType::multicastFloodset ||
         kind == RouteKeyType::ethGroup || kind == RouteKeyType::vxlanCoreSideFloodset;
}

}  // namespace

Vorn::Ptr<MiraKespHelper> MiraKespHelper::MiraKespHelperIs(MiraHelperRoot *miraRoot) {
  auto h = Vorn::make<MiraKespHelper>(miraRoot);
  h->hasNotificationActiveIs(true);
  return h;
}

std::uint32_t MiraKespHelper::doGetMiraFeatureFlag(L3::VrfName const &, RouteKey const &, PortVlanSet const &pvSet) {
  return pvSet.memberCount();
}

bool MiraKespHelper::resolveLagRequired(RequestPtr const &) { return resolveLag_; }

std::uint32_t MiraKespHelper::doGetOutLifValue(Bridging::VlanId vlan, Nivo::IntfId port, RouteKeyType kind) const {
  MiraHelperRoot const *root = miraRoot();
  if (!root) return vlan.value();
  if (!outLifKind(kind) && !(kind == RouteKeyType::mroute && root->isVxlanVlan(vlan))) return vlan.value();
  Evpn::EvpnStatus const *evpn = root->evpnStatus();
  if (!evpn) return vlan.value();
  auto const flood = evpn->vlanFloodStatus(vlan);
  bool const *filtered = flood ? flood->floodFilter(port) : nullptr;
  return filtered && *filtered ? vlan.value() + nonDfPortOutLifStart : vlan.value();
}

Bridging::VlanIdOrNone MiraKespHelper::doGetVlanIdFromOutLif(PortVlan const &member, RouteKey const &) const {
  if (member.isNonDf()) {
    if (!member.isOutLif()) return Bridging::VlanIdOrNone();
    return Bridging::VlanIdOrNone(static_cast<std::uint16_t>(member.outLif - nonDfPortOutLifStart));
  }
  if (member.isOutLif()) return Bridging::VlanIdOrNone();
  return Bridging::VlanIdOrNone(member.outLif);
}

Bridging::VlanIdOrNone MiraKespHelper::doGetOverlayVlanId(Bridging::VlanId vlan, Nivo::IntfId, RouteKeyType,
                                                          Bridging::VlanIdOrNone, Nivo::IntfId) const {
  return overlayVlanId_ ? Bridging::VlanIdOrNone(vlan) : Bridging::VlanIdOrNone();
}

bool MiraKespHelper::doGetSupUplinkSsoRestoreSupport() const { return true; }

PortVlanSet MiraKespHelper::doGetEvpnTunnelFloodsetPortOutLifSet(Bridging::VlanId vlan) const {
  DTRACE(th(), 0, "doGetEvpnTunnelFloodsetPortOutLifSet: Vlan {}", vlan);
  return evpnTunnelFloodsetPortOutLifSet(vlan);
}

bool MiraKespHelper::isVxlanHERInCpu() const { return vxlanHerInCpu_; }

bool MiraKespHelper::isBudAndMlagCorePortDownDecapReencap() const { return budAndMlagCorePortDownDecapReencap_; }

TunnelPortVlanSet MiraKespHelper::doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId,
                                                            Bridging::VlanId encapVlan, RouteKeyType) const {
  TunnelPortVlanSet answer;
  vxlanTunnelEncapInfoInto(tunnelIp, encapVlan, answer);
  return answer;
}

void MiraKespHelper::vxlanTunnelEncapInfoInto(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId encapVlan,
                                              TunnelPortVlanSet &answer) const {
  DTRACE(th(), 0, "doGetVxlanTunnelEncapInfo tunnelIp: {}", tunnelIp);
  answer.pvSet.reset();  // (keeping its storage)
  answer.flag = false;
  if (auto it = vxlanMcastTunnelEncapInfo_.find(tunnelIp); it != vxlanMcastTunnelEncapInfo_.end()) {
    PortVlanSet const &stored = it->second;
    // The members and the stored set's one-bit flags; nothing else of its own fields.
    answer.pvSet.reserve(stored.size());
    for (PortVlan member : stored) {
      if (setOverlayVlanId_) member.overlayVlan = encapVlan.value();
      answer.pvSet.portVlanIs(member);
    }
    answer.pvSet.toCpuIs(stored.toCpu());
    answer.pvSet.fastdropIs(stored.fastdrop());
    answer.pvSet.plainVlanFloodsetIs(stored.plainVlanFloodset());
  }
  answer.version = vxlanMcastTunnelVersion(tunnelIp);
}

std::uint32_t MiraKespHelper::doGetMcastGreTunnelEncapInfo(Nivo::IntfId greTunnel) const {
  DTRACE(th(), 0, "doGetMcastGreTunnelEncapInfo tunnel intfId: {}, version {}", greTunnel, mcastGreTunnelVersion_);
  return mcastGreTunnelVersion_;
}

TunnelPortVlanSet MiraKespHelper::doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan,
                                                               RouteKeyType kind) const {
  DTRACE(th(), 0, "doGetVxlanHerTunnelEncapInfo tunnelIp: {}", tunnelIp);
  return MiraKespHelper::doGetVxlanTunnelEncapInfo(tunnelIp, vlan, vlan, kind);
}

void MiraKespHelper::vxlanHerTunnelEncapInfoInto(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan, RouteKeyType,
                                                 TunnelPortVlanSet &answer) const {
  DTRACE(th(), 0, "doGetVxlanHerTunnelEncapInfo tunnelIp: {}", tunnelIp);
  vxlanTunnelEncapInfoInto(tunnelIp, vlan, answer);
}

TunnelPortVlanSet MiraKespHelper::doGetMcastVplsPwEncapInfo(Nivo::IntfId pseudowire) const {
  DTRACE(th(), 0, "doGetMcastVplsPwEncapInfo : {}", pseudowire);
  return TunnelPortVlanSet(vplsPwEncapVersion(pseudowire), vplsPwPvSet(pseudowire));
}

TunnelPortVlanSet MiraKespHelper::doGetMcastGreEncapInfo(Nivo::IntfId greIntf,
                                                         Vorn::PtrConst<GreEncapStatus> const &) const {
  DTRACE(th(), 0, "doGetMcastGreEncapInfo : {}", greIntf);
  return TunnelPortVlanSet(greEncapVersion(greIntf), grePvSet(greIntf));
}

TunnelPortVlanSet MiraKespHelper::doGetMcastTunnelEncapInfo(Multicast::Tunnel::TunnelId const &tunnel) const {
  DTRACE(th(), 0, "doGetMcastTunnelEncapInfo : {}", tunnel);
  return TunnelPortVlanSet(mvpnEncapVersion(tunnel), mvpnPvSet(tunnel),
                           mvpnPvSetHas(tunnel) && mvpnEncapVersionHas(tunnel));
}

std::uint16_t MiraKespHelper::doGetLogicalPortInfo(Nivo::IntfId port) const { return logicalPortId(port); }

bool MiraKespHelper::passLag(LagOperation, PortVlanSet const &, PortVlanSet const &, L3::VrfName const &,
                             RouteKey const &) {
  return repMode_ == 0 || repMode_ == 1;
}

bool MiraKespHelper::useVxlanCoreSideFloodset() const { return vxlanCoreSideFloodset_; }

bool MiraKespHelper::buildVxlanCoreSideFloodsetInMira() const { return buildVxlanCoreSideFloodset_; }

bool MiraKespHelper::addCpuForIgmpEnabledVlan() {
  DTRACE(th(), 0, " MiraKespHelper::addCpuForIgmpEnabledVlan");
  return true;
}

}  // namespace Fanorel

ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, mcastGreTunnelVersion);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, repMode);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, setOverlayVlanId);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, vxlanCoreSideFloodset);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, buildVxlanCoreSideFloodset);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, vxlanHerInCpu);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, budAndMlagCorePortDownDecapReencap);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, resolveLag);
ZEL_REFLECT_ATTR(Fanorel::MiraKespHelper, overlayVlanId);
