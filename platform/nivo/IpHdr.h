#pragma once
// Nivo::IpHdr: a read-only view of an IPv4 header at the start of some bytes (a packet's data).
//
//   Nivo::IpHdr const hdr(pkt->data());
//   unsigned const hlen = hdr.headerBytes();
//
// It never reads past the bytes it was given, so a short or empty message is safe to view; the
// view does not own the bytes and must not outlive them.

#include <cstddef>
#include <cstdint>
#include <span>

namespace Nivo {

class IpHdr {
 public:
  // The shortest IPv4 header (no options).
  static constexpr std::size_t minBytes = 20;

  explicit IpHdr(std::span<std::uint8_t const> bytes) noexcept : bytes_(bytes) {}

  // The header length from its IHL field (4 x the low nibble of byte 0); 0 without bytes.
  unsigned headerBytes() const noexcept { return bytes_.empty() ? 0u : (bytes_[0] & 0x0fu) * 4u; }

 private:
  std::span<std::uint8_t const> bytes_;
};

}  // namespace Nivo
