/*
 * Converts Ethernet addresses between text and six bytes, reporting malformed text with
 * Zel::ParseException.
 */
#include "nivo/EthAddr.h"

#include <fmt/format.h>

#include "nivo/ReadToken.h"

namespace Nivo {

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool isEthChar(char c) { return hexDigit(c) >= 0 || c == ':'; }
}  // namespace

EthAddr::EthAddr(std::string_view text) {
  // Six pairs and five colons make 17 characters; checking this first keeps the indexes below
  // inside the text.
  bool ok = text.size() == 17;
  for (std::size_t i = 0; ok && i < 6; ++i) {
    int const hi = hexDigit(text[3 * i]), lo = hexDigit(text[3 * i + 1]);
    // Pair i starts at 3 * i, so i = 2 reads characters 6 and 7 and wants a colon at 8; the last
    // pair has no colon after it.
    ok = hi >= 0 && lo >= 0 && (i == 5 || text[3 * i + 2] == ':');
    if (ok) bytes_[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (!ok) throw Zel::ParseException(fmt::format("Nivo::EthAddr: invalid address '{}'", text));
}

EthAddr::EthAddr(Zel::CharRange &r) : EthAddr(readToken<EthAddr>(r, isEthChar)) {}

std::string EthAddr::stringValue() const {
  return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", bytes_[0], bytes_[1], bytes_[2], bytes_[3], bytes_[4],
                     bytes_[5]);
}

}  // namespace Nivo
