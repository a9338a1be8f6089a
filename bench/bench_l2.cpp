// The L2 flood-set review over 4094 VLANs with 48 forwarding ports each: a full review (every
// VLAN flood set recomputed: the walk's dirty query, the VLAN expansion through the candidate
// filter, the director build, the shared output set) and the review after one port left
// forwarding on 100 VLANs (the walk queries all 4094 routes, 100 are recomputed and get a new
// shared set). Counters: ns per review, routes recomputed.
//
// The baseline does the same irreducible work on plain standard containers in the same run: per
// VLAN the forwarding ports read from a std::map topology, each looked up in a std::map VLAN
// status, the sorted member vector compared with the route's last one and, when it differs,
// interned in a std::map of shared sets; the incremental baseline tests a 4096-bit dirty set per
// route and recomputes the 100 marked VLANs.
//
// Run with --benchmark_repetitions=5 or as registered (medians of 5 repetitions).

#include <benchmark/benchmark.h>

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mira/MiraL2.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pvset/L2Floodset.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "state/dirty/DirtyInfo.h"
#include "state/route/MrouteTableColl.h"

namespace {

using PortState = Bridging::Topology::PortState;
namespace Fib = Routing::Multicast::Fib;

constexpr std::uint16_t vlans = 4094;
constexpr int portsPerVlan = 48;
constexpr std::uint16_t changedVlans = 100;

std::vector<Nivo::IntfId> const &ports() {
  static std::vector<Nivo::IntfId> const p = [] {
    std::vector<Nivo::IntfId> v;
    for (int i = 1; i <= portsPerVlan; ++i) v.emplace_back("Ethernet" + std::to_string(i));
    return v;
  }();
  return p;
}

struct World {
  Fanorel::PvSetRoot root;
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("brConfig");
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topo");
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MiraRouteDirector> director = Fanorel::miraRouteDirectorFactory();
  Vorn::Ptr<Fanorel::MrouteTable> table;
  Fanorel::L2FloodsetSettings settings;

  World() {
    root.configIs(Fanorel::miraConfigFactory());
    root.brConfigIs(brConfig);
    root.vlanStatusDirIs(vlanStatusDir);
    root.brTopoIs(brTopo);
    root.mrouteTableCollIs(coll);
    director->pvDirectorIs(Fanorel::miraPvDirectorFactory());
    root.routeDirectorIs(director);
    root.pvDirectorIs(director->pvDirector());
    coll->supportedRouteKeyTypesIs(Fib::vlanFloodset_);
    table = coll->l2FloodsetTableIs("MiraL2");
    for (std::uint16_t v = 1; v <= vlans; ++v) {
      Bridging::VlanId const vid(v);
      brConfig->vlanConfigIs(vid);
      auto topo = brTopo->vidToTopoMapIs(vid);
      auto status = vlanStatusDir->vlanStatusIs(vid);
      for (auto const &p : ports()) {
        topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(p, PortState::forwarding));
        status->vlanPortStatusIs(p, Bridging::VlanPortStatus(2));
      }
      table->mrouteIs(Fib::makeRouteKeyVlanFloodset(vid));
    }
  }

  // One walk of the table under `dirt`; the routes recomputed.
  std::uint64_t review(Fanorel::DirtyInfo const &dirt) {
    std::uint64_t n = 0;
    for (auto c = table->mrouteCursor(); !c.done(); c.advance()) {
      auto const &route = c.entry().second;
      if (!Fanorel::MiraL2::floodsetDirty(dirt, *route)) continue;
      Fanorel::computeL2Floodset(root, settings, route);
      ++n;
    }
    return n;
  }
  void portState(std::uint16_t v, PortState s) {
    brTopo->vidToTopoMap(Bridging::VlanId(v))->topoPortConfigIs(Bridging::Topology::TopoPortConfig(ports()[0], s));
  }
};

void report(benchmark::State &state, std::uint64_t recomputed) {
  state.counters["ns_per_review"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["recomputed"] = static_cast<double>(recomputed);
}

void BM_L2FullReview(benchmark::State &state) {
  World w;
  Fanorel::DirtyInfo all;
  for (unsigned i = 0; i < Fanorel::DirtyVlanBitSet::words; ++i)
    all.dirtyVlanBitSet().bmArrayIs(i, Fanorel::DirtyInfo::allBits);
  std::uint64_t n = w.review(all);
  for (auto _ : state) n = w.review(all);
  report(state, n);
}
BENCHMARK(BM_L2FullReview)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_L2PortLeavesForwarding(benchmark::State &state) {
  World w;
  Fanorel::DirtyInfo all;
  for (unsigned i = 0; i < Fanorel::DirtyVlanBitSet::words; ++i)
    all.dirtyVlanBitSet().bmArrayIs(i, Fanorel::DirtyInfo::allBits);
  w.review(all);
  Fanorel::DirtyInfo some;
  for (std::uint16_t v = 1; v <= changedVlans; ++v) some.dirtyVlanBitSet().vlanIs(Bridging::VlanIdOrNone(v), true);
  bool leave = true;
  std::uint64_t n = 0;
  for (auto _ : state) {
    for (std::uint16_t v = 1; v <= changedVlans; ++v)
      w.portState(v, leave ? PortState::discarding : PortState::forwarding);
    leave = !leave;
    n = w.review(some);
  }
  report(state, n);
}
BENCHMARK(BM_L2PortLeavesForwarding)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// --- Baseline: the same work on standard containers ---

struct Baseline {
  using Members = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
  std::map<std::uint16_t, std::map<std::uint32_t, bool>> topo;             // VLAN -> port -> forwarding
  std::map<std::uint16_t, std::map<std::uint32_t, std::uint8_t>> status;  // VLAN -> port -> state
  std::map<Members, std::shared_ptr<Members const>> interned;
  std::map<std::uint16_t, std::shared_ptr<Members const>> routes;

  Baseline() {
    for (std::uint16_t v = 1; v <= vlans; ++v)
      for (int p = 1; p <= portsPerVlan; ++p) {
        topo[v][static_cast<std::uint32_t>(p)] = true;
        status[v][static_cast<std::uint32_t>(p)] = 2;
      }
  }
  void compute(std::uint16_t v) {
    Members m;
    m.reserve(portsPerVlan);
    auto const &st = status[v];
    for (auto const &[port, fwd] : topo[v])
      if (fwd && st.count(port)) m.emplace_back(port, v);
    auto &route = routes[v];
    if (route && *route == m) return;
    auto &shared = interned[m];
    if (!shared) shared = std::make_shared<Members const>(m);
    route = shared;
  }
  std::uint64_t review(std::bitset<4096> const &dirt) {
    std::uint64_t n = 0;
    for (std::uint16_t v = 1; v <= vlans; ++v) {
      if (!dirt.test(v)) continue;
      compute(v);
      ++n;
    }
    return n;
  }
};

void BM_L2FullReviewBaseline(benchmark::State &state) {
  Baseline b;
  std::bitset<4096> all;
  all.set();
  std::uint64_t n = b.review(all);
  for (auto _ : state) n = b.review(all);
  report(state, n);
}
BENCHMARK(BM_L2FullReviewBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_L2PortLeavesForwardingBaseline(benchmark::State &state) {
  Baseline b;
  std::bitset<4096> all;
  all.set();
  b.review(all);
  std::bitset<4096> some;
  for (std::uint16_t v = 1; v <= changedVlans; ++v) some.set(v);
  bool leave = true;
  std::uint64_t n = 0;
  for (auto _ : state) {
    for (std::uint16_t v = 1; v <= changedVlans; ++v) b.topo[v][1] = !leave;
    leave = !leave;
    n = b.review(some);
  }
  report(state, n);
}
BENCHMARK(BM_L2PortLeavesForwardingBaseline)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
