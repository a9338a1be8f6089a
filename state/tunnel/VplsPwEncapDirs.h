#pragma once
// The VPLS pseudowire encapsulation configuration and status directories (kind 3, "routing/multicast/vpls/"). Each
// directory records its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names.
//
// A configuration entry says that a route uses the pseudowire's multicast tunnel, so the platform sets up its
// encapsulation; the route computation creates it on the first expansion that meets the pseudowire.
//
//   auto config = dir->vplsPwEncapConfigIs(Multicast::Tunnel::TunnelId::fromVpls(pseudowire));

#include <string>

#include "state/tunnel/McastTunnel.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

// The encapsulation configuration of one pseudowire's tunnel.
class VplsPwEncapConfig : public Multicast::Tunnel::Config {
 public:
  using Multicast::Tunnel::Config::Config;
};

class VplsPwEncapConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  // The kind's collection is the generic one.
  static constexpr Zel::AttrId attrVplsPwEncapConfig_ = attrConfig_;

  explicit VplsPwEncapConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vpls) {}

  // The entry of a tunnel; null when absent.
  Vorn::Ptr<VplsPwEncapConfig> vplsPwEncapConfig(Multicast::Tunnel::TunnelId const &id) const {
    return configAs<VplsPwEncapConfig>(id);
  }
  std::size_t vplsPwEncapConfigCount() const noexcept { return tunnelConfigCount(); }
  // Creates the entry (publishing it) or returns the existing one unchanged.
  Vorn::Ptr<VplsPwEncapConfig> vplsPwEncapConfigIs(Multicast::Tunnel::TunnelId const &id) {
    return Vorn::ptrCast<VplsPwEncapConfig>(tunnelConfigIs(id));
  }
  Vorn::Ptr<VplsPwEncapConfig> vplsPwEncapConfigDel(Multicast::Tunnel::TunnelId const &id) {
    return Vorn::ptrCast<VplsPwEncapConfig>(tunnelConfigDel(id));
  }

 protected:
  Vorn::Ptr<Multicast::Tunnel::Config> newConfig(Multicast::Tunnel::TunnelId const &id) const override {
    return Vorn::make<VplsPwEncapConfig>(id);
  }
};

class VplsPwEncapStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  explicit VplsPwEncapStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::vpls) {}
};

}  // namespace Fanorel
