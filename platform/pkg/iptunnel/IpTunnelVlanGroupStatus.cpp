#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"
#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Routing::Multicast::IpTunnelVlanGroupStatus);

namespace Routing::Multicast {
std::string IpTunnelVlanGroupStatus::mountPath(Nivo::AddressFamily af, GroupStatusType type) {
  return Pkg::familyPath(af, "routing/multicast/iptunnel/vlanGroupStatus",
                         "routing6/multicast/iptunnel/vlanGroupStatus", "type", static_cast<unsigned>(type));
}

Vorn::Ptr<VlanToFloodGroup> IpTunnelVlanGroupStatus::vlanToFloodGroupIs(Bridging::VlanId vlan) {
  if (auto present = vlanToFloodGroup_.get(vlan)) return present;
  auto entry = Vorn::make<VlanToFloodGroup>(vlan);
  vlanToFloodGroup_.set(vlan, entry);
  return entry;
}

void IpTunnelVlanGroupStatus::vlanToFloodGroupIs(Vorn::Ptr<VlanToFloodGroup> const &entry) {
  if (!entry) throw Zel::NullArgumentException("Routing::Multicast::IpTunnelVlanGroupStatus", "vlanToFloodGroup");
  vlanToFloodGroup_.set(entry->vlanId(), entry);
}

Vorn::Ptr<VlanToMulticastGroup> IpTunnelVlanGroupStatus::vlanToMulticastGroupIs(OverlayVlanGroup const &key) {
  if (auto present = vlanToMulticastGroup_.get(key)) return present;
  auto entry = Vorn::make<VlanToMulticastGroup>(key);
  vlanToMulticastGroup_.set(key, entry);
  return entry;
}

void IpTunnelVlanGroupStatus::vlanToMulticastGroupIs(Vorn::Ptr<VlanToMulticastGroup> const &entry) {
  if (!entry) throw Zel::NullArgumentException("Routing::Multicast::IpTunnelVlanGroupStatus", "vlanToMulticastGroup");
  vlanToMulticastGroup_.set(entry->overlayVlanGroup(), entry);
}

}  // namespace Routing::Multicast
