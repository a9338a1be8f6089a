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
//   Decap/Intake/<m>    20480 new routes entering the route table (the intake's notice of a new key)
//                       with the decapsulation machine watching (m=1) or nobody (m=0); per_route is
//                       CPU ns per route, so the machine's own cost is the difference of the two
//   Decap/Version/<m>   one version change on each of the 20480 routes, accepting VLAN, output set
//                       and bud role unchanged (the review's rewrite of an unchanged route), with
//                       (m=1) or without (m=0) the machine
//   Baseline/DecapIntake/<m>, Baseline/DecapVersion/<m>  the same on standard containers: the
//                       route table a std::map of route records; with m=1 the rule per route (the
//                       reverse index a std::unordered_map of group -> vector of sources, a
//                       reactor record per route in a std::unordered_map, the decap routes a
//                       std::set looked up for (S,G) and (*,G), the output a std::unordered_map
//                       written or erased). Goal: the machine's share, Decap/X/1 - Decap/X/0,
//                       within a few times the baseline's, Baseline/X/1 - Baseline/X/0
//   Her/Version/<1000>  a HER tunnel status version moving on, marking the VTEP's underlay tunnel
//                       in 1000 VRFs, the dirty bit fresh in each; ns_per_vrf. Goal: a few hash
//                       look-ups per VRF
//
//   bench_vxlan   (registered with 5 repetitions)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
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

// The keys of the intake and version rows, in the order of the road's intake (group by group).
std::vector<Key> const &decapKeys() {
  static std::vector<Key> const keys = [] {
    std::vector<Key> k;
    for (unsigned g = 0; g < groups; ++g)
      for (unsigned s = 0; s < perGroup; ++s) k.emplace_back(sourceAddr(g, s), groupAddr(g));
    return k;
  }();
  return keys;
}

void perRoute(benchmark::State &state) {
  state.counters["per_route"] = benchmark::Counter(static_cast<double>(decapKeys().size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// A default VRF table with the decap routes of World but no routes, and the machine when asked.
struct DecapWorld {
  Vorn::Ptr<Fanorel::MrouteTable> table =
      Vorn::make<Fanorel::MrouteTable>(L3::VrfName("default"), Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::IpTunnelDecapConfig> config =
      Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decapConfig");
  Vorn::Ptr<Fanorel::MrouteVxlanDecapTable> out = Vorn::make<Fanorel::MrouteVxlanDecapTable>("decapTable");
  Vorn::PtrConst<Fanorel::OifSet> oifs;
  Vorn::Ptr<Fanorel::MrouteVxlanDecapTableSm> sm;
  explicit DecapWorld(bool machine) {
    Tumo::eventLoop().resetForTest();
    Fanorel::PortVlanSet pv;
    pv.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet1"), Bridging::VlanId(100)));
    oifs = Vorn::make<Fanorel::OifSet>(pv);
    for (unsigned g = 0; g < decapGroups; ++g)
      config->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(IpGenAddr(), groupAddr(g)).wcRoute()));
    if (machine) sm = Fanorel::MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(table, config, out);
  }
  void fill() {
    for (auto const &k : decapKeys()) {
      auto const r = table->mrouteIs(k);
      r->acceptingVlanIdIs(Bridging::VlanIdOrNone(100));
      r->oifSetIs(oifs);
      r->versionIs(1);
    }
  }
  ~DecapWorld() {
    sm = nullptr;
    Tumo::eventLoop().resetForTest();
  }
};

// The timed passes apart, so an instruction count can be taken of them alone
// (valgrind --tool=callgrind --toggle-collect='*decapIntakePass*').
[[gnu::noinline]] void decapIntakePass(Fanorel::MrouteTable &table) {
  for (auto const &k : decapKeys()) benchmark::DoNotOptimize(table.mrouteIs(k).get());
}

[[gnu::noinline]] void decapVersionPass(std::vector<Vorn::Ptr<Fanorel::Mroute>> const &routes, std::uint32_t version) {
  for (auto const &r : routes) r->versionIs(version);
}

void DecapIntake(benchmark::State &state) {
  DecapWorld w(state.range(0) != 0);
  for (auto _ : state) {
    decapIntakePass(*w.table);
    state.PauseTiming();
    w.table->mrouteDelAll();
    state.ResumeTiming();
  }
  perRoute(state);
}

void DecapVersion(benchmark::State &state) {
  DecapWorld w(state.range(0) != 0);
  w.fill();
  std::vector<Vorn::Ptr<Fanorel::Mroute>> routes;
  for (auto const &k : decapKeys()) routes.push_back(w.table->mroute(k));
  std::uint32_t version = 1;
  for (auto _ : state) {
    decapVersionPass(routes, ++version);
  }
  if (w.sm && w.out->mrouteVxlanDecapCount() != decapGroups * perGroup) state.SkipWithError("entries missing");
  perRoute(state);
}

// The baselines' plain state: route records in a std::map, and with the rule its reverse index,
// reactor records, decap routes and output.
struct PlainDecap {
  struct Route {
    std::uint16_t vlan = 0;
    bool toCpu = false;
    std::uint32_t members = 0;
    std::uint32_t version = 0;
  };
  struct Entry {
    std::uint16_t vlan;
    bool bud;
  };
  struct KeyHasher {
    std::size_t operator()(Key const &k) const noexcept { return k.hash(); }
  };
  struct PrefixHasher {
    std::size_t operator()(Nivo::IpGenPrefix const &p) const noexcept { return p.hash(); }
  };
  struct Reactor {
    Route const *route;
    Key key;
  };
  bool rule;
  std::map<Key, std::unique_ptr<Route>> table;
  std::unordered_map<Nivo::IpGenPrefix, std::vector<Nivo::IpGenPrefix>, PrefixHasher> bySource;
  std::unordered_map<Key, Reactor, KeyHasher> reactors;
  std::set<std::pair<IpGenAddr, IpGenAddr>> decap;
  std::unordered_map<Key, Entry, KeyHasher> out;

  explicit PlainDecap(bool withRule) : rule(withRule) {
    for (unsigned g = 0; g < decapGroups; ++g) decap.emplace(IpGenAddr(), groupAddr(g));
  }
  void check(Key const &k, Route const &r) {
    auto &sources = bySource[k.group()];
    Nivo::IpGenPrefix const s = k.source();
    if (std::find(sources.begin(), sources.end(), s) == sources.end()) sources.push_back(s);
    if (r.vlan == 0 || r.toCpu) {
      out.erase(k);
      return;
    }
    IpGenAddr const g = k.groupAddr();
    if (!decap.count({k.sourceAddr(), g}) && !decap.count({IpGenAddr(), g})) {
      out.erase(k);
      return;
    }
    out[k] = Entry{r.vlan, r.members > 0};
  }
  Route *add(Key const &k) {
    auto [it, isNew] = table.try_emplace(k);
    if (isNew) it->second = std::make_unique<Route>();
    if (rule) {
      check(k, *it->second);
      reactors.try_emplace(k, Reactor{it->second.get(), k});
    }
    return it->second.get();
  }
  void version(Reactor const &re, std::uint32_t v) {
    const_cast<Route *>(re.route)->version = v;
    if (rule) check(re.key, *re.route);
  }
};

void BaselineDecapIntake(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto plain = std::make_unique<PlainDecap>(state.range(0) != 0);
    state.ResumeTiming();
    for (auto const &k : decapKeys()) benchmark::DoNotOptimize(plain->add(k));
    state.PauseTiming();
    plain = nullptr;
    state.ResumeTiming();
  }
  perRoute(state);
}

void BaselineDecapVersion(benchmark::State &state) {
  PlainDecap plain(state.range(0) != 0);
  std::vector<PlainDecap::Reactor> routes;
  for (auto const &k : decapKeys()) {
    auto *const r = plain.add(k);
    r->vlan = 100;
    r->members = 1;
    routes.push_back(PlainDecap::Reactor{r, k});
  }
  std::uint32_t version = 1;
  for (auto _ : state) {
    ++version;
    for (auto const &r : routes) plain.version(r, version);
  }
  perRoute(state);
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
BENCHMARK(DecapIntake)->Name("Decap/Intake")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(DecapVersion)->Name("Decap/Version")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BaselineDecapIntake)->Name("Baseline/DecapIntake")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BaselineDecapVersion)
    ->Name("Baseline/DecapVersion")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(HerVersion)->Name("Her/Version")->Arg(1000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
