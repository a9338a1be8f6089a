#pragma once
// The EVPN status ("evpn/status"): per VLAN its flood status, whose flood filter marks the edge
// ports that are not the designated forwarder of their Ethernet segment on the VLAN (an entry
// set to true filters the port), and per edge port the status of its Ethernet segment.
// Registered by its type name. The collections are hashed: the route computation looks them up
// per port and VLAN.
//
//   status->vlanFloodStatusIs(Bridging::VlanId(10))->floodFilterIs(port, true);
//   status->segmentStatusIs(port)->singleActiveIs(true);

#include <string>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"

namespace Evpn {

class EvpnVlanFloodStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrFloodFilter_, "floodFilter");

  EvpnVlanFloodStatus(std::string const &name, Bridging::VlanId vlan) : Zel::Entity(name), vlanId_(vlan) {}

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  using FloodFilters = Zel::MapAttr<Nivo::IntfId, bool, Zel::HashMap<Nivo::IntfId, bool>>;
  FloodFilters const &floodFilter() const noexcept { return floodFilter_; }
  bool const *floodFilter(Nivo::IntfId intf) const { return floodFilter_.find(intf); }
  void floodFilterIs(Nivo::IntfId intf, bool v) { floodFilter_.set(intf, v); }
  void floodFilterDel(Nivo::IntfId intf) { floodFilter_.del(intf); }

 private:
  Bridging::VlanId const vlanId_;
  FloodFilters floodFilter_{this, attrFloodFilter_};
};

// The Ethernet segment of one edge port.
class EthernetSegmentStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrSingleActive_, "singleActive");

  EthernetSegmentStatus(std::string const &name, Nivo::IntfId intf) : Zel::Entity(name), intfId_(intf) {}

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  // The segment is multihomed single-active (else all-active).
  bool singleActive() const noexcept { return singleActive_; }
  void singleActiveIs(bool v) { Zel::assignAttr(*this, singleActive_, v, attrSingleActive_); }

 private:
  Nivo::IntfId const intfId_;
  bool singleActive_ = false;
};

class EvpnStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVlanFloodStatus_, "vlanFloodStatus");
  ZEL_ATTR_ID(attrSegmentStatus_, "segmentStatus");

  using Zel::Entity::Entity;

  using VlanFloodStatuses = Zel::MapAttr<Bridging::VlanId, Vorn::Ptr<EvpnVlanFloodStatus>,
                                         Zel::HashMap<Bridging::VlanId, Vorn::Ptr<EvpnVlanFloodStatus>>>;
  VlanFloodStatuses const &vlanFloodStatus() const noexcept { return vlanFloodStatus_; }
  // Null when the VLAN has no flood status.
  Vorn::Ptr<EvpnVlanFloodStatus> vlanFloodStatus(Bridging::VlanId vlan) const { return vlanFloodStatus_.get(vlan); }
  // The VLAN's flood status, created when absent.
  Vorn::Ptr<EvpnVlanFloodStatus> vlanFloodStatusIs(Bridging::VlanId vlan);
  // Puts `status` under its VLAN, replacing the object there; null throws Zel::NullArgumentException.
  void vlanFloodStatusIs(Vorn::Ptr<EvpnVlanFloodStatus> const &status);
  void vlanFloodStatusDel(Bridging::VlanId vlan) { vlanFloodStatus_.del(vlan); }

  using SegmentStatuses = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<EthernetSegmentStatus>,
                                       Zel::HashMap<Nivo::IntfId, Vorn::Ptr<EthernetSegmentStatus>>>;
  SegmentStatuses const &segmentStatus() const noexcept { return segmentStatus_; }
  // Null when the port has no segment status.
  EthernetSegmentStatus const *segmentStatus(Nivo::IntfId intf) const {
    auto const *s = segmentStatus_.find(intf);
    return s ? s->get() : nullptr;
  }
  // The port's segment status, created when absent.
  Vorn::Ptr<EthernetSegmentStatus> segmentStatusIs(Nivo::IntfId intf);
  void segmentStatusDel(Nivo::IntfId intf) { segmentStatus_.del(intf); }

 private:
  VlanFloodStatuses vlanFloodStatus_{this, attrVlanFloodStatus_};
  SegmentStatuses segmentStatus_{this, attrSegmentStatus_};
};

}  // namespace Evpn
