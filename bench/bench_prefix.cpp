// The prefix route programmer against the work it cannot avoid. 4k PIM interfaces with two
// connected subnets each go onto 3 simulated chips (the machine starts on them and programs
// every route); then a retry pass for 1k waiting routes once room frees; then a TCAM-free signal
// while nothing waits, with 1k and 8k routes programmed (its cost must not grow with them).
// Each case runs beside a baseline doing the same irreducible work on plain standard containers:
// per chip a key -> handle record in a std::unordered_map, per route a status entry in a std::map.
// Counter "ns_per_route_chip": CPU time per (route, chip) pair.
//
//   bench_prefix --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "prefix/PrefixMrouteSm.h"
#include "tumo/EventLoop.h"

namespace {

using PimStatus = Routing::Multicast::Fib::PimIntf::Status;
using PrefixMrouteStatus = Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus;

constexpr int chips = 3;

struct World {
  Vorn::Ptr<PimStatus> pim = Vorn::make<PimStatus>("pim");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("ivt");
  Vorn::Ptr<PrefixMrouteStatus> status = Vorn::make<PrefixMrouteStatus>("slice0");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("sim");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
  std::vector<Vorn::Ptr<Fanorel::SimSwitchChip>> chip;

  World(int intfs, std::uint32_t capacity) {
    Log::stderrIs(false);
    for (int c = 0; c < chips; ++c) {
      auto ch = sim->chipIs("chip" + std::to_string(c), static_cast<std::uint32_t>(c));
      ch->routeTotalIs(capacity);
      ch->opLog().enabledIs(false);
      fabric->chipIs(ch);
      chip.push_back(ch);
    }
    for (int i = 0; i < intfs; ++i) {
      Nivo::IntfId const intf("Vlan" + std::to_string(i + 1));
      ivt->internalVlanIdIs(intf, Bridging::VlanIdOrNone(static_cast<std::uint32_t>(i % 4000 + 1)));
      auto s = pim->intfStatusIs(intf);
      auto const a = static_cast<std::uint32_t>(i);
      s->routeIs(Nivo::IpGenPrefix(Nivo::IpGenAddr(Nivo::IpAddr((10u << 24) | (a << 8))), 24));
      s->routeIs(Nivo::IpGenPrefix(Nivo::IpGenAddr(Nivo::IpAddr((11u << 24) | (a << 8))), 24));
    }
  }
  Vorn::Ptr<Fanorel::PrefixMrouteSm> start() {
    return Fanorel::prefixMrouteSmFactory(pim, Zel::ActivityFacility::clock(), ivt, status, fabric);
  }
};

struct Key {
  std::uint32_t addr, intf;
  bool operator==(Key const &) const = default;
};
struct KeyHash {
  std::size_t operator()(Key const &k) const noexcept { return (std::size_t{k.addr} << 32) ^ k.intf; }
};
bool operator<(Key const &a, Key const &b) { return a.addr != b.addr ? a.addr < b.addr : a.intf < b.intf; }

// Program every route on every chip: per chip a handle record, per route a status entry.
void baselineProgram(std::vector<Key> const &keys, std::vector<std::unordered_map<Key, std::uint32_t, KeyHash>> &chip,
                     std::map<Key, bool> &status) {
  std::uint32_t next = 0;
  for (auto const &k : keys) {
    for (auto &c : chip) c.emplace(k, next++);
    status.emplace(k, true);
  }
}

std::vector<Key> baselineKeys(int routes) {
  std::vector<Key> keys;
  for (int i = 0; i < routes; ++i) keys.push_back({static_cast<std::uint32_t>(i) * 256u, static_cast<std::uint32_t>(i)});
  return keys;
}

void BM_ProgramAll(benchmark::State &state) {
  int const intfs = 4000;
  for (auto _ : state) {
    state.PauseTiming();
    Tumo::eventLoop().resetForTest();
    World w(intfs, 100000);
    state.ResumeTiming();
    auto sm = w.start();
    state.PauseTiming();
    if (w.status->routeCount() != 2u * intfs) state.SkipWithError("not every route programmed");
    sm.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_route_chip"] =
      benchmark::Counter(2.0 * intfs * chips * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProgramAllBaseline(benchmark::State &state) {
  auto const keys = baselineKeys(8000);
  for (auto _ : state) {
    std::vector<std::unordered_map<Key, std::uint32_t, KeyHash>> chip(chips);
    std::map<Key, bool> status;
    baselineProgram(keys, chip, status);
    benchmark::DoNotOptimize(status.size());
  }
  state.counters["ns_per_route_chip"] =
      benchmark::Counter(8000.0 * chips * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 1k routes wait on full chips; room frees and one pass programs them all.
void BM_RetryPass(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Tumo::eventLoop().resetForTest();
    World w(500, 0);  // 1k routes, all refused
    auto sm = w.start();
    for (auto &c : w.chip) c->routeTotalIs(100000);
    w.chip.front()->boundaryTcamFreeIs(true);
    state.ResumeTiming();
    Tumo::eventLoop().advanceTime(Fanorel::PrefixMrouteSm::retryDelay);
    state.PauseTiming();
    if (!sm->unprogrammedRoute().empty()) state.SkipWithError("routes still wait");
    sm.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_route_chip"] =
      benchmark::Counter(1000.0 * chips * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RetryPassBaseline(benchmark::State &state) {
  auto const keys = baselineKeys(1000);
  for (auto _ : state) {
    state.PauseTiming();
    std::map<Key, int> waiting;
    for (auto const &k : keys) waiting.emplace(k, 0);
    state.ResumeTiming();
    std::vector<std::unordered_map<Key, std::uint32_t, KeyHash>> chip(chips);
    std::map<Key, bool> status;
    std::uint32_t next = 0;
    while (!waiting.empty()) {
      Key const k = waiting.begin()->first;
      waiting.erase(waiting.begin());
      for (auto &c : chip) c.emplace(k, next++);
      status.emplace(k, true);
    }
    benchmark::DoNotOptimize(status.size());
  }
  state.counters["ns_per_route_chip"] =
      benchmark::Counter(1000.0 * chips * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A TCAM-free signal with nothing waiting, beside 1k or 8k programmed routes.
void BM_TcamFreeSignalEmpty(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  World w(static_cast<int>(state.range(0)) / 2, 100000);
  auto sm = w.start();
  bool flag = true;
  for (auto _ : state) {
    flag = !flag;
    w.chip.front()->boundaryTcamFreeIs(flag);
  }
  if (sm->retryTime() != Zel::Clock::never) state.SkipWithError("armed with nothing waiting");
}

void BM_TcamFreeSignalEmptyBaseline(benchmark::State &state) {
  std::map<Key, int> waiting;
  bool flag = true;
  double deadline = 1e300;
  for (auto _ : state) {
    flag = !flag;
    benchmark::DoNotOptimize(flag);
    if (!waiting.empty()) deadline = 0;
    benchmark::DoNotOptimize(deadline);
  }
}

BENCHMARK(BM_ProgramAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramAllBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetryPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RetryPassBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TcamFreeSignalEmpty)->Arg(1000)->Arg(8000);
BENCHMARK(BM_TcamFreeSignalEmptyBaseline);

}  // namespace
