#pragma once
// The kernel's multicast-routing upcall as the notification endpoint hands it out, and its parser.
//
// An upcall is outside input: the parser reads only inside `length`, never throws, and says why a
// message is unusable, so the intake can drop and count it. It needs no machine (the fuzz target
// calls it directly).
//
//   MrtUpcall const u = parseMrtUpcall(pkt->data().data(), pkt->size());
//   if (u.verdict == MrtUpcallVerdict::tooShort) return drop();
//   if (u.type != MrtUpcall::noCacheType) return skip(u.type);
//   record(u.vif, u.source, u.group);
//
// Layout (the IPv4 form of the kernel's igmpmsg, laid over an IPv4 header):
//   0..7 reserved; 8 message type (1: no cache entry); 9 zero (the IP header's protocol);
//   10..11 virtual-interface index, host byte order (byte 10 low); 12..15 source and 16..19
//   group, network byte order. Bytes past 20 (the packet that caused the upcall) are not read.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fanorel::BoundaryFastdrop {

enum class MrtUpcallVerdict : std::uint8_t {
  parsed,    // every field read; the type may still be other than no-cache
  tooShort,  // shorter than minLength; nothing read
};

struct MrtUpcall {
  static constexpr std::size_t minLength = 20;
  static constexpr std::uint8_t noCacheType = 1;

  MrtUpcallVerdict verdict = MrtUpcallVerdict::tooShort;
  std::uint8_t type = 0;
  std::uint8_t ipProto = 0;     // byte 9, traced only
  unsigned headerBytes = 0;     // from the IHL nibble of byte 0, traced only
  std::uint16_t vif = 0;
  std::uint32_t source = 0;     // host byte order
  std::uint32_t group = 0;      // host byte order
};

MrtUpcall parseMrtUpcall(std::uint8_t const *message, std::size_t length) noexcept;

// The message the kernel would hand out for (source, group) on vif, with `extra` bytes of packet
// after the 20 it parses: for hosts that run without a kernel (tests, the demo). Addresses in
// dotted form; one that does not parse is written as 0.0.0.0.
std::vector<std::uint8_t> mrtUpcallMessage(std::uint16_t vif, char const *source, char const *group,
                                           std::uint8_t type = MrtUpcall::noCacheType, std::size_t extra = 8);

}  // namespace Fanorel::BoundaryFastdrop
