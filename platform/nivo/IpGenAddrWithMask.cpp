#include "nivo/IpGenAddrWithMask.h"

#include <fmt/format.h>

namespace Nivo {

IpGenAddrWithMask::IpGenAddrWithMask(IpGenAddr const &addr, unsigned len) : addr_(addr) {
  unsigned const max = IpGenPrefix::maxLen(addr.af());
  if (len > max) throw Zel::RangeException(fmt::format("Nivo::IpGenAddrWithMask::len > {} not allowed", max));
  len_ = static_cast<std::uint8_t>(len);
}

IpGenAddrWithMask::IpGenAddrWithMask(std::string_view text) { *this = Zel::fromString<IpGenAddrWithMask>(text); }

IpGenAddrWithMask::IpGenAddrWithMask(Zel::CharRange &r) {
  std::size_t const at = r.offset();
  IpGenAddr const a(r);
  if (!a && r.peek() != '/') return;
  if (!a || !r.consume("/")) {
    r.resetTo(at);
    r.fail("an address and a mask length");
  }
  *this = IpGenAddrWithMask(a, r.readInteger<unsigned>());
}

IpGenPrefix IpGenAddrWithMask::subnet() const {
  if (af() == AddressFamily::unknown) return {};
  IpGenAddr::Bytes b = addr_.bytes();
  for (std::size_t i = 0; i < b.size(); ++i) {
    unsigned const bitsBefore = static_cast<unsigned>(i) * 8;
    if (bitsBefore >= len_) {
      b[i] = 0;
    } else if (bitsBefore + 8 > len_) {
      b[i] = static_cast<std::uint8_t>(b[i] & (0xffu << (bitsBefore + 8 - len_)));
    }
  }
  if (af() == AddressFamily::ipv4)
    return IpGenPrefix::fromV4Prefix(IpAddr(IpAddr::Bytes{b[0], b[1], b[2], b[3]}), len_);
  return IpGenPrefix::fromV6Prefix(Ip6Addr(b), len_);
}

std::string IpGenAddrWithMask::stringValue() const {
  if (af() == AddressFamily::unknown) return {};
  return fmt::format("{}/{}", addr_.stringValue(), len_);
}

}  // namespace Nivo
