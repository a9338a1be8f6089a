// The synchronous boundary machine against the work it cannot avoid. 512 interfaces, each with a
// PIM status of 4 connected prefixes, get 4 boundary prefixes each: 8k (boundary, source) pairs go
// onto 3 simulated chips (the machine starts on the interfaces and programs every pair). Then one
// interface's boundary status is re-published: its routes are deleted and programmed again, a cost
// that must follow that interface's pairs, not the 8k.
// Each case runs beside a baseline doing the same irreducible work on plain standard containers:
// per chip a key -> handle record in a std::unordered_map, per pair a record in a std::map.
// Counter "ns_per_pair_chip": CPU time per (pair, chip).
//
//   bench_boundary --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "boundary/BoundarySm.h"
#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/MfibStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "tumo/EventLoop.h"

namespace {

constexpr int chips = 3;
constexpr int intfs = 512;
constexpr int boundariesPerIntf = 4;
constexpr int sourcesPerIntf = 4;
constexpr int pairs = intfs * boundariesPerIntf * sourcesPerIntf;

std::string intfName(int i) { return "Ethernet" + std::to_string(i + 1); }

struct World {
  Vorn::Ptr<Routing::Multicast::Fib::Status> mfib = Vorn::make<Routing::Multicast::Fib::Status>("mfib");
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pim =
      Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pim");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("ivt");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("sim");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
  std::vector<Vorn::Ptr<Fanorel::SimSwitchChip>> chip;
  std::vector<Nivo::IpGenPrefix> groups;

  // Every interface with its VLAN, its connected prefixes and an empty boundary status.
  World() {
    Log::stderrIs(false);
    for (int c = 0; c < chips; ++c) {
      auto ch = sim->chipIs("chip" + std::to_string(c), static_cast<std::uint32_t>(c));
      ch->routeTotalIs(100000);
      ch->opLog().enabledIs(false);
      fabric->chipIs(ch);
      chip.push_back(ch);
    }
    for (int g = 0; g < boundariesPerIntf; ++g)
      groups.emplace_back(Nivo::IpGenAddr(Nivo::IpAddr((239u << 24) | (static_cast<std::uint32_t>(g + 1) << 16))), 16);
    for (int i = 0; i < intfs; ++i) {
      Nivo::IntfId const intf(intfName(i));
      ivt->internalVlanIdIs(intf, Bridging::VlanIdOrNone(static_cast<std::uint32_t>(i + 1)));
      auto s = pim->intfStatusIs(intf);
      for (int k = 0; k < sourcesPerIntf; ++k) {
        auto const a = (10u << 24) | (static_cast<std::uint32_t>(i) << 8) | (static_cast<std::uint32_t>(k) << 6);
        s->routeIs(Nivo::IpGenPrefix(Nivo::IpGenAddr(Nivo::IpAddr(a)), 26));
      }
      mfib->intfBoundaryStatusIs(intfName(i));
    }
  }
  Vorn::Ptr<Fanorel::BoundarySm> start() {
    return Fanorel::boundarySmFactory(mfib, pim, fabric, Zel::ActivityFacility::clock(), ivt);
  }
  // The boundary prefixes of every interface: one pair per connected prefix each.
  void addBoundaries() {
    for (int i = 0; i < intfs; ++i) {
      auto const b = mfib->intfBoundaryStatus(intfName(i));
      for (auto const &g : groups) b->boundaryIs(g, true);
    }
  }
  std::size_t pairCount(Fanorel::BoundarySm const &sm) const {
    std::size_t n = 0;
    for (auto const &[name, intf] : sm.intfSmColl()) n += intf->pairCount();
    return n;
  }
};

struct Key {
  std::uint32_t source, group, vlan;
  bool operator==(Key const &) const = default;
};
struct KeyHash {
  std::size_t operator()(Key const &k) const noexcept {
    return (std::size_t{k.source} << 32) ^ (std::size_t{k.group} << 12) ^ k.vlan;
  }
};
bool operator<(Key const &a, Key const &b) {
  if (a.vlan != b.vlan) return a.vlan < b.vlan;
  return a.group != b.group ? a.group < b.group : a.source < b.source;
}
using ChipMap = std::unordered_map<Key, std::uint32_t, KeyHash>;
using Records = std::map<Key, std::vector<std::uint32_t>>;

std::vector<Key> baselineKeys(int intf0, int intfCount, int sources) {
  std::vector<Key> keys;
  for (int i = intf0; i < intf0 + intfCount; ++i)
    for (int g = 0; g < boundariesPerIntf; ++g)
      for (int k = 0; k < sources; ++k)
        keys.push_back({static_cast<std::uint32_t>(i << 8 | k), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(i)});
  return keys;
}

// Program each pair on every chip: per chip a handle record, per pair a record of its handles.
void baselineProgram(std::vector<Key> const &keys, std::vector<ChipMap> &chip, Records &records, std::uint32_t &next) {
  for (auto const &k : keys) {
    std::vector<std::uint32_t> handles;
    handles.reserve(chip.size());
    for (auto &c : chip) {
      c.emplace(k, ++next);
      handles.push_back(next);
    }
    records.emplace(k, std::move(handles));
  }
}

void BM_ProgramAll(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Tumo::eventLoop().resetForTest();
    World w;
    state.ResumeTiming();
    auto sm = w.start();
    w.addBoundaries();
    state.PauseTiming();
    if (w.pairCount(*sm) != pairs || w.chip.back()->simRouteCount() != pairs)
      state.SkipWithError("not every pair programmed");
    sm.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_pair_chip"] =
      benchmark::Counter(double{pairs} * chips * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProgramAllBaseline(benchmark::State &state) {
  auto const keys = baselineKeys(0, intfs, sourcesPerIntf);
  for (auto _ : state) {
    std::vector<ChipMap> chip(chips);
    Records records;
    std::uint32_t next = 0;
    baselineProgram(keys, chip, records, next);
    benchmark::DoNotOptimize(records.size());
  }
  state.counters["ns_per_pair_chip"] =
      benchmark::Counter(double{pairs} * chips * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One interface's boundary status replaced by an equal copy, with all 8k pairs programmed: its
// 4 x 4 pairs, and the 0.0.0.0/0 pair of each boundary prefix (its rebuild programs it before the
// PIM status is attached again), leave every chip and come back.
void BM_Republish(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  World w;
  auto sm = w.start();
  w.addBoundaries();
  std::string const name = intfName(intfs / 2);
  for (auto _ : state) {
    auto const old = w.mfib->intfBoundaryStatus(name);
    auto fresh = Vorn::make<Nivo::IntfBoundaryStatus>(name);
    for (auto const &[p, deny] : old->boundary()) fresh->boundaryIs(p, deny);
    w.mfib->intfBoundaryStatusIs(name, fresh);
  }
  std::size_t const rebuilt = sm->intfSm(name)->pairCount();
  if (rebuilt != boundariesPerIntf * (sourcesPerIntf + 1)) state.SkipWithError("the interface was not rebuilt");
  state.counters["pairs_rebuilt"] = static_cast<double>(rebuilt);
  state.counters["ns_per_pair_chip"] = benchmark::Counter(
      static_cast<double>(rebuilt) * chips * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RepublishBaseline(benchmark::State &state) {
  std::vector<ChipMap> chip(chips);
  Records records;
  std::uint32_t next = 0;
  baselineProgram(baselineKeys(0, intfs, sourcesPerIntf), chip, records, next);
  auto const mine = baselineKeys(intfs / 2, 1, sourcesPerIntf + 1);
  baselineProgram(mine, chip, records, next);
  for (auto _ : state) {
    for (auto const &k : mine) {
      for (auto &c : chip) c.erase(k);
      records.erase(k);
    }
    baselineProgram(mine, chip, records, next);
    benchmark::DoNotOptimize(records.size());
  }
  state.counters["ns_per_pair_chip"] =
      benchmark::Counter(static_cast<double>(mine.size()) * chips * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ProgramAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramAllBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Republish)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepublishBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
