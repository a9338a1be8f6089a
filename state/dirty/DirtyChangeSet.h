#pragma once
// Fanorel::DirtyChangeSet: the stream of changes that can alter routes' port/VLAN sets. A change
// stores its arguments in `info` (VLAN 0 for none) and then adds 1 to its kind's count; the count
// increment is the event: every attached Fanorel::DirtyChangeHandler runs the reaction of that
// kind, with the arguments of `info`, before the change call returns. Repeats are not merged.
//
//   changeSet->markVlanPortDirty(vlan, port);   // producers
//   out->infoIs(in.info()); out->dirtyVlanPortCountInc(1);   // forwarding (demultiplexers)
//
// Fanorel::DirtyChangeSetRoot: per address family the L2 change set and one change set per VRF.
//
// Never: write `info` without the count increment that delivers it; handlers read the latest info.

#include <cstdint>
#include <functional>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/tunnel/McastTunnel.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Fanorel {

// The arguments of the latest change; each kind fills the fields it carries.
struct DirtyChangeInfo {
  Bridging::VlanIdOrNone vlan;
  Nivo::IntfId intf;
  Nivo::EthAddr ethAddr;
  Nivo::IpGenAddr ipAddr;
  L3::VrfName vrfName;
  Multicast::Tunnel::TunnelId tunnelId;
  Routing::Multicast::Fib::IpGenRouteKey routeKey;

  bool operator==(DirtyChangeInfo const &) const = default;
};

// A change count: getter and `...Inc(n)` (wrapping), which publishes the count's attribute.
#define FANOREL_CHANGESET_COUNTER(name, Name)                                                           \
 public:                                                                                                \
  ZEL_ATTR_ID(attr##Name##_, #name);                                                                    \
  std::uint32_t name() const noexcept { return name##_; }                                               \
  std::uint32_t name##Inc(std::uint32_t n) { return ::Zel::incAttr(*this, name##_, n, attr##Name##_); } \
                                                                                                        \
 private:                                                                                               \
  std::uint32_t name##_ = 0;                                                                            \
                                                                                                        \
 public:

class DirtyChangeSet : public Zel::Notifier {
 public:
  DirtyChangeSet() = default;

  DirtyChangeInfo const &info() const noexcept { return info_; }
  // Stores without an event: the count increment that follows delivers it.
  void infoIs(DirtyChangeInfo const &info) { info_ = info; }

  FANOREL_CHANGESET_COUNTER(dirtyVlanCount, DirtyVlanCount)
  FANOREL_CHANGESET_COUNTER(dirtyPdVlanCount, DirtyPdVlanCount)
  FANOREL_CHANGESET_COUNTER(dirtyVlanPortCount, DirtyVlanPortCount)
  FANOREL_CHANGESET_COUNTER(dirtyVlanGroupCount, DirtyVlanGroupCount)
  FANOREL_CHANGESET_COUNTER(dirtyLagCount, DirtyLagCount)
  FANOREL_CHANGESET_COUNTER(allVlansDirtyCount, AllVlansDirtyCount)
  FANOREL_CHANGESET_COUNTER(dirtyVlanDfCount, DirtyVlanDfCount)
  FANOREL_CHANGESET_COUNTER(dirtyIpTunnelCount, DirtyIpTunnelCount)
  FANOREL_CHANGESET_COUNTER(dirtyMcastTunnelCount, DirtyMcastTunnelCount)
  FANOREL_CHANGESET_COUNTER(dirtyVlanGroupAddrCount, DirtyVlanGroupAddrCount)
  FANOREL_CHANGESET_COUNTER(dirtyRouteCount, DirtyRouteCount)
  FANOREL_CHANGESET_COUNTER(dirtyL1PortCount, DirtyL1PortCount)
  // Written by the route state when it marks all MVPN tunnels of its VRF; no handler reacts.
  FANOREL_CHANGESET_COUNTER(allMcastTunnelDirtyCount, AllMcastTunnelDirtyCount)

  // The change operations: `info` with the change's arguments, then the kind's count + 1.
  void markVlanDirty(Bridging::VlanIdOrNone vlan);
  void dirtyVlanIs(Bridging::VlanIdOrNone vlan) { markVlanDirty(vlan); }
  // An extended VLAN: one from 1 to 4094 is marked as that VLAN; no route lives in any other, so
  // it is not marked and the call answers false for the caller to count.
  bool markExtendedVlanDirty(Bridging::ExtendedVlanId vlan);
  void markPdVlanDirty(Bridging::VlanIdOrNone vlan);
  void markVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf);
  void markVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group);
  void markLagDirty(Nivo::IntfId lag);
  void dirtyLagIs(Nivo::IntfId lag) { markLagDirty(lag); }
  void markAllVlansDirty();
  void markVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf);
  // An underlay tunnel address, without a VLAN (every change set) or for one VLAN.
  void markIpTunnelDirty(Nivo::IpGenAddr const &addr);
  void markVlanIpTunnelDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &addr);
  void markMcastTunnelDirty(L3::VrfName const &vrf, Multicast::Tunnel::TunnelId const &tunnel);
  void markVlanGroupAddrDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &group);
  // One route; a VLAN (flood-set routes) narrows the change sets that see it.
  void dirtyRouteIs(Routing::Multicast::Fib::IpGenRouteKey const &key);
  void markVlanRouteDirty(Bridging::VlanIdOrNone vlan, Routing::Multicast::Fib::IpGenRouteKey const &key);
  // The flood-set routes of a VLAN: all of its L2 kinds, or the unknown-multicast ones.
  void markFloodRouteDirty(Bridging::VlanId vlan);
  void markUnknownMcastRouteDirty(Bridging::VlanId vlan);
  // The VLAN's flood-set routes of both kinds: the VLAN flood set and the VXLAN core-side one.
  void markAllFloodRouteDirty(Bridging::VlanId vlan);
  void dirtyL1PortIs(Nivo::IntfId port);

 private:
  DirtyChangeInfo info_;
};

// The reactor base of a change set: one virtual reaction per kind, called with the arguments of
// the set's info when the kind's count changes. Every reaction does nothing by default.
class DirtyChangeHandler : public Zel::NotifieeConst {
 public:
  explicit DirtyChangeHandler(Vorn::PtrConst<DirtyChangeSet> const &changeSet) : Zel::NotifieeConst(changeSet.get()) {}

  DirtyChangeSet const *changeSet() const noexcept { return static_cast<DirtyChangeSet const *>(notifier()); }

  virtual void handleVlanDirty(Bridging::VlanIdOrNone) {}
  virtual void handlePdVlanDirty(Bridging::VlanIdOrNone) {}
  virtual void handleVlanPortDirty(Bridging::VlanIdOrNone, Nivo::IntfId) {}
  virtual void handleVlanGroupDirty(Bridging::VlanIdOrNone, Nivo::EthAddr const &) {}
  virtual void handleLagDirty(Nivo::IntfId) {}
  virtual void handleAllVlansDirty() {}
  virtual void handleVlanDfDirty(Bridging::VlanIdOrNone, Nivo::IntfId) {}
  virtual void handleIpTunnelDirty(Nivo::IpGenAddr const &) {}
  virtual void handleMcastTunnelDirty(L3::VrfName const &, Multicast::Tunnel::TunnelId const &) {}
  virtual void handleVlanGroupAddrDirty(Bridging::VlanIdOrNone, Nivo::IpGenAddr const &) {}
  virtual void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &) {}
  virtual void handleL1PortDirty(Nivo::IntfId) {}

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) final;
};

class DirtyChangeSetRoot : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrL2ChangeSet_, "l2ChangeSet");
  ZEL_ATTR_ID(attrL3ChangeSet_, "l3ChangeSet");

  DirtyChangeSetRoot() = default;

  // The L2 flood-set table's change set; absent until the L2 review exists.
  Vorn::Ptr<DirtyChangeSet> const &l2ChangeSet() const noexcept { return l2ChangeSet_; }
  void l2ChangeSetIs(Vorn::Ptr<DirtyChangeSet> cs);

  // One change set per VRF.
  Vorn::Ptr<DirtyChangeSet> l3ChangeSet(L3::VrfName const &vrf) const;
  bool l3ChangeSetHas(L3::VrfName const &vrf) const { return l3ChangeSet_.has(vrf); }
  std::size_t l3ChangeSetCount() const noexcept { return l3ChangeSet_.size(); }
  auto const &l3ChangeSets() const noexcept { return l3ChangeSet_; }
  // Stores (replacing a set of that VRF); null throws the null-argument error.
  void l3ChangeSetIs(L3::VrfName const &vrf, Vorn::Ptr<DirtyChangeSet> cs);
  Vorn::Ptr<DirtyChangeSet> l3ChangeSetDel(L3::VrfName const &vrf);

 private:
  Vorn::Ptr<DirtyChangeSet> l2ChangeSet_;
  Zel::HashMap<L3::VrfName, Vorn::Ptr<DirtyChangeSet>> l3ChangeSet_;
};

}  // namespace Fanorel
