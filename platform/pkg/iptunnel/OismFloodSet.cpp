#include "pkg/iptunnel/OismFloodSet.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Evpn::OismFloodSet);

namespace Routing::Multicast::Evpn {
std::string OismFloodSet::mountPath() { return "routing/multicast/evpn/oismFloodSet"; }

Vorn::Ptr<OismVlanFloodSet> OismFloodSet::floodSetIs(Bridging::VlanId vlan) {
  // The table stores its flood sets for readers; the writer owns them.
  if (auto const present = floodSet_.get(vlan))
    return Vorn::Ptr<OismVlanFloodSet>(const_cast<OismVlanFloodSet *>(present.get()));
  auto fs = Vorn::make<OismVlanFloodSet>(vlan);
  floodSet_.set(vlan, fs);
  return fs;
}

}  // namespace Routing::Multicast::Evpn
