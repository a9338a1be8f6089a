#pragma once
// Routing::Multicast::IpTunnelVlanGroupLocalStatus: the VLAN groups of the IP tunnels of one
// address family as this side derives them, kept in the family's local state. Its maps are added
// with the overlay machines that fill them.

#include "zel/Notifier.h"

namespace Routing::Multicast {

class IpTunnelVlanGroupLocalStatus : public Zel::Notifier {
 public:
  IpTunnelVlanGroupLocalStatus() = default;
};

}  // namespace Routing::Multicast
