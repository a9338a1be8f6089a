#include "nivo/IpAddr.h"

#include <arpa/inet.h>

#include <fmt/format.h>

#include "nivo/ReadToken.h"

namespace Nivo {

namespace {
bool isV4Char(char c) { return (c >= '0' && c <= '9') || c == '.'; }
}  // namespace

IpAddr::IpAddr(std::string_view text) {
  std::string const s(text);
  if (inet_pton(AF_INET, s.c_str(), bytes_.data()) != 1)
    throw Zel::ParseException(fmt::format("Nivo::IpAddr: invalid address '{}'", text));
}

IpAddr::IpAddr(Zel::CharRange &r) : IpAddr(readToken<IpAddr>(r, isV4Char)) {}

std::string IpAddr::stringValue() const {
  return fmt::format("{}.{}.{}.{}", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
}

}  // namespace Nivo
