#pragma once
// The bridging topology configuration ("bridging/topology/config"): per VLAN its topology, and
// per port of the topology the port's spanning-tree state. Registered by its type name.
//
//   auto topo = config->vidToTopoMapIs(Bridging::VlanId(10));
//   topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(port, PortState::forwarding));

#include <cstdint>
#include <string>
#include <utility>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Enum.h"
#include "zel/ValueFields.h"

namespace Bridging::Topology {

enum class PortState : std::uint8_t { disabled = 0, discarding = 1, learning = 2, forwarding = 3 };
ZEL_ENUM(PortState, "Bridging::Topology::PortState", disabled, discarding, learning, forwarding);

struct TopoPortConfig {
  Nivo::IntfId intfId;
  PortState state = PortState::disabled;

  TopoPortConfig() = default;
  TopoPortConfig(Nivo::IntfId i, PortState s) : intfId(i), state(s) {}
  ZEL_VALUE_FIELDS(TopoPortConfig, "Bridging::Topology::TopoPortConfig", intfId, state);
};

class TopoConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrTopoPortConfig_, "topoPortConfig");

  using Zel::Entity::Entity;

  using TopoPortConfigs = Zel::MapAttr<Nivo::IntfId, TopoPortConfig>;
  TopoPortConfigs const &topoPortConfig() const noexcept { return topoPortConfig_; }
  TopoPortConfig const *topoPortConfig(Nivo::IntfId intf) const { return topoPortConfig_.find(intf); }
  void topoPortConfigIs(TopoPortConfig const &c) { topoPortConfig_.set(c.intfId, c); }
  void topoPortConfigDel(Nivo::IntfId intf) { topoPortConfig_.del(intf); }

 private:
  TopoPortConfigs topoPortConfig_{this, attrTopoPortConfig_};
};

class Config : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVidToTopoMap_, "vidToTopoMap");

  using Zel::Entity::Entity;

  using VidToTopoMap = Zel::MapAttr<VlanId, Vorn::Ptr<TopoConfig>>;
  VidToTopoMap const &vidToTopoMap() const noexcept { return vidToTopoMap_; }
  // Null when the VLAN has no topology.
  Vorn::Ptr<TopoConfig> vidToTopoMap(VlanId vlan) const { return vidToTopoMap_.get(vlan); }
  // The VLAN's topology, created (named after the VLAN) when absent.
  Vorn::Ptr<TopoConfig> vidToTopoMapIs(VlanId vlan);
  // Maps the VLAN to the given topology (several VLANs may share one); null maps it to none.
  void vidToTopoMapIs(VlanId vlan, Vorn::Ptr<TopoConfig> topo) { vidToTopoMap_.set(vlan, std::move(topo)); }
  void vidToTopoMapDel(VlanId vlan) { vidToTopoMap_.del(vlan); }

 private:
  VidToTopoMap vidToTopoMap_{this, attrVidToTopoMap_};
};

}  // namespace Bridging::Topology
