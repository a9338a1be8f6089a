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
class VplsPwEncapConfig : public Zel::Notifier {
 public:
  explicit VplsPwEncapConfig(Multicast::Tunnel::TunnelId const &tunnelId) : tunnelId_(tunnelId) {}
  Multicast::Tunnel::TunnelId const &tunnelId() const noexcept { return tunnelId_; }

 private:
  Multicast::Tunnel::TunnelId const tunnelId_;
};

class VplsPwEncapConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  ZEL_ATTR_ID(attrVplsPwEncapConfig_, "vplsPwEncapConfig");

  explicit VplsPwEncapConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vpls) {}

  // The entry of a tunnel; null when absent.
  Vorn::Ptr<VplsPwEncapConfig> vplsPwEncapConfig(Multicast::Tunnel::TunnelId const &id) const {
    return vplsPwEncapConfig_.get(id);
  }
  std::size_t vplsPwEncapConfigCount() const noexcept { return vplsPwEncapConfig_.size(); }
  // Creates the entry (publishing it) or returns the existing one unchanged.
  Vorn::Ptr<VplsPwEncapConfig> vplsPwEncapConfigIs(Multicast::Tunnel::TunnelId const &id);
  Vorn::Ptr<VplsPwEncapConfig> vplsPwEncapConfigDel(Multicast::Tunnel::TunnelId const &id) {
    return vplsPwEncapConfig_.del(id);
  }

 private:
  Zel::MapAttr<Multicast::Tunnel::TunnelId, Vorn::Ptr<VplsPwEncapConfig>> vplsPwEncapConfig_{this,
                                                                                             attrVplsPwEncapConfig_};
};

class VplsPwEncapStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  explicit VplsPwEncapStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::vpls) {}
};

}  // namespace Fanorel
