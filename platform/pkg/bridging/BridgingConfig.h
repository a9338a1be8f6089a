#pragma once
// The bridging configuration ("bridging/config"): per switched port its configuration (source-port
// filtering, flooding and mode). Registered by its type name.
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
  // With flooding off, only a port of this mode still floods.
  static constexpr std::uint8_t floodsWhenFloodingOff = 6;

  Nivo::IntfId intfId;
  std::uint8_t sourcePortFiltering = 0;
  bool floodingEnabled = true;
  std::uint8_t mode = 0;

  SwitchIntfConfig() = default;
  SwitchIntfConfig(Nivo::IntfId i, std::uint8_t filtering, bool flooding = true, std::uint8_t m = 0)
      : intfId(i), sourcePortFiltering(filtering), floodingEnabled(flooding), mode(m) {}
  // Whether the port takes flooded traffic (flood sets and unknown multicast).
  bool floods() const noexcept { return floodingEnabled || mode == floodsWhenFloodingOff; }
  ZEL_VALUE_FIELDS(SwitchIntfConfig, "Bridging::SwitchIntfConfig", intfId, sourcePortFiltering, floodingEnabled, mode);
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
