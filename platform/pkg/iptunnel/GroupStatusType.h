#pragma once
// Routing::Multicast::GroupStatusType: which VLAN group status of the IP tunnels is meant (0 the
// local one, 3 the remote one). The values are the platform's.

#include <cstdint>

namespace Routing::Multicast {

enum class GroupStatusType : std::uint8_t {};

}  // namespace Routing::Multicast
