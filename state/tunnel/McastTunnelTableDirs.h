#pragma once
// The MPLS (MVPN) tunnel configuration and status directories (kind 4, "routing/multicast/vpn/"). Each directory
// records its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names.
//
// Their collections mcastTunnelConfig and mcastTunnelStatus are the generic ones, typed as the kind's classes.

#include <string>

#include "state/tunnel/McastTunnel.h"

namespace Multicast::Tunnel::TunnelTable {

class McastTunnelConfig : public Multicast::Tunnel::Config {
 public:
  using Multicast::Tunnel::Config::Config;
};

class McastTunnelStatus : public Multicast::Tunnel::Status {
 public:
  using Multicast::Tunnel::Status::Status;
};

class McastTunnelConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  static constexpr Zel::AttrId attrMcastTunnelConfig_ = attrConfig_;

  // Waits for deletion: MVPN owns these configurations through markedForDeletion and creates them
  // before any route builds on the tunnel, so an unused one stays until its owner marks it.
  explicit McastTunnelConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::mpls) {
    waitForDeletionIs(true);
  }
  Vorn::Ptr<McastTunnelConfig> mcastTunnelConfig(Multicast::Tunnel::TunnelId const &id) const {
    return configAs<McastTunnelConfig>(id);
  }
  // The tunnel's configuration, created when absent.
  Vorn::Ptr<McastTunnelConfig> mcastTunnelConfigIs(Multicast::Tunnel::TunnelId const &id) {
    return Vorn::ptrCast<McastTunnelConfig>(tunnelConfigIs(id));
  }

 protected:
  Vorn::Ptr<Multicast::Tunnel::Config> newConfig(Multicast::Tunnel::TunnelId const &id) const override {
    return Vorn::make<McastTunnelConfig>(id);
  }
};

class McastTunnelStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  static constexpr Zel::AttrId attrMcastTunnelStatus_ = attrTunnelStatusGen_;

  explicit McastTunnelStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::mpls) {}
  Vorn::Ptr<Multicast::Tunnel::Status> mcastTunnelStatus(Multicast::Tunnel::TunnelId const &id) const {
    return tunnelStatus(id);
  }
  StatusMap const &mcastTunnelStatus() const noexcept { return tunnelStatusGen(); }
};

}  // namespace Multicast::Tunnel::TunnelTable
