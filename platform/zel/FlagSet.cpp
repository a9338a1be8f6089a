/*
 * Checks a raw flag value before narrowing it: with two flags maxValue is 3, so 256 throws and
 * does not become 0.
 */
#include "zel/FlagSet.h"

#include <fmt/format.h>

#include "zel/Exception.h"

namespace Zel {

std::uint8_t checkedFlagByte(unsigned raw, unsigned maxValue, std::string_view typeName) {
  if (raw > maxValue) throw RangeException(fmt::format("{}::value > {} not allowed", typeName, maxValue));
  return static_cast<std::uint8_t>(raw);
}

}  // namespace Zel
