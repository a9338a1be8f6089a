#pragma once
// Routing::Multicast::MvpnClient: whose MVPN status is meant. The values are the platform's; the
// library names 0, 2 and 3.

#include <cstdint>

namespace Routing::Multicast {

enum class MvpnClient : std::uint8_t {};

}  // namespace Routing::Multicast
