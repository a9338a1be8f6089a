#include "pkg/bridging/BridgingConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::Config);

namespace Bridging {

Vorn::Ptr<SwitchIntfConfig> Config::switchIntfConfigIs(Nivo::IntfId intf) {
  if (auto cur = switchIntfConfig_.get(intf)) return cur;
  auto c = Vorn::make<SwitchIntfConfig>(intf.stringValue(), intf);
  switchIntfConfig_.set(intf, c);
  return c;
}

Vorn::Ptr<VlanConfig> Config::vlanConfigIs(VlanId vlan) {
  if (auto cur = vlanConfig_.get(vlan)) return cur;
  auto c = Vorn::make<VlanConfig>(vlan.stringValue(), vlan);
  vlanConfig_.set(vlan, c);
  return c;
}

}  // namespace Bridging
