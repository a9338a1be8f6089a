/*
 * Defines the two TCAM prefix-route messages and the handle pair behind them. Both accessors
 * return references into one static object, built when either is first called, so all callers
 * share one rate-limit state. This pair is separate from the handles of MrouteLog, although the
 * accessor names are the same.
 */
#include "programmer/common/PrefixMrouteLog.h"

namespace Fanorel {

Log::Descriptor const PREFIX_MROUTE_HW_RESOURCE_FULL{
    "PREFIX_MROUTE_HW_RESOURCE_FULL", "Hardware resources in TCAM are insufficient to program all multicast prefix routes.",
    "To solve this issue, reconfigure the network to reduce the size of the multicast prefix routes. When the prefix "
    "routes reduces, the switch automatically programs any unprogrammed multicast prefix routes in hardware. ",
    "\x03", 3};

Log::Descriptor const PREFIX_MROUTE_HW_RESOURCE_NORMAL{
    "PREFIX_MROUTE_HW_RESOURCE_NORMAL", "All multicast prefix routes are programmed in TCAM.",
    "The switch was able to program all the multicast prefix routes in TCAM and normal hardware routing has resumed.",
    "\x01", 3};

namespace PrefixMrouteLog {
namespace {

struct Handles {
  Log::Handle full{PREFIX_MROUTE_HW_RESOURCE_FULL, resourceFullRateLimit};
  Log::Handle normal{PREFIX_MROUTE_HW_RESOURCE_NORMAL};
};

Handles &handles() {
  static Handles h;
  return h;
}

}  // namespace

Log::Handle &hwResourceFull() { return handles().full; }
Log::Handle &hwResourceNormal() { return handles().normal; }
// Replaces the contents of both handles in place, so references already held stay usable; the
// MrouteLog handles keep their history.
void resetForTest() { handles() = Handles{}; }

}  // namespace PrefixMrouteLog
}  // namespace Fanorel
