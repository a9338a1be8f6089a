#include "nivo/IpGenAddr.h"

#include "nivo/ReadToken.h"
#include "zel/Assert.h"

namespace Nivo {

namespace {
bool isAddrChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}
}  // namespace

IpGenAddr::IpGenAddr(IpAddr a) noexcept : af_(AddressFamily::ipv4) {
  for (std::size_t i = 0; i < 4; ++i) bytes_[i] = a.bytes()[i];
}

IpGenAddr::IpGenAddr(std::string_view text) {
  if (text.empty()) return;
  if (text.find(':') != std::string_view::npos)
    *this = IpGenAddr(Ip6Addr(text));
  else
    *this = IpGenAddr(IpAddr(text));
}

IpGenAddr::IpGenAddr(Zel::CharRange &r) : IpGenAddr(readToken<IpGenAddr>(r, isAddrChar)) {}

IpAddr IpGenAddr::v4Addr() const {
  ZEL_ASSERT(af_ != AddressFamily::ipv6);
  return IpAddr(IpAddr::Bytes{bytes_[0], bytes_[1], bytes_[2], bytes_[3]});
}

Ip6Addr IpGenAddr::v6Addr() const {
  ZEL_ASSERT(af_ != AddressFamily::ipv4);
  return Ip6Addr(bytes_);
}

bool IpGenAddr::isMulticast() const noexcept {
  switch (af_) {
    case AddressFamily::ipv4: return (bytes_[0] & 0xf0) == 0xe0;
    case AddressFamily::ipv6: return bytes_[0] == 0xff;
    default: return false;
  }
}

EthAddr IpGenAddr::mcastEtherAddress() const noexcept {
  switch (af_) {
    case AddressFamily::ipv4:
      return EthAddr({0x01, 0x00, 0x5e, static_cast<std::uint8_t>(bytes_[1] & 0x7f), bytes_[2], bytes_[3]});
    case AddressFamily::ipv6: return EthAddr({0x33, 0x33, bytes_[12], bytes_[13], bytes_[14], bytes_[15]});
    default: return EthAddr();
  }
}

std::string IpGenAddr::stringValue() const {
  switch (af_) {
    case AddressFamily::ipv4: return v4Addr().stringValue();
    case AddressFamily::ipv6: return v6Addr().stringValue();
    default: return {};
  }
}

}  // namespace Nivo
