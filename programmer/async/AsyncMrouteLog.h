#pragma once
// The registered log messages only the asynchronous programmer raises: the snooping-group resource
// pairs (one per family) and the per-VLAN forwarding messages of the L2 flood sets. The route
// resource pair and the RPA message are the programmers' common ones (programmer/common/MrouteLog.h).
// One handle per message for the whole process, so the 30 s limits hold across VRFs.

#include "log/Descriptor.h"
#include "log/Handle.h"

namespace Fanorel {

extern Log::Descriptor const IGMPSNOOPING_HW_RESOURCE_FULL;
extern Log::Descriptor const IGMPSNOOPING_HW_RESOURCE_NORMAL;
extern Log::Descriptor const MLDSNOOPING_HW_RESOURCE_FULL;
extern Log::Descriptor const MLDSNOOPING_HW_RESOURCE_NORMAL;
extern Log::Descriptor const ETH_VLAN_FLOODSET_FORWARDING_DISABLED;
extern Log::Descriptor const ETH_VLAN_FLOODSET_FORWARDING_RESUMED;
extern Log::Descriptor const ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_DISABLED;
extern Log::Descriptor const ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_RESUMED;
extern Log::Descriptor const ETH_UNKNOWN_MULTICAST_FORWARDING_DISABLED;
extern Log::Descriptor const ETH_UNKNOWN_MULTICAST_FORWARDING_RESUMED;
extern Log::Descriptor const ETH_UNKNOWN_MULTICAST_V6_FORWARDING_DISABLED;
extern Log::Descriptor const ETH_UNKNOWN_MULTICAST_V6_FORWARDING_RESUMED;

namespace AsyncMrouteLog {

// The snooping pair of a family: IGMP for IPv4, MLD otherwise. The FULL messages at most one per 30 s.
Log::Handle &snoopingResourceFull(bool ipv4);
Log::Handle &snoopingResourceNormal(bool ipv4);
// The pair of an L2 flood-set key kind (1, 2, 5, 7); null for the kinds without messages.
Log::Handle *forwardingDisabled(unsigned kind);
Log::Handle *forwardingResumed(unsigned kind);

// Forgets the rate-limit history (tests restart virtual time).
void resetForTest();

}  // namespace AsyncMrouteLog
}  // namespace Fanorel
