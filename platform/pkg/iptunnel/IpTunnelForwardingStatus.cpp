#include "pkg/iptunnel/IpTunnelForwardingStatus.h"

#include <algorithm>

#include "pkg/MountPath.h"
#include "zel/Entity.h"
#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Routing::Multicast::IpTunnelForwardingStatus);

namespace Routing::Multicast {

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

void IpTunnelForwardingStatus::vlanStatusIs(Vorn::Ptr<IpTunnelVlanForwardingStatus> const &entry) {
  if (!entry) throw Zel::NullArgumentException("Routing::Multicast::IpTunnelForwardingStatus", "vlanStatus");
  vlanStatus_.set(entry->vlanId(), entry);
}

}  // namespace Routing::Multicast
