/*
 * Defines three log messages and the handles that callers raise them through. The accessors all
 * reach one function-local static, so the three handles are built together on the first call of
 * any of them, and every caller shares the same objects. A reset writes new handles into that
 * static.
 */
#include "programmer/common/MrouteLog.h"

namespace Fanorel {

// The placeholder follows "routes" directly, so any text put there has to bring its own leading
// space.
Log::Descriptor const MROUTE_HW_RESOURCE_FULL{
    "MROUTE_HW_RESOURCE_FULL", "Hardware resources are insufficient to program all multicast routes%s.",
    "The switch is unable to program all multicast routes because  the multicast routing table exceeds available "
    "hardware resources",
    "To solve this issue, reconfigure the network to reduce the size of the multicast routing table. When the routing "
    "table size reduces, the switch automatically programs any unprogrammed multicast routes in hardware. ",
    3};

Log::Descriptor const MROUTE_HW_RESOURCE_NORMAL{
    "MROUTE_HW_RESOURCE_NORMAL", "All multicast routes are programmed in hardware.",
    "The switch was able to program all the multicast routes in hardware and normal hardware routing has resumed.",
    "\x01", 3};

Log::Descriptor const BIDIR_RPA_RESOURCE_FULL{
    "BIDIR_RPA_RESOURCE_FULL", "RPA used in Pim bidirectional has exceeded the limit.",
    "The switch has no free RPA index for a bidirectional PIM route; the route is not programmed in hardware.",
    "Reduce the number of bidirectional PIM rendezvous point addresses in use. Routes are programmed once an RPA "
    "index frees.",
    3};

namespace MrouteLog {
namespace {

struct Handles {
  // The limit is given to each handle separately, so frequent messages of one kind do not use up
  // the allowance of the other.
  Log::Handle full{MROUTE_HW_RESOURCE_FULL, resourceFullRateLimit};
  Log::Handle normal{MROUTE_HW_RESOURCE_NORMAL};
  Log::Handle rpa{BIDIR_RPA_RESOURCE_FULL, resourceFullRateLimit};
};

Handles &handles() {
  static Handles h;
  return h;
}

}  // namespace

Log::Handle &hwResourceFull() { return handles().full; }
Log::Handle &hwResourceNormal() { return handles().normal; }
Log::Handle &bidirRpaResourceFull() { return handles().rpa; }

// Assigns into the existing objects, so references handed out earlier by the accessors stay valid.
void resetForTest() { handles() = Handles{}; }

}  // namespace MrouteLog
}  // namespace Fanorel
