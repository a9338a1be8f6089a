#pragma once
// Trace levels of every debug and ring-buffer handle, by name pattern.
//
// MCAST_TRACE is read once, when the first handle is created or the trace library loads:
// comma-separated "pattern/N" items, `*` matching any run of characters. Each item sets levels
// 0..N on every handle whose name matches, including handles created later; items apply in
// order, so a later match wins. Malformed items are dropped, counted and reported on stderr.

#include <cstdint>
#include <string_view>

#include "trace/TraceMask.h"

namespace Vorn {

class TraceLevels {
 public:
  // Gives a new handle the mask the items so far make for its name; later items reach it too.
  static void adopt(TraceMask &h);
  // Sets levels 0..level on the matching handles; a level below 0 turns them off, above 9 is 9.
  static void itemIs(std::string_view pattern, int level);
  // Applies a whole MCAST_TRACE-style text; returns the number of items dropped as malformed.
  static unsigned configIs(std::string_view spec);
  // Forgets every item and turns every handle off (the environment is not read again).
  static void reset();
  static std::uint64_t rejected() noexcept;
  static bool matches(std::string_view pattern, std::string_view name) noexcept;
};

namespace Platform {
void traceLevelIs(std::string_view pattern, int level);
unsigned traceConfigIs(std::string_view spec);
void traceReset();
std::uint64_t traceItemsRejected();
}  // namespace Platform

}  // namespace Vorn
