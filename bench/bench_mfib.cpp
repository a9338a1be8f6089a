// The cost of the MFIB intake of one VRF, on 20480 routes (the mount capacity):
// (a) intake: one application's Vesk table of 20480 routes taken into an empty route table (the
//     new intake machine's start-up walk), routes per second;
// (b) priority change: a second application publishes 1k of those routes at a higher priority
//     (each takes the route over) and withdraws them again (each falls back to the first
//     application), routes per second;
// (c) an update of a lower-priority application: one look-up, nothing written.
// The review is off: only the intake is measured.
//
// Baselines do the same irreducible work on plain standard containers in the same run: a
// std::map of route key to (priority, route value) filled from a vector, the 1k replacements and
// restorations through find, and one find with a priority compare. IntakePaired runs (a) and its
// baseline in turn, for a machine whose speed drifts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "bench/InTurn.h"
#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "pkg/routing/MfibVrfAdapter.h"
#include "tumo/EventLoop.h"

namespace {

using Fanorel::Mira;
using Routing::Multicast::Fib::MfibAppType;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
using VeskRoute = Vesk::Multicast::Fib::Route;

constexpr unsigned routeCount = 20480;
constexpr unsigned changed = 1000;

RouteKey key(unsigned i) {
  return RouteKey(Nivo::IpGenAddr(Nivo::IpAddr(0x0a000000u + i)), Nivo::IpGenAddr(Nivo::IpAddr(0xef000000u + i)));
}

VeskRoute route(unsigned i, std::uint8_t priority) {
  VeskRoute r(key(i));
  r.iif = Nivo::IntfId("Vlan10");
  r.routePriority = priority;
  r.intfFlagsIs(static_cast<Vesk::Multicast::Fib::OifIndex>(i % 64), Routing::Multicast::Fib::IntfFlag::forward);
  return r;
}

struct Vrf {
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
  Vorn::Ptr<Routing::Multicast::Fib::Config> mfibConfig = Vorn::make<Routing::Multicast::Fib::Config>("red");
  Vorn::Ptr<IntfVlanId::Table> intfVlan = Vorn::make<IntfVlanId::Table>("intfVlan");
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfAdapter> adapter =
      Vorn::make<Routing::Multicast::Fib::MfibVrfAdapter>("red");
  Vorn::Ptr<Fanorel::MiraRoot> root;
  Vorn::Ptr<Fanorel::MrouteTable> table;
  Vorn::Ptr<Mira> mira;

  Vrf() {
    Tumo::eventLoop().resetForTest();
    status->routingAllowedIs(true);
    mfibConfig->mcastRoutingEnabledIs(true);
    intfVlan->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
    Fanorel::MiraRoot::Inputs in;
    in.mrouteTableColl = coll;
    in.status = status;
    in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(nullptr);
    root = Fanorel::MiraRoot::MiraRootIs(in);
    root->schedulerRootIs(Vorn::make<Tumo::TaskScheduler>());
    table = coll->vrfMrouteTableIs(L3::VrfName("red"));
    mira = Mira::MiraIs(table->vrfName(), table, nullptr, nullptr, nullptr, nullptr, mfibConfig, status, nullptr,
                        nullptr, intfVlan, Fanorel::LagOperation::keepLag, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, in.ipGenStatus, nullptr, nullptr, nullptr, nullptr,
                        Vorn::make<Fanorel::DirtyChangeSet>(), root.get());
    mira->reviewDisabledIs(true);
    root->miraIs(mira);
    mira->nsfMiraEnabledIs(true);
    mira->mfibVrfAdapterIs(adapter);
  }
  ~Vrf() {
    mira = nullptr;
    root = nullptr;
    Tumo::eventLoop().resetForTest();
  }
  // The application's table as its writer leaves it: its walk order is built here, by a first
  // walk, since building it is the stand-in writer's work and not the intake's.
  Vorn::Ptr<Vesk::Multicast::Fib::Status> filled(char const *name, std::uint8_t priority) const {
    auto s = Vorn::make<Vesk::Multicast::Fib::Status>(name);
    for (unsigned i = 0; i < routeCount; ++i) s->routeIs(route(i, priority));
    benchmark::DoNotOptimize(s->routeIter());
    return s;
  }
};

void routesPerSecond(benchmark::State &state, std::uint64_t perIteration) {
  state.counters["routes_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * perIteration), benchmark::Counter::kIsRate);
}

// Per iteration, untimed: a new VRF and a full application table, and their teardown; timed: the
// start-up walk of the intake over it, then `after` (which returns an error text, or null).
template <class After>
void intakeEach(benchmark::State &state, After after) {
  for (auto _ : state) {
    state.PauseTiming();
    auto vrf = std::make_unique<Vrf>();
    auto s = vrf->filled("sparsemode", 5);
    state.ResumeTiming();
    vrf->adapter->veskPtrIs(MfibAppType::sparsemode, s);
    char const *const error = after(*vrf);
    state.PauseTiming();
    if (error) state.SkipWithError(error);
    vrf.reset();
    s = nullptr;
    state.ResumeTiming();
  }
  routesPerSecond(state, routeCount);
}

// (a) The start-up walk of a new machine over a full application table, into an empty table.
void BM_IntakeOneApplication(benchmark::State &state) {
  intakeEach(state, [](Vrf &vrf) { return vrf.table->mrouteCount() == routeCount ? nullptr : "intake incomplete"; });
}

// (d) The intake and the first walk of the table in key order.
void BM_IntakeAndFirstWalk(benchmark::State &state) {
  intakeEach(state, [](Vrf &vrf) {
    unsigned walked = 0;
    for (auto c = vrf.table->mrouteCursor(); !c.done(); c.advance()) ++walked;
    return walked == routeCount ? nullptr : "walk incomplete";
  });
}

struct BaselineRoute {
  std::uint8_t priority;
  VeskRoute value;
};

// The baselines of the intake rows: the same table built in a std::map, then `after` on it.
template <class After>
void baselineIntakeEach(benchmark::State &state, After after) {
  std::vector<VeskRoute> source;
  for (unsigned i = 0; i < routeCount; ++i) source.push_back(route(i, 5));
  for (auto _ : state) {
    std::map<RouteKey, BaselineRoute> table;
    for (auto const &r : source) table.emplace(r.key, BaselineRoute{r.routePriority, r});
    after(table);
  }
  routesPerSecond(state, routeCount);
}

void BM_IntakeOneApplicationBaseline(benchmark::State &state) {
  baselineIntakeEach(state, [](std::map<RouteKey, BaselineRoute> &table) { benchmark::DoNotOptimize(table); });
}

void BM_IntakeAndFirstWalkBaseline(benchmark::State &state) {
  baselineIntakeEach(state, [](std::map<RouteKey, BaselineRoute> const &table) {
    unsigned walked = 0;
    for (auto const &e : table) walked += e.second.priority != 0;
    benchmark::DoNotOptimize(walked);
  });
}

// (a) and its baseline in turn (bench/InTurn.h): ratio is the quotient of their times over the
// repetition, the figure to read where the machine's speed drifts between the rows above.
void BM_IntakePaired(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  std::vector<VeskRoute> source;
  for (unsigned i = 0; i < routeCount; ++i) source.push_back(route(i, 5));
  Clock::duration ours{}, base{};
  auto runOurs = [&] {
    auto vrf = std::make_unique<Vrf>();
    auto s = vrf->filled("sparsemode", 5);
    auto const start = Clock::now();
    vrf->adapter->veskPtrIs(MfibAppType::sparsemode, s);
    ours += Clock::now() - start;
    if (vrf->table->mrouteCount() != routeCount) state.SkipWithError("intake incomplete");
  };
  auto runBase = [&] {
    auto const start = Clock::now();
    {
      std::map<RouteKey, BaselineRoute> table;
      for (auto const &r : source) table.emplace(r.key, BaselineRoute{r.routePriority, r});
      benchmark::DoNotOptimize(table);
    }
    base += Clock::now() - start;
  };
  unsigned turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    inTurn(turn, runOurs, runBase);
    state.ResumeTiming();
  }
  state.counters["ratio"] = quotient(static_cast<double>(ours.count()), static_cast<double>(base.count()));
}

// (b) 1k routes taken over by a higher-priority application and handed back on its withdrawal.
void BM_PriorityChange1k(benchmark::State &state) {
  Vrf vrf;
  vrf.adapter->veskPtrIs(MfibAppType::staticMroute, vrf.filled("static", 5));
  auto const sparse = Vorn::make<Vesk::Multicast::Fib::Status>("sparsemode");
  vrf.adapter->veskPtrIs(MfibAppType::sparsemode, sparse);
  std::vector<VeskRoute> higher;
  for (unsigned i = 0; i < changed; ++i) higher.push_back(route(i * (routeCount / changed), 10));
  for (auto _ : state) {
    for (auto const &r : higher) sparse->routeIs(r);
    for (auto const &r : higher) sparse->routeDel(r.key);
    vrf.mira->dirtyMrouteDelAll();
  }
  routesPerSecond(state, 2 * changed);
}

void BM_PriorityChange1kBaseline(benchmark::State &state) {
  std::map<RouteKey, BaselineRoute> table;
  for (unsigned i = 0; i < routeCount; ++i) table.emplace(key(i), BaselineRoute{5, route(i, 5)});
  std::vector<VeskRoute> higher;
  for (unsigned i = 0; i < changed; ++i) higher.push_back(route(i * (routeCount / changed), 10));
  std::map<RouteKey, VeskRoute> other;  // the first application's routes, for the fall-back
  for (auto const &r : higher) {
    VeskRoute o = r;
    o.routePriority = 5;
    other.emplace(r.key, o);
  }
  for (auto _ : state) {
    for (auto const &r : higher) {
      auto &e = table.find(r.key)->second;
      if (e.priority <= r.routePriority) e = BaselineRoute{r.routePriority, r};
    }
    for (auto const &r : higher) table.find(r.key)->second = BaselineRoute{5, other.find(r.key)->second};
    benchmark::DoNotOptimize(table);
  }
  routesPerSecond(state, 2 * changed);
}

// (c) An update of a lower-priority application: one look-up, no write, no mark.
void BM_LowerPriorityUpdate(benchmark::State &state) {
  Vrf vrf;
  vrf.adapter->veskPtrIs(MfibAppType::sparsemode, vrf.filled("sparsemode", 10));
  auto const stat = Vorn::make<Vesk::Multicast::Fib::Status>("static");
  vrf.adapter->veskPtrIs(MfibAppType::staticMroute, stat);
  vrf.mira->dirtyMrouteDelAll();
  auto const sm = vrf.mira->mfibRouteSm(MfibAppType::staticMroute);
  VeskRoute const lower = route(routeCount / 2, 1);
  stat->routeIs(lower);
  for (auto _ : state) sm->handleRoute(lower.key);
  if (vrf.mira->dirtyMrouteCount() != 0) state.SkipWithError("a lower-priority update marked the route");
  routesPerSecond(state, 1);
}

void BM_LowerPriorityUpdateBaseline(benchmark::State &state) {
  std::map<RouteKey, BaselineRoute> table;
  for (unsigned i = 0; i < routeCount; ++i) table.emplace(key(i), BaselineRoute{10, route(i, 10)});
  std::map<RouteKey, VeskRoute> app;  // the lower application's own table
  VeskRoute const lower = route(routeCount / 2, 1);
  app.emplace(lower.key, lower);
  for (auto _ : state) {
    VeskRoute const &r = app.find(lower.key)->second;
    auto it = table.find(r.key);
    bool const wins = it->second.priority > r.routePriority;
    benchmark::DoNotOptimize(wins);
  }
  routesPerSecond(state, 1);
}

BENCHMARK(BM_IntakeOneApplication)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakeOneApplicationBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakePaired)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PriorityChange1k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PriorityChange1kBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowerPriorityUpdate);
BENCHMARK(BM_LowerPriorityUpdateBaseline);
BENCHMARK(BM_IntakeAndFirstWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakeAndFirstWalkBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
