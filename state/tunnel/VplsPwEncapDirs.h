#pragma once
// The VPLS pseudowire encapsulation configuration and status directories (kind 3, "routing/multicast/vpls/"). Each
// directory records its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names;
// their entries come with the code that uses them.

#include <string>

#include "state/tunnel/McastTunnel.h"

namespace Fanorel {

class VplsPwEncapConfigDir : public Multicast::Tunnel::ConfigDir {
 public:
  explicit VplsPwEncapConfigDir(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::vpls) {}
};

class VplsPwEncapStatusDir : public Multicast::Tunnel::StatusDir {
 public:
  explicit VplsPwEncapStatusDir(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::vpls) {}
};

}  // namespace Fanorel
