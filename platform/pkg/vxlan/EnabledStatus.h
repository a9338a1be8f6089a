#pragma once
// Vxlan::EnabledStatus ("vxlan/enabledStatus"): the local VTEP address of each address family.
// VXLAN is configured while one of them is set (IPv4 not 0.0.0.0, IPv6 not all zeros). Each
// address is its own notifying attribute, as is the decapsulation flood-set CPU exclusion. The
// SBD VLAN of each VRF whose SBD runs over VXLAN (vrfToSBDVlan, a plain VLAN number as the VXLAN
// agent writes it, unchecked; a change carries the previous number). vlanToVniMap gives the VNI of
// each VXLAN-mapped VLAN (all ones: none), keyed by the VLAN number as the agent writes it, also
// unchecked: readers skip keys outside 1 to 4094. sbdVlanToVrf gives the VRF of each SBD VLAN.

#include <cstdint>

#include "nivo/AddressFamily.h"
#include "nivo/Ip6Addr.h"
#include "nivo/IpAddr.h"
#include "nivo/IpGenAddr.h"
#include "pkg/l3/Vrf.h"
#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Vxlan {

class EnabledStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVtepAddrV4_, "vtepAddrV4");
  ZEL_ATTR_ID(attrVtepAddrV6_, "vtepAddrV6");
  ZEL_ATTR_ID(attrDecapUcastMcastFloodsetExcludeCpu_, "decapUcastMcastFloodsetExcludeCpu");
  ZEL_ATTR_ID(attrVrfToSBDVlan_, "vrfToSBDVlan");
  ZEL_ATTR_ID(attrVlanToVniMap_, "vlanToVniMap");
  ZEL_ATTR_ID(attrSbdVlanToVrf_, "sbdVlanToVrf");
  static constexpr std::uint32_t noVni = 0xFFFFFFFFu;

  using Zel::Entity::Entity;

  Nivo::IpAddr vtepAddrV4() const noexcept { return vtepAddrV4_; }
  void vtepAddrV4Is(Nivo::IpAddr a) { Zel::assignAttr(*this, vtepAddrV4_, a, attrVtepAddrV4_); }
  Nivo::Ip6Addr const &vtepAddrV6() const noexcept { return vtepAddrV6_; }
  void vtepAddrV6Is(Nivo::Ip6Addr const &a) { Zel::assignAttr(*this, vtepAddrV6_, a, attrVtepAddrV6_); }

  // The local VTEP address of the family; no address for a family without one.
  Nivo::IpGenAddr vtepAddr(Nivo::AddressFamily af) const;

  // Decapsulated unicast and multicast flood sets leave the CPU out.
  bool decapUcastMcastFloodsetExcludeCpu() const noexcept { return decapUcastMcastFloodsetExcludeCpu_; }
  void decapUcastMcastFloodsetExcludeCpuIs(bool v) {
    Zel::assignAttr(*this, decapUcastMcastFloodsetExcludeCpu_, v, attrDecapUcastMcastFloodsetExcludeCpu_);
  }

  using VrfToSBDVlans = Zel::MapAttr<L3::VrfName, std::uint16_t>;
  VrfToSBDVlans const &vrfToSBDVlan() const noexcept { return vrfToSBDVlan_; }
  // Null when the VRF has no entry.
  std::uint16_t const *vrfToSBDVlan(L3::VrfName const &vrf) const { return vrfToSBDVlan_.find(vrf); }
  void vrfToSBDVlanIs(L3::VrfName const &vrf, std::uint16_t vlan) { vrfToSBDVlan_.set(vrf, vlan); }
  void vrfToSBDVlanDel(L3::VrfName const &vrf) { vrfToSBDVlan_.del(vrf); }
  using VlanToVniMap = Zel::MapAttr<std::uint16_t, std::uint32_t>;
  VlanToVniMap const &vlanToVniMap() const noexcept { return vlanToVniMap_; }
  // The VLAN has a VNI.
  bool vlanToVniMapped(Bridging::VlanId vlan) const {
    auto const *vni = vlanToVniMap_.find(vlan.value());
    return vni && *vni != noVni;
  }
  void vlanToVniMapIs(Bridging::VlanId vlan, std::uint32_t vni) { vlanToVniMap_.set(vlan.value(), vni); }
  void vlanToVniMapDel(Bridging::VlanId vlan) { vlanToVniMap_.del(vlan.value()); }
  // An entry under any number, as the agent may write it.
  void vlanToVniMapRawIs(std::uint16_t vlan, std::uint32_t vni) { vlanToVniMap_.set(vlan, vni); }
  void vlanToVniMapRawDel(std::uint16_t vlan) { vlanToVniMap_.del(vlan); }
  // The VRF of each SBD VLAN (a plain VLAN number, unchecked, as for vrfToSBDVlan).
  using SbdVlanToVrfs = Zel::MapAttr<std::uint32_t, L3::VrfName>;
  SbdVlanToVrfs const &sbdVlanToVrf() const noexcept { return sbdVlanToVrf_; }
  bool sbdVlanToVrfHas(std::uint32_t vlan) const { return sbdVlanToVrf_.find(vlan) != nullptr; }
  void sbdVlanToVrfIs(std::uint32_t vlan, L3::VrfName const &vrf) { sbdVlanToVrf_.set(vlan, vrf); }
  void sbdVlanToVrfDel(std::uint32_t vlan) { sbdVlanToVrf_.del(vlan); }

 private:
  Nivo::IpAddr vtepAddrV4_;
  Nivo::Ip6Addr vtepAddrV6_;
  bool decapUcastMcastFloodsetExcludeCpu_ = false;
  VrfToSBDVlans vrfToSBDVlan_{this, attrVrfToSBDVlan_};
  VlanToVniMap vlanToVniMap_{this, attrVlanToVniMap_};
  SbdVlanToVrfs sbdVlanToVrf_{this, attrSbdVlanToVrf_};
};

}  // namespace Vxlan
