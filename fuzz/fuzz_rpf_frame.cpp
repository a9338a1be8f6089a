// Fuzzes the RPF-failure frame parser: the first byte picks the family (even: ipv4, odd: ipv6),
// the rest is the frame as read from the socket. Whatever the bytes, the parser must stay inside
// the frame and its verdict must agree with what it reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mira/RpfFailureFrame.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool inside(std::uint8_t const *p, std::uint32_t n, std::uint8_t const *frame, std::size_t length) {
  return p >= frame && p + n <= frame + length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size) {
  if (size == 0) return 0;
  auto const af = data[0] & 1 ? Nivo::AddressFamily::ipv6 : Nivo::AddressFamily::ipv4;
  // A copy of exactly the frame's length, so AddressSanitizer sees any read past it.
  std::vector<std::uint8_t> const frame(data + 1, data + size);
  std::size_t const length = frame.size();
  auto const f = Fanorel::parseRpfFailureFrame(af, frame.data(), length);
  auto const &layout = af == Nivo::AddressFamily::ipv4 ? Fanorel::rpfFrameLayoutIpv4 : Fanorel::rpfFrameLayoutIpv6;
  using V = Fanorel::RpfFrameVerdict;
  check(f.verdict != V::unknownFamily);
  check((f.verdict == V::tooShort) == (length < layout.minLength));
  if (f.verdict == V::tooShort) return 0;
  check((f.verdict == V::invalidVlan) == (f.vlan < 1 || f.vlan > 4094));
  if (f.verdict == V::invalidVlan) return 0;
  check(f.addressLength == layout.addressLength);
  check(inside(f.source, f.addressLength, frame.data(), length));
  check(inside(f.group, f.addressLength, frame.data(), length));
  bool const groupMulticast = af == Nivo::AddressFamily::ipv4 ? (f.group[0] & 0xf0) == 0xe0 : f.group[0] == 0xff;
  check((f.verdict == V::groupNotMulticast) == !groupMulticast);
  if (f.verdict == V::valid) {
    bool sourceZero = true;
    for (std::uint32_t i = 0; i < f.addressLength; ++i) sourceZero = sourceZero && f.source[i] == 0;
    check(!sourceZero);
  }
  return 0;
}
