// The counter key-map tables other processes share: the key's hash and order, the layouts, the table operations
// and the text forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ChangeRecorder.h"
#include "export/CounterRegistry.h"
#include "pkg/counters/MrouteCounterIndexToTunnelCounterKeyTable.h"
#include "pkg/counters/MrouteCounterKeyMapTable.h"
#include "zel/Assert.h"

using FlexCounters::CounterIndex;
using Routing::Multicast::MrouteCounterKey;
using Routing::Multicast::MrouteCounterKeyMapEntry;
using Routing::Multicast::MrouteCounterKeyMapTable;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyPrefix;

namespace {

IpGenRouteKey sg(char const *s, char const *g) { return IpGenRouteKey(Nivo::IpGenAddr(s), Nivo::IpGenAddr(g)); }

// The shared hash written out from its description, independently of the code under test.
std::uint32_t wang(std::uint32_t x) {
  // All arithmetic is on unsigned 32-bit values, so overflow wraps and every step is well defined.
  // The first line is the same as ~x + (x << 15). For x = 0 the steps give 0xFFFFFFFF, 0xFFF00000,
  // 0xFFB00000, 0xF04B0000, 0xCAA30000 and at last 0xCAA3CAA3, so a zero input does not hash to
  // zero.
  x = (x << 15) - x - 1;
  x = x ^ (x >> 12);
  x = x * 5;
  x = x ^ (x >> 4);
  x = x * 2057;
  x = x ^ (x >> 16);
  return x;
}
// Yields one prefix's share of the key hash. Zero is the neutral element of the XOR that joins
// source and group, so a prefix of another family leaves the other prefix's share as it is.
std::uint32_t prefixHash(RouteKeyPrefix const &p) {
  if (p.af() != 1) return 0;  // the cases below are IPv4 or of no family
  auto const &a = p.addr();
  std::uint32_t const host = std::uint32_t{a[0]} << 24 | std::uint32_t{a[1]} << 16 | std::uint32_t{a[2]} << 8 | a[3];
  // The length goes into the low bits before mixing, so equal addresses with different lengths
  // hash apart: 0x0A010203 with length 32 feeds 0x0A010223 to wang().
  return wang(host ^ p.len());
}
// The 32-bit FNV-1a step, XOR first and then multiply by the FNV prime, but starting from the
// caller's seed in place of the usual offset basis. With seed 0, leading zero bytes leave h at 0;
// the first non-zero byte starts the mixing.
std::uint32_t fnv(std::uint32_t seed, std::vector<std::uint8_t> const &bytes) {
  std::uint32_t h = seed;
  for (auto b : bytes) h = (h ^ b) * 16777619u;
  return h;
}
std::uint32_t expectedHash(std::uint32_t seed, std::uint32_t vrfId, std::uint32_t r) {
  std::vector<std::uint8_t> bytes(8);
  // The VRF id must come first and the combined prefix hash second, because FNV depends on byte
  // order. memcpy takes both words as they lie in memory, so 7 is fed as 07 00 00 00 on a
  // little-endian machine and the expected value depends on the machine's byte order.
  std::memcpy(bytes.data(), &vrfId, 4);
  std::memcpy(bytes.data() + 4, &r, 4);
  return fnv(seed, bytes);
}

}  // namespace

TEST(CounterKeyMap, TheKeyHashesAsEveryProcessDoes) {
  struct Case {
    char const *name;
    MrouteCounterKey key;
    std::uint32_t seed;
  };
  RouteKeyPrefix const odd(RouteKeyPrefix::Bytes{9, 9, 9, 9}, 24, 7);  // a family other than 1 and 2
  Case const cases[] = {
      {"(S,G)", MrouteCounterKey(7, sg("10.1.2.3", "239.1.1.1")), 0},
      {"(*,G)", MrouteCounterKey(0xFFFFFFFFu, sg("", "239.255.0.1")), 0},
      {"seeded", MrouteCounterKey(42, sg("192.168.0.1", "224.0.0.5")), 0x1234567u},
      {"no family: 0", MrouteCounterKey(5, IpGenRouteKey(odd, odd)), 0},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Source and group are hashed apart and then joined by XOR into the one word that follows the
    // VRF id.
    std::uint32_t const r = prefixHash(c.key.sg.sourcePrefix()) ^ prefixHash(c.key.sg.groupPrefix());
    EXPECT_EQ(c.key.hash(c.seed), expectedHash(c.seed, c.key.vrfId, r));
  }
  EXPECT_EQ(MrouteCounterKey(5, IpGenRouteKey(odd, odd)).hash(0), expectedHash(0, 5, 0))
      << "prefixes of no family hash like a key with only its VRF id";
  auto const k = sg("10.1.2.3", "239.1.1.1");
  // Swapping the prefixes makes a different key with the same hash. Equal hashes therefore never
  // prove equal keys, and any order based on the hash needs the key itself as a tie-break.
  MrouteCounterKey const swapped(7, IpGenRouteKey(k.groupPrefix(), k.sourcePrefix()));
  EXPECT_EQ(swapped.hash(0), MrouteCounterKey(7, k).hash(0)) << "the prefixes combine by XOR";
}

TEST(CounterKeyMap, KeysOrderByUnsignedVrfIdThenRouteKeyAndTheTableByHashThenKey) {
  auto const a = sg("10.0.0.1", "239.1.1.1");
  auto const b = sg("10.0.0.2", "239.1.1.1");
  // Read as signed, 0xFFFFFFFF would be -1 and sort before 1. The larger route key b on the left
  // also shows that the VRF id decides before the route is looked at.
  EXPECT_LT(MrouteCounterKey(1, b), MrouteCounterKey(0xFFFFFFFFu, a));
  EXPECT_LT(MrouteCounterKey(3, a), MrouteCounterKey(3, b));
  EXPECT_EQ(MrouteCounterKey(3, a) <=> MrouteCounterKey(3, a), std::strong_ordering::equal);

  auto t = MrouteCounterKeyMapTable::MrouteCounterKeyMapTableIs("ipv4");
  std::vector<MrouteCounterKey> keys;
  // Multiplying by 7919 spreads the ids from 0 to 308841, and the two routes alternate. Keys go in
  // by ascending VRF id, so a walk in insertion order or in plain key order would differ from the
  // hash order expected below.
  for (std::uint32_t v = 0; v < 40; ++v) keys.emplace_back(v * 7919u, v % 2 ? a : b);
  for (auto const &k : keys) t->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(k, CounterIndex(k.vrfId + 1)));
  // Builds the expected walk order: hash with seed 0, then the key when hashes tie. The tie-break
  // makes the order total, so the comparison with the walk has just one right answer.
  std::sort(keys.begin(), keys.end(), [](MrouteCounterKey const &x, MrouteCounterKey const &y) {
    return x.hash(0) != y.hash(0) ? x.hash(0) < y.hash(0) : x < y;
  });
  std::vector<MrouteCounterKey> walked;
  for (auto it = t->mrouteCounterKeyMapEntryIter(); !it.atEnd(); ++it) walked.push_back(it->key);
  EXPECT_EQ(walked, keys);
}

TEST(CounterKeyMap, IsAndDelPublishAndCountLikeTheTableLibrary) {
  auto t = MrouteCounterKeyMapTable::MrouteCounterKeyMapTableIs("ipv4");
  std::vector<bool> previous;
  // The hook runs during delivery and notes whether the change carried an earlier entry. The
  // recorder is declared after the table and the vector its hook writes to, so it is destroyed
  // before both.
  TestSupport::ChangeRecorder rec(t.get(), [&](Zel::AttrId, Zel::Change const &c) {
    previous.push_back(c.previous<MrouteCounterKeyMapEntry>() != nullptr);
  });
  MrouteCounterKey const k(1, sg("10.0.0.1", "239.1.1.1"));
  // Removing an absent key returns a default entry. It still counts as a Del, which is why
  // delCount() is 2 at the end.
  EXPECT_TRUE(t->mrouteCounterKeyMapEntryDel(k).isEq(MrouteCounterKeyMapEntry()));
  EXPECT_TRUE(rec.events.empty()) << "removing an absent key publishes nothing";
  t->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(k, CounterIndex(5)));
  t->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(k, CounterIndex(6)));
  EXPECT_EQ(t->mrouteCounterKeyMapEntry(k).counterKey, CounterIndex(6));
  EXPECT_TRUE(t->mrouteCounterKeyMapEntry(MrouteCounterKey(2, k.sg)).isEq(MrouteCounterKeyMapEntry()))
      << "an absent key reads as the all-zero entry";
  EXPECT_EQ(t->mrouteCounterKeyMapEntryDel(k).counterKey, CounterIndex(6));
  // One value per published change: the insert has no previous entry, while the replacement and
  // the removal do.
  EXPECT_EQ(previous, (std::vector<bool>{false, true, true}));
  auto const &coll = t->mrouteCounterKeyMapEntryColl();
  EXPECT_EQ(coll.isCount(), 2u);
  EXPECT_EQ(coll.delCount(), 2u);
  // Three notifications: insert, replace and the one removal that found its key. The Del of the
  // absent key adds to delCount() alone.
  EXPECT_EQ(coll.notifyCount(), 3u);
}

TEST(CounterKeyMap, EachTableExportsItsThreeOperationCountersByName) {
  using Counts = std::map<std::string, std::uint64_t, std::less<>>;
  auto const &registry = Export::CounterRegistry::instance();
  // Is twice (insert, replace), Del of a stored and of an absent key, Notify.
  auto const map = MrouteCounterKeyMapTable::MrouteCounterKeyMapTableIs("ipv4");
  MrouteCounterKey const k(1, sg("10.0.0.1", "239.1.1.1"));
  map->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(k, CounterIndex(5)));
  map->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(k, CounterIndex(6)));
  map->mrouteCounterKeyMapEntryDel(k);
  // The key is already gone, so this raises the Del counter to 2 but not the Notify counter. The 4
  // expected below are insert, replace, the first Del and the explicit Notify, counted although
  // this test attaches no recorder to the map.
  map->mrouteCounterKeyMapEntryDel(k);
  map->mrouteCounterKeyMapEntryNotify(k);
  EXPECT_EQ(registry.counters(map.get()), (Counts{{"mrouteCounterKeyMapEntryDel", 2},
                                                  {"mrouteCounterKeyMapEntryIs", 2},
                                                  {"mrouteCounterKeyMapEntryNotify", 4}}));

  auto const tunnel =
      Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable::MrouteCounterIndexToTunnelCounterKeyTableIs(
          "mrouteToTunnelCounterKeyTable");
  TestSupport::ChangeRecorder rec(tunnel.get());
  for (std::uint64_t i : {1, 2})
    tunnel->counterKeyMapEntryIs({CounterIndex(i), Routing::Hardware::PlatformIndependentCounterKey(i)});
  tunnel->counterKeyMapEntryDelAll();  // subscribed: one Del and one change per entry
  EXPECT_EQ(registry.counters(tunnel.get()),
            (Counts{{"counterKeyMapEntryDel", 2}, {"counterKeyMapEntryIs", 2}, {"counterKeyMapEntryNotify", 4}}));
}

TEST(CounterKeyMap, ControlFollowsTheTableLibraryAndEndsTheTablesLife) {
  auto t = Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable::MrouteCounterIndexToTunnelCounterKeyTableIs(
      "mrouteToTunnelCounterKeyTable");
  // Holding the control separately lets the test read its state after the table is gone.
  auto const first = t->counterKeyMapEntryControl();
  ASSERT_TRUE(first);
  t->counterKeyMapEntryNotifyQuiesced(true);
  EXPECT_TRUE(first->quiesced());
  t->mountedIs(true);
  // The table's mounted state is set first and then passed on to the control by this call; the
  // control is checked after both.
  t->counterKeyMapEntryNotifyMountStatus();
  EXPECT_TRUE(first->mounted());
  {
    TestSupport::ChangeRecorder rec(t.get());
    // Setting the control already in place publishes nothing, so the single name expected below
    // comes from the switch to the new one.
    t->counterKeyMapEntryControlIs(first);
    auto const next = Vorn::make<ZelVesk::CollectionControl>();
    t->counterKeyMapEntryControlIs(next);
    EXPECT_EQ(rec.names(), std::vector<std::string>{"counterKeyMapEntryControl"});
    // The first control has to be back in place before the table is released, because the teardown
    // is expected on that object. The scope also ends the recorder before then.
    t->counterKeyMapEntryControlIs(first);
  }
  // The last user going hands the table to its control, which tears it down.
  Vorn::Node const *const owner = t.get();
  t = nullptr;
  EXPECT_EQ(first->teardowns(), 1u);
  EXPECT_FALSE(first->mounted());
  // The owner's address serves here only as the lookup key; an empty result shows that the table's
  // counters left the registry with it.
  EXPECT_TRUE(Export::CounterRegistry::instance().counters(owner).empty());

  auto map = MrouteCounterKeyMapTable::MrouteCounterKeyMapTableIs("ipv6");
  auto const control = map->mrouteCounterKeyMapEntryControl();
  map = nullptr;
  EXPECT_EQ(control->teardowns(), 1u);
}

TEST(CounterKeyMap, MountPathsAndConstants) {
  EXPECT_EQ(MrouteCounterKeyMapTable::mountPath(Nivo::AddressFamily::ipv4),
            "hardware/counter/ipv4Mcast/mrouteCounterKeyMap");
  EXPECT_EQ(MrouteCounterKeyMapTable::mountPath(Nivo::AddressFamily::ipv6),
            "hardware/counter/ipv6Mcast/mrouteCounterKeyMap");
  // Makes a failed assertion arrive as an AssertionFailure exception, which the check on the
  // default address family needs.
  Zel::assertionHandlerIs(&Zel::throwOnAssert);
  EXPECT_THROW(MrouteCounterKeyMapTable::mountPath(Nivo::AddressFamily()), Zel::AssertionFailure);
  EXPECT_EQ(Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable::mountPath(),
            "hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable");
  EXPECT_EQ(Routing::Multicast::MrouteCounterConstants::maxCounterTableSize, 131072u);
  EXPECT_EQ(Zel::fromString<Routing::Multicast::MrouteCounterConstants>("").stringValue(), "");
  EXPECT_ANY_THROW(Zel::fromString<Routing::Multicast::MrouteCounterConstants>("x"));
}

TEST(CounterKeyMap, TextFormsReadBackAndNameTheBadAttribute) {
  MrouteCounterKeyMapEntry const e(MrouteCounterKey(9, sg("10.0.0.1", "239.1.1.1")), CounterIndex(77));
  std::string const text = e.stringValue();
  EXPECT_NE(text.find("Routing::Multicast::MrouteCounterKeyMapEntry"), std::string::npos);
  EXPECT_NE(text.find("vrfId"), std::string::npos);
  EXPECT_TRUE(Zel::fromString<MrouteCounterKeyMapEntry>(text).isEq(e));
  Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyEntry const b(
      CounterIndex(77), Routing::Hardware::PlatformIndependentCounterKey(12));
  EXPECT_TRUE(Zel::fromString<decltype(b)>(b.stringValue()).isEq(b));
  std::string bad = text;
  // Replaces the first "77" in the text. This hits counterKey because neither the VRF id 9 nor the
  // addresses contain 77; keep that so when changing the sample values, or another attribute would
  // be damaged.
  bad.replace(bad.find("77"), 2, "xx");
  // A try block instead of EXPECT_THROW, since the test also looks into the exception for the
  // attribute it names.
  try {
    (void)Zel::fromString<MrouteCounterKeyMapEntry>(bad);
    FAIL() << "a bad counterKey must not parse";
  } catch (Zel::DeserializationException const &ex) {
    EXPECT_EQ(ex.attribute(), "counterKey");
  }
}
