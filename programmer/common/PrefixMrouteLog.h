#pragma once
// The registered log messages of the TCAM prefix route and boundary machines: one handle per
// message for the process, so the 30 s limit of the resource-full message holds across machines,
// families and chip kinds. When NORMAL may be raised is TcamResourceDomain's affair.

#include "log/Descriptor.h"
#include "log/Handle.h"

namespace Fanorel {

extern Log::Descriptor const PREFIX_MROUTE_HW_RESOURCE_FULL;
extern Log::Descriptor const PREFIX_MROUTE_HW_RESOURCE_NORMAL;

namespace PrefixMrouteLog {
inline constexpr double resourceFullRateLimit = 30.0;
// "PREFIX_MROUTE_HW_RESOURCE_FULL", at most one per 30 s.
Log::Handle &hwResourceFull();
// "PREFIX_MROUTE_HW_RESOURCE_NORMAL", not limited.
Log::Handle &hwResourceNormal();
// Forgets the rate-limit history (tests restart virtual time).
void resetForTest();
}  // namespace PrefixMrouteLog

}  // namespace Fanorel
