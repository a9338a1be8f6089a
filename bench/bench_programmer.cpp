// The synchronous programmer against the work it cannot avoid. Routes go into a fabric of 3 simulated
// chips (10k, 100k and 300k routes); then, on 100k programmed routes, 1k scattered routes change their
// output set, 1k their accepting VLAN, and all 100k their accepting VLAN. Every case runs three ways in
// the same run:
//   Programmer  the programmer driving the simulated chips: the project's figure;
//   SimOnly     the same routes and changes straight into the simulated chips through their
//               interface, without the programmer: the simulator's share of the figure;
//   Baseline    per chip a key -> (handle, set id) record in a std::unordered_map, the output sets
//               de-duplicated by value in another: the irreducible work on plain standard containers.
// Counters, per route programmed or changed: ns of thread CPU time (the figure, so other load on the
// machine shows less), heap allocations, heap bytes still held afterwards (allocation calls and bytes
// counted by the global operator new below), and the teardown time (the programmer, or the chips,
// dropping every route). After the table, a summary gives the ratios of the medians: programmer
// against baseline, the simulator's share, and the cost per route at 300k against 10k (cache misses
// show there).
//
//   bench_programmer --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "HardwareHost.h"
#include "log/Recorder.h"
#include "tumo/EventLoop.h"

// --- Heap accounting: every operator new of the process (the libraries' too) ---

namespace {
std::uint64_t heapCalls = 0;
std::int64_t heapLive = 0;  // usable bytes of the blocks not yet freed

void *heapTake(std::size_t n, std::size_t align) {
  void *p = align <= alignof(std::max_align_t) ? std::malloc(n ? n : 1)
                                               : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (p) {
    ++heapCalls;
    heapLive += static_cast<std::int64_t>(malloc_usable_size(p));
  }
  return p;
}
void heapGive(void *p) noexcept {
  if (!p) return;
  heapLive -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
void *heapTakeOrThrow(std::size_t n, std::size_t align) {
  if (void *p = heapTake(n, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

void *operator new(std::size_t n) { return heapTakeOrThrow(n, 0); }
void *operator new[](std::size_t n) { return heapTakeOrThrow(n, 0); }
void *operator new(std::size_t n, std::nothrow_t const &) noexcept { return heapTake(n, 0); }
void *operator new[](std::size_t n, std::nothrow_t const &) noexcept { return heapTake(n, 0); }
void *operator new(std::size_t n, std::align_val_t a) { return heapTakeOrThrow(n, static_cast<std::size_t>(a)); }
void *operator new[](std::size_t n, std::align_val_t a) { return heapTakeOrThrow(n, static_cast<std::size_t>(a)); }
void *operator new(std::size_t n, std::align_val_t a, std::nothrow_t const &) noexcept {
  return heapTake(n, static_cast<std::size_t>(a));
}
void *operator new[](std::size_t n, std::align_val_t a, std::nothrow_t const &) noexcept {
  return heapTake(n, static_cast<std::size_t>(a));
}
void operator delete(void *p) noexcept { heapGive(p); }
void operator delete[](void *p) noexcept { heapGive(p); }
void operator delete(void *p, std::size_t) noexcept { heapGive(p); }
void operator delete[](void *p, std::size_t) noexcept { heapGive(p); }
void operator delete(void *p, std::nothrow_t const &) noexcept { heapGive(p); }
void operator delete[](void *p, std::nothrow_t const &) noexcept { heapGive(p); }
void operator delete(void *p, std::align_val_t) noexcept { heapGive(p); }
void operator delete[](void *p, std::align_val_t) noexcept { heapGive(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { heapGive(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { heapGive(p); }

namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;
using Fanorel::RouteHandle;
using Fanorel::SimSwitchChip;
// Thread CPU time: work, without the time the thread waits while other load has the machine.
struct Clock {
  using time_point = double;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
};

constexpr std::uint32_t chipCount = 3;
constexpr std::size_t setCount = 256;
constexpr std::uint16_t vlanA = 10;
constexpr std::uint16_t vlanB = 20;

double secondsSince(Clock::time_point t) { return Clock::now() - t; }

// Heap calls made and bytes gained since construction.
struct HeapSpan {
  std::uint64_t calls0 = heapCalls;
  std::int64_t live0 = heapLive;
  double calls() const { return static_cast<double>(heapCalls - calls0); }
  double grown() const { return static_cast<double>(heapLive - live0); }
};

// The per-route counters, each averaged over the iterations.
struct Figures {
  double routes = 0;  // routes programmed or changed per iteration
  double seconds = 0, allocs = 0, bytes = 0, teardown = 0;
  std::int64_t iterations = 0;

  void report(benchmark::State &state, bool withTeardown) const {
    double const per = routes * static_cast<double>(iterations);
    state.counters["ns/route"] = seconds * 1e9 / per;
    state.counters["allocs/route"] = allocs / per;
    state.counters["B/route"] = bytes / per;
    if (withTeardown) state.counters["teardown ns/route"] = teardown * 1e9 / per;
  }
};

// A route table of n routes over a few hundred distinct output sets (shared as in a real table), and
// the fabric of 3 simulated chips with room for them.
struct Routes : Example::HardwareHost {
  std::vector<Vorn::Ptr<Fanorel::Mroute>> routes;
  std::vector<Vorn::PtrConst<Fanorel::OifSet>> sets;
  std::vector<Vorn::Ptr<SimSwitchChip>> chips;

  explicit Routes(std::size_t n) {
    for (std::uint32_t i = 0; i < chipCount; ++i) {
      auto chip = sim->chipIs("Chip" + std::to_string(i), i);
      chip->routeTotalIs(static_cast<std::uint32_t>(n + 16));
      chip->pvTotalIs(static_cast<std::uint32_t>(4 * n));
      chip->pvNumFreeIs(static_cast<std::uint32_t>(4 * n));
      for (int p = 1; p <= 8; ++p) chip->portIs(Nivo::IntfId("Ethernet" + std::to_string(p)), true);
      chip->opLog().enabledIs(false);
      fabric->chipIs(chip);
      chips.push_back(chip);
    }
    for (std::size_t s = 0; s < setCount; ++s) {
      Fanorel::PortVlanSet pvs;
      for (std::size_t p = 0; p < 3; ++p)
        pvs.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet" + std::to_string(1 + (s + p) % 8)),
                                         Bridging::VlanId(static_cast<std::uint32_t>(100 + s))));
      sets.push_back(coll->getOifSet(pvs));
    }
    auto table = coll->vrfMrouteTableIs(L3::VrfName("default"));
    routes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      Nivo::IpGenAddr const source(fmt::format("10.{}.{}.{}", (i >> 16) & 255, (i >> 8) & 255, i & 255));
      Nivo::IpGenAddr const group(fmt::format("239.1.{}.{}", (i >> 8) & 255, i & 255));
      auto r = table->mrouteIs(Key(source, group));
      r->oifSetIs(sets[i % setCount]);
      r->acceptingVlanIdValueIs(vlanA);
      r->versionInc();
      routes.push_back(r);
    }
  }

  bool programmed() const {
    for (auto const &c : chips)
      if (c->simRouteCount() != routes.size()) return false;
    return true;
  }
  bool empty() const {
    for (auto const &c : chips)
      if (c->simRouteCount() != 0 || c->simMtableOifSetCount() != 0) return false;
    return true;
  }
  // Routes and sets hold each other and their chip: what a driver would not leave behind.
  void resetChips() {
    for (auto const &c : chips) {
      c->releasedIs(true);
      c->doReset();
    }
  }
};

// The routes a change touches: all of them in table order, or k scattered ones.
std::vector<std::size_t> changed(std::size_t n, std::size_t k) {
  std::vector<std::size_t> idx(n);
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  if (k < n) {
    std::shuffle(idx.begin(), idx.end(), std::mt19937(7));
    idx.resize(k);
  }
  return idx;
}

// The changes, applied to the route table alike in every variant; a route's alternative output set is
// another of the shared ones.
enum class Change { oifSet, acceptingVlan };
void applyChange(Routes &r, std::vector<std::size_t> const &idx, Change change, bool flipped) {
  for (std::size_t i : idx) {
    auto const &route = r.routes[i];
    if (change == Change::oifSet)
      route->oifSetIs(r.sets[(i + (flipped ? setCount / 2 : 0)) % setCount]);
    else
      route->acceptingVlanIdValueIs(flipped ? vlanB : vlanA);
    route->versionInc();
  }
}

// --- The variants ---

// The programmer: it reacts to the table itself.
struct ProgrammerVariant {
  Routes &r;
  explicit ProgrammerVariant(Routes &routes) : r(routes) {}
  void program() { r.start(); }
  void reprogram(std::vector<std::size_t> const &, Change) {}
  void teardown() { r.programmer.reset(); }
};

// Straight into the chips, the calls the programmer makes for a plain route: set, route, attach,
// activate, release; a VLAN change makes the new route before it breaks the old one.
struct SimOnlyVariant {
  Routes &r;
  L3::VrfName const vrf{"default"};
  std::vector<std::vector<RouteHandle>> handles;

  explicit SimOnlyVariant(Routes &routes) : r(routes), handles(chipCount) {
    for (auto &h : handles) h.resize(r.routes.size());
  }
  void programRoute(std::size_t i, bool replace) {
    Fanorel::Mroute const &route = *r.routes[i];
    Bridging::VlanIdOrNone const vlan = route.acceptingVlanId();
    for (std::uint32_t c = 0; c < chipCount; ++c) {
      SimSwitchChip &chip = *r.chips[c];
      chip.doAllocateMtableOifSet(route.oifSet());
      Vorn::Ptr<Fanorel::MtableOifSet> const set = chip.mtableOifSet();
      RouteHandle &h = handles[c][i];
      RouteHandle const old = h;
      if (replace || h.isNull()) {
        chip.doAllocateRoute(route.key(), vlan, false, set, false, false, route.rpaId(), vrf);
        h = chip.routeHandle();
        chip.doSetMtableOifSet(h, set);
        chip.doActivateRoute(h);
        if (!old.isNull()) chip.doDeleteRoute(old);
      } else {
        chip.doSetMtableOifSet(h, set);
      }
      chip.releasedIs(true);
    }
  }
  void program() {
    for (std::size_t i = 0; i < r.routes.size(); ++i) programRoute(i, false);
  }
  void reprogram(std::vector<std::size_t> const &idx, Change change) {
    for (std::size_t i : idx) programRoute(i, change == Change::acceptingVlan);
  }
  void teardown() {
    for (std::uint32_t c = 0; c < chipCount; ++c)
      for (RouteHandle const h : handles[c]) r.chips[c]->doDeleteRoute(h);
  }
};

// Plain standard containers: per chip, (key, accepting VLAN) -> (handle, set id); the output sets
// de-duplicated by value once per route (every chip gets the same set), hashed the way a user of the
// standard library would hash them.
struct BaselineVariant {
  using SimRouteKey = SimSwitchChip::SimRouteKey;
  static_assert(std::has_unique_object_representations_v<Key>, "the key is hashed as its bytes");

  struct Record {
    std::uint32_t handle;
    std::uint32_t setId;
  };
  struct KeyHash {
    std::size_t operator()(SimRouteKey const &k) const {
      std::string_view const bytes(reinterpret_cast<char const *>(&k.sg), sizeof k.sg);
      return std::hash<std::string_view>{}(bytes) ^ (std::size_t{k.vlanId.value()} * 0x9e3779b97f4a7c15ull);
    }
  };
  struct SetHash {
    std::size_t operator()(Fanorel::PortVlanSet const &s) const {
      std::size_t h = s.size();
      for (Fanorel::PortVlan const &pv : s) {
        std::uint64_t const a = std::uint64_t{pv.port.value()} << 32 | pv.outLif;
        std::uint64_t const b = std::uint64_t{pv.flags} << 16 | pv.overlayVlan;
        h = (h ^ std::hash<std::uint64_t>{}(a) ^ (b << 1)) * 0x9e3779b97f4a7c15ull;
      }
      return h;
    }
  };
  struct Chip {
    std::unordered_map<SimRouteKey, Record, KeyHash> routes;
    std::uint32_t nextHandle = 0;
  };

  Routes &r;
  std::unordered_map<Fanorel::PortVlanSet, std::uint32_t, SetHash> sets;
  std::vector<Chip> chips;

  explicit BaselineVariant(Routes &routes) : r(routes), chips(chipCount) {
    for (auto &c : chips) c.routes.reserve(r.routes.size());
  }
  std::uint32_t setId(Fanorel::Mroute const &route) {
    auto const next = static_cast<std::uint32_t>(sets.size() + 1);
    return sets.try_emplace(route.oifSet()->pvSet(), next).first->second;
  }
  void program() {
    for (auto const &route : r.routes) {
      SimRouteKey const key(route->key(), route->acceptingVlanId());
      std::uint32_t const set = setId(*route);
      for (auto &c : chips) c.routes.try_emplace(key, Record{++c.nextHandle, set});
    }
  }
  void reprogram(std::vector<std::size_t> const &idx, Change change) {
    for (std::size_t i : idx) {
      Fanorel::Mroute const &route = *r.routes[i];
      std::uint32_t const set = setId(route);
      if (change == Change::oifSet) {
        SimRouteKey const key(route.key(), route.acceptingVlanId());
        for (auto &c : chips) c.routes.find(key)->second.setId = set;
      } else {
        std::uint16_t const old = route.acceptingVlanIdValue() == vlanA ? vlanB : vlanA;
        SimRouteKey const oldKey(route.key(), Bridging::VlanIdOrNone(old));
        for (auto &c : chips) {
          auto node = c.routes.extract(oldKey);
          node.key().vlanId = route.acceptingVlanId();
          node.mapped() = Record{++c.nextHandle, set};
          c.routes.insert(std::move(node));
        }
      }
    }
  }
  void teardown() {
    chips.clear();
    sets.clear();
  }
};

// --- The cases ---

// Programs n routes from scratch each iteration; the teardown is timed apart.
template <class Variant>
void programCase(benchmark::State &state) {
  Log::stderrIs(false);
  auto const n = static_cast<std::size_t>(state.range(0));
  Figures f;
  f.routes = static_cast<double>(n);
  for (auto _ : state) {
    Tumo::eventLoop().resetForTest();
    auto routes = std::make_unique<Routes>(n);
    auto variant = std::make_unique<Variant>(*routes);
    HeapSpan const heap;
    auto const t0 = Clock::now();
    variant->program();
    double const elapsed = secondsSince(t0);
    state.SetIterationTime(elapsed);
    f.seconds += elapsed;
    f.allocs += heap.calls();
    f.bytes += heap.grown();
    ++f.iterations;
    if constexpr (!std::is_same_v<Variant, BaselineVariant>)
      if (!routes->programmed()) state.SkipWithError("routes not programmed");
    auto const t1 = Clock::now();
    variant->teardown();
    f.teardown += secondsSince(t1);
    if constexpr (!std::is_same_v<Variant, BaselineVariant>)
      if (!routes->empty()) state.SkipWithError("routes left on the chips");
    variant.reset();
    routes->resetChips();
  }
  f.report(state, true);
}

// On n programmed routes, k of them change (back and forth) each iteration.
template <class Variant, Change change>
void changeCase(benchmark::State &state) {
  Log::stderrIs(false);
  auto const n = static_cast<std::size_t>(state.range(0));
  auto const idx = changed(n, static_cast<std::size_t>(state.range(1)));
  Tumo::eventLoop().resetForTest();
  Routes routes(n);
  {
    Variant variant(routes);
    variant.program();
    Figures f;
    f.routes = static_cast<double>(idx.size());
    bool flipped = false;
    for (auto _ : state) {
      flipped = !flipped;
      HeapSpan const heap;
      auto const t0 = Clock::now();
      applyChange(routes, idx, change, flipped);
      variant.reprogram(idx, change);
      double const elapsed = secondsSince(t0);
      state.SetIterationTime(elapsed);
      f.seconds += elapsed;
      f.allocs += heap.calls();
      f.bytes += heap.grown();
      ++f.iterations;
    }
    if constexpr (!std::is_same_v<Variant, BaselineVariant>)
      if (!routes.programmed()) state.SkipWithError("routes not reprogrammed");
    f.report(state, false);
    variant.teardown();
  }
  routes.resetChips();
}

// --- The summary of the medians ---

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const &runs) override {
    for (auto const &run : runs) {
      bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!single && !(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) continue;
      // "Program/Programmer" with args "100000": case "Program/100000", variant "Programmer".
      std::string const &fn = run.run_name.function_name;
      auto const slash = fn.find('/');
      std::string const caseName = fn.substr(0, slash) + "/" + run.run_name.args;
      auto &row = rows_[caseName][fn.substr(slash + 1)];
      for (auto const &[name, counter] : run.counters) row[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSummary (medians, per route programmed or changed; sim: SimOnly, its share of the programmer's)\n");
    std::printf("%-34s %9s %9s %9s %9s %9s %7s %7s %7s %7s %9s %9s\n", "case", "prog ns", "base ns", "prog/base",
                "sim ns", "sim share", "allocs", "sim", "bytes", "sim", "prog tear", "base tear");
    for (auto const &[caseName, variants] : rows_) {
      std::printf("%-34s %9.0f %9.0f %8.1fx %9.0f %8.0f%% %7.1f %7.1f %7.0f %7.0f %9.0f %9.0f\n", caseName.c_str(),
                  value(caseName, "Programmer", "ns/route"), value(caseName, "Baseline", "ns/route"),
                  ratio(caseName, "Programmer", caseName, "Baseline"), value(caseName, "SimOnly", "ns/route"),
                  100.0 * ratio(caseName, "SimOnly", caseName, "Programmer"),
                  value(caseName, "Programmer", "allocs/route"), value(caseName, "SimOnly", "allocs/route"),
                  value(caseName, "Programmer", "B/route"), value(caseName, "SimOnly", "B/route"),
                  value(caseName, "Programmer", "teardown ns/route"), value(caseName, "Baseline", "teardown ns/route"));
    }
    if (rows_.count("Program/300000") && rows_.count("Program/10000"))
      std::printf("Per route at 300k against 10k: programmer %.2fx, simulated chips %.2fx, baseline %.2fx\n",
                  ratio("Program/300000", "Programmer", "Program/10000", "Programmer"),
                  ratio("Program/300000", "SimOnly", "Program/10000", "SimOnly"),
                  ratio("Program/300000", "Baseline", "Program/10000", "Baseline"));
  }

 private:
  double value(std::string const &caseName, char const *variant, char const *counter) const {
    auto c = rows_.find(caseName);
    if (c == rows_.end()) return 0;
    auto v = c->second.find(variant);
    if (v == c->second.end()) return 0;
    auto n = v->second.find(counter);
    return n == v->second.end() ? 0 : n->second;
  }
  // ns/route of one against the other; 0 when either is missing.
  double ratio(std::string const &case1, char const *variant1, std::string const &case2, char const *variant2) const {
    double const a = value(case1, variant1, "ns/route");
    double const b = value(case2, variant2, "ns/route");
    return a > 0 && b > 0 ? a / b : 0;
  }

  std::map<std::string, std::map<std::string, std::map<std::string, double>>> rows_;
};

void registerCases() {
  auto program = [](char const *name, void (*fn)(benchmark::State &)) {
    benchmark::RegisterBenchmark(name, fn)->Arg(10000)->Arg(100000)->Arg(300000)->UseManualTime()->Unit(
        benchmark::kMillisecond);
  };
  program("Program/Programmer", programCase<ProgrammerVariant>);
  program("Program/SimOnly", programCase<SimOnlyVariant>);
  program("Program/Baseline", programCase<BaselineVariant>);

  auto change = [](char const *name, void (*fn)(benchmark::State &), bool all) {
    auto *b = benchmark::RegisterBenchmark(name, fn)->Args({100000, 1000});
    if (all) b->Args({100000, 100000});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  change("OifSetChange/Programmer", changeCase<ProgrammerVariant, Change::oifSet>, false);
  change("OifSetChange/SimOnly", changeCase<SimOnlyVariant, Change::oifSet>, false);
  change("OifSetChange/Baseline", changeCase<BaselineVariant, Change::oifSet>, false);
  change("AcceptingVlanChange/Programmer", changeCase<ProgrammerVariant, Change::acceptingVlan>, true);
  change("AcceptingVlanChange/SimOnly", changeCase<SimOnlyVariant, Change::acceptingVlan>, true);
  change("AcceptingVlanChange/Baseline", changeCase<BaselineVariant, Change::acceptingVlan>, true);
}

}  // namespace

int main(int argc, char **argv) {
  registerCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
