/*
 * Turns the set bits of a failure reason into readable names.
 */
#include "chip/BidirDfFailureReason.h"

namespace Fanorel {

std::string BidirDfFailureReason::pretty() const {
  // Table order is output order: 17 gives " BidirDfHwFull TimedOut". A bit without a row adds
  // nothing, so 128 gives "".
  static constexpr struct {
    std::uint32_t bit;
    char const *text;
  } names[] = {{bidirDfHwFullBit, " BidirDfHwFull"}, {noFeCardBit, " NoFeCard"}, {badAddrBit, " BadAddr"},
               {blockedBit, " BlockedTemporarily"},  {timeoutBit, " TimedOut"},  {notInitedBit, " NotInitialized"},
               {inProgressBit, " InProgress"}};
  std::string out;
  for (auto const &n : names)
    if (bit(n.bit)) out += n.text;
  return out;
}

}  // namespace Fanorel
