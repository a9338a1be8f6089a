// The designated-forwarder walk over a backlog of all 4094 VLANs (two changed interfaces each),
// 64 of them snooped with 1000 Ethernet groups each (every second group has a changed member).
//
//   DfWalk/Backlog4094      the walk to its end under a scheduler whose slices end at the 1000th
//                           yield question; marks is what it marked, straight_marks what a straight
//                           loop over the same state marks (same_marks 1: the same marks in the same
//                           order), max_asks the most groups one slice walked (bound: the slice's
//                           1000 asks, the last group included), slices the slices of one walk
//   DfWalk/RealTimeSlices   the same walk with the agent's 10 ms slices of real time: max_slice_ms
//                           the longest slice, per_group_us one group's mean cost
// Counters: per_mark, CPU time per mark.
//
//   bench_evpn_df_walk --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "overlay/MiraEvpnDfChangeSm.h"
#include "tumo/EventLoop.h"
#include "tumo/TaskScheduler.h"

namespace {

using Fanorel::MiraEvpnDfChangeSm;

constexpr unsigned vlanCount = 4094;
constexpr unsigned snoopedVlans = 64;
constexpr unsigned groupsPerVlan = 1000;
constexpr std::uint32_t sliceAsks = 1000;

Nivo::IntfId const e1("Ethernet1");
Nivo::IntfId const e2("Ethernet2");
Nivo::IntfId const e9("Ethernet9");

bool snooped(unsigned v) { return (v - 1) % 64 == 0 && (v - 1) / 64 < snoopedVlans; }

// Marks by kind; `log` keeps each mark's text when set.
struct Counter : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  void handleVlanDfDirty(Bridging::VlanIdOrNone v, Nivo::IntfId i) override {
    ++marks;
    if (log) log->push_back("df " + std::to_string(v.value()) + " " + i.stringValue());
  }
  void handleVlanGroupDirty(Bridging::VlanIdOrNone v, Nivo::EthAddr const &e) override {
    ++marks;
    if (log) log->push_back("group " + std::to_string(v.value()) + " " + e.stringValue());
  }
  void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &k) override {
    ++marks;
    if (log) log->push_back("route " + k.pretty());
  }
  std::uint64_t marks = 0;
  std::vector<std::string> *log = nullptr;
};

struct World {
  World() {
    for (unsigned v = 1; v <= vlanCount; ++v) {
      auto f = evpn->vlanFloodStatusIs(Bridging::VlanId(v));
      f->floodFilterIs(e1, true);
      f->floodFilterIs(e2, true);
      if (!snooped(v)) continue;
      auto s = snooping->vlanStatusIs(Bridging::VlanId(v));
      for (unsigned g = 0; g < groupsPerVlan; ++g) {
        Nivo::EthAddr::Bytes b{0x01, 0x00, 0x5e, 0x00, static_cast<std::uint8_t>(g >> 8), static_cast<std::uint8_t>(g)};
        s->ethGroupIs(Nivo::EthAddr(b))->intfIs(g % 2 == 0 ? e1 : e9);
      }
    }
    counter->notificationActiveIs(true);
  }
  // What a straight loop over the same state marks, in the walk's order.
  std::vector<std::string> straightLoop() const {
    std::vector<std::string> out;
    for (unsigned v = 1; v <= vlanCount; ++v) {
      auto const s = snooping->vlanStatus(Bridging::VlanId(v));
      std::string const vt = std::to_string(v);
      if (!s || s->useVlanFloodset()) {
        out.push_back("df " + vt + " ");
        continue;
      }
      for (char const *k : {"vlanFloodset", "vxlanCoreSideFloodset", "multicastFloodset", "multicastV6Floodset"})
        out.push_back(std::string("route ") + k + "(" + vt + ")");
      for (auto const &[addr, g] : s->ethGroup())
        if (g->intfHas(e1) || g->intfHas(e2)) out.push_back("group " + vt + " " + addr.stringValue());
    }
    return out;
  }
  void queueAll(MiraEvpnDfChangeSm &sm) const {
    for (unsigned v = 1; v <= vlanCount; ++v)
      for (auto const &i : {e1, e2}) sm.walkSm()->changedIs(Bridging::VlanId(v), i);
  }

  Vorn::Ptr<Evpn::EvpnStatus> evpn = Vorn::make<Evpn::EvpnStatus>("evpn");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  Vorn::Ptr<Counter> counter = Vorn::make<Counter>(changeSet);
};

World &world() {
  static World w;
  return w;
}

// Runs slices until the walk is over; the number of slices.
std::uint64_t walkToEnd(MiraEvpnDfChangeSm const &sm) {
  std::uint64_t slices = 0;
  auto const &walk = *sm.walkSm();
  while (walk.walkInProgress() || walk.walkScheduled()) {
    Tumo::eventLoop().runOnce();
    ++slices;
  }
  return slices;
}

void BM_Backlog(benchmark::State &state) {
  auto &w = world();
  std::uint32_t maxAsks = 0;
  auto scheduler = Vorn::make<Tumo::TaskScheduler>();
  scheduler->yieldPolicyIs(Tumo::YieldPolicy([&maxAsks](Tumo::Task &, std::uint32_t ask) {
    maxAsks = std::max(maxAsks, ask);
    return ask >= sliceAsks;
  }));
  // The first walk (every pair queued at creation) is checked against the straight loop.
  std::vector<std::string> walked;
  w.counter->log = &walked;
  auto sm = MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(Nivo::AddressFamily::ipv4, w.evpn, w.snooping, w.changeSet,
                                                     scheduler, false);
  walkToEnd(*sm);
  w.counter->log = nullptr;
  auto const straight = w.straightLoop();
  std::uint64_t marks = 0, slices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.queueAll(*sm);
    std::uint64_t const before = w.counter->marks;
    state.ResumeTiming();
    slices = walkToEnd(*sm);
    marks = w.counter->marks - before;
  }
  state.counters["per_mark"] = benchmark::Counter(static_cast<double>(state.iterations() * marks),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["marks"] = static_cast<double>(marks);
  state.counters["straight_marks"] = static_cast<double>(straight.size());
  state.counters["same_marks"] = walked == straight ? 1 : 0;
  state.counters["max_asks"] = static_cast<double>(maxAsks);
  state.counters["slices"] = static_cast<double>(slices);
  sm->hasNotificationActiveIs(false);
}

void BM_RealTimeSlices(benchmark::State &state) {
  auto &w = world();
  auto &loop = Tumo::eventLoop();
  loop.virtualTimeIs(false);
  auto scheduler = Vorn::make<Tumo::TaskScheduler>();
  auto sm = MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(Nivo::AddressFamily::ipv4, w.evpn, w.snooping, w.changeSet,
                                                     scheduler, false);
  walkToEnd(*sm);
  double maxSlice = 0, total = 0;
  std::uint64_t slices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.queueAll(*sm);
    state.ResumeTiming();
    auto const &walk = *sm->walkSm();
    while (walk.walkInProgress() || walk.walkScheduled()) {
      auto const t0 = std::chrono::steady_clock::now();
      loop.runOnce();
      double const dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      maxSlice = std::max(maxSlice, dt);
      total += dt;
      ++slices;
    }
  }
  double const groups = static_cast<double>(state.iterations()) * snoopedVlans * groupsPerVlan;
  state.counters["max_slice_ms"] = maxSlice * 1e3;
  state.counters["per_group_us"] = total / groups * 1e6;
  state.counters["slices_per_walk"] = static_cast<double>(slices) / static_cast<double>(state.iterations());
  sm->hasNotificationActiveIs(false);
  loop.virtualTimeIs(true);
}

BENCHMARK(BM_Backlog)->Name("DfWalk/Backlog4094")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTimeSlices)->Name("DfWalk/RealTimeSlices")->Unit(benchmark::kMillisecond);

}  // namespace
