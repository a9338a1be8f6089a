#pragma once
// Irb::Multicast::Domain: the EVPN domain that uses an underlay group, one byte: 1 the local
// domain, 2 the remote domain (0 none).

#include <cstdint>

#include "zel/Enum.h"

namespace Irb::Multicast {

enum class Domain : std::uint8_t { none = 0, local = 1, remote = 2 };
ZEL_ENUM(Domain, "Irb::Multicast::Domain", none, local, remote);

}  // namespace Irb::Multicast
