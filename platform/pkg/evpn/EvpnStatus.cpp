#include "pkg/evpn/EvpnStatus.h"

#include "zel/Entity.h"
#include "zel/Exception.h"

namespace Evpn {

Vorn::Ptr<EvpnVlanFloodStatus> EvpnStatus::vlanFloodStatusIs(Bridging::VlanId vlan) {
  if (auto present = vlanFloodStatus_.get(vlan)) return present;
  auto status = Vorn::make<EvpnVlanFloodStatus>(vlan.stringValue(), vlan);
  vlanFloodStatus_.set(vlan, status);
  return status;
}

void EvpnStatus::vlanFloodStatusIs(Vorn::Ptr<EvpnVlanFloodStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Evpn::EvpnStatus", "vlanFloodStatus");
  vlanFloodStatus_.set(status->vlanId(), status);
}

Vorn::Ptr<EthernetSegmentStatus> EvpnStatus::segmentStatusIs(Nivo::IntfId intf) {
  if (auto present = segmentStatus_.get(intf)) return present;
  auto status = Vorn::make<EthernetSegmentStatus>(intf.stringValue(), intf);
  segmentStatus_.set(intf, status);
  return status;
}

}  // namespace Evpn

ZEL_REGISTER_TYPE(Evpn::EvpnStatus);
