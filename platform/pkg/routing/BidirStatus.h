#pragma once
// The bidirectional-PIM input of the hardware side, published by the routing side.
//
// Routing::Multicast::Fib::BidirStatus (state database): per VRF whether bidirectional PIM runs
// ("bidirEnabledVrf", true = enabled), one change per key.
//
// Vesk::Multicast::Fib::BidirStatus (shared memory, one per VRF, mounted by the hardware side's
// bidirectional-PIM roots under "routing/multicast/bidirstatus/<vrf>", "routing6/..." for IPv6):
// the VRF's group ranges ("bidirGroup") and the RPA bitmap of each interface ("dfProfile"). A
// missing key reads as the default value (the all-zero prefix, the empty interface with bitmap 0);
// a zero bitmap means the interface has no profile. Every read may report corruption
// (vesk/SafeRead.h reads it safely).
//
//   status->bidirGroupIs(Vesk::Multicast::Fib::BidirGroup(Nivo::IpGenPrefix("224.1.0.0/16")));
//   status->dfProfileIs(Vesk::Multicast::Fib::DfProfile(Nivo::IntfId("Vlan10"), 0x3));

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/l3/Vrf.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast::Fib {

class BidirStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrBidirEnabledVrf_, "bidirEnabledVrf");
  using Vrfs = Zel::MapAttr<L3::VrfName, bool>;

  using Zel::Entity::Entity;

  Vrfs const &bidirEnabledVrf() const noexcept { return bidirEnabledVrf_; }
  bool bidirEnabledVrf(L3::VrfName const &vrf) const { return bidirEnabledVrf_.get(vrf); }
  bool bidirEnabledVrfHas(L3::VrfName const &vrf) const { return bidirEnabledVrf_.has(vrf); }
  void bidirEnabledVrfIs(L3::VrfName const &vrf, bool v) { bidirEnabledVrf_.set(vrf, v); }
  void bidirEnabledVrfDel(L3::VrfName const &vrf) { bidirEnabledVrf_.del(vrf); }

 private:
  Vrfs bidirEnabledVrf_{this, attrBidirEnabledVrf_};
};

}  // namespace Routing::Multicast::Fib

namespace Vesk::Multicast::Fib {

// One bidirectional group range; the range is its own key.
struct BidirGroup {
  Nivo::IpGenPrefix prefix;

  BidirGroup() = default;
  explicit BidirGroup(Nivo::IpGenPrefix const &p) noexcept : prefix(p) {}
  Nivo::IpGenPrefix const &key() const noexcept { return prefix; }
  bool isEq(BidirGroup const &o) const noexcept { return *this == o; }
  ZEL_VALUE_FIELDS(BidirGroup, "Vesk::Multicast::Fib::BidirGroup", prefix);
};

// The designated-forwarder profile of one interface: the RPA bitmap it forwards for.
struct DfProfile {
  Nivo::IntfId intf;
  std::uint64_t bitmap = 0;

  DfProfile() = default;
  DfProfile(Nivo::IntfId i, std::uint64_t b) noexcept : intf(i), bitmap(b) {}
  Nivo::IntfId key() const noexcept { return intf; }
  bool isEq(DfProfile const &o) const noexcept { return *this == o; }
  ZEL_VALUE_FIELDS(DfProfile, "Vesk::Multicast::Fib::DfProfile", intf, bitmap);
};

class BidirStatus : public ZelVesk::Entity {
 public:
  static constexpr char const *typeName = "Vesk::Multicast::Fib::BidirStatus";

  using ZelVesk::Entity::Entity;

  ZEL_VESK_TABLE(bidirGroup, BidirGroup, Nivo::IpGenPrefix, BidirGroup)
  ZEL_VESK_TABLE(dfProfile, DfProfile, Nivo::IntfId, DfProfile)
};

}  // namespace Vesk::Multicast::Fib
