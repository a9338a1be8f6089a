#pragma once
// The two chip kinds the TCAM boundary machines program: what differs between a fabric of
// synchronous chips (Fanorel::Fabric) and one of asynchronous chips (Fanorel::AsyncFabric) as
// the boundary machines see them. Everything else is one design (BoundaryIntfMachine,
// BoundaryMachine), instantiated once per kind.
//
//   Kind::allocateRoute(chip, key, vlan);   // the handle is then in chip.routeHandle()
//
// A kind provides: Fabric, Chip, IntfKey (how interfaces are keyed), intfKey(name), chips(fabric)
// in iteration order, allocateRoute, roomLeft(chip) (the chip's free flag after a refusal: a
// refusal with the flag still true gives no signal to retry on), followsPimStatus (whether source
// prefixes come from the PIM interface status) and the trace name.

#include <string>

#include "chip/AsyncFabric.h"
#include "chip/AsyncSwitchChip.h"
#include "chip/Fabric.h"
#include "chip/SwitchChip.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"

namespace Fanorel {

namespace BoundaryKind {
// Every boundary route belongs to the default VRF; the accepting VLAN names the interface.
inline L3::VrfName const &vrfName() {
  static L3::VrfName const v("default");
  return v;
}
}  // namespace BoundaryKind

// Synchronous chips: interfaces by name, one route per (boundary prefix, source prefix) with the
// source prefixes of the interface's PIM status.
struct SyncBoundaryChips {
  using Fabric = Fanorel::Fabric;
  using Chip = SwitchChip;
  using IntfKey = std::string;
  static constexpr bool followsPimStatus = true;
  static constexpr char const *traceName = "MrouteBoundary";

  static IntfKey intfKey(std::string const &name) { return name; }
  static Fabric::ChipColl const &chips(Fabric const &f) noexcept { return f.chipColl(); }
  // Drop: bridge action set for the allocation, no output set, no fastdrop, RPF checked.
  static void allocateRoute(Chip &chip, Routing::Multicast::Fib::IpGenRouteKey const &key, Bridging::VlanId vlan) {
    chip.doAllocateRoute(key, Bridging::VlanIdOrNone(vlan), true, nullptr, false, false,
                         Routing::Multicast::Fib::RpaIndex(Routing::Multicast::Fib::RpaIndex::noneValue),
                         BoundaryKind::vrfName());
  }
  static bool roomLeft(Chip const &chip) noexcept { return chip.boundaryTcamFree(); }
};

// Asynchronous chips, called directly (no transaction): interfaces by id, one route per boundary
// prefix with the source 0.0.0.0/0.
struct AsyncBoundaryChips {
  using Fabric = AsyncFabric;
  using Chip = AsyncSwitchChip;
  using IntfKey = Nivo::IntfId;
  static constexpr bool followsPimStatus = false;
  static constexpr char const *traceName = "AsyncMrouteBoundary";

  static IntfKey intfKey(std::string const &name) { return Nivo::IntfId(name); }
  static Fabric::ChipColl const &chips(Fabric const &f) noexcept { return f.chipColl(); }
  static void allocateRoute(Chip &chip, Routing::Multicast::Fib::IpGenRouteKey const &key, Bridging::VlanId vlan) {
    chip.doAllocateRoute(key, Bridging::VlanIdOrNone(vlan), true,
                         Routing::Multicast::Fib::RpaIndex(Routing::Multicast::Fib::RpaIndex::noneValue),
                         BoundaryKind::vrfName(), false);
  }
  // No free flag: the retries are paced by the owner's review timer instead.
  static bool roomLeft(Chip const &) noexcept { return false; }
};

}  // namespace Fanorel
