/*
 * Registers the forwarding status type, names its mount paths and answers underlay lookups. A
 * lookup goes from the VLAN's entry to its overlay map; a missing entry or mapping comes out as an
 * empty underlay route, which tests as false. The two setters fill the same VLAN map: one keeps an
 * entry already there, the other replaces it.
 */
#include "pkg/iptunnel/IpTunnelForwardingStatus.h"

#include <algorithm>

#include "pkg/MountPath.h"
#include "vesk/SafeRead.h"
#include "zel/Entity.h"
#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Routing::Multicast::IpTunnelForwardingStatus);

namespace Routing::Multicast {

// True for an empty group and for one whose bytes are zero throughout, such as 0.0.0.0.
bool OverlayRoute::isAnyGroup() const noexcept {
  if (!group) return true;
  auto const &b = group.bytes();
  return std::all_of(b.begin(), b.end(), [](auto x) { return x == 0; });
}

std::string IpTunnelForwardingStatus::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/iptunnel/forwardingStatus",
                         "routing6/multicast/iptunnel/forwardingStatus");
}

std::string IpTunnelForwardingStatus::remoteDomainMountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/iptunnel/forwardingStatusRemoteDomain",
                         "routing6/multicast/iptunnel/forwardingStatusRemoteDomain");
}

Vorn::Ptr<IpTunnelVlanForwardingStatus> IpTunnelForwardingStatus::vlanStatusIs(Bridging::VlanId vlan) {
  if (auto present = vlanStatus_.get(vlan)) return present;
  auto entry = Vorn::make<IpTunnelVlanForwardingStatus>(vlan);
  vlanStatus_.set(vlan, entry);
  return entry;
}

namespace {

UnderlayRoute mapped(IpTunnelVlanForwardingStatus const *entry, OverlayRoute const &overlay) {
  return entry ? ZelSharedMem::lookup(entry->overlayToUnderlayColl(), overlay).underlayRoute : UnderlayRoute();
}

}  // namespace

UnderlayRoute IpTunnelForwardingStatus::lookupVlanGroup(Bridging::VlanId vlan, Nivo::IpGenAddr const &group,
                                                        Bridging::VlanIdOrNone sbdVlan) const {
  OverlayRoute const overlay(Nivo::IpGenAddr(), group);
  // A mapping to an empty underlay route counts as a miss too and falls through to the SBD VLAN.
  if (UnderlayRoute const u = mapped(vlanStatus_.get(vlan).get(), overlay)) return u;
  // With VLAN 10 and SBD 4000, a miss on 10 is looked up again on 4000; with SBD 10 it would just
  // repeat the same read.
  if (sbdVlan && sbdVlan.value() != vlan.value())
    return mapped(vlanStatus_.get(Bridging::VlanId(sbdVlan.value())).get(), overlay);
  return UnderlayRoute();
}

UnderlayRoute IpTunnelForwardingStatus::lookupDefaultGroup(Bridging::VlanId vlan) const {
  return mapped(vlanStatus_.get(vlan).get(), OverlayRoute());
}

void IpTunnelForwardingStatus::vlanStatusIs(Vorn::Ptr<IpTunnelVlanForwardingStatus> const &entry) {
  if (!entry) throw Zel::NullArgumentException("Routing::Multicast::IpTunnelForwardingStatus", "vlanStatus");
  vlanStatus_.set(entry->vlanId(), entry);
}

}  // namespace Routing::Multicast
