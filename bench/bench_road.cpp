// The whole road in one process (host/JoinedHost.h): 100k MFIB routes published by a routing
// application, each accepting on VLAN 10 and forwarding to two VLANs of four ports, through the
// MFIB intake, the route review and computation, into the synchronous programmer and three
// simulated chips, from publication until the event loop is idle. Then one LAG member change
// that 1% of the routes use (their second VLAN holds the port-channel), until idle.
//
//   Road/Full            publication to idle, both sides
//   Road/Computation     the same without a programmer: the route-computation side's share
//   Road/Programming     the computed tables handed to a new programmer: the programming share
//   Road/Publication     the routes published with nobody reading them: the share of the stand-in
//                        MFIB tables (the routing application's side) in the two figures above
//   Road/LagChange       one LAG member leaving or rejoining, on the full road's end state
//   Baseline/Full        the irreducible work on plain standard containers: per route its member
//                        list built from the VLANs' ports, the sets interned by value, and per
//                        chip a key -> set id record
//   Baseline/LagChange   the same for the 1% of routes that use the LAG
//   Road/Paired          Road/Full, Road/Publication and Baseline/Full in turn in each repetition,
//                        so that all three see the same machine; own_ratio is the road's own share
//                        against the baseline (the figure to read on a machine whose speed drifts)
// Counters: per_route, CPU time per route published (LAG change: per route it touches);
// recomputed, the routes one LAG change recomputes; B_per_route, the heap bytes the stage leaves
// held per route (Full: the whole process; Computation: the stand-in tables and the computation
// side; Programming: the programmer and its simulated chips; Publication: the stand-in tables).
// After the table, a summary of the medians gives the library's own share (Full and Computation
// less Publication) against Baseline/Full, and the bytes per route of each side.
//
//   bench_road --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/HeapHeld.h"
#include "bench/InTurn.h"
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

// The heap bytes per route a stage left held, averaged over the iterations.
struct HeldBytes {
  std::int64_t sum = 0;
  std::int64_t from = 0;
  void start() { from = heapHeld(); }
  void stop() { sum += heapHeld() - from; }
  void report(benchmark::State &state) const {
    state.counters["B_per_route"] = benchmark::Counter(
        static_cast<double>(sum) / static_cast<double>(routeCount), benchmark::Counter::kAvgIterations);
  }
};

void RoadFull(benchmark::State &state) {
  HeldBytes held;
  for (auto _ : state) {
    state.PauseTiming();
    auto road = std::make_unique<Road>();
    road->startComputation();
    road->host->startProgramming();
    held.start();
    state.ResumeTiming();
    road->publish();
    Tumo::eventLoop().runUntilIdle();
    state.PauseTiming();
    held.stop();
    if (road->programmed() != routeCount) state.SkipWithError("not every route reached every chip");
    road.reset();
    state.ResumeTiming();
  }
  perRoute(state, routeCount);
  held.report(state);
}

void RoadComputation(benchmark::State &state) {
  HeldBytes held;
  for (auto _ : state) {
    state.PauseTiming();
    auto road = std::make_unique<Road>();
    road->startComputation();
    held.start();
    state.ResumeTiming();
    road->publish();
    Tumo::eventLoop().runUntilIdle();
    state.PauseTiming();
    held.stop();
    road.reset();
    state.ResumeTiming();
  }
  perRoute(state, routeCount);
  held.report(state);
}

void RoadProgramming(benchmark::State &state) {
  HeldBytes held;
  for (auto _ : state) {
    state.PauseTiming();
    auto road = std::make_unique<Road>();
    road->startComputation();
    road->publish();
    Tumo::eventLoop().runUntilIdle();
    held.start();
    state.ResumeTiming();
    road->host->startProgramming();
    Tumo::eventLoop().runUntilIdle();
    state.PauseTiming();
    held.stop();
    if (road->programmed() != routeCount) state.SkipWithError("not every route reached every chip");
    road.reset();
    state.ResumeTiming();
  }
  perRoute(state, routeCount);
  held.report(state);
}

// The routing application's publication alone, into the stand-in tables that nothing reads.
void RoadPublication(benchmark::State &state) {
  HeldBytes held;
  for (auto _ : state) {
    state.PauseTiming();
    auto road = std::make_unique<Road>();
    held.start();
    state.ResumeTiming();
    road->publish();
    Tumo::eventLoop().runUntilIdle();
    state.PauseTiming();
    held.stop();
    road.reset();
    state.ResumeTiming();
  }
  perRoute(state, routeCount);
  held.report(state);
}

void RoadLagChange(benchmark::State &state) {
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
  // The routes each change recomputed: the cost follows them, not the table.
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

void BaselineFull(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<BaselineRoad>();
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < routeCount; ++i) b->route(i);
    benchmark::DoNotOptimize(b->chips[2].size());
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  perRoute(state, routeCount);
}

void BaselineLagChange(benchmark::State &state) {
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

// The full road, the publication alone and the baseline in turn (bench/InTurn.h): own_ratio is
// (full - publication) / baseline of the repetition, and its median holds on a machine whose
// speed drifts between the rows above.
void RoadPaired(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  static unsigned turn = 0;  // rotates across the repetitions
  double full = 0, publication = 0, base = 0;
  auto timed = [](auto &&run) {
    auto const start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  auto runFull = [&] {
    auto road = std::make_unique<Road>();
    road->startComputation();
    road->host->startProgramming();
    full += timed([&] {
      road->publish();
      Tumo::eventLoop().runUntilIdle();
    });
    if (road->programmed() != routeCount) state.SkipWithError("not every route reached every chip");
  };
  auto runPublication = [&] {
    auto road = std::make_unique<Road>();
    publication += timed([&] {
      road->publish();
      Tumo::eventLoop().runUntilIdle();
    });
  };
  auto runBase = [&] {
    auto b = std::make_unique<BaselineRoad>();
    base += timed([&] {
      for (std::uint32_t i = 0; i < routeCount; ++i) b->route(i);
      benchmark::DoNotOptimize(b->chips[2].size());
    });
  };
  for (auto _ : state) {
    state.PauseTiming();
    inTurn(turn, runFull, runPublication, runBase);
    state.ResumeTiming();
  }
  auto const n = static_cast<double>(state.iterations());
  state.counters["full_ms"] = full / n;
  state.counters["own_ms"] = (full - publication) / n;
  state.counters["baseline_ms"] = base / n;
  state.counters["own_ratio"] = quotient(full - publication, base);
}

BENCHMARK(RoadFull)->Name("Road/Full")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RoadComputation)->Name("Road/Computation")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RoadProgramming)->Name("Road/Programming")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RoadPublication)->Name("Road/Publication")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RoadLagChange)->Name("Road/LagChange")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BaselineFull)->Name("Baseline/Full")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BaselineLagChange)->Name("Baseline/LagChange")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RoadPaired)->Name("Road/Paired")->Unit(benchmark::kMillisecond)->Iterations(1);

// --- The summary of the medians ---

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const &runs) override {
    for (auto const &run : runs) {
      bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!single && !(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) continue;
      auto &row = rows_[run.run_name.function_name];
      row["ms"] = run.GetAdjustedCPUTime();
      for (auto const &[name, counter] : run.counters) row[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    double const full = value("Road/Full", "ms"), computation = value("Road/Computation", "ms");
    double const publication = value("Road/Publication", "ms"), base = value("Baseline/Full", "ms");
    double const lag = value("Road/LagChange", "ms");
    std::printf("\nSummary (medians, CPU ms; own: less Road/Publication, the stand-in tables' share)\n");
    std::printf("  full road           %8.0f   own %8.0f   %5.1fx Baseline/Full (%.0f)\n", full, full - publication,
                ratio(full - publication, base), base);
    std::printf("  computation side    %8.0f   own %8.0f   %5.1fx Baseline/Full\n", computation,
                computation - publication, ratio(computation - publication, base));
    if (double const paired = value("Road/Paired", "own_ratio"); paired > 0)
      std::printf(
          "  in turn             %8.0f   own %8.0f   %5.1fx Baseline/Full (%.0f), wall ms, median of the "
          "repetitions\n",
          value("Road/Paired", "full_ms"), value("Road/Paired", "own_ms"), paired, value("Road/Paired", "baseline_ms"));
    std::printf("  programming side    %8.0f\n", value("Road/Programming", "ms"));
    std::printf("  publication         %8.0f\n", publication);
    std::printf("  LAG change          %8.2f   1/%.0f of the own full road\n", lag, ratio(full - publication, lag));
    double const pubB = value("Road/Publication", "B_per_route");
    std::printf("Heap bytes held per route: whole road %.0f; stand-in tables %.0f; computation side %.0f; "
                "programming side (chips included) %.0f\n",
                value("Road/Full", "B_per_route"), pubB, value("Road/Computation", "B_per_route") - pubB,
                value("Road/Programming", "B_per_route"));
  }

 private:
  double value(std::string const &name, char const *counter) const {
    for (auto const &[fn, row] : rows_) {
      if (fn.rfind(name + "/", 0) != 0 && fn != name) continue;
      auto const c = row.find(counter);
      return c == row.end() ? 0 : c->second;
    }
    return 0;
  }
  static double ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

  std::map<std::string, std::map<std::string, double>> rows_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
