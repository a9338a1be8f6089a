// The MVPN machines at scale.
//
//   CounterRebuild/PerEntry    the counter binding's start: both families' key maps of 131072 entries each walked
//                              under a scheduler that yields every slice of 1024 asks, with churn (4 key-map
//                              changes) between slices; per_entry is CPU time per key-map entry walked, max_slice_us
//                              the longest slice. The machine's construction (reactors on every route) is not timed.
//   CounterBaseline/PerEntry   the same look-ups on plain standard containers: per entry its VRF's name, the VRF's
//                              table, the route, the first MPLS pair of its list, the binding written
//   CounterResume              one resumption: the look-up of a bookmarked key in a 131072-entry key map
//   CounterLookup              one point look-up in the same table, for comparison
//   MapperEncapEvent/N         one encapsulation event (a route moving to another tree) with N encapsulation
//                              entries in the mapper's input (goal: N=100k within 1.5x of N=1k)
//   MapperRibEvent/N           one RIB event (a tree moving to another tunnel), which walks every encapsulation
//                              entry twice
//
//   bench_mvpn --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/route/MrouteTableColl.h"
#include "state/tunnel/DedupTV.h"
#include "tumo/EventLoop.h"
#include "tumo/TaskScheduler.h"
#include "tunnel/MplsTunnelCounterMapSm.h"
#include "tunnel/MvpnMapperSm.h"

namespace {

using FlexCounters::CounterIndex;
using Routing::Multicast::MrouteCounterKey;
using Routing::Multicast::MrouteCounterKeyMapEntry;
using Routing::Multicast::Fib::IpGenRouteKey;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

// A multiple of vrfs, so each VRF gets 8192 routes per family, and a power of two, on which the
// churn in CounterRebuild relies.
constexpr std::uint32_t entriesPerFamily = 131072;
constexpr std::uint32_t vrfs = 16;
constexpr std::uint32_t sliceAsks = 1024;

IpGenRouteKey routeKey(Nivo::AddressFamily af, std::uint32_t i) {
  // The source alone repeats every 65536 routes, and the group's second octet then tells them
  // apart. For i = 70000 the source ends in 17.112 and the group's middle octets are 1 and 17; i =
  // 4464 has the same source but 0 as the group's second octet.
  if (af == Nivo::AddressFamily::ipv4)
    return IpGenRouteKey(Nivo::IpGenAddr(fmt::format("10.0.{}.{}", i / 256 % 256, i % 256)),
                         Nivo::IpGenAddr(fmt::format("239.{}.{}.1", i / 65536, i / 256 % 256)));
  // Here the source alone is unique: 70000 splits into 1 and hexadecimal 1170 as its last two
  // parts, under one fixed multicast group.
  return IpGenRouteKey(Nivo::IpGenAddr(fmt::format("2001:db8::{:x}:{:x}", i >> 16, i & 0xffff)),
                       Nivo::IpGenAddr("ff3e::1"));
}

// Two families of 131072 routes over 16 VRFs, each route on an MPLS tunnel behind a VXLAN one, and the key maps.
struct CounterWorld {
  CounterWorld() {
    Tumo::eventLoop().resetForTest();
    scheduler->yieldPolicyIs(Tumo::YieldPolicy::afterCalls(sliceAsks));
    for (std::uint32_t v = 0; v < vrfs; ++v) {
      auto const name = fmt::format("vrf{}", v);
      names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(v + 1), name));
      ids->vrfNameToIdIs(L3::VrfName(name), VrfId(v + 1));
      baseNames.emplace(v + 1, name);
    }
    for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6}) {
      auto &tables = af == Nivo::AddressFamily::ipv4 ? v4 : v6;
      auto &keyMap = af == Nivo::AddressFamily::ipv4 ? keyMap4 : keyMap6;
      for (std::uint32_t i = 0; i < entriesPerFamily; ++i) {
        // Neighbouring entries fall in different VRFs: i = 15 is in VRF 16 and i = 16 in VRF 1
        // again. Code that rebuilds a key must use the same formula, or the key names no entry.
        std::uint32_t const v = i % vrfs + 1;
        auto const key = routeKey(af, i);
        Fanorel::DedupTVList::Entries e;
        e.emplace(Multicast::Tunnel::TunnelId::fromVxlanMcast(Nivo::IpGenAddr("10.9.9.9")), 1);
        e.emplace(Multicast::Tunnel::TunnelId::fromMpls(TableId(i % 4000)), 1);
        auto const list = dedup->dedup(e);
        tables->vrfMrouteTableIs(L3::VrfName(baseNames.at(v)))->mrouteIs(key)->tunVersionInitIs(list);
        // Both families use i as the counter index, and i % 4000 gives them the same MPLS tunnel
        // too, so as built, equal indices in the two key maps stand for equal tunnels.
        keyMap->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(MrouteCounterKey(v, key), CounterIndex(i)));
        base[af == Nivo::AddressFamily::ipv4 ? 0 : 1].keys.emplace_back(MrouteCounterKey(v, key), i);
        // The baseline keeps a bare pointer to the list's entries; the reference pushed onto lists
        // below is what keeps them alive.
        base[af == Nivo::AddressFamily::ipv4 ? 0 : 1].tables[baseNames.at(v)].emplace(key, &list->entries());
        lists.push_back(list);
      }
      auto &keys = base[af == Nivo::AddressFamily::ipv4 ? 0 : 1].keys;
      // Left unsorted, the baseline would visit its keys in the order of i and touch memory in
      // another pattern than the walk. The key itself breaks ties between equal hashes.
      std::sort(keys.begin(), keys.end(), [](auto const &x, auto const &y) {
        return x.first.hash(0) != y.first.hash(0) ? x.first.hash(0) < y.first.hash(0) : x.first < y.first;
      });
    }
  }
  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<Fanorel::MrouteTableColl> v4 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MrouteTableColl> v6 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv6);
  Vorn::Ptr<Fanorel::MplsTunnelCounterMapSm::KeyMap> keyMap4 =
      Fanorel::MplsTunnelCounterMapSm::KeyMap::MrouteCounterKeyMapTableIs("v4");
  Vorn::Ptr<Fanorel::MplsTunnelCounterMapSm::KeyMap> keyMap6 =
      Fanorel::MplsTunnelCounterMapSm::KeyMap::MrouteCounterKeyMapTableIs("v6");
  Vorn::Ptr<Vrf::VrfIdMap::Status> names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> ids = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("nameToId");
  Vorn::Ptr<Fanorel::MplsTunnelCounterMapSm::Binding> binding =
      Fanorel::MplsTunnelCounterMapSm::Binding::MrouteCounterIndexToTunnelCounterKeyTableIs("binding");
  Vorn::Ptr<Fanorel::DedupTVListTable> dedup = Vorn::make<Fanorel::DedupTVListTable>(nullptr);
  std::vector<Vorn::PtrConst<Fanorel::DedupTVList>> lists;

  // The baseline's plain containers.
  struct Family {
    // In the shared table's (hash, key) order, as the walk meets them.
    std::vector<std::pair<MrouteCounterKey, std::uint64_t>> keys;
    std::unordered_map<std::string, std::map<IpGenRouteKey, Fanorel::DedupTVList::Entries const *>> tables;
  };
  std::unordered_map<std::uint32_t, std::string> baseNames;
  Family base[2];
};

// Built on the first call and kept until the program ends. The benchmarks call it before their
// timing loops, so its construction is not measured, but they share one world: key-map changes
// made by CounterRebuild stay for whatever runs after it.
CounterWorld &counterWorld() {
  static CounterWorld w;
  return w;
}

void CounterRebuild(benchmark::State &state) {
  auto &w = counterWorld();
  double maxSlice = 0;
  std::uint32_t churn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sm = Fanorel::MplsTunnelCounterMapSm::MplsTunnelCounterMapSmIs(w.v4, w.keyMap4, w.v6, w.keyMap6, w.scheduler,
                                                                        w.names, w.ids, w.binding);
    state.ResumeTiming();
    while (!sm->walkComplete(Nivo::AddressFamily::ipv4) || !sm->walkComplete(Nivo::AddressFamily::ipv6)) {
      auto const t0 = std::chrono::steady_clock::now();
      // Only this call goes into the longest slice, and by wall clock. The churn after it runs
      // with the benchmark's clock still on, so per_entry carries its cost while max_slice_us does
      // not.
      Tumo::eventLoop().runOnce();
      auto const us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      maxSlice = std::max(maxSlice, us);
      // Churn between slices: another process moves a few routes' counter indices.
      for (int k = 0; k < 4; ++k, ++churn) {
        // 7919 is odd and the table size a power of two, so 131072 successive values of churn hit
        // every route once before repeating. churn = 17 gives 134623 - 131072 = 3551. Wrap-around
        // of the 32-bit product does no harm, as 131072 divides 2 to the 32nd.
        std::uint32_t const i = churn * 7919 % entriesPerFamily;
        // VRF and route follow the constructor's formulas, so this writes to a key that is already
        // there and the map keeps its size.
        w.keyMap4->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(
            MrouteCounterKey(i % vrfs + 1, routeKey(Nivo::AddressFamily::ipv4, i)), CounterIndex(i + (churn & 1))));
      }
    }
    state.PauseTiming();
    sm = nullptr;
    state.ResumeTiming();
  }
  // A rate divides the count by CPU time, and the inversion turns it into seconds per entry. An
  // iteration of 262.144 ms over the 2 x 131072 entries would show as 1 microsecond.
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * entriesPerFamily,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["max_slice_us"] = maxSlice;
}
BENCHMARK(CounterRebuild)->Name("CounterRebuild/PerEntry")->Unit(benchmark::kMillisecond);

void CounterBaseline(benchmark::State &state) {
  auto &w = counterWorld();
  std::unordered_map<std::uint64_t, std::uint64_t> binding;
  for (auto _ : state) {
    // Emptied each time so that an iteration has to insert its bindings again. It ends with 131072
    // of them, since the IPv6 pass meets the indices the IPv4 pass has already written.
    binding.clear();
    for (auto &f : w.base) {
      for (auto const &[key, index] : f.keys) {
        auto const name = w.baseNames.find(key.vrfId);
        if (name == w.baseNames.end()) continue;
        auto const table = f.tables.find(name->second);
        if (table == f.tables.end()) continue;
        auto const route = table->second.find(key.sg);
        if (route == table->second.end()) continue;
        for (auto const &[tunnel, version] : *route->second) {
          if (tunnel.tunnelType() != Multicast::Tunnel::TunnelType::mpls) continue;
          binding[index] = Routing::Hardware::PlatformIndependentCounterKey::tunnelIdToPick(tunnel.mpls()).value();
          break;
        }
      }
    }
    benchmark::DoNotOptimize(binding.size());
  }
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * entriesPerFamily,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CounterBaseline)->Name("CounterBaseline/PerEntry")->Unit(benchmark::kMillisecond);

void CounterResume(benchmark::State &state) {
  auto &w = counterWorld();
  auto const &coll = w.keyMap4->mrouteCounterKeyMapEntryColl();
  std::vector<MrouteCounterKey> bookmarks;
  // The largest product is 4095 * 31 = 126945, below the table size, so the 4096 bookmarks are
  // distinct. 16 divides 131072, so VRF and route agree with the constructor and each key is in
  // the table. Building them here keeps the address formatting out of the timing.
  for (std::uint32_t i = 0; i < 4096; ++i)
    bookmarks.emplace_back(i * 31 % vrfs + 1, routeKey(Nivo::AddressFamily::ipv4, i * 31 % entriesPerFamily));
  std::size_t i = 0;
  for (auto _ : state) {
    auto it = coll.iterFrom(bookmarks[i++ % bookmarks.size()]);
    benchmark::DoNotOptimize(it.atEnd());
  }
}
BENCHMARK(CounterResume);

// For comparison: one point look-up of a key in the same table.
void CounterLookup(benchmark::State &state) {
  auto &w = counterWorld();
  auto const &coll = w.keyMap4->mrouteCounterKeyMapEntryColl();
  std::vector<MrouteCounterKey> keys;
  // The same keys in the same order as in CounterResume, so the two figures differ by the
  // operation alone.
  for (std::uint32_t i = 0; i < 4096; ++i)
    keys.emplace_back(i * 31 % vrfs + 1, routeKey(Nivo::AddressFamily::ipv4, i * 31 % entriesPerFamily));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(coll.find(keys[i++ % keys.size()]));
}
BENCHMARK(CounterLookup);

// ---- the mapper ----

struct MapperWorld {
  // n must be at least 10, since n / 10 is the divisor that spreads the entries over the trees.
  // For n = 1000 there are 102 trees; T0 to T99 carry 10 entries each and the last two carry none.
  explicit MapperWorld(std::uint32_t n) {
    for (std::uint32_t t = 0; t < n / 10 + 2; ++t)
      rib->entryIs(Routing::Multicast::MulticastTreeId(fmt::format("T{}", t)), TableId(t % 500));
    for (std::uint32_t i = 0; i < n; ++i) {
      Routing::Multicast::MvpnRouteKey const k(Nivo::IpGenAddr(fmt::format("10.0.{}.{}", i / 256 % 256, i % 256)),
                                               Nivo::IpGenAddr(fmt::format("239.{}.{}.1", i / 65536, i / 256 % 256)));
      encap->vrfStatusIs(VrfId(i % 100 + 1))
          ->encapTunnelIs(k, Routing::Multicast::MvpnEncapTunnel(
                                 Routing::Multicast::MulticastTreeId(fmt::format("T{}", i % (n / 10)))));
      // Entry 0 lies in VRF 1, which is where MapperEncapEvent writes it.
      if (i == 0) first = k;
    }
    Quorx::SmControl c;
    // The mapper benchmarks do not turn the event loop, so the machine's work has to happen inside
    // the timed write.
    c.synchronous = Quorx::SmControl::synchronousMode;
    sm = Fanorel::MvpnMapperSm::MvpnMapperSmIs(encap, rib, mapper, c);
  }
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> encap =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("encap");
  Vorn::Ptr<::Tunnel::TunnelTable::MulticastTunnelRib> rib =
      Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib");
  Vorn::Ptr<Routing::Multicast::MvpnMapper> mapper = Vorn::make<Routing::Multicast::MvpnMapper>(nullptr, nullptr);
  Vorn::Ptr<Fanorel::MvpnMapperSm> sm;
  Routing::Multicast::MvpnRouteKey first;
};

// One world per size, built on first use and kept, because the library may call a benchmark
// function several times while it settles the iteration count. A size not seen before yields a
// null pointer, which triggers the build.
MapperWorld &mapperWorld(std::uint32_t n) {
  static std::map<std::uint32_t, std::unique_ptr<MapperWorld>> worlds;
  auto &w = worlds[n];
  if (!w) w = std::make_unique<MapperWorld>(n);
  return *w;
}

void MapperEncapEvent(benchmark::State &state) {
  auto &w = mapperWorld(static_cast<std::uint32_t>(state.range(0)));
  auto const status = w.encap->vrfStatus(VrfId(1));
  Routing::Multicast::MvpnEncapTunnel const a(Routing::Multicast::MulticastTreeId("T0"));
  Routing::Multicast::MvpnEncapTunnel const b(Routing::Multicast::MulticastTreeId("T1"));
  bool flip = false;
  for (auto _ : state) {
    // Alternates T1 and T0, starting with T1, so that successive writes differ. Both trees have a
    // tunnel whatever n is, thanks to the 2 added to the tree count.
    status->encapTunnelIs(w.first, (flip = !flip) ? b : a);
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(MapperEncapEvent)->Arg(1000)->Arg(100000);

void MapperRibEvent(benchmark::State &state) {
  auto &w = mapperWorld(static_cast<std::uint32_t>(state.range(0)));
  Routing::Multicast::MulticastTreeId const tree("T0");
  bool flip = false;
  for (auto _ : state) {
    // 777 lies outside the 0 to 499 handed out by the constructor, so T0 moves to a tunnel no
    // other tree uses and then back to its first one.
    w.rib->entryIs(tree, TableId((flip = !flip) ? 777 : 0));
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(MapperRibEvent)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
