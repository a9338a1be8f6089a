#pragma once
// Shared-memory table: the tunnel counter key of each route counter index (collection "counterKeyMapEntry", 4096
// entries), written by the counter binding, read by the hardware counter side. Registered by its type name.
//
//   MrouteCounterIndexToTunnelCounterKeyEntry (16 bytes)  key (counter index) at 0, tunnelCounterKey at 8
//
// Entries order by key, then tunnelCounterKey, as unsigned numbers; the table keeps them in (hash, key) order.

#include <cstddef>
#include <string>

#include "pkg/counters/CounterKeys.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

struct MrouteCounterIndexToTunnelCounterKeyEntry {
  FlexCounters::CounterIndex key;
  Hardware::PlatformIndependentCounterKey tunnelCounterKey;

  MrouteCounterIndexToTunnelCounterKeyEntry() = default;
  MrouteCounterIndexToTunnelCounterKeyEntry(FlexCounters::CounterIndex k,
                                            Hardware::PlatformIndependentCounterKey t) noexcept
      : key(k), tunnelCounterKey(t) {}
  bool isEq(MrouteCounterIndexToTunnelCounterKeyEntry const &o) const noexcept {
    return key == o.key && tunnelCounterKey == o.tunnelCounterKey;
  }
  ZEL_VALUE_FIELDS(MrouteCounterIndexToTunnelCounterKeyEntry,
                   "Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyEntry", key, tunnelCounterKey);
};

static_assert(sizeof(MrouteCounterIndexToTunnelCounterKeyEntry) == 16 &&
                  offsetof(MrouteCounterIndexToTunnelCounterKeyEntry, tunnelCounterKey) == 8,
              "entry layout shared with other processes");

class MrouteCounterIndexToTunnelCounterKeyTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static Vorn::Ptr<MrouteCounterIndexToTunnelCounterKeyTable> MrouteCounterIndexToTunnelCounterKeyTableIs(
      std::string name) {
    return Vorn::make<MrouteCounterIndexToTunnelCounterKeyTable>(std::move(name));
  }
  static std::string mountPath();

  ZEL_VESK_TABLE(counterKeyMapEntry, CounterKeyMapEntry, FlexCounters::CounterIndex,
                 MrouteCounterIndexToTunnelCounterKeyEntry)
};

inline Vorn::Ptr<MrouteCounterIndexToTunnelCounterKeyTable> mrouteCounterIndexToTunnelCounterKeyTableFactory(
    std::string name) {
  return MrouteCounterIndexToTunnelCounterKeyTable::MrouteCounterIndexToTunnelCounterKeyTableIs(std::move(name));
}

}  // namespace Routing::Multicast
