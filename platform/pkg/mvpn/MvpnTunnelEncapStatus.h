#pragma once
// Routing::Multicast::MvpnTunnelEncapStatus: the MPLS tunnel encapsulation of the MVPN routes of one client and address
// family. The route-computation side also keeps one of its own, the merged status "MergedTunnelEncapStatus". Registered
// by its type name; the per-VRF state comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/mvpn/MvpnClient.h"
#include "zel/Entity.h"

namespace Routing::Multicast {

class MvpnTunnelEncapStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, MvpnClient client);
};

}  // namespace Routing::Multicast
