#pragma once
// The software limit on fastdrop entries of a VRF, shared by the route computation's RPF-failure
// fastdrops and the programming side's boundary fastdrops: the MFIB configuration's fastdropLimit,
// bounded by what a 16-bit count can reach, and the log messages raised when a VRF reaches it
// and when it is below it again.
//
//   if (count >= effectiveFastdropLimit(config->fastdropLimit())) fastdropLimitExceededLog().raise(vrf);

#include <algorithm>
#include <cstdint>

#include "log/Handle.h"

namespace Fanorel {

// Fastdrop counts are 16 bits wide: a larger limit would never be reached.
inline constexpr std::uint32_t fastdropLimitBound = 0xFFFF;
constexpr std::uint32_t effectiveFastdropLimit(std::uint32_t configured) noexcept {
  return std::min(configured, fastdropLimitBound);
}

// "MROUTE_FASTDROP_LIMIT_EXCEEDED" and "MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED", with the VRF's
// name as their argument.
Log::Handle &fastdropLimitExceededLog();
Log::Handle &fastdropLimitNoLongerExceededLog();

}  // namespace Fanorel
