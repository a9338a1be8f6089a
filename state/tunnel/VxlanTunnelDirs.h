#pragma once
// The VXLAN tunnel configuration and status directories: multicast (kind 1, "vxlan/multicast/tunnel/"), head-end
// replication (kind 2, "vxlan/multicast/herTunnel/") and BUM (kind 5, "vxlan/multicast/bumTunnel/"). Each directory
// records its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names.
//
// A configuration lives in the directory's generic collection; the named look-ups return it as the kind's class.

#include <string>

#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/irb/Domain.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/McastTunnel.h"

namespace Multicast::Vxlan {

// A VXLAN multicast tunnel: the local VTEP source, the port/VLAN set the underlay group is forwarded on, and the EVPN
// domain that uses the group (the group is the tunnel id's address).
class VxlanMcastTunnelConfig : public Multicast::Tunnel::Config {
 public:
  ZEL_ATTR_ID(attrSrcIp_, "srcIp");
  ZEL_ATTR_ID(attrUnderlayPvSet_, "underlayPvSet");
  ZEL_ATTR_ID(attrDomain_, "domain");
  ZEL_ATTR_ID(attrVlanList_, "vlanList");
  using Multicast::Tunnel::Config::Config;
  Nivo::IpGenAddr const &srcIp() const noexcept { return srcIp_; }
  void srcIpIs(Nivo::IpGenAddr const &a) { Zel::assignAttr(*this, srcIp_, a, attrSrcIp_); }
  Fanorel::PortVlanSet const &underlayPvSet() const noexcept { return underlayPvSet_; }
  void underlayPvSetIs(Fanorel::PortVlanSet const &s) { Zel::assignAttr(*this, underlayPvSet_, s, attrUnderlayPvSet_); }
  Irb::Multicast::Domain domain() const noexcept { return domain_; }
  void domainIs(Irb::Multicast::Domain d) { Zel::assignAttr(*this, domain_, d, attrDomain_); }
  // Every VLAN route building encapsulated into the tunnel; VLANs only accumulate here.
  Zel::SetAttr<Bridging::VlanId> const &vlanList() const noexcept { return vlanList_; }
  bool vlanListHas(Bridging::VlanId v) const { return vlanList_.has(v); }
  void vlanListIs(Bridging::VlanId v) { vlanList_.insert(v); }
  void vlanListDel(Bridging::VlanId v) { vlanList_.del(v); }

 private:
  Nivo::IpGenAddr srcIp_;
  Fanorel::PortVlanSet underlayPvSet_;
  Irb::Multicast::Domain domain_{};
  Zel::SetAttr<Bridging::VlanId> vlanList_{this, attrVlanList_};
};

// A head-end replication configuration. Route building sets smetPresent whenever it expands a route
// onto the tunnel, and adds the VLAN it expanded (vlanList; VLANs only accumulate here); the
// configuration walk clears smetPresent for an unused configuration that must stay.
class VxlanMcastHerTunnelConfig : public Multicast::Tunnel::Config {
 public:
  ZEL_ATTR_ID(attrSmetPresent_, "smetPresent");
  ZEL_ATTR_ID(attrVlanList_, "vlanList");
  using Multicast::Tunnel::Config::Config;
  bool smetPresent() const noexcept { return smetPresent_; }
  void smetPresentIs(bool v) { Zel::assignAttr(*this, smetPresent_, v, attrSmetPresent_); }
  Zel::SetAttr<Bridging::VlanId> const &vlanList() const noexcept { return vlanList_; }
  bool vlanListHas(Bridging::VlanId v) const { return vlanList_.has(v); }
  void vlanListIs(Bridging::VlanId v) { vlanList_.insert(v); }
  void vlanListDel(Bridging::VlanId v) { vlanList_.del(v); }

 private:
  bool smetPresent_ = false;
  Zel::SetAttr<Bridging::VlanId> vlanList_{this, attrVlanList_};
};

class VxlanMcastTunnelConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  // The kind's collection is the generic one.
  static constexpr Zel::AttrId attrVxlanMcastTunnelConfig_ = attrConfig_;

  explicit VxlanMcastTunnelConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanMcast) {}
  Vorn::Ptr<VxlanMcastTunnelConfig> vxlanMcastTunnelConfig(Multicast::Tunnel::TunnelId const &id) const {
    return configAs<VxlanMcastTunnelConfig>(id);
  }
  Vorn::Ptr<VxlanMcastTunnelConfig> vxlanMcastTunnelConfigIs(Multicast::Tunnel::TunnelId const &id) {
    return Vorn::ptrCast<VxlanMcastTunnelConfig>(tunnelConfigIs(id));
  }

 protected:
  Vorn::Ptr<Multicast::Tunnel::Config> newConfig(Multicast::Tunnel::TunnelId const &id) const override {
    return Vorn::make<VxlanMcastTunnelConfig>(id);
  }
};

class VxlanMcastHerTunnelConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  explicit VxlanMcastHerTunnelConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanIR) {}
  Vorn::Ptr<VxlanMcastHerTunnelConfig> vxlanMcastHerTunnelConfig(Multicast::Tunnel::TunnelId const &id) const {
    return configAs<VxlanMcastHerTunnelConfig>(id);
  }
  Vorn::Ptr<VxlanMcastHerTunnelConfig> vxlanMcastHerTunnelConfigIs(Multicast::Tunnel::TunnelId const &id) {
    return Vorn::ptrCast<VxlanMcastHerTunnelConfig>(tunnelConfigIs(id));
  }

 protected:
  Vorn::Ptr<Multicast::Tunnel::Config> newConfig(Multicast::Tunnel::TunnelId const &id) const override {
    return Vorn::make<VxlanMcastHerTunnelConfig>(id);
  }
};

class VxlanBumTunnelConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  explicit VxlanBumTunnelConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanBum) {}
  // The tunnel's configuration, created when absent.
  Vorn::Ptr<Multicast::Tunnel::Config> vxlanBumTunnelConfigIs(Multicast::Tunnel::TunnelId const &id) {
    return tunnelConfigIs(id);
  }
};

class VxlanMcastTunnelStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  explicit VxlanMcastTunnelStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanMcast) {}
};

class VxlanMcastHerTunnelStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  explicit VxlanMcastHerTunnelStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanIR) {}
};

class VxlanBumTunnelStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  explicit VxlanBumTunnelStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanBum) {}
};

}  // namespace Multicast::Vxlan
