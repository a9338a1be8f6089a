// One LAG member change through the real LAG machines, on the whole road in one process
// (host/JoinedHost.h): 100k MFIB routes, each accepting on VLAN 10 and forwarding to two VLANs,
// programmed into three simulated chips; a share of the routes forwards to the VLAN that holds
// Port-Channel1. The change is published as the LAG's status (a member leaving or rejoining) and
// runs to idle: the LAG status machine marks the LAG, the demultiplexers and mark machines carry
// it to the route table, the review recomputes the routes that use the LAG and the programmer
// rewrites them.
//
//   Road/Full                publication to idle, both sides: the scale of the change below
//   LagChange/Share:100      one member change that 1% of the routes use (per route it touches)
//   LagChange/Share:10       the same for 10% of the routes: the cost follows the routes
//   Baseline/LagChange/...   the irreducible work on plain standard containers: the member list
//                            of every route that uses the LAG rebuilt, interned, and recorded
//                            per chip
// Counters: per_route, CPU time per route touched; recomputed, the routes one change recomputed.
//
//   bench_lag_change --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/RoadScenario.h"
#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "log/Recorder.h"
#include "mira/RpfFailureSocket.h"
#include "tumo/EventLoop.h"

namespace {

using namespace RoadBench;

void perRoute(benchmark::State &state, double routes) {
  state.counters["per_route"] =
      benchmark::Counter(routes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RoadFull(benchmark::State &state) {
  lagEvery = 100;
  for (auto _ : state) {
    state.PauseTiming();
    auto road = std::make_unique<Road>();
    road->startComputation();
    road->host->startProgramming();
    state.ResumeTiming();
    road->publish();
    Tumo::eventLoop().runUntilIdle();
    state.PauseTiming();
    if (road->programmed() != routeCount) state.SkipWithError("not every route reached every chip");
    road.reset();
    state.ResumeTiming();
  }
  perRoute(state, routeCount);
}

void LagChange(benchmark::State &state) {
  lagEvery = static_cast<std::uint32_t>(state.range(0));
  Road road;
  road.startComputation();
  road.host->startProgramming();
  road.publish();
  Tumo::eventLoop().runUntilIdle();
  auto const table = road.host->mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
  auto const before = table->recomputations();
  bool present = true;
  for (auto _ : state) {
    present = !present;
    road.lagMemberIs(present);
    Tumo::eventLoop().runUntilIdle();
  }
  state.counters["recomputed"] =
      benchmark::Counter(static_cast<double>(table->recomputations() - before), benchmark::Counter::kAvgIterations);
  if (road.programmed() != routeCount) state.SkipWithError("not every route stayed on every chip");
  perRoute(state, routeCount / lagEvery);
}

// --- Baseline: the same irreducible work on standard containers ---

struct BaselineRoad {
  using Members = std::vector<std::pair<std::string, std::uint16_t>>;
  std::map<std::uint16_t, std::vector<std::string>> vlanMembers;
  std::map<Members, std::uint32_t> sets;
  std::vector<std::unordered_map<std::string, std::uint32_t>> chips{3};
  std::vector<std::string> keys;

  BaselineRoad() {
    for (std::uint16_t v = firstVlan; v < firstVlan + outputVlans; ++v) vlanMembers[v] = vlanPorts(v);
    vlanMembers[lagVlan] = {port(81), port(82), port(83), port(84), port(85)};
    for (std::uint32_t i = 0; i < routeCount; ++i) keys.push_back(routeKey(i).pretty());
  }
  void route(std::uint32_t i) {
    Members m;
    for (auto v : routeVlans(i))
      for (auto const &p : vlanMembers[v]) m.emplace_back(p, v);
    std::sort(m.begin(), m.end());
    auto const id = sets.try_emplace(std::move(m), static_cast<std::uint32_t>(sets.size() + 1)).first->second;
    for (auto &chip : chips) chip[keys[i]] = id;
  }
};

void BaselineLagChange(benchmark::State &state) {
  lagEvery = static_cast<std::uint32_t>(state.range(0));
  BaselineRoad b;
  for (std::uint32_t i = 0; i < routeCount; ++i) b.route(i);
  bool present = true;
  for (auto _ : state) {
    present = !present;
    auto &members = b.vlanMembers[lagVlan];
    if (present)
      members.push_back(port(85));
    else
      members.pop_back();
    for (std::uint32_t i = 0; i < routeCount; i += lagEvery) b.route(i);
  }
  perRoute(state, routeCount / lagEvery);
}

BENCHMARK(RoadFull)->Name("Road/Full")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LagChange)->Name("LagChange")->ArgName("Share")->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BaselineLagChange)
    ->Name("Baseline/LagChange")
    ->ArgName("Share")
    ->Arg(100)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
