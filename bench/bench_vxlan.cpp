// The VXLAN decapsulation table, the PIM tunnel configuration walk and the HER underlay marks over
// a default VRF of 20480 routes on 1024 groups, 20 routes per group, one of them sourced at the
// local VTEP:
//
//   Decap/Start         the decapsulation machine's start: every route checked, the reverse index
//                       built; 200 groups have a (*,G) decap route (4000 entries of the 4096)
//   Decap/GroupChange   one (*,G) decap route added and removed (20 routes checked each time);
//                       per_change is CPU ns per change. Goal: under 1/100 of Decap/Start
//   Pim/FirstReview     a PIM tunnel configuration machine's first walk over the table once it is
//                       initialised (the machine made before), reviewing the 20480 queued routes and
//                       writing the 1024 configurations of the VTEP's routes; Baseline/PimReview the
//                       same look-ups (route, VTEP source, group in use, computed route, the
//                       configuration looked up or written) over a std::set backlog of the same keys
//                       on standard containers. Goal: within 3x the baseline
//   Her/Version/<1000>  a HER tunnel status version moving on, marking the VTEP's underlay tunnel
//                       in 1000 VRFs, the dirty bit fresh in each; ns_per_vrf. Goal: a few hash
//                       look-ups per VRF
//
//   bench_vxlan   (registered with 5 repetitions)

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "overlay/MiraHerUnderlaySm.h"
#include "overlay/MrouteVxlanDecapTableSm.h"
#include "overlay/PimTunnelConfigSm.h"
#include "state/pvset/OifSet.h"
#include "tumo/EventLoop.h"

namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;
using Nivo::IpGenAddr;
using Routing::Multicast::IpTunnelDecapRoute;
using Routing::Multicast::UnderlayRoute;

constexpr unsigned groups = 1024, perGroup = 20, decapGroups = 200;
IpGenAddr const vtep(Nivo::IpAddr(0x0a0000ffu));
IpGenAddr groupAddr(unsigned g) { return IpGenAddr(Nivo::IpAddr(0xef010000u + g)); }
// Source 0 of every group is the local VTEP.
IpGenAddr sourceAddr(unsigned g, unsigned s) { return s == 0 ? vtep : IpGenAddr(Nivo::IpAddr(0x0b000000u + g * 32 + s)); }

struct World {
  Vorn::Ptr<Fanorel::MrouteTable> table =
      Vorn::make<Fanorel::MrouteTable>(L3::VrfName("default"), Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::IpTunnelDecapConfig> config =
      Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decapConfig");
  Vorn::Ptr<Fanorel::MrouteVxlanDecapTable> out = Vorn::make<Fanorel::MrouteVxlanDecapTable>("decapTable");
  World() {
    Tumo::eventLoop().resetForTest();
    Fanorel::PortVlanSet pv;
    pv.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet1"), Bridging::VlanId(100)));
    auto const oifs = Vorn::make<Fanorel::OifSet>(pv);
    for (unsigned g = 0; g < groups; ++g)
      for (unsigned s = 0; s < perGroup; ++s) {
        auto const r = table->mrouteIs(Key(sourceAddr(g, s), groupAddr(g)));
        r->acceptingVlanIdIs(Bridging::VlanIdOrNone(100));
        r->oifSetIs(oifs);
        r->versionIs(1);
      }
    table->mroutesInitializedIs(true);
    for (unsigned g = 0; g < decapGroups; ++g)
      config->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(IpGenAddr(), groupAddr(g)).wcRoute()));
  }
  ~World() { Tumo::eventLoop().resetForTest(); }
};

void DecapStart(benchmark::State &state) {
  World w;
  for (auto _ : state) {
    auto sm = Fanorel::MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(w.table, w.config, w.out);
    benchmark::DoNotOptimize(sm.get());
    state.PauseTiming();
    sm = nullptr;
    w.out->mrouteVxlanDecapDelAll();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(decapGroups * perGroup);
}

void DecapGroupChange(benchmark::State &state) {
  World w;
  auto sm = Fanorel::MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(w.table, w.config, w.out);
  UnderlayRoute const wc = UnderlayRoute(IpGenAddr(), groupAddr(groups - 1)).wcRoute();
  for (auto _ : state) {
    w.config->decapRouteIs(IpTunnelDecapRoute(wc));
    w.config->decapRouteDel(wc);
  }
  state.counters["per_change"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PimFirstReview(benchmark::State &state) {
  World w;
  auto const enabled = Vorn::make<Vxlan::EnabledStatus>("enabled");
  enabled->vtepAddrV4Is(Nivo::IpAddr(0x0a0000ffu));
  auto const merged = Fanorel::EncapGroupStatus::EncapGroupStatusIs();
  for (unsigned g = 0; g < groups; ++g) merged->groupIs(groupAddr(g), Irb::Multicast::Domain::local);
  auto const scheduler = Vorn::make<Tumo::TaskScheduler>();
  for (auto _ : state) {
    // The machine is made while the table is not initialised; the walk starts when it is.
    state.PauseTiming();
    w.table->mroutesInitializedIs(false);
    auto const dir = Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("tunnelConfig");
    auto sm = Fanorel::PimTunnelConfigSm::PimTunnelConfigSmIs(scheduler, w.table, enabled, merged, dir);
    Tumo::eventLoop().runUntilIdle();
    state.ResumeTiming();
    w.table->mroutesInitializedIs(true);
    Tumo::eventLoop().runUntilIdle();
    state.PauseTiming();
    if (dir->config().size() != groups) state.SkipWithError("configurations missing");
    sm = nullptr;
    Tumo::eventLoop().runUntilIdle();
    state.ResumeTiming();
  }
}

// The same review on standard containers, with the same key types: the backlog as a
// std::set of route keys, the routes in a std::map by key (the route table is ordered), the
// groups in use with their domain in a std::unordered_map, the configurations in a std::map by
// group; per key the route look-up, the VTEP, group and computed checks, and the configuration
// looked up (inactive route) or written.
void BaselinePimReview(benchmark::State &state) {
  struct Route {
    std::uint32_t version;
    std::vector<std::uint64_t> pv;
  };
  struct Config {
    IpGenAddr src;
    std::vector<std::uint64_t> pv;
    int domain = 0;
    bool marked = false;
  };
  struct Hasher {
    std::size_t operator()(IpGenAddr const &a) const noexcept { return a.hash(); }
  };
  std::map<Key, Route> routes;
  for (unsigned g = 0; g < groups; ++g)
    for (unsigned s = 0; s < perGroup; ++s) routes[Key(sourceAddr(g, s), groupAddr(g))] = {1, {std::uint64_t(1) << 32 | 100}};
  std::unordered_map<IpGenAddr, int, Hasher> inUse;
  for (unsigned g = 0; g < groups; ++g) inUse[groupAddr(g)] = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::set<Key> backlog;
    for (auto const &[k, r] : routes) backlog.insert(k);
    state.ResumeTiming();
    std::map<IpGenAddr, Config> configs;
    while (!backlog.empty()) {
      Key const k = *backlog.begin();
      auto const r = routes.find(k);
      IpGenAddr const grp = k.groupAddr(), src = k.sourceAddr();
      auto const use = inUse.find(grp);
      bool const active = r != routes.end() && r->second.version != 0 && src == vtep && use != inUse.end() &&
                          !r->second.pv.empty();
      if (!active) {
        auto const c = configs.find(grp);
        if (c != configs.end() && c->second.src == src) {
          c->second.pv.clear();
          c->second.marked = true;
        }
      } else {
        auto &c = configs[grp];
        c.src = src;
        c.pv = r->second.pv;
        c.marked = false;
        c.domain = use->second;
      }
      backlog.erase(backlog.begin());
    }
    benchmark::DoNotOptimize(configs.size());
  }
}

// A root of one family with 1000 VRFs that have route state.
void HerVersion(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  unsigned const vrfs = static_cast<unsigned>(state.range(0));
  Fanorel::MiraRoot::Inputs in;
  in.mrouteTableColl = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(nullptr);
  in.info = Fanorel::MiraRootInfo::MiraRootInfoIs();
  auto root = Fanorel::MiraRoot::MiraRootIs(in);
  std::vector<Vorn::Ptr<Fanorel::MrouteTable>> tables;
  for (unsigned i = 0; i < vrfs; ++i) {
    L3::VrfName const vrf("vrf" + std::to_string(i));
    auto const t = in.mrouteTableColl->vrfMrouteTableIs(vrf);
    tables.push_back(t);
    root->miraIs(vrf, t, {}, {}, {}, {}, {}, {}, {}, {}, {}, in.lagOperation, {}, {}, {}, {}, {}, {}, in.ipGenStatus, {},
                 {}, {}, {}, Vorn::make<Fanorel::DirtyChangeSet>());
  }
  auto const herDir = Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>("herStatus");
  auto const status = herDir->tunnelStatusIs(Multicast::Tunnel::TunnelId::fromVxlanIR(IpGenAddr("10.0.0.1")));
  auto sm = Fanorel::MiraHerUnderlaySm::MiraHerUnderlaySmIs(root.get(), herDir, nullptr);
  std::uint64_t version = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto const &t : tables) t->dirtyInfoIs()->clear();
    state.ResumeTiming();
    status->versionIs(++version);
  }
  state.counters["ns_per_vrf"] = benchmark::Counter(static_cast<double>(state.iterations()) * vrfs * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  sm = nullptr;
  root = nullptr;
  Tumo::eventLoop().resetForTest();
}

}  // namespace

BENCHMARK(DecapStart)->Name("Decap/Start")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(DecapGroupChange)->Name("Decap/GroupChange")->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(PimFirstReview)->Name("Pim/FirstReview")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BaselinePimReview)->Name("Baseline/PimReview")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(HerVersion)->Name("Her/Version")->Arg(1000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
