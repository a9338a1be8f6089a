#include "programmer/async/AsyncMrouteLog.h"

#include "programmer/common/MrouteLog.h"

namespace Fanorel {

namespace {
constexpr char const *noAction = "\x01";
constexpr char const *snoopingAction =
    "To solve this issue, reconfigure the network to reduce the number of IGMP Snooping groups.When the number of "
    "groups reduces, the switch automatically programs any unprogrammed groups in hardware. ";
constexpr char const *mldAction =
    "To solve this issue, reconfigure the network to reduce the number of MLD Snooping groups.When the number of "
    "groups reduces, the switch automatically programs any unprogrammed groups in hardware. ";
constexpr char const *floodsetAction =
    "Remove multicast groups or vlans in order to reduce hardware usage. When hardware resources are freed, the vlan "
    "floodset will automatically be programmed";
}  // namespace

Log::Descriptor const IGMPSNOOPING_HW_RESOURCE_FULL{
    "IGMPSNOOPING_HW_RESOURCE_FULL", "Hardware resources are insufficient to program all IGMP Snooping groups%s.",
    "The switch is unable to program all IGMP Snooping groups because the IGMP Snooping groups exceed the available "
    "hardware resources.",
    snoopingAction, 3};
Log::Descriptor const IGMPSNOOPING_HW_RESOURCE_NORMAL{
    "IGMPSNOOPING_HW_RESOURCE_NORMAL", "All IPv4 multicast routes are programmed in hardware.",
    "The switch was able to program all the IGMP Snooping groups in hardware and normal hardware routing has resumed.",
    noAction, 3};
Log::Descriptor const MLDSNOOPING_HW_RESOURCE_FULL{
    "MLDSNOOPING_HW_RESOURCE_FULL", "Hardware resources are insufficient to program all MLD Snooping groups%s.",
    "The switch is unable to program all MLD Snooping groups because the MLD Snooping groups exceed the available "
    "hardware resources.",
    mldAction, 3};
Log::Descriptor const MLDSNOOPING_HW_RESOURCE_NORMAL{
    "MLDSNOOPING_HW_RESOURCE_NORMAL", "All IPv6 multicast routes are programmed in hardware.",
    "The switch was able to program all the MLD Snooping groups in hardware and normal hardware routing has resumed.",
    noAction, 3};
Log::Descriptor const ETH_VLAN_FLOODSET_FORWARDING_DISABLED{
    "ETH_VLAN_FLOODSET_FORWARDING_DISABLED", "Traffic sent to the vlan floodset in vlan %d will be discarded%s.",
    "Broadcast and unknown DA traffic sent to the vlan floodset will be discarded in this VLAN. The vlan floodset "
    "could not be programmed because hardware resources are full.",
    floodsetAction, 3};
Log::Descriptor const ETH_VLAN_FLOODSET_FORWARDING_RESUMED{
    "ETH_VLAN_FLOODSET_FORWARDING_RESUMED", "Traffic sent to the vlan floodset will be forwarded normally in vlan %d",
    "Broadcast and unknown DA traffic sent to the vlan floodset will be forwarded normally in this VLAN.", noAction, 3};
Log::Descriptor const ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_DISABLED{
    "ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_DISABLED",
    "Traffic sent to the vxlan core side floodset in vlan %d will be discarded%s.",
    "Broadcast and unknown DA traffic sent to the vlan floodset will be discarded in this VLAN. The vxlan core side "
    "floodset could not be programmed because hardware resources are full.",
    floodsetAction, 3};
Log::Descriptor const ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_RESUMED{
    "ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_RESUMED",
    "Traffic sent to the vxlan core side floodset will be forwarded normally in vlan %d",
    "Broadcast and unknown DA traffic sent to the vxlan core side floodset will be forwarded normally in this VLAN.",
    noAction, 3};
Log::Descriptor const ETH_UNKNOWN_MULTICAST_FORWARDING_DISABLED{
    "ETH_UNKNOWN_MULTICAST_FORWARDING_DISABLED",
    "IPv4 Multicast sent to a group with no local members will be discarded in VLAN %d: %s.",
    "Multicast packets for groups that have not been learned by IGMP Snooping nor programmed via the CLI or Pim will "
    "be discarded in this VLAN because hardware resources are full",
    "Use fewer VLANs with unknown multicast traffic.", 4};
Log::Descriptor const ETH_UNKNOWN_MULTICAST_FORWARDING_RESUMED{
    "ETH_UNKNOWN_MULTICAST_FORWARDING_RESUMED",
    "IPv4 Multicast sent to a group with no local members will be flooded normally in VLAN %d",
    "Multicast packets for groups that have not been learned by IGMP Snooping nor programmed via the CLI or Pim, will "
    "be flooded normally to the entire VLAN or router interfaces as expected.",
    noAction, 4};
Log::Descriptor const ETH_UNKNOWN_MULTICAST_V6_FORWARDING_DISABLED{
    "ETH_UNKNOWN_MULTICAST_V6_FORWARDING_DISABLED",
    "IPv6 Multicast sent to a group with no local members will be discarded in VLAN %d: %s.",
    "Multicast packets for groups that have not been learned by MLD Snooping nor programmed via the CLI or Pim will "
    "be discarded in this VLAN because hardware resources are full",
    "Use fewer VLANs with unknown multicast traffic.", 4};
Log::Descriptor const ETH_UNKNOWN_MULTICAST_V6_FORWARDING_RESUMED{
    "ETH_UNKNOWN_MULTICAST_V6_FORWARDING_RESUMED",
    "IPv6 Multicast sent to a group with no local members will be flooded normally in VLAN %d",
    "Multicast packets for groups that have not been learned by MLD Snooping nor programmed via the CLI or Pim, will "
    "be flooded normally to the entire VLAN or router interfaces as expected.",
    noAction, 4};

namespace AsyncMrouteLog {
namespace {

struct Handles {
  Log::Handle igmpFull{IGMPSNOOPING_HW_RESOURCE_FULL, MrouteLog::resourceFullRateLimit};
  Log::Handle igmpNormal{IGMPSNOOPING_HW_RESOURCE_NORMAL};
  Log::Handle mldFull{MLDSNOOPING_HW_RESOURCE_FULL, MrouteLog::resourceFullRateLimit};
  Log::Handle mldNormal{MLDSNOOPING_HW_RESOURCE_NORMAL};
  Log::Handle vlanDisabled{ETH_VLAN_FLOODSET_FORWARDING_DISABLED};
  Log::Handle vlanResumed{ETH_VLAN_FLOODSET_FORWARDING_RESUMED};
  Log::Handle coreDisabled{ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_DISABLED};
  Log::Handle coreResumed{ETH_VXLAN_CORE_SIDE_FLOODSET_FORWARDING_RESUMED};
  Log::Handle unknownDisabled{ETH_UNKNOWN_MULTICAST_FORWARDING_DISABLED};
  Log::Handle unknownResumed{ETH_UNKNOWN_MULTICAST_FORWARDING_RESUMED};
  Log::Handle unknownV6Disabled{ETH_UNKNOWN_MULTICAST_V6_FORWARDING_DISABLED};
  Log::Handle unknownV6Resumed{ETH_UNKNOWN_MULTICAST_V6_FORWARDING_RESUMED};
};

Handles &handles() {
  static Handles h;
  return h;
}

}  // namespace

Log::Handle &snoopingResourceFull(bool ipv4) { return ipv4 ? handles().igmpFull : handles().mldFull; }
Log::Handle &snoopingResourceNormal(bool ipv4) { return ipv4 ? handles().igmpNormal : handles().mldNormal; }

Log::Handle *forwardingDisabled(unsigned kind) {
  switch (kind) {
    case 1: return &handles().vlanDisabled;
    case 2: return &handles().unknownDisabled;
    case 5: return &handles().coreDisabled;
    case 7: return &handles().unknownV6Disabled;
    default: return nullptr;
  }
}

Log::Handle *forwardingResumed(unsigned kind) {
  switch (kind) {
    case 1: return &handles().vlanResumed;
    case 2: return &handles().unknownResumed;
    case 5: return &handles().coreResumed;
    case 7: return &handles().unknownV6Resumed;
    default: return nullptr;
  }
}

void resetForTest() { handles() = Handles{}; }

}  // namespace AsyncMrouteLog
}  // namespace Fanorel
