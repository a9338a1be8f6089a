/*
 * Returns the stored VTEP address of a family without checking that it is set; other families get
 * a default-constructed one.
 */
#include "pkg/vxlan/EnabledStatus.h"

ZEL_REGISTER_TYPE(Vxlan::EnabledStatus);

namespace Vxlan {

Nivo::IpGenAddr EnabledStatus::vtepAddr(Nivo::AddressFamily af) const {
  if (af == Nivo::AddressFamily::ipv4) return Nivo::IpGenAddr(vtepAddrV4_);
  if (af == Nivo::AddressFamily::ipv6) return Nivo::IpGenAddr(vtepAddrV6_);
  return {};
}

}  // namespace Vxlan
