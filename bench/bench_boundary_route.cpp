// Boundary fastdrop routes on the route side, in one joined host: 20k recorded flows over 64
// VLANs of the VRF default (VLAN v: interface Vlan<v>, one port Ethernet<v>), each flow a boundary
// route with one fastdrop entry. VLAN 1 holds 200 flows (1%), the other VLANs share the rest.
//
//   BM_ReviewVlanPort   a VLAN-port change of (1, Ethernet1): the review, run by run, until idle
//   BM_ReviewAllVlans   all VLANs dirty: the same, every entry refreshed
//   BM_AgeingPass       one ageing pass over the 20k routes (all fresh: nothing goes)
// All in real time. Counters: refreshed (refreshes the review ran), changed (those that changed
// an entry: 0, the output sets being unchanged), visited (routes of the table or entries of the
// VLAN index the review looked at), longest_run_s (the longest review run, against the 0.05 s
// budget plus one refresh) and per_refresh_us.
//
//   bench_boundary_route --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "log/Recorder.h"
#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "state/config/FastdropLimit.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"

namespace {

constexpr int vlans = 64;
constexpr int flows = 20000;
constexpr int smallVlanFlows = flows / 100;

struct Road {
  std::unique_ptr<Fanorel::JoinedHost> host;
  std::unique_ptr<Fanorel::AgentInputs> in;
  Vorn::Ptr<Fanorel::MiraBoundarySm> sm;
  Vorn::Ptr<Fanorel::MrouteTable> table;

  Road() {
    Log::stderrIs(false);
    Zel::Sys::packetSocketBackendIs([](int, int, int) {});
    host = std::make_unique<Fanorel::JoinedHost>("bench/boundaryRoute");
    in = std::make_unique<Fanorel::AgentInputs>(*host->db(), *host->shm(), *host->intfVlanIds());
    in->vrfIs("default");
    for (int v = 1; v <= vlans; ++v) {
      in->routedVlanIs("default", static_cast<std::uint16_t>(v));
      in->vlanIs(static_cast<std::uint16_t>(v), {"Ethernet" + std::to_string(v)});
    }
    host->start();
    auto &loop = Tumo::eventLoop();
    loop.runUntilIdle();
    auto const mira = host->miraRoot()->mira(L3::VrfName("default"));
    sm = mira->miraBoundarySm();
    table = host->mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
    auto const status = mira->boundaryFastdropStatus();
    // The limit bounds the VRF's entries: room for all of them.
    host->db()
        ->entityIs<Routing::Multicast::Fib::VrfConfig>(
            Routing::Multicast::Fib::VrfConfig::mountPath(Nivo::AddressFamily::ipv4))
        ->configIs("default")
        ->fastdropLimitIs(Fanorel::fastdropLimitBound);
    loop.runUntilIdle();
    for (int n = 0; n < flows; ++n) {
      int const v = n < smallVlanFlows ? 1 : 2 + (n - smallVlanFlows) % (vlans - 1);
      Nivo::IpGenAddr const g(Nivo::IpAddr(239u << 24 | static_cast<std::uint32_t>(n)));
      Nivo::IpGenAddr const s(Nivo::IpAddr(10u << 24 | static_cast<std::uint32_t>(v)));
      status->fastdropIs(Nivo::IntfId("Vlan" + std::to_string(v)))->groupIs(g)->sourceIs(s);
    }
    // Every route has its hardware status and a fresh poll time (the programmer is not started).
    auto const vs = host->hwStatus()->vrfStatusIs(L3::VrfName("default"));
    for (auto const &[key, r] : table->boundaryMroute())
      for (auto const &[vlan, set] : r->fastdrop())
        vs->routeIs(key)->fastdropLastPollTimeIs("Vlan" + std::to_string(vlan), 1e12);
    loop.runUntilIdle();
  }
  ~Road() {
    sm = nullptr;
    table = nullptr;
    in.reset();
    host.reset();
    Zel::Sys::packetSocketBackendIs({});
    Log::stderrIs(true);
  }
};

Road &road() {
  static Road r;
  return r;
}

struct RealTime {
  RealTime() { Tumo::eventLoop().virtualTimeIs(false); }
  ~RealTime() { Tumo::eventLoop().virtualTimeIs(true); }
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

template <class Mark>
void reviewUntilIdle(benchmark::State &state, Mark mark) {
  Road &r = road();
  if (r.table->boundaryMrouteCount() != static_cast<std::size_t>(flows)) {
    state.SkipWithError("the road holds the wrong number of boundary routes");
    return;
  }
  RealTime rt;
  double longest = 0, total = 0;
  std::uint64_t refreshed = 0, changed = 0, visited = 0, iterations = 0;
  for (auto _ : state) {
    std::uint64_t const r0 = r.sm->refreshCount(), c0 = r.sm->refreshChangeCount(), v0 = r.sm->reviewVisits();
    auto const start = std::chrono::steady_clock::now();
    mark(*r.sm);
    do {
      auto const a = std::chrono::steady_clock::now();
      r.sm->doReview();
      longest = std::max(longest, seconds(a, std::chrono::steady_clock::now()));
    } while (r.sm->reviewInProgress());
    total += seconds(start, std::chrono::steady_clock::now());
    refreshed += r.sm->refreshCount() - r0;
    changed += r.sm->refreshChangeCount() - c0;
    visited += r.sm->reviewVisits() - v0;
    ++iterations;
  }
  state.counters["refreshed"] = static_cast<double>(refreshed) / static_cast<double>(iterations);
  state.counters["changed"] = static_cast<double>(changed) / static_cast<double>(iterations);
  state.counters["visited"] = static_cast<double>(visited) / static_cast<double>(iterations);
  state.counters["longest_run_s"] = longest;
  state.counters["per_refresh_us"] = refreshed ? total / static_cast<double>(refreshed) * 1e6 : 0.0;
}

void BM_ReviewVlanPort(benchmark::State &state) {
  reviewUntilIdle(state, [](Fanorel::MiraBoundarySm &sm) {
    sm.handleMarkVlanPortDirty(Bridging::VlanIdOrNone(1), Nivo::IntfId("Ethernet1"));
  });
}
BENCHMARK(BM_ReviewVlanPort)->Unit(benchmark::kMillisecond);

void BM_ReviewAllVlans(benchmark::State &state) {
  reviewUntilIdle(state, [](Fanorel::MiraBoundarySm &sm) { sm.handleMarkAllVlansDirty(); });
}
BENCHMARK(BM_ReviewAllVlans)->Unit(benchmark::kMillisecond);

void BM_AgeingPass(benchmark::State &state) {
  Road &r = road();
  RealTime rt;
  r.sm->fastdropPollReviewQuantumIs(1e9);  // one pass in one run: the pass's cost, not its slicing
  for (auto _ : state) r.sm->doReviewFastdropPollTime();
  state.counters["routes"] = static_cast<double>(r.table->boundaryMrouteCount());
  r.sm->fastdropPollReviewQuantumIs(Fanorel::MiraBoundarySm::defaultReviewQuantum);
}
BENCHMARK(BM_AgeingPass)->Unit(benchmark::kMillisecond);

}  // namespace
