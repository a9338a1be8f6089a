#pragma once
// Fanorel::BoundaryMroute: a boundary drop route (S/32, G/32) of a table: per VLAN a fastdrop
// output set (entries may be null), and the filter words of its dependencies. Fastdrop VLANs are
// stored as written, like the route's (see Mroute.h); readers convert with Bridging::VlanId.

#include <cstdint>

#include "pkg/bridging/VlanId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/pvset/OifSet.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class BoundaryMroute : public Zel::Notifier {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using OifSetPtr = Vorn::PtrConst<OifSet>;
  using Fastdrops = Zel::MapAttr<std::uint16_t, OifSetPtr>;

  ZEL_ATTR_ID(attrFastdrop_, "fastdrop");
  ZEL_ATTR_ID(attrVlanFilter_, "vlanFilter");
  ZEL_ATTR_ID(attrVlanPortFilter_, "vlanPortFilter");
  ZEL_ATTR_ID(attrUlTunnelFilter_, "ulTunnelFilter");

  explicit BoundaryMroute(Key const &key) : key_(key) {}

  Key const &key() const noexcept { return key_; }

  Fastdrops const &fastdrop() const noexcept { return fastdrop_; }
  OifSetPtr fastdrop(Bridging::VlanId vlan) const { return fastdrop_.get(vlan.value()); }
  bool fastdropHas(Bridging::VlanId vlan) const { return fastdrop_.has(vlan.value()); }
  std::size_t fastdropCount() const noexcept { return fastdrop_.size(); }
  // A null set is a valid entry (a change of the VLAN all the same).
  void fastdropIs(Bridging::VlanId vlan, OifSetPtr set) { fastdropValueIs(vlan.value(), std::move(set)); }
  void fastdropValueIs(std::uint16_t vlan, OifSetPtr set);
  OifSetPtr fastdropDel(Bridging::VlanId vlan) { return fastdrop_.del(vlan.value()); }
  OifSetPtr fastdropValueDel(std::uint16_t vlan) { return fastdrop_.del(vlan); }
  void fastdropDelAll() { fastdrop_.delAll(); }
  void doClearFastdrop() { fastdrop_.delAll(); }

  std::uint64_t vlanFilter() const noexcept { return vlanFilter_; }
  void vlanFilterIs(std::uint64_t v) { Zel::assignAttr(*this, vlanFilter_, v, attrVlanFilter_); }
  std::uint64_t vlanPortFilter() const noexcept { return vlanPortFilter_; }
  void vlanPortFilterIs(std::uint64_t v) { Zel::assignAttr(*this, vlanPortFilter_, v, attrVlanPortFilter_); }
  std::uint64_t ulTunnelFilter() const noexcept { return ulTunnelFilter_; }
  void ulTunnelFilterIs(std::uint64_t v) { Zel::assignAttr(*this, ulTunnelFilter_, v, attrUlTunnelFilter_); }

  std::string describe() const override;

 private:
  Key const key_;
  Fastdrops fastdrop_{this, attrFastdrop_};
  std::uint64_t vlanFilter_ = 0;
  std::uint64_t vlanPortFilter_ = 0;
  std::uint64_t ulTunnelFilter_ = 0;
};

}  // namespace Fanorel
