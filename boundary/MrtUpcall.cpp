/*
 * Decodes the fixed 20-byte head of an upcall into host-order fields and builds the same layout in
 * the other direction; a changed offset has to change in both functions.
 */
#include "boundary/MrtUpcall.h"

#include <arpa/inet.h>

#include <cstring>

namespace Fanorel::BoundaryFastdrop {

namespace {
std::uint32_t readBigEndian32(std::uint8_t const *p) noexcept {
  // Each byte is widened before its shift, so a top byte of 0x80 or more cannot reach an int's
  // sign bit; bytes 0a 01 02 03 give 0x0a010203.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}
}  // namespace

MrtUpcall parseMrtUpcall(std::uint8_t const *message, std::size_t length) noexcept {
  MrtUpcall u;
  if (!message || length < MrtUpcall::minLength) return u;
  u.verdict = MrtUpcallVerdict::parsed;
  // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20.
  u.headerBytes = (message[0] & 0x0fu) * 4u;
  u.type = message[8];
  u.ipProto = message[9];
  // The kernel writes the index in its own byte order; this host's is little-endian.
  u.vif = static_cast<std::uint16_t>(message[10] | message[11] << 8);
  u.source = readBigEndian32(message + 12);
  u.group = readBigEndian32(message + 16);
  return u;
}

std::vector<std::uint8_t> mrtUpcallMessage(std::uint16_t vif, char const *source, char const *group,
                                           std::uint8_t type, std::size_t extra) {
  std::vector<std::uint8_t> b(MrtUpcall::minLength + extra, 0);
  b[0] = 0x45;
  b[8] = type;
  b[10] = static_cast<std::uint8_t>(vif & 0xff);
  b[11] = static_cast<std::uint8_t>(vif >> 8);
  // Zeroed first, because inet_pton leaves its target unwritten when the text does not parse.
  in_addr s{}, g{};
  inet_pton(AF_INET, source, &s);
  inet_pton(AF_INET, group, &g);
  std::memcpy(&b[12], &s, 4);
  std::memcpy(&b[16], &g, 4);
  return b;
}

}  // namespace Fanorel::BoundaryFastdrop
