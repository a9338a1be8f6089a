#pragma once
// The RPF-failure frame the forwarding plane sends to the CPU, and its parser.
//
// A frame is outside input: the parser reads only inside `length`, never throws and says why a
// frame is unusable, so the socket can drop and count it. It needs no root and no other state
// (the fuzz target calls it directly).
//
//   auto const f = parseRpfFailureFrame(Nivo::AddressFamily::ipv4, bytes, length);
//   if (f.verdict != RpfFrameVerdict::valid) return drop(f.verdict);
//   use(f.vlan, f.source, f.group);   // pointers into `bytes`, f.addressLength bytes each
//
// Layout (network byte order; the link-layer header is not interpreted):
//   ipv4: source at 14 (4 bytes), group at 18 (4), VLAN at 22 (u32), at least 26 bytes;
//   ipv6: source at 14 (16 bytes), group at 30 (16), VLAN at 46 (u32), at least 50 bytes.
// Bytes past the minimum length are ignored.

#include <cstddef>
#include <cstdint>

#include "nivo/AddressFamily.h"

namespace Fanorel {

enum class RpfFrameVerdict : std::uint8_t {
  valid,
  unknownFamily,      // neither ipv4 nor ipv6
  tooShort,           // shorter than the family's minimum; nothing else read
  invalidVlan,        // VLAN outside 1 to 4094 (vlan holds the value read)
  groupNotMulticast,  // group outside 224/4 or ff00::/8
  sourceInvalid,      // source multicast or unspecified
};
char const *rpfFrameVerdictName(RpfFrameVerdict v) noexcept;

struct RpfFrameLayout {
  std::uint32_t sourceOffset;
  std::uint32_t groupOffset;
  std::uint32_t vlanOffset;
  std::uint32_t addressLength;
  std::uint32_t minLength;
};
inline constexpr RpfFrameLayout rpfFrameLayoutIpv4{14, 18, 22, 4, 26};
inline constexpr RpfFrameLayout rpfFrameLayoutIpv6{14, 30, 46, 16, 50};
// Null for a family other than ipv4 and ipv6.
RpfFrameLayout const *rpfFrameLayout(Nivo::AddressFamily af) noexcept;

struct RpfFailureFrame {
  RpfFrameVerdict verdict = RpfFrameVerdict::tooShort;
  // Read from the frame from invalidVlan on (0 before).
  std::uint32_t vlan = 0;
  // Into the parsed bytes, addressLength bytes each; set from groupNotMulticast on.
  std::uint8_t const *source = nullptr;
  std::uint8_t const *group = nullptr;
  std::uint32_t addressLength = 0;
};

// Checks in this order: family, length, VLAN, group, source; the first failure is the verdict.
RpfFailureFrame parseRpfFailureFrame(Nivo::AddressFamily af, std::uint8_t const *frame, std::size_t length) noexcept;

}  // namespace Fanorel
