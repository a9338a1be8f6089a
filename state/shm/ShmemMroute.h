#pragma once
// Fanorel::ShmemMroute: one route as the route-computation side publishes it in shared memory (an
// entry of a VRF's L3 route configuration or of the L2 route configuration): what a hardware
// agent needs to program it, with its output-interface sets as the ids of
// Pelgar::Multicast::OifSetConfig (0: no set). VLANs are the stored numbers, 0 none.

#include <cstdint>

#include "pkg/routing/IpGenRouteKey.h"
#include "state/shm/OifSetConfig.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct ShmemMroute {
  using OifSetId = Pelgar::Multicast::OifSetId;

  Routing::Multicast::Fib::IpGenRouteKey key;
  std::uint32_t version = 0;
  std::uint16_t acceptingVlanId = 0;
  std::uint16_t notifyingVlanId = 0;
  std::uint16_t staticFastdropVlanId = 0;
  std::uint16_t frrVlanId = 0;
  std::uint16_t rpaId = 0;
  bool noRpf = false;
  OifSetId oifSetId = 0;
  OifSetId notifyOifSetId = 0;
  OifSetId staticFastdropOifSetId = 0;
  OifSetId frrOifSetId = 0;

  // One entry per route in its store: the store keeps its nodes in a record pool.
  static constexpr bool storeNodesPooled = true;

  ShmemMroute() = default;
  ZEL_VALUE_FIELDS(ShmemMroute, "Fanorel::ShmemMroute", key, version, acceptingVlanId, notifyingVlanId,
                   staticFastdropVlanId, frrVlanId, rpaId, noRpf, oifSetId, notifyOifSetId, staticFastdropOifSetId,
                   frrOifSetId);
};

}  // namespace Fanorel
