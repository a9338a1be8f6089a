#pragma once
// Routing::Multicast::Fib::MfibAppType: the routing application that publishes an MFIB. 0 names no
// application (the answer of the adapter's look-ups when none has the route).

#include <cstdint>

#include "zel/Enum.h"

namespace Routing::Multicast::Fib {

enum class MfibAppType : std::uint8_t { none = 0, sparsemode = 1, bidir = 2, staticMroute = 3 };
ZEL_ENUM(MfibAppType, "Routing::Multicast::Fib::MfibAppType", none, sparsemode, bidir, staticMroute);

// The MFIB interface flags, one byte per interface of a route, alike in both table forms.
namespace IntfFlag {
inline constexpr std::uint8_t forward = 0x01;
inline constexpr std::uint8_t accept = 0x02;
inline constexpr std::uint8_t notify = 0x04;
inline constexpr std::uint8_t noRpf = 0x08;
inline constexpr std::uint8_t persistentFastdrop = 0x10;
inline constexpr std::uint8_t frr = 0x20;
}  // namespace IntfFlag

// The route flags byte of an MFIB route.
namespace RouteFlag {
inline constexpr std::uint8_t toCpu = 0x02;
inline constexpr std::uint8_t starG = 0x10;  // a (*,G) route; also what a fastdrop on (*,G) needs
inline constexpr std::uint8_t pmsiIif = 0x40;
}  // namespace RouteFlag

}  // namespace Routing::Multicast::Fib
