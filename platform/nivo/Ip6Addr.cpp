#include "nivo/Ip6Addr.h"

#include <arpa/inet.h>

#include <fmt/format.h>

#include "nivo/ReadToken.h"

namespace Nivo {

namespace {
bool isV6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}
}  // namespace

Ip6Addr::Ip6Addr(std::string_view text) {
  std::string const s(text);
  if (inet_pton(AF_INET6, s.c_str(), bytes_.data()) != 1)
    throw Zel::ParseException(fmt::format("Nivo::Ip6Addr: invalid address '{}'", text));
}

Ip6Addr::Ip6Addr(Zel::CharRange &r) : Ip6Addr(readToken<Ip6Addr>(r, isV6Char)) {}

std::string Ip6Addr::stringValue() const {
  std::array<unsigned, 8> g{};
  for (std::size_t i = 0; i < 8; ++i) g[i] = unsigned{bytes_[2 * i]} << 8 | bytes_[2 * i + 1];

  // IPv4-mapped: ::ffff:a.b.c.d
  if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff)
    return fmt::format("::ffff:{}.{}.{}.{}", bytes_[12], bytes_[13], bytes_[14], bytes_[15]);

  // The longest run of at least two zero groups; the first of equal runs.
  std::size_t bestAt = 8, bestLen = 1;
  for (std::size_t i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLen) {
      bestAt = i;
      bestLen = j - i;
    }
    i = j;
  }

  std::string s;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == bestAt) {
      s += "::";
      i += bestLen - 1;
      continue;
    }
    if (!s.empty() && s.back() != ':') s += ':';
    s += fmt::format("{:x}", g[i]);
  }
  return s;
}

}  // namespace Nivo
