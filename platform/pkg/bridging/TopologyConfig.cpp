/*
 * Registers the topology configuration type and finds or creates a VLAN's topology; a VLAN mapped
 * to null counts as absent and gets a new one.
 */
#include "pkg/bridging/TopologyConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::Topology::Config);

namespace Bridging::Topology {

Vorn::Ptr<TopoConfig> Config::vidToTopoMapIs(VlanId vlan) {
  if (auto cur = vidToTopoMap_.get(vlan)) return cur;
  auto topo = Vorn::make<TopoConfig>(vlan.stringValue());
  vidToTopoMap_.set(vlan, topo);
  return topo;
}

}  // namespace Bridging::Topology
