#include "nivo/Prefix.h"

#include <fmt/format.h>

#include "nivo/IpGenPrefix.h"
#include "zel/Assert.h"

namespace Nivo {

namespace {
std::uint8_t checkedLen(unsigned len) {
  if (len > Prefix::maxLen) throw Zel::RangeException("Nivo::Prefix::len > 32 not allowed");
  return static_cast<std::uint8_t>(len);
}
}  // namespace

Prefix::Prefix(IpAddr addr, unsigned len) : addr_(addr), len_(checkedLen(len)) {}

Prefix::Prefix(IpGenPrefix const &p) {
  ZEL_ASSERT(p.af() != AddressFamily::ipv6);
  if (p.af() == AddressFamily::ipv4) *this = Prefix(p.addr().v4Addr(), p.len());
}

Prefix::Prefix(std::string_view text) { *this = Zel::fromString<Prefix>(text); }

Prefix::Prefix(Zel::CharRange &r) {
  std::size_t const at = r.offset();
  IpAddr const a(r);
  if (!r.consume("/")) {
    r.resetTo(at);
    r.fail("an IPv4 prefix");
  }
  *this = Prefix(a, r.readInteger<unsigned>());
}

std::string Prefix::stringValue() const { return fmt::format("{}/{}", addr_.stringValue(), len_); }

}  // namespace Nivo
