#pragma once
// The EVPN filtered flood sets: per VLAN a flood set whose `tepFilter` holds, per peer tunnel
// endpoint (TEP), the peer's flood status on the VLAN: whether its initial sync is complete and
// the edge ports whose flooding towards that peer is filtered. Each change publishes its key.
//
//   auto peer = dir->vlanFloodSetIs(Bridging::VlanId(10))->tepFilterIs(tep);
//   peer->initialSyncCompleteIs(true);
//   peer->floodFilterIs(port, true);

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Evpn {

class EvpnPeerVlanFloodStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrInitialSyncComplete_, "initialSyncComplete");
  ZEL_ATTR_ID(attrFloodFilter_, "floodFilter");
  using FloodFilters = Zel::MapAttr<Nivo::IntfId, bool>;

  explicit EvpnPeerVlanFloodStatus(Nivo::IpGenAddr const &tep) : Zel::Entity(tep.stringValue()), tep_(tep) {}

  Nivo::IpGenAddr const &tep() const noexcept { return tep_; }
  bool initialSyncComplete() const noexcept { return initialSyncComplete_; }
  void initialSyncCompleteIs(bool v) { Zel::assignAttr(*this, initialSyncComplete_, v, attrInitialSyncComplete_); }
  FloodFilters const &floodFilter() const noexcept { return floodFilter_; }
  void floodFilterIs(Nivo::IntfId intf, bool v) { floodFilter_.set(intf, v); }
  void floodFilterDel(Nivo::IntfId intf) { floodFilter_.del(intf); }

 private:
  Nivo::IpGenAddr const tep_;
  bool initialSyncComplete_ = false;
  FloodFilters floodFilter_{this, attrFloodFilter_};
};

class EvpnVlanFilteredFloodSet : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrTepFilter_, "tepFilter");
  using TepFilters = Zel::MapAttr<Nivo::IpGenAddr, Vorn::Ptr<EvpnPeerVlanFloodStatus>>;

  explicit EvpnVlanFilteredFloodSet(Bridging::VlanId vlan) : Zel::Entity(vlan.stringValue()), vlanId_(vlan) {}

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  TepFilters const &tepFilter() const noexcept { return tepFilter_; }
  Vorn::Ptr<EvpnPeerVlanFloodStatus> tepFilter(Nivo::IpGenAddr const &tep) const { return tepFilter_.get(tep); }
  // The peer's status, created when absent.
  Vorn::Ptr<EvpnPeerVlanFloodStatus> tepFilterIs(Nivo::IpGenAddr const &tep) {
    if (auto present = tepFilter_.get(tep)) return present;
    auto status = Vorn::make<EvpnPeerVlanFloodStatus>(tep);
    tepFilter_.set(tep, status);
    return status;
  }
  void tepFilterDel(Nivo::IpGenAddr const &tep) { tepFilter_.del(tep); }

 private:
  Bridging::VlanId const vlanId_;
  TepFilters tepFilter_{this, attrTepFilter_};
};

class EvpnVlanFilteredFloodSetDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVlanFloodSet_, "vlanFloodSet");
  using VlanFloodSets = Zel::MapAttr<Bridging::VlanId, Vorn::Ptr<EvpnVlanFilteredFloodSet>>;

  using Zel::Entity::Entity;

  VlanFloodSets const &vlanFloodSet() const noexcept { return vlanFloodSet_; }
  Vorn::Ptr<EvpnVlanFilteredFloodSet> vlanFloodSet(Bridging::VlanId vlan) const { return vlanFloodSet_.get(vlan); }
  // The VLAN's flood set, created when absent.
  Vorn::Ptr<EvpnVlanFilteredFloodSet> vlanFloodSetIs(Bridging::VlanId vlan) {
    if (auto present = vlanFloodSet_.get(vlan)) return present;
    auto set = Vorn::make<EvpnVlanFilteredFloodSet>(vlan);
    vlanFloodSet_.set(vlan, set);
    return set;
  }
  void vlanFloodSetDel(Bridging::VlanId vlan) { vlanFloodSet_.del(vlan); }

 private:
  VlanFloodSets vlanFloodSet_{this, attrVlanFloodSet_};
};

}  // namespace Evpn
