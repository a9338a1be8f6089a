#include "nivo/IpGenPrefix.h"

#include <fmt/format.h>

namespace Nivo {

unsigned IpGenPrefix::maxLen(AddressFamily af) noexcept {
  switch (af) {
    case AddressFamily::ipv4: return 32;
    case AddressFamily::ipv6: return 128;
    default: return 0;
  }
}

IpGenPrefix::IpGenPrefix(IpGenAddr const &addr, unsigned len) : addr_(addr) {
  unsigned const max = maxLen(addr.af());
  if (len > max) throw Zel::RangeException(fmt::format("Nivo::IpGenPrefix::len > {} not allowed", max));
  len_ = static_cast<std::uint8_t>(len);
}

IpGenPrefix::IpGenPrefix(Prefix const &p) : IpGenPrefix(IpGenAddr(p.addr()), p.len()) {}

IpGenPrefix::IpGenPrefix(std::string_view text) { *this = Zel::fromString<IpGenPrefix>(text); }

IpGenPrefix::IpGenPrefix(Zel::CharRange &r) {
  std::size_t const at = r.offset();
  IpGenAddr const a(r);
  if (!a && r.peek() != '/') return;  // the empty prefix
  if (!a || !r.consume("/")) {
    r.resetTo(at);
    r.fail("an address and a prefix length");
  }
  *this = IpGenPrefix(a, r.readInteger<unsigned>());
}

std::string IpGenPrefix::stringValue() const {
  if (af() == AddressFamily::unknown) return {};
  return fmt::format("{}/{}", addr_.stringValue(), len_);
}

}  // namespace Nivo
