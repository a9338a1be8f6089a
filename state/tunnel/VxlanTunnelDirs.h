#pragma once
// The VXLAN tunnel configuration and status directories: multicast (kind 1, "vxlan/multicast/tunnel/"), head-end
// replication (kind 2, "vxlan/multicast/herTunnel/") and BUM (kind 5, "vxlan/multicast/bumTunnel/"). Each directory
// records its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names.
//
// A configuration lives in the directory's generic collection; the named look-ups return it as the kind's class.

#include <string>

#include "state/tunnel/McastTunnel.h"

namespace Multicast::Vxlan {

class VxlanMcastTunnelConfig : public Multicast::Tunnel::Config {
 public:
  using Multicast::Tunnel::Config::Config;
};

// A head-end replication configuration. Route building sets smetPresent whenever it expands a route
// onto the tunnel; the configuration walk clears it for an unused configuration that must stay.
class VxlanMcastHerTunnelConfig : public Multicast::Tunnel::Config {
 public:
  ZEL_ATTR_ID(attrSmetPresent_, "smetPresent");
  using Multicast::Tunnel::Config::Config;
  bool smetPresent() const noexcept { return smetPresent_; }
  void smetPresentIs(bool v) { Zel::assignAttr(*this, smetPresent_, v, attrSmetPresent_); }

 private:
  bool smetPresent_ = false;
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
