#pragma once
// Shared-memory table: the hardware counter index of each counted route of one address family (collection
// "mrouteCounterKeyMapEntry", 131072 entries), written by the hardware counter side, read by the counter binding.
// Registered by its type name.
//
// The key's hash, its order and the stored layouts are what every process that shares the table uses:
//
//   MrouteCounterKey (40 bytes)          vrfId u32 at 0, sg (route key, 36 bytes) at 4
//   MrouteCounterKeyMapEntry (48 bytes)  key at 0, counterKey (counter index) at 40
//
// hash(seed): Zel::Hash from the seed, the 4 bytes of vrfId, then the 4 bytes of the route key's shared hash (the XOR
// of its prefixes' Thomas Wang mixes, 0 for a prefix of neither family). The table hashes with seed 0 and keeps its
// entries in (hash, key) order; keys order by vrfId (unsigned), then the route key.
//
//   auto t = MrouteCounterKeyMapTable::MrouteCounterKeyMapTableIs("ipv4");
//   t->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(MrouteCounterKey(7, sg), FlexCounters::CounterIndex(3)));

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "nivo/AddressFamily.h"
#include "pkg/counters/CounterKeys.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

struct MrouteCounterKey {
  std::uint32_t vrfId = 0;
  Fib::IpGenRouteKey sg;

  MrouteCounterKey() = default;
  MrouteCounterKey(std::uint32_t v, Fib::IpGenRouteKey const &k) noexcept : vrfId(v), sg(k) {}
  explicit MrouteCounterKey(Zel::CharRange &r);

  // The hash every participant of the key map uses (see the file comment).
  std::uint32_t hash(std::uint32_t seed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }
  void zelHashMix(Zel::Hash &h) const noexcept {
    h.hashMix(vrfId);
    h.hashMix(sg.sharedHash());
  }
  std::strong_ordering operator<=>(MrouteCounterKey const &o) const noexcept {
    if (this == &o) return std::strong_ordering::equal;
    if (vrfId != o.vrfId) return vrfId <=> o.vrfId;
    if (sg < o.sg) return std::strong_ordering::less;
    if (o.sg < sg) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
  }
  bool operator==(MrouteCounterKey const &o) const noexcept { return vrfId == o.vrfId && sg == o.sg; }
  bool isEq(MrouteCounterKey const &o) const noexcept { return *this == o; }

  using ZelTextForm = void;
  static constexpr std::string_view zelTypeName = "Routing::Multicast::MrouteCounterKey";
  static constexpr auto zelFieldNames = Zel::splitNames<2>("vrfId, sg");
  auto zelFields() const noexcept { return std::tie(vrfId, sg); }
  auto zelFields() noexcept { return std::tie(vrfId, sg); }
  std::string stringValue() const;
  friend std::ostream &operator<<(std::ostream &os, MrouteCounterKey const &k) { return os << k.stringValue(); }
};

inline MrouteCounterKey::MrouteCounterKey(Zel::CharRange &r) : MrouteCounterKey() { Zel::readValue(r, *this); }
inline std::string MrouteCounterKey::stringValue() const { return Zel::valueText(*this); }

struct MrouteCounterKeyMapEntry {
  MrouteCounterKey key;
  FlexCounters::CounterIndex counterKey;

  MrouteCounterKeyMapEntry() = default;
  MrouteCounterKeyMapEntry(MrouteCounterKey const &k, FlexCounters::CounterIndex c) noexcept : key(k), counterKey(c) {}
  bool isEq(MrouteCounterKeyMapEntry const &o) const noexcept { return key == o.key && counterKey == o.counterKey; }
  ZEL_VALUE_FIELDS(MrouteCounterKeyMapEntry, "Routing::Multicast::MrouteCounterKeyMapEntry", key, counterKey);
};

static_assert(sizeof(Fib::IpGenRouteKey) == 36, "route key layout shared with other processes");
static_assert(sizeof(MrouteCounterKey) == 40 && offsetof(MrouteCounterKey, sg) == 4, "key layout");
static_assert(sizeof(MrouteCounterKeyMapEntry) == 48 && offsetof(MrouteCounterKeyMapEntry, counterKey) == 40,
              "entry layout");

// Constants of the counter tables; any two values are equal and the text form is empty.
struct MrouteCounterConstants {
  static constexpr std::uint64_t maxCounterTableSize = 0x20000;

  MrouteCounterConstants() = default;
  explicit MrouteCounterConstants(Zel::CharRange &) noexcept {}
  bool isEq(MrouteCounterConstants const &) const noexcept { return true; }
  bool operator==(MrouteCounterConstants const &) const noexcept { return true; }
  using ZelTextForm = void;
  std::string stringValue() const { return {}; }
};

class MrouteCounterKeyMapTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static Vorn::Ptr<MrouteCounterKeyMapTable> MrouteCounterKeyMapTableIs(std::string name) {
    return Vorn::make<MrouteCounterKeyMapTable>(std::move(name));
  }
  // "hardware/counter/ipv4Mcast/mrouteCounterKeyMap", "hardware/counter/ipv6Mcast/mrouteCounterKeyMap"; another
  // family fails "Unsupported address family".
  static std::string mountPath(Nivo::AddressFamily af);

  ZEL_VESK_TABLE(mrouteCounterKeyMapEntry, MrouteCounterKeyMapEntry, MrouteCounterKey, MrouteCounterKeyMapEntry)
};

inline Vorn::Ptr<MrouteCounterKeyMapTable> mrouteCounterKeyMapTableFactory(std::string name) {
  return MrouteCounterKeyMapTable::MrouteCounterKeyMapTableIs(std::move(name));
}

}  // namespace Routing::Multicast
