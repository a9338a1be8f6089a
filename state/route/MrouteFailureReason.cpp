/*
 * Both renderings walk a constant table of bits in its own order, so the text's order never
 * depends on how the reason was built.
 */
#include "state/route/MrouteFailureReason.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace Fanorel {

std::string MrouteFailureReason::logExplain() const {
  // The two output-set bits share one entry, so 0x9, with both set, names that table once.
  static constexpr std::array<std::pair<std::uint32_t, char const *>, 3> tables{{
      {oifSetTableFull | oifSetAllocFailed, "multicast output interface table"},
      {routeTableFull, "multicast route table"},
      {macTableFull, "MAC table"},
  }};
  std::string out;
  for (auto const &[bits, name] : tables) {
    if (!has(bits)) continue;
    out += out.empty() ? " (" : ", ";
    out += name;
    out += " is full";
  }
  // Closes only what the first match opened; with no shortage the result stays empty.
  if (!out.empty()) out += ')';
  return out;
}

std::string MrouteFailureReason::pretty() const {
  static constexpr std::array<std::pair<std::uint32_t, char const *>, 9> names{{
      {oifSetTableFull, "oifSetTableFull"},
      {oifSetAllocFailed, "oifSetAllocFailed"},
      {routeTableFull, "routeTableFull"},
      {macTableFull, "macTableFull"},
      {blocked, "blocked"},
      {timedOut, "timedOut"},
      {intfsNotReady, "intfsNotReady"},
      {inProgress, "inProgress"},
      {invalidValues, "invalidValues"},
  }};
  // The raw value leads so that bits without a name still show: 0x2 gives just "0x2".
  std::string out = fmt::format("{:#x}", value_);
  if (value_ == 0) return out + " none";
  for (auto const &[bit, name] : names)
    if (has(bit)) out += fmt::format(" {}", name);
  return out;
}

}  // namespace Fanorel
