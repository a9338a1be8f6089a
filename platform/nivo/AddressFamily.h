#pragma once
// Nivo::AddressFamily: ipv4 = 1, ipv6 = 2; 0 is no family, named "unknown".

#include <cstdint>

#include "zel/Enum.h"

namespace Nivo {

enum class AddressFamily : std::uint8_t { unknown = 0, none = 0, ipv4 = 1, ipv6 = 2 };
ZEL_ENUM(AddressFamily, "Nivo::AddressFamily", unknown, ipv4, ipv6);

}  // namespace Nivo
