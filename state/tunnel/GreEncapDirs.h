#pragma once
// The GRE encapsulation configuration and status directories (kind 6, "routing/multicast/gre/"). Each directory records
// its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names; their entries
// come with the code that uses them.

#include <string>

#include "state/tunnel/McastTunnel.h"

namespace Fanorel {

class GreEncapActiveConfigInfo : public Multicast::Tunnel::ConfigDir {
 public:
  explicit GreEncapActiveConfigInfo(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::gre) {}
};

class GreEncapStatusInfo : public Multicast::Tunnel::StatusDir {
 public:
  explicit GreEncapStatusInfo(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::gre) {}
};

}  // namespace Fanorel
