/*
 * Turns each kind of change into a stored argument record plus a count increment, and turns that
 * increment back into a typed reaction. A mark fills a fresh info, stores it, then bumps its
 * kind's count; the increment runs the attached handlers, whose dispatcher picks the reaction by
 * attribute id. The order matters because handlers read the arguments from the set, not from the
 * event. The root hands out the L2 set and the per-VRF sets, and publishes when one is put in,
 * replaced or removed.
 */
#include "state/dirty/DirtyChangeSet.h"

#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::Fib::IpGenRouteKey;

// Starting from a default info clears whatever the previous change left in the other fields; the
// other marks do the same.
void DirtyChangeSet::markVlanDirty(Bridging::VlanIdOrNone vlan) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  infoIs(i);
  dirtyVlanCountInc(1);
}

bool DirtyChangeSet::markExtendedVlanDirty(Bridging::ExtendedVlanId vlan) {
  // The range is tested before the value is narrowed to a plain VLAN. For 5000 the call returns
  // false with info and count untouched, so no handler runs.
  if (vlan.value() < Bridging::VlanId::min() || vlan.value() > Bridging::VlanId::max()) return false;
  markVlanDirty(Bridging::VlanIdOrNone(vlan.value()));
  return true;
}

void DirtyChangeSet::markPdVlanDirty(Bridging::VlanIdOrNone vlan) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  infoIs(i);
  dirtyPdVlanCountInc(1);
}

void DirtyChangeSet::markVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  i.intf = intf;
  infoIs(i);
  dirtyVlanPortCountInc(1);
}

void DirtyChangeSet::markVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  i.ethAddr = group;
  infoIs(i);
  dirtyVlanGroupCountInc(1);
}

void DirtyChangeSet::markLagDirty(Nivo::IntfId lag) {
  DirtyChangeInfo i;
  i.intf = lag;
  infoIs(i);
  dirtyLagCountInc(1);
}

void DirtyChangeSet::markAllVlansDirty() {
  infoIs(DirtyChangeInfo{});
  allVlansDirtyCountInc(1);
}

// Carries the same arguments as a VLAN-port change; only the count that moves tells handlers which
// of the two it is.
void DirtyChangeSet::markVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  i.intf = intf;
  infoIs(i);
  dirtyVlanDfCountInc(1);
}

// Shares the count of the per-VLAN form, with VLAN 0. The reaction is passed the address alone, so
// a handler that cares about the VLAN has to look at the set's info.
void DirtyChangeSet::markIpTunnelDirty(Nivo::IpGenAddr const &addr) { markVlanIpTunnelDirty({}, addr); }

void DirtyChangeSet::markVlanIpTunnelDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &addr) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  i.ipAddr = addr;
  infoIs(i);
  dirtyIpTunnelCountInc(1);
}

void DirtyChangeSet::markMcastTunnelDirty(L3::VrfName const &vrf, Multicast::Tunnel::TunnelId const &tunnel) {
  DirtyChangeInfo i;
  i.vrfName = vrf;
  i.tunnelId = tunnel;
  infoIs(i);
  dirtyMcastTunnelCountInc(1);
}

void DirtyChangeSet::markVlanGroupAddrDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &group) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  i.ipAddr = group;
  infoIs(i);
  dirtyVlanGroupAddrCountInc(1);
}

// As with tunnels, the form without a VLAN and the one with it raise the same count, and the
// reaction receives just the key.
void DirtyChangeSet::dirtyRouteIs(IpGenRouteKey const &key) { markVlanRouteDirty({}, key); }

void DirtyChangeSet::markVlanRouteDirty(Bridging::VlanIdOrNone vlan, IpGenRouteKey const &key) {
  DirtyChangeInfo i;
  i.vlan = vlan;
  i.routeKey = key;
  infoIs(i);
  dirtyRouteCountInc(1);
}

// Raises three separate route events for one VLAN: its flood set, then the IPv4 and IPv6
// unknown-multicast keys. Handlers therefore run three times and dirtyRouteCount grows by 3.
void DirtyChangeSet::markFloodRouteDirty(Bridging::VlanId vlan) {
  markVlanRouteDirty(vlan, IpGenRouteKey::makeRouteKeyVlanFloodset(vlan));
  markUnknownMcastRouteDirty(vlan);
}

void DirtyChangeSet::markUnknownMcastRouteDirty(Bridging::VlanId vlan) {
  // The platform has one of the two forms; a mark of the other finds no route.
  markVlanRouteDirty(vlan, IpGenRouteKey::makeRouteKeyMulticastFloodset(vlan));
  markVlanRouteDirty(vlan, IpGenRouteKey::makeRouteKeyMulticastV6Floodset(vlan));
}

// Two route events; unlike markFloodRouteDirty, the unknown-multicast keys are not marked here.
void DirtyChangeSet::markAllFloodRouteDirty(Bridging::VlanId vlan) {
  markVlanRouteDirty(vlan, IpGenRouteKey::makeRouteKeyVlanFloodset(vlan));
  markVlanRouteDirty(vlan, IpGenRouteKey::makeRouteKeyVxlanCoreSideFloodset(vlan));
}

void DirtyChangeSet::dirtyL1PortIs(Nivo::IntfId port) {
  DirtyChangeInfo i;
  i.intf = port;
  infoIs(i);
  dirtyL1PortCountInc(1);
}

void DirtyChangeHandler::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  DirtyChangeSet const *cs = changeSet();
  // Without an attached set there are no arguments to deliver.
  if (!cs) return;
  // A copy: a reaction may write the set (the route state marks its own change set).
  DirtyChangeInfo const info = cs->info();
  // Each count maps to one reaction, and an attribute not listed falls through without effect. A
  // new kind needs a branch here as well as its counter and virtual method, or its increments
  // reach nobody.
  if (attr == DirtyChangeSet::attrDirtyVlanCount_)
    handleVlanDirty(info.vlan);
  else if (attr == DirtyChangeSet::attrDirtyPdVlanCount_)
    handlePdVlanDirty(info.vlan);
  else if (attr == DirtyChangeSet::attrDirtyVlanPortCount_)
    handleVlanPortDirty(info.vlan, info.intf);
  else if (attr == DirtyChangeSet::attrDirtyVlanGroupCount_)
    handleVlanGroupDirty(info.vlan, info.ethAddr);
  else if (attr == DirtyChangeSet::attrDirtyLagCount_)
    handleLagDirty(info.intf);
  else if (attr == DirtyChangeSet::attrAllVlansDirtyCount_)
    handleAllVlansDirty();
  else if (attr == DirtyChangeSet::attrDirtyVlanDfCount_)
    handleVlanDfDirty(info.vlan, info.intf);
  else if (attr == DirtyChangeSet::attrDirtyIpTunnelCount_)
    handleIpTunnelDirty(info.ipAddr);
  else if (attr == DirtyChangeSet::attrDirtyMcastTunnelCount_)
    handleMcastTunnelDirty(info.vrfName, info.tunnelId);
  else if (attr == DirtyChangeSet::attrDirtyVlanGroupAddrCount_)
    handleVlanGroupAddrDirty(info.vlan, info.ipAddr);
  else if (attr == DirtyChangeSet::attrDirtyRouteCount_)
    handleRouteDirty(info.routeKey);
  else if (attr == DirtyChangeSet::attrDirtyL1PortCount_)
    handleL1PortDirty(info.intf);
}

// Setting the set already held publishes nothing. Null is accepted here and withdraws the L2 set,
// unlike the per-VRF setter.
void DirtyChangeSetRoot::l2ChangeSetIs(Vorn::Ptr<DirtyChangeSet> cs) {
  if (cs == l2ChangeSet_) return;
  l2ChangeSet_ = std::move(cs);
  notify(attrL2ChangeSet_);
}

Vorn::Ptr<DirtyChangeSet> DirtyChangeSetRoot::l3ChangeSet(L3::VrfName const &vrf) const {
  auto const *cs = l3ChangeSet_.find(vrf);
  return cs ? *cs : nullptr;
}

void DirtyChangeSetRoot::l3ChangeSetIs(L3::VrfName const &vrf, Vorn::Ptr<DirtyChangeSet> cs) {
  // Rejected before the map is touched, so a stored entry is never null and a null answer from
  // l3ChangeSet means that the VRF has no set.
  if (!cs) throw Zel::NullArgumentException("Fanorel::DirtyChangeSetRoot", "l3ChangeSet");
  // Storing the same set again is silent; a different one replaces the old under a single event
  // for the VRF.
  if (auto const *old = l3ChangeSet_.find(vrf); old && *old == cs) return;
  l3ChangeSet_.put(vrf, std::move(cs));
  notifyKey(attrL3ChangeSet_, vrf);
}

Vorn::Ptr<DirtyChangeSet> DirtyChangeSetRoot::l3ChangeSetDel(L3::VrfName const &vrf) {
  Vorn::Ptr<DirtyChangeSet> old;
  // The entry leaves the map before the event, so reactions already find the VRF absent, while the
  // local pointer keeps the set alive until the caller receives it. An unknown VRF gives null and
  // no event.
  if (!l3ChangeSet_.take(vrf, &old)) return nullptr;
  notifyKey(attrL3ChangeSet_, vrf);
  return old;
}

}  // namespace Fanorel
