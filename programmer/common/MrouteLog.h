#pragma once
// The registered log messages of the route programmers: the hardware-resource pair and the
// bidirectional-PIM RPA exhaustion message. One handle per message for the whole process, so the
// rate limit holds across VRFs and programmers.

#include "log/Descriptor.h"
#include "log/Handle.h"

namespace Fanorel {

extern Log::Descriptor const MROUTE_HW_RESOURCE_FULL;
extern Log::Descriptor const MROUTE_HW_RESOURCE_NORMAL;
extern Log::Descriptor const BIDIR_RPA_RESOURCE_FULL;

namespace MrouteLog {

inline constexpr double resourceFullRateLimit = 30.0;

// "MROUTE_HW_RESOURCE_FULL", at most one per 30 s.
Log::Handle &hwResourceFull();
// "MROUTE_HW_RESOURCE_NORMAL", not limited.
Log::Handle &hwResourceNormal();
// "BIDIR_RPA_RESOURCE_FULL", at most one per 30 s.
Log::Handle &bidirRpaResourceFull();

// Forgets the rate-limit history of the three handles (tests restart virtual time).
void resetForTest();

}  // namespace MrouteLog
}  // namespace Fanorel
