#include "boundary/MrtUpcall.h"

namespace Fanorel::BoundaryFastdrop {

namespace {
std::uint32_t readBigEndian32(std::uint8_t const *p) noexcept {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}
}  // namespace

MrtUpcall parseMrtUpcall(std::uint8_t const *message, std::size_t length) noexcept {
  MrtUpcall u;
  if (!message || length < MrtUpcall::minLength) return u;
  u.verdict = MrtUpcallVerdict::parsed;
  u.headerBytes = (message[0] & 0x0fu) * 4u;
  u.type = message[8];
  u.ipProto = message[9];
  // The kernel writes the index in its own byte order; this host's is little-endian.
  u.vif = static_cast<std::uint16_t>(message[10] | message[11] << 8);
  u.source = readBigEndian32(message + 12);
  u.group = readBigEndian32(message + 16);
  return u;
}

}  // namespace Fanorel::BoundaryFastdrop
