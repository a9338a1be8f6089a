#pragma once
// Shared-memory table: the EVPN OISM flood sets ("routing/multicast/evpn/oismFloodSet"), one per
// VLAN that takes part in OISM (floodSet, a Pelgar map keyed by VLAN). A VLAN's flood set lists the
// remote VTEPs its BUM traffic is replicated to (vtep, a Pelgar value set of addresses). Both
// collections publish one change per key; every read of either may report corruption (the reader
// hands it to the collection's handler). Registered by its type name.
//
//   auto fs = table->floodSetIs(Bridging::VlanId(10));   // the writer's side (tests, the demo)
//   fs->vtepIs(Nivo::IpGenAddr("10.0.0.2"));
//   for (auto it = table->floodSetColl().begin(); !it.atEnd(); ++it) use(it->key, it->value);

#include <string>

#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "vesk/Entity.h"
#include "vesk/PelgarValueMap.h"
#include "vorn/Ptr.h"
#include "zel/Notifier.h"

namespace Routing::Multicast::Evpn {

class OismVlanFloodSet : public Zel::Notifier {
 public:
  explicit OismVlanFloodSet(Bridging::VlanId vlan) : vlanId_(vlan) {}

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  ZEL_PELGAR_SET(vtep, Vtep, Nivo::IpGenAddr)

  std::string describe() const override { return "Routing::Multicast::Evpn::OismVlanFloodSet " + vlanId_.stringValue(); }

 private:
  Bridging::VlanId const vlanId_;
};

class OismFloodSet : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  static std::string mountPath();

  ZEL_PELGAR_MAP(floodSet, FloodSet, Bridging::VlanId, Vorn::PtrConst<OismVlanFloodSet>)
  // The writer's side: the VLAN's flood set, made and entered when absent.
  Vorn::Ptr<OismVlanFloodSet> floodSetIs(Bridging::VlanId vlan);
};

}  // namespace Routing::Multicast::Evpn
