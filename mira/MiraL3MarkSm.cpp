#include "mira/MiraL3MarkSm.h"

#include <fmt/format.h>

#include "mira/MiraTrace.h"

// Entry trace of a reaction: the ring buffer with "%s" placeholders, the debug trace with the
// values in place; `sig` is the reaction's full signature.
#define L3MARK_TRACE(sig, ring, debug, ...)                                                                        \
  do {                                                                                                             \
    FLTRACE(::Flitlog::defaultHandle(), 8, "virtual void Fanorel::MiraL3MarkSm::" sig ": " ring, __VA_ARGS__);     \
    DTRACE(::Fanorel::MiraTrace::review(), 8, "virtual void Fanorel::MiraL3MarkSm::" sig ": " debug, __VA_ARGS__); \
  } while (0)

namespace Fanorel {

using Routing::Multicast::Fib::IpGenRouteKey;

MiraL3MarkSm::MiraL3MarkSm(Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<MrouteTable> table,
                           Vorn::Ptr<Tumo::Task> task)
    : DirtyChangeHandler(changeSet), mrouteTable_(std::move(table)), task_(std::move(task)) {
  ZEL_ASSERT(mrouteTable_ && task_);
}

Vorn::Ptr<MiraL3MarkSm> MiraL3MarkSm::MiraL3MarkSmIs(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                                     Vorn::Ptr<MrouteTable> table, Vorn::Ptr<Tumo::Task> task) {
  auto sm = Vorn::make<MiraL3MarkSm>(changeSet, std::move(table), std::move(task));
  sm->hasNotificationActiveIs(true);
  return sm;
}

bool markTableRouteDirty(MrouteTable &table, IpGenRouteKey const &key) {
  Vorn::Ptr<Mroute> const route = table.mroute(key);
  if (!route) return false;
  route->dirtyIs(true);
  table.dirtyInfoIs()->walkAllMroutesIs(true);
  return true;
}

void MiraL3MarkSm::handleVlanDirty(Bridging::VlanIdOrNone vlan) {
  L3MARK_TRACE("handleVlanDirty(Bridging::VlanId)", "%s", "{}", vlan.value());
  dirtyInfo().markVlanDirty(vlan);
  schedule();
}

void MiraL3MarkSm::handlePdVlanDirty(Bridging::VlanIdOrNone vlan) {
  L3MARK_TRACE("handlePdVlanDirty(Bridging::VlanId)", "%s", "{}", vlan.value());
  DTRACE(MiraTrace::review(), 8, "handlePdVlanDirty handle Pd vlan dirty for vlan {}", vlan.value());
  dirtyInfo().markPdVlanDirty(vlan);
  schedule();
}

void MiraL3MarkSm::handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  L3MARK_TRACE("handleVlanPortDirty(Bridging::VlanId, Nivo::IntfId)", "%s, %s", "{}, {}", vlan.value(), intf);
  dirtyInfo().markVlanPortDirty(vlan, intf);
  schedule();
}

void MiraL3MarkSm::handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) {
  L3MARK_TRACE("handleVlanGroupDirty(Bridging::VlanId, const Nivo::EthAddr&)", "%s, %s", "{}, {}", vlan.value(), group);
  dirtyInfo().dirtyEthGroupIs(group);
  schedule();
}

void MiraL3MarkSm::handleLagDirty(Nivo::IntfId lag) {
  DTRACE(MiraTrace::review(), 8, "handleLagDirty({})", lag);
  dirtyInfo().markLagDirty(lag);
  schedule();
}

void MiraL3MarkSm::handleAllVlansDirty() {
  FLTRACE(Flitlog::defaultHandle(), 8, "virtual void Fanorel::MiraL3MarkSm::handleAllVlansDirty(): ");
  DTRACE(MiraTrace::review(), 8, "virtual void Fanorel::MiraL3MarkSm::handleAllVlansDirty(): ");
  dirtyInfo().markAllVlanDirty();
  schedule();
}

void MiraL3MarkSm::handleVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  L3MARK_TRACE("handleVlanDfDirty(Bridging::VlanId, Nivo::IntfId)", "%s, %s", "{}, {}", vlan.value(), intf);
  dirtyInfo().markDfVlanDirty(vlan);
  schedule();
}

void MiraL3MarkSm::handleIpTunnelDirty(Nivo::IpGenAddr const &addr) {
  L3MARK_TRACE("handleIpTunnelDirty(const Nivo::IpGenAddr&)", "%s", "{}", addr);
  dirtyInfo().markUlTunnelDirty(addr);
  schedule();
}

void MiraL3MarkSm::handleMcastTunnelDirty(L3::VrfName const &, Multicast::Tunnel::TunnelId const &tunnel) {
  using Multicast::Tunnel::TunnelType;
  // One value by the tunnel's kind; other kinds are marked without a trace.
  std::string value;
  switch (tunnel.tunnelType()) {
    case TunnelType::vxlanMcast:
    case TunnelType::vxlanIR:
    case TunnelType::vxlanBum: value = tunnel.vxlan().stringValue(); break;
    case TunnelType::mpls: value = fmt::format("{}", tunnel.mpls()); break;
    case TunnelType::vpls: value = tunnel.vpls().shortName(); break;
    case TunnelType::gre: value = tunnel.greIntf().shortName(); break;
    default: break;
  }
  if (!value.empty())
    L3MARK_TRACE("handleMcastTunnelDirty(const L3::VrfName&, const Multicast::Tunnel::TunnelId&)", "%s", "{}", value);
  dirtyInfo().markMcastTunnelDirty(tunnel);
  schedule();
}

void MiraL3MarkSm::handleVlanGroupAddrDirty(Bridging::VlanIdOrNone, Nivo::IpGenAddr const &group) {
  dirtyInfo().dirtyGroupSetIs(group, true);
  schedule();
}

void MiraL3MarkSm::handleRouteDirty(IpGenRouteKey const &key) {
  L3MARK_TRACE("handleRouteDirty(const Routing::Multicast::Fib::IpGenRouteKey&)", "%s", "{}", key);
  if (!markTableRouteDirty(*mrouteTable_, key)) return;
  schedule();
}

}  // namespace Fanorel
