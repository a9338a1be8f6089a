#pragma once
// The MPLS (MVPN) tunnel configuration and status directories (kind 4, "routing/multicast/vpn/"). Each directory
// records its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names; their
// entries come with the code that uses them.

#include <string>

#include "state/tunnel/McastTunnel.h"

namespace Multicast::Tunnel::TunnelTable {

class McastTunnelConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  explicit McastTunnelConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::mpls) {}
};

class McastTunnelStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  explicit McastTunnelStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::mpls) {}
};

}  // namespace Multicast::Tunnel::TunnelTable
