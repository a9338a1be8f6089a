#pragma once
// The bridging configuration ("bridging/config"): per switched port its configuration. Registered
// by its type name.
//
//   config->switchIntfConfigIs(Bridging::SwitchIntfConfig(port, SwitchIntfConfig::sourcePortFilteringOn));

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Bridging {

struct SwitchIntfConfig {
  // Source-port filtering: 2 is on; other values leave it off.
  static constexpr std::uint8_t sourcePortFilteringOn = 2;

  Nivo::IntfId intfId;
  std::uint8_t sourcePortFiltering = 0;

  SwitchIntfConfig() = default;
  SwitchIntfConfig(Nivo::IntfId i, std::uint8_t filtering) : intfId(i), sourcePortFiltering(filtering) {}
  ZEL_VALUE_FIELDS(SwitchIntfConfig, "Bridging::SwitchIntfConfig", intfId, sourcePortFiltering);
};

class Config : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrSwitchIntfConfig_, "switchIntfConfig");

  using Zel::Entity::Entity;

  using SwitchIntfConfigs = Zel::MapAttr<Nivo::IntfId, SwitchIntfConfig>;
  SwitchIntfConfigs const &switchIntfConfig() const noexcept { return switchIntfConfig_; }
  SwitchIntfConfig const *switchIntfConfig(Nivo::IntfId intf) const { return switchIntfConfig_.find(intf); }
  void switchIntfConfigIs(SwitchIntfConfig const &c) { switchIntfConfig_.set(c.intfId, c); }
  void switchIntfConfigDel(Nivo::IntfId intf) { switchIntfConfig_.del(intf); }

 private:
  SwitchIntfConfigs switchIntfConfig_{this, attrSwitchIntfConfig_};
};

}  // namespace Bridging
