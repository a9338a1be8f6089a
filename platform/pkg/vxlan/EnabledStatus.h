#pragma once
// Vxlan::EnabledStatus ("vxlan/enabledStatus"): the local VTEP address of each address family.
// VXLAN is configured while one of them is set (IPv4 not 0.0.0.0, IPv6 not all zeros). Each
// address is its own notifying attribute, as is the decapsulation flood-set CPU exclusion.

#include "nivo/AddressFamily.h"
#include "nivo/Ip6Addr.h"
#include "nivo/IpAddr.h"
#include "nivo/IpGenAddr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Vxlan {

class EnabledStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVtepAddrV4_, "vtepAddrV4");
  ZEL_ATTR_ID(attrVtepAddrV6_, "vtepAddrV6");
  ZEL_ATTR_ID(attrDecapUcastMcastFloodsetExcludeCpu_, "decapUcastMcastFloodsetExcludeCpu");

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

 private:
  Nivo::IpAddr vtepAddrV4_;
  Nivo::Ip6Addr vtepAddrV6_;
  bool decapUcastMcastFloodsetExcludeCpu_ = false;
};

}  // namespace Vxlan
