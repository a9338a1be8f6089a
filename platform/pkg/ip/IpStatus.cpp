/*
 * Registers both family status types and creates interface entries on demand.
 */
#include "pkg/ip/IpStatus.h"

ZEL_REGISTER_TYPE(Ip::Status);
ZEL_REGISTER_TYPE(Ip6::Status);

namespace Ip {

Vorn::Ptr<IpIntfStatus> IntfStatusDir::ipIntfStatusIs(Nivo::IntfId intf, L3::VrfName const &vrf) {
  auto s = ipIntfStatus_.get(intf);
  if (!s) {
    s = Vorn::make<IpIntfStatus>(intf);
    // The VRF goes in first, so the new interface is published with it.
    s->vrfIs(vrf);
    ipIntfStatus_.set(intf, s);
    return s;
  }
  s->vrfIs(vrf);
  return s;
}

}  // namespace Ip
