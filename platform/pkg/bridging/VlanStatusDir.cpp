/*
 * Registers the VLAN status directory type and finds or creates a VLAN's status, storing new ones
 * before returning them.
 */
#include "pkg/bridging/VlanStatusDir.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::VlanStatusDir);

namespace Bridging {

Vorn::Ptr<VlanStatus> VlanStatusDir::vlanStatusIs(VlanId vlan) {
  if (auto cur = vlanStatus_.get(vlan)) return cur;
  auto s = Vorn::make<VlanStatus>(vlan.stringValue(), vlan);
  vlanStatus_.set(vlan, s);
  return s;
}

}  // namespace Bridging
