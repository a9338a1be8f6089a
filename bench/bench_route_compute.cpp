// The route computation of a table of 20480 (S,G) routes in both MFIB table forms, at two sizes:
// typical (an accepting VLAN and 2 output VLANs of 4 ports) and large (8 output VLANs of 48
// ports). Each route forwards to its own choice of VLANs from a pool, so routes share output sets
// as they do in a network.
//
// - Full: every route recomputed from nothing (the entry is unchanged, which the Vesk form
//   computes in full; the Pelgar form has no change record). FullInSlice: the same inside a
//   review slice, as the review runs it (each VLAN's expansion kept for the routes after).
//   FullPaired: the typical full computation (outside and inside a slice) and the baseline in
//   turn, pass for pass; its counter ratio is the one to read on a machine whose speed drifts.
// - Incremental: one output interface added to (odd iterations) or removed from (even ones) every
//   route's entry through the MFIB intake, untimed; then every route recomputed. The counter
//   incremental_share is the fraction that ran incrementally (1 means the path was taken).
//   IncrementalAdd and IncrementalRemove time only the recomputations after an addition or after
//   a removal (each iteration does both): the Pelgar form re-walks every interface after a
//   removal, as its change record names interfaces and cannot tell which members they made.
// - Baselines, on plain standard containers over the same fixture: the members of each route
//   gathered into a std::set of (port, VLAN) pairs from a std::map of VLAN to ports and looked up
//   in a std::set of member vectors (the de-duplication); for the incremental baseline, the
//   previous member vector copied and one VLAN's ports added or removed, then looked up.
//
// - Tunnels: the typical routes of a VRF whose SBD VLAN (in every route's outputs) has four
//   head-end-replication tunnel ports and whose PMSI VLAN (also an output) carries an MVPN
//   tunnel through the director: each route gets four VXLAN tunnels' members and the MVPN member
//   besides its VLAN ports; full, and after the toggled interface (a route with tunnel members
//   is computed in full, so incremental_share is 0). The baseline adds, per route, the members
//   and versions of the five tunnels from a std::map to the plain gathering and de-duplicates
//   the route's (tunnel, version) list too.
//
// Counters: ns_per_route (manual time of the compute phase over the routes), allocs_per_route
// (every operator new of the process in that phase), dedup_ratio (routes per distinct output
// set). Run with --benchmark_repetitions to read medians; the defaults below take 5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "bench/HeapHeld.h"
#include "bench/InTurn.h"
#include "mira/MiraReviewScope.h"
#include "pvset/RouteComputation.h"
#include "pvset/RouteComputationVesk.h"
#include "tests/pvset/RouteComputationWorld.h"

// Every operator new of the process is counted in heapCalls.
#include "bench/HeapCount.h"

namespace {

using RouteComputationWorld::OifIndex;
using RouteComputationWorld::RouteKey;
using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;
using Clock = std::chrono::steady_clock;

constexpr unsigned routeCount = 20480;

struct Size {
  unsigned outputVlans;  // per route
  unsigned ports;        // per VLAN
  unsigned pool;         // VLANs to choose from
};
constexpr Size typical{2, 4, 16};
constexpr Size large{8, 48, 12};

constexpr OifIndex acceptIndex = 100;  // Vlan1000, one port: pruned as the incoming VLAN
constexpr OifIndex toggledIndex = 99;  // Vlan999: the interface the incremental runs add and remove
constexpr OifIndex sbdIndex = 98;      // Vlan900, the SBD VLAN with the tunnel ports
constexpr OifIndex pmsiIndex = 97;     // Vlan901, the PMSI VLAN
constexpr unsigned tunnelCount = 4;
std::string vtep(unsigned i) { return fmt::format("10.9.0.{}", i + 1); }

std::uint16_t poolVlan(unsigned i) { return static_cast<std::uint16_t>(100 + i); }
Nivo::IntfId port(unsigned i) { return Nivo::IntfId(fmt::format("Ethernet{}", i + 1)); }

RouteKey routeKey(unsigned i) {
  return RouteKey(Nivo::IpGenAddr("10.1.0.1"),
                  Nivo::IpGenAddr(fmt::format("239.{}.{}.{}", 1 + i / 65536, (i / 256) % 256, i % 256)));
}
// The output VLANs (pool positions) of route i: consecutive from a start that the route picks.
std::vector<unsigned> outputs(Size s, unsigned i) {
  std::vector<unsigned> v;
  unsigned const start = (i * 7) % s.pool;
  for (unsigned k = 0; k < s.outputVlans; ++k) v.push_back((start + k * (1 + i % 3)) % s.pool);
  return v;
}

// The switch, one VRF of the form holding the routes, computed once.
struct Table {
  World w;
  World::Vrf *vrf = nullptr;
  Size size;
  std::vector<Vorn::Ptr<Fanorel::Mroute>> routes;
  std::vector<std::map<OifIndex, std::uint8_t>> entries;

  Table(Size s, World::Form form, bool tunnels = false) : size(s) {
    if (tunnels) tunnelsIs();
    w.vlanIs(1000, {"Ethernet100"});
    w.oifIndexIs(acceptIndex, vlanIntf(1000));
    for (unsigned v = 0; v <= s.pool; ++v) {
      std::uint16_t const vlan = v < s.pool ? poolVlan(v) : 999;
      w.vlanIs(vlan);
      for (unsigned p = 0; p < s.ports; ++p) w.portIs(vlan, port(p), true);
      w.oifIndexIs(v < s.pool ? static_cast<OifIndex>(v + 1) : toggledIndex, vlanIntf(vlan));
    }
    vrf = &w.vrfIs("red", form, true);
    if (tunnels) w.mvpnIs(*vrf, 5, vlanIntf(901));
    for (unsigned i = 0; i < routeCount; ++i) {
      std::map<OifIndex, std::uint8_t> e{{acceptIndex, IntfFlag::accept}};
      for (unsigned v : outputs(s, i)) e[static_cast<OifIndex>(v + 1)] = IntfFlag::forward;
      if (tunnels) {
        e[sbdIndex] = IntfFlag::forward;
        e[pmsiIndex] = IntfFlag::forward;
        w.tunnels()
            .mvpnEncap->vrfStatusIs(L3::VrfId(5))
            ->encapTunnelIs(Routing::Multicast::MvpnRouteKey(routeKey(i).sourceAddr(), routeKey(i).groupAddr()),
                            Routing::Multicast::MvpnEncapTunnel(Routing::Multicast::MulticastTreeId("tree")));
      }
      entries.push_back(e);
      w.entryIs(*vrf, routeKey(i), e);
    }
    w.runUntilIdle();
    for (unsigned i = 0; i < routeCount; ++i) routes.push_back(vrf->route(routeKey(i)));
  }

  // The SBD VLAN 900 with four head-end-replication tunnel ports, the PMSI VLAN 901 and the MVPN
  // tunnel of every route, each tunnel answered by the platform with one encapsulated member.
  void tunnelsIs() {
    w.tunnelsIs();
    auto &t = w.tunnels();
    t.hook->recordAsked = false;
    w.vlanIs(900);
    w.vlanIs(901, {"Ethernet101"});
    w.oifIndexIs(sbdIndex, vlanIntf(900));
    w.oifIndexIs(pmsiIndex, vlanIntf(901));
    w.root->vrfToSBDVlanIs(L3::VrfName("red"), Bridging::VlanIdOrNone(900));
    w.root->sbdVlanIs(Bridging::VlanId(900));
    for (unsigned i = 0; i < tunnelCount; ++i) {
      w.routerPortIs(900,
                     Multicast::Tunnel::McastTunnelIntfId::intfId(Multicast::Tunnel::McastTunnelType::vxlanIR, vtep(i)),
                     true);
      Fanorel::PortVlanSet m;
      m.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet110"), 80000 + i));
      t.hook->encap[Multicast::Tunnel::TunnelId::fromVxlanIR(Nivo::IpGenAddr(vtep(i)))] =
          Fanorel::TunnelPortVlanSet(1 + i, m, true);
    }
    Fanorel::PortVlanSet m;
    m.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet111"), 60000));
    t.hook->encap[Multicast::Tunnel::TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(77))] =
        Fanorel::TunnelPortVlanSet(3, m, true);
    t.rib->entryIs(Routing::Multicast::MulticastTreeId("tree"), Tunnel::TunnelTable::TunnelId(77));
  }

  Fanorel::Mira::PvSetResult compute(Vorn::Ptr<Fanorel::Mroute> const &r) {
    return vrf->form == World::Form::vesk ? Fanorel::computePortVlanSetMrouteVesk(*vrf->mira, *w.root, r, true)
                                          : Fanorel::computePortVlanSetMroute(*vrf->mira, *w.root, r, true);
  }
  // Adds (on) or removes the toggled interface in every route's entry; the intake records it.
  void toggle(bool on) {
    for (unsigned i = 0; i < routeCount; ++i) {
      if (on)
        entries[i][toggledIndex] = IntfFlag::forward;
      else
        entries[i].erase(toggledIndex);
      w.entryIs(*vrf, routeKey(i), entries[i]);
    }
  }
  double dedupRatio() const {
    std::set<Fanorel::OifSet const *> sets;
    for (auto const &r : routes) sets.insert(r->oifSet().get());
    return static_cast<double>(routes.size()) / static_cast<double>(sets.size());
  }
};

void report(benchmark::State &state, std::uint64_t allocs, std::uint64_t computed) {
  auto const n = static_cast<double>(computed ? computed : 1);
  state.counters["ns_per_route"] = benchmark::Counter(static_cast<double>(state.iterations()) * routeCount * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_route"] = static_cast<double>(allocs) / n;
}

// inSlice: as the review computes the routes, inside a review slice (one per pass over the
// table), where each VLAN's expansion is kept for the routes after it.
void BM_Full(benchmark::State &state, World::Form form, Size size, bool tunnels = false, bool inSlice = false) {
  Table t(size, form, tunnels);
  std::uint64_t allocs = 0, computed = 0;
  for (auto _ : state) {
    std::uint64_t const before = heapCalls;
    auto const start = Clock::now();
    {
      std::optional<Fanorel::ReviewPassScope> slice;
      if (inSlice) slice.emplace();
      for (auto const &r : t.routes) benchmark::DoNotOptimize(t.compute(r));
    }
    auto const end = Clock::now();
    allocs += heapCalls - before;
    computed += routeCount;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  report(state, allocs, computed);
  state.counters["dedup_ratio"] = t.dedupRatio();
  state.counters["members"] = static_cast<double>(t.routes.front()->oifSet()->memberCount());
}

void BM_FullInSlice(benchmark::State &state, World::Form form, Size size) { BM_Full(state, form, size, false, true); }

void BM_Incremental(benchmark::State &state, World::Form form, Size size, bool tunnels = false) {
  Table t(size, form, tunnels);
  std::uint64_t allocs = 0, computed = 0, incremental = 0;
  bool on = true;
  for (auto _ : state) {
    t.toggle(on);
    on = !on;
    std::uint64_t const before = heapCalls;
    auto const start = Clock::now();
    for (auto const &r : t.routes) benchmark::DoNotOptimize(t.compute(r));
    auto const end = Clock::now();
    allocs += heapCalls - before;
    computed += routeCount;
    for (auto const &r : t.routes) incremental += r->optimizeStatus();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  report(state, allocs, computed);
  state.counters["incremental_share"] = static_cast<double>(incremental) / static_cast<double>(computed);
}

// Times the recomputation after the addition (add) or after the removal of the toggled interface.
void BM_IncrementalOne(benchmark::State &state, World::Form form, Size size, bool add) {
  Table t(size, form);
  std::uint64_t allocs = 0, computed = 0, incremental = 0;
  for (auto _ : state) {
    double seconds = 0;
    for (bool const on : {true, false}) {
      t.toggle(on);
      std::uint64_t const before = heapCalls;
      auto const start = Clock::now();
      for (auto const &r : t.routes) benchmark::DoNotOptimize(t.compute(r));
      auto const end = Clock::now();
      if (on != add) continue;
      seconds = std::chrono::duration<double>(end - start).count();
      allocs += heapCalls - before;
      computed += routeCount;
      for (auto const &r : t.routes) incremental += r->optimizeStatus();
    }
    state.SetIterationTime(seconds);
  }
  report(state, allocs, computed);
  state.counters["incremental_share"] = static_cast<double>(incremental) / static_cast<double>(computed);
}

// The heap bytes per route of 100k typical routes of the Vesk form once the review computed them
// (the real road: MFIB intake, review, computation), and of the stand-in MFIB table alone holding
// the same entries; the computation side's own share is the difference.
void BM_MemoryPerRoute(benchmark::State &state) {
  constexpr unsigned n = 100000;
  double total = 0, standIn = 0;
  for (auto _ : state) {
    auto entryOf = [](unsigned i) {
      Vesk::Multicast::Fib::Route r(routeKey(i));
      r.iif = vlanIntf(1000);
      r.notifyProgrammable = true;
      r.intfFlagsIs(acceptIndex, IntfFlag::accept);
      for (unsigned v : outputs(typical, i)) r.intfFlagsIs(static_cast<OifIndex>(v + 1), IntfFlag::forward);
      return r;
    };
    std::int64_t const beforeStandIn = heapHeld();
    {
      auto const table = Vorn::make<Vesk::Multicast::Fib::Status>("sparsemode");
      for (unsigned i = 0; i < n; ++i) table->routeIs(entryOf(i));
      standIn = static_cast<double>(heapHeld() - beforeStandIn);
    }
    World w;
    w.vlanIs(1000, {"Ethernet100"});
    w.oifIndexIs(acceptIndex, vlanIntf(1000));
    for (unsigned v = 0; v < typical.pool; ++v) {
      w.vlanIs(poolVlan(v));
      for (unsigned p = 0; p < typical.ports; ++p) w.portIs(poolVlan(v), port(p), true);
      w.oifIndexIs(static_cast<OifIndex>(v + 1), vlanIntf(poolVlan(v)));
    }
    World::Vrf &vrf = w.vrfIs("red", World::Form::vesk, true);
    w.runUntilIdle();
    std::int64_t const before = heapHeld();
    for (unsigned i = 0; i < n; ++i) vrf.vesk->routeIs(entryOf(i));
    w.runUntilIdle();
    total = static_cast<double>(heapHeld() - before);
    state.counters["routes_computed"] = static_cast<double>(vrf.table->mrouteCount());
  }
  state.counters["total_B_per_route"] = total / n;
  state.counters["standin_B_per_route"] = standIn / n;
  state.counters["computation_B_per_route"] = (total - standIn) / n;
  state.counters["sizeof_Mroute"] = static_cast<double>(sizeof(Fanorel::Mroute));
}

// --- The baseline on plain standard containers ---

using Member = std::pair<std::uint32_t, std::uint16_t>;  // port, VLAN

struct Plain {
  Size size;
  std::map<std::uint16_t, std::vector<std::uint32_t>> vlanPorts;
  std::vector<std::vector<std::uint16_t>> routeVlans;
  std::set<std::vector<Member>> shared;
  std::vector<std::vector<Member> const *> routeSets;

  explicit Plain(Size s) : size(s) {
    for (unsigned v = 0; v <= s.pool; ++v) {
      std::uint16_t const vlan = v < s.pool ? poolVlan(v) : 999;
      for (unsigned p = 0; p < s.ports; ++p) vlanPorts[vlan].push_back(Nivo::IntfId(port(p)).value());
    }
    for (unsigned i = 0; i < routeCount; ++i) {
      std::vector<std::uint16_t> v;
      for (unsigned k : outputs(s, i)) v.push_back(poolVlan(k));
      routeVlans.push_back(v);
    }
    routeSets.resize(routeCount);
  }
  // The route's members from its VLANs, de-duplicated against every set seen.
  void full(unsigned i) {
    std::set<Member> members;
    for (std::uint16_t v : routeVlans[i])
      for (std::uint32_t p : vlanPorts.at(v)) members.emplace(p, v);
    routeSets[i] = &*shared.emplace(members.begin(), members.end()).first;
  }
  // full() with the members of four VXLAN tunnels and an MVPN tunnel, and the route's de-duplicated
  // (tunnel, version) list.
  std::map<std::uint32_t, std::pair<std::uint64_t, std::vector<Member>>> tunnels;
  std::set<std::vector<std::pair<std::uint32_t, std::uint64_t>>> sharedVersions;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>> const *> routeVersions;
  void tunnelsIs() {
    for (std::uint32_t t = 0; t <= tunnelCount; ++t)
      tunnels[t] = {1 + t, {Member(Nivo::IntfId("Ethernet110").value(), static_cast<std::uint16_t>(t))}};
    routeVersions.resize(routeCount);
  }
  void fullWithTunnels(unsigned i) {
    std::set<Member> members;
    for (std::uint16_t v : routeVlans[i])
      for (std::uint32_t p : vlanPorts.at(v)) members.emplace(p, v);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> versions;
    for (std::uint32_t t = 0; t <= tunnelCount; ++t) {
      auto const &[version, tm] = tunnels.at(t);
      members.insert(tm.begin(), tm.end());
      versions.emplace_back(t, version);
    }
    routeSets[i] = &*shared.emplace(members.begin(), members.end()).first;
    routeVersions[i] = &*sharedVersions.insert(std::move(versions)).first;
  }
  // The previous members with one VLAN's ports added or removed.
  void incremental(unsigned i, bool add) {
    std::vector<Member> members = *routeSets[i];
    if (add) {
      for (std::uint32_t p : vlanPorts.at(999)) members.emplace_back(p, 999);
      std::sort(members.begin(), members.end());
    } else {
      std::erase_if(members, [](Member const &m) { return m.second == 999; });
    }
    routeSets[i] = &*shared.insert(std::move(members)).first;
  }
};

void BM_PlainFull(benchmark::State &state, Size size) {
  Plain p(size);
  std::uint64_t allocs = 0, computed = 0;
  for (auto _ : state) {
    std::uint64_t const before = heapCalls;
    auto const start = Clock::now();
    for (unsigned i = 0; i < routeCount; ++i) p.full(i);
    auto const end = Clock::now();
    allocs += heapCalls - before;
    computed += routeCount;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  report(state, allocs, computed);
  state.counters["dedup_ratio"] = static_cast<double>(routeCount) / static_cast<double>(p.shared.size());
}

void BM_PlainFullTunnels(benchmark::State &state, Size size) {
  Plain p(size);
  p.tunnelsIs();
  std::uint64_t allocs = 0, computed = 0;
  for (auto _ : state) {
    std::uint64_t const before = heapCalls;
    auto const start = Clock::now();
    for (unsigned i = 0; i < routeCount; ++i) p.fullWithTunnels(i);
    auto const end = Clock::now();
    allocs += heapCalls - before;
    computed += routeCount;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  report(state, allocs, computed);
}

void BM_PlainIncrementalOne(benchmark::State &state, Size size, bool add) {
  Plain p(size);
  for (unsigned i = 0; i < routeCount; ++i) p.full(i);
  std::uint64_t allocs = 0, computed = 0;
  for (auto _ : state) {
    double seconds = 0;
    for (bool const on : {true, false}) {
      std::uint64_t const before = heapCalls;
      auto const start = Clock::now();
      for (unsigned i = 0; i < routeCount; ++i) p.incremental(i, on);
      auto const end = Clock::now();
      if (on != add) continue;
      seconds = std::chrono::duration<double>(end - start).count();
      allocs += heapCalls - before;
      computed += routeCount;
    }
    state.SetIterationTime(seconds);
  }
  report(state, allocs, computed);
}

void BM_PlainIncremental(benchmark::State &state, Size size) {
  Plain p(size);
  for (unsigned i = 0; i < routeCount; ++i) p.full(i);
  std::uint64_t allocs = 0, computed = 0;
  bool add = true;
  for (auto _ : state) {
    std::uint64_t const before = heapCalls;
    auto const start = Clock::now();
    for (unsigned i = 0; i < routeCount; ++i) p.incremental(i, add);
    auto const end = Clock::now();
    add = !add;
    allocs += heapCalls - before;
    computed += routeCount;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  report(state, allocs, computed);
}

// The typical full computation and its baseline, pass for pass in turn (bench/InTurn.h): the
// counter ratio is their time's quotient over the repetition, and its median over repetitions
// holds on a machine whose speed drifts between the rows above.
//
// With tunnels, the tunnel table's computation against the tunnel baseline; incremental, each pass
// is the recomputation after the toggled interface was added or removed (untimed, as in
// BM_Incremental), against the same baseline, so its ratio compares with the full one's.
void BM_FullPaired(benchmark::State &state, World::Form form, Size size, bool inSlice, bool tunnels = false,
                   bool incremental = false) {
  Table t(size, form, tunnels);
  Plain p(size);
  if (tunnels) p.tunnelsIs();
  bool on = true;
  Clock::duration ours{}, plain{};
  Clock::duration pass{};  // this iteration's computation pass
  std::uint64_t allocs = 0;
  auto runOurs = [&] {
    if (incremental) {
      t.toggle(on);
      on = !on;
    }
    std::uint64_t const before = heapCalls;
    auto const start = Clock::now();
    {
      std::optional<Fanorel::ReviewPassScope> slice;
      if (inSlice) slice.emplace();
      for (auto const &r : t.routes) benchmark::DoNotOptimize(t.compute(r));
    }
    pass = Clock::now() - start;
    allocs += heapCalls - before;
    ours += pass;
  };
  auto runPlain = [&] {
    auto const start = Clock::now();
    if (tunnels)
      for (unsigned i = 0; i < routeCount; ++i) p.fullWithTunnels(i);
    else
      for (unsigned i = 0; i < routeCount; ++i) p.full(i);
    plain += Clock::now() - start;
  };
  unsigned turn = 0;
  for (auto _ : state) {
    inTurn(turn, runOurs, runPlain);
    state.SetIterationTime(std::chrono::duration<double>(pass).count());
  }
  auto const perRoute = [&](Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count() / (static_cast<double>(state.iterations()) * routeCount);
  };
  state.counters["ns_per_route"] = perRoute(ours);
  state.counters["plain_ns_per_route"] = perRoute(plain);
  state.counters["allocs_per_route"] =
      static_cast<double>(allocs) / (static_cast<double>(state.iterations()) * routeCount);
  state.counters["ratio"] = quotient(static_cast<double>(ours.count()), static_cast<double>(plain.count()));
}

void configure(benchmark::internal::Benchmark *b) {
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Full, vesk_typical, World::Form::vesk, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_Full, pelgar_typical, World::Form::pelgar, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_PlainFull, typical, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullInSlice, vesk_typical, World::Form::vesk, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullInSlice, pelgar_typical, World::Form::pelgar, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, vesk_typical, World::Form::vesk, typical, false)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, pelgar_typical, World::Form::pelgar, typical, false)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, vesk_typical_in_slice, World::Form::vesk, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, pelgar_typical_in_slice, World::Form::pelgar, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_Incremental, vesk_typical, World::Form::vesk, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_Incremental, pelgar_typical, World::Form::pelgar, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_PlainIncremental, typical, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_IncrementalOne, vesk_typical_add, World::Form::vesk, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_IncrementalOne, pelgar_typical_add, World::Form::pelgar, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_PlainIncrementalOne, typical_add, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_IncrementalOne, vesk_typical_remove, World::Form::vesk, typical, false)->Apply(configure);
BENCHMARK_CAPTURE(BM_IncrementalOne, pelgar_typical_remove, World::Form::pelgar, typical, false)->Apply(configure);
BENCHMARK_CAPTURE(BM_PlainIncrementalOne, typical_remove, typical, false)->Apply(configure);
BENCHMARK_CAPTURE(BM_Full, vesk_tunnels, World::Form::vesk, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_Full, pelgar_tunnels, World::Form::pelgar, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_Incremental, vesk_tunnels, World::Form::vesk, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_Incremental, pelgar_tunnels, World::Form::pelgar, typical, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_PlainFullTunnels, tunnels, typical)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, vesk_tunnels, World::Form::vesk, typical, false, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, pelgar_tunnels, World::Form::pelgar, typical, false, true)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, vesk_tunnels_incremental, World::Form::vesk, typical, false, true, true)
    ->Apply(configure);
BENCHMARK_CAPTURE(BM_FullPaired, pelgar_tunnels_incremental, World::Form::pelgar, typical, false, true, true)
    ->Apply(configure);
BENCHMARK_CAPTURE(BM_Full, vesk_large, World::Form::vesk, large)->Apply(configure);
BENCHMARK_CAPTURE(BM_Full, pelgar_large, World::Form::pelgar, large)->Apply(configure);
BENCHMARK_CAPTURE(BM_PlainFull, large, large)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullInSlice, vesk_large, World::Form::vesk, large)->Apply(configure);
BENCHMARK_CAPTURE(BM_FullInSlice, pelgar_large, World::Form::pelgar, large)->Apply(configure);
BENCHMARK_CAPTURE(BM_Incremental, vesk_large, World::Form::vesk, large)->Apply(configure);
BENCHMARK_CAPTURE(BM_Incremental, pelgar_large, World::Form::pelgar, large)->Apply(configure);
BENCHMARK_CAPTURE(BM_PlainIncremental, large, large)->Apply(configure);
BENCHMARK(BM_MemoryPerRoute)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
