#pragma once
// The VXLAN tunnel configuration and status directories: multicast (kind 1, "vxlan/multicast/tunnel/"), head-end
// replication (kind 2, "vxlan/multicast/herTunnel/") and BUM (kind 5, "vxlan/multicast/bumTunnel/"). Each directory
// records its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names; their
// entries come with the code that uses them.

#include <string>

#include "state/tunnel/McastTunnel.h"

namespace Multicast::Vxlan {

class VxlanMcastTunnelConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  explicit VxlanMcastTunnelConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanMcast) {}
};

class VxlanMcastHerTunnelConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  explicit VxlanMcastHerTunnelConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vxlanIR) {}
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
