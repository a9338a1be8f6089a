// Boundary fastdrops from kernel upcalls, against the work they cannot avoid. 1k interfaces, each
// with the boundary 239.0.0.0/9 and 239.128.0.0/9, in two VRFs of 500 (a VRF records at most
// 65535 flows, the bounded fastdrop limit), kernel vifs 1..500 in each; 100k no-cache upcalls,
// 100 flows per interface (10 groups x 10 sources, half under each prefix).
//
//   BM_Intake/injected   the upcalls queued in the endpoint (the packet-access seam), then read
//   BM_Intake/socket     the upcalls through the kernel socket's Zel::Sys backend, 64 at a time;
//                        only the reads are timed (the test end's sends stand for the kernel)
//   BM_IntakeBaseline    the same parse, vif lookup, longest match and inserts on std containers
//   BM_RemoveHalf        239.0.0.0/9 leaves every interface: 50k flows marked and removed by the
//                        deletion review, slice by slice, in real time
//   BM_IntakeRunBound    in real time, runs over a queue of 1.2M upcalls
// Counters: upcalls_per_s; for the bounds the longest run or slice and the longest single message
// or removal, against the budget (0.5 s a run, 0.05 s a slice) plus one of those.
//
//   bench_fastdrop --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "boundary/BoundaryFastdropSm.h"
#include "boundary/MrtUpcall.h"
#include "log/Recorder.h"
#include "nivo/Pkt.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"
#include "zel/System.h"

namespace {

using namespace Fanorel::BoundaryFastdrop;
using Bytes = std::vector<std::uint8_t>;

constexpr int intfs = 1000;
constexpr int groupsPerIntf = 10;
constexpr int sourcesPerGroup = 10;
constexpr int flows = intfs * groupsPerIntf * sourcesPerGroup;
constexpr int vrfs = 2;
constexpr int intfsPerVrf = intfs / vrfs;
constexpr int flowsPerVrf = flows / vrfs;

Nivo::IpGenPrefix const lowHalf{Nivo::IpGenAddr(Nivo::IpAddr(239u << 24)), 9};
Nivo::IpGenPrefix const highHalf{Nivo::IpGenAddr(Nivo::IpAddr(239u << 24 | 128u << 16)), 9};

std::string intfName(int i) { return "Vlan" + std::to_string(i + 1); }

// Upcall n: interface n / 100, group (n / 10) % 10 (even groups under the low half), source n % 10.
Bytes upcall(int n) {
  int const i = n / (groupsPerIntf * sourcesPerGroup);
  int const g = (n / sourcesPerGroup) % groupsPerIntf;
  int const s = n % sourcesPerGroup;
  std::uint16_t const vif = static_cast<std::uint16_t>(i % intfsPerVrf + 1);
  std::uint32_t const group = 239u << 24 | (g % 2 ? 128u : 0u) << 16 | static_cast<std::uint32_t>(g) << 8 | 1u;
  std::uint32_t const source = 10u << 24 | static_cast<std::uint32_t>(i) << 8 | static_cast<std::uint32_t>(s + 1);
  Bytes b(28, 0);
  b[0] = 0x45;
  b[8] = 1;
  b[10] = static_cast<std::uint8_t>(vif & 0xff);
  b[11] = static_cast<std::uint8_t>(vif >> 8);
  std::uint32_t const sn = htonl(source), gn = htonl(group);
  std::memcpy(&b[12], &sn, 4);
  std::memcpy(&b[16], &gn, 4);
  return b;
}

std::vector<Bytes> const &upcalls() {
  static std::vector<Bytes> const all = [] {
    std::vector<Bytes> v;
    v.reserve(flows);
    for (int n = 0; n < flows; ++n) v.push_back(upcall(n));
    return v;
  }();
  return all;
}

L3::VrfName vrfName(int v) { return L3::VrfName(v ? "blue" : "red"); }

struct World {
  Vorn::Ptr<Routing::Multicast::Fib::Status> mfib = Vorn::make<Routing::Multicast::Fib::Status>("mfib");
  Vorn::Ptr<Routing::Hardware::Status> hw = Vorn::make<Routing::Hardware::Status>("hw");
  Vorn::Ptr<StatusColl> coll = statusCollFactory();
  Vorn::Ptr<BoundaryFastdropSm> sm[vrfs];
  std::vector<int> testEnds;

  explicit World(bool socket) {
    Log::stderrIs(false);
    Tumo::eventLoop().resetForTest();
    if (socket) Zel::Sys::packetSocketBackendIs([this](int end, int, int) { testEnds.push_back(end); });
    for (int i = 0; i < intfs; ++i) {
      auto const b = mfib->intfBoundaryStatusIs(intfName(i));
      b->boundaryIs(lowHalf, true);
      b->boundaryIs(highHalf, true);
    }
    for (int v = 0; v < vrfs; ++v) {
      auto const vifs = Vorn::make<Routing::KernelMfib::Status>(vrfName(v).value());
      for (int k = 0; k < intfsPerVrf; ++k)
        vifs->vifIs(static_cast<std::uint16_t>(k + 1), Nivo::IntfId(intfName(v * intfsPerVrf + k)));
      sm[v] = boundaryFastdropSmFactory(vrfName(v), mrtPamFactory(Nivo::AddressFamily::ipv4, "default"),
                                        coll->vrfStatusIs(vrfName(v)), mfib, vifs, hw, BoundarySmMode::system,
                                        nullptr);
    }
    if (socket) {
      // Room for a batch on the test ends.
      int const size = 1 << 20;
      for (int end : testEnds) ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
  }
  ~World() {
    for (auto &m : sm) m = nullptr;
    Zel::Sys::packetSocketBackendIs({});
    for (int end : testEnds) ::close(end);
    Tumo::eventLoop().resetForTest();
  }
  static int vrfOf(int n) { return n / flowsPerVrf; }
  std::uint64_t flowCount() const {
    std::uint64_t n = 0;
    for (int v = 0; v < vrfs; ++v) n += coll->vrfStatus(vrfName(v))->flowCount();
    return n;
  }
  std::uint32_t waiting() const {
    std::uint32_t n = 0;
    for (auto const &m : sm) n += m->mrtPam()->pam()->packetsWaiting();
    return n;
  }
  // Every upcall queued in its VRF's endpoint while the intake does not listen, `times` over.
  void queueAll(int times = 1) {
    for (auto const &m : sm) m->hasNotificationActiveIs(false);
    for (int t = 0; t < times; ++t)
      for (int n = 0; n < flows; ++n) sm[vrfOf(n)]->mrtPam()->pam()->inject(upcalls()[static_cast<std::size_t>(n)]);
    for (auto const &m : sm) m->hasNotificationActiveIs(true);
  }
  void readAll() {
    for (auto const &m : sm)
      while (m->mrtPam()->pam()->packetsWaiting()) m->rxPkt();
  }
};

void BM_IntakeInjected(benchmark::State &state) {
  bool complete = true;
  for (auto _ : state) {
    state.PauseTiming();
    World w(false);
    w.queueAll();
    state.ResumeTiming();
    w.readAll();
    state.PauseTiming();
    complete = complete && w.flowCount() == flows;
    state.ResumeTiming();
  }
  if (!complete) state.SkipWithError("not every flow recorded");
  state.counters["upcalls_per_s"] =
      benchmark::Counter(double{flows} * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntakeInjected)->Name("BM_Intake/injected")->Unit(benchmark::kMillisecond);

void BM_IntakeSocket(benchmark::State &state) {
  constexpr std::size_t batch = 64;
  bool complete = true;
  for (auto _ : state) {
    state.PauseTiming();
    World w(true);
    complete = complete && w.testEnds.size() == vrfs;
    state.ResumeTiming();
    // Only the reads are timed: the test end's sends stand for the kernel.
    double reading = 0;
    auto const &all = upcalls();
    for (std::size_t n = 0; n < all.size() && complete; n += batch) {
      int const v = World::vrfOf(static_cast<int>(n));
      std::size_t const last = std::min(all.size(), n + batch);
      for (std::size_t k = n; k < last; ++k)
        Zel::Sys::packetSocketSend(w.testEnds[static_cast<std::size_t>(v)], all[k].data(), all[k].size(), 0);
      double const t0 = Zel::System::monotonicTime();
      w.sm[v]->rxPkt();
      reading += Zel::System::monotonicTime() - t0;
    }
    state.SetIterationTime(reading);
    state.PauseTiming();
    complete = complete && w.flowCount() == flows;
    state.ResumeTiming();
  }
  if (!complete) state.SkipWithError("not every flow recorded");
  state.counters["upcalls_per_s"] =
      benchmark::Counter(double{flows} * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntakeSocket)->Name("BM_Intake/socket")->Unit(benchmark::kMillisecond)->UseManualTime();

// The irreducible work on standard containers: parse, vif -> interface, longest match over the
// interface's prefixes, then the group and source inserts and the prefix's group set.
void BM_IntakeBaseline(benchmark::State &state) {
  struct Intf {
    std::map<std::uint32_t, std::set<std::uint32_t>> groups;
    std::map<int, std::set<std::uint32_t>> byPrefix;
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::unordered_map<std::uint16_t, int> vif[vrfs];
    for (int i = 0; i < intfs; ++i) vif[i / intfsPerVrf][static_cast<std::uint16_t>(i % intfsPerVrf + 1)] = i;
    std::unordered_map<int, Intf> table;
    std::vector<Bytes> queue(upcalls());
    state.ResumeTiming();
    for (std::size_t n = 0; n < queue.size(); ++n) {
      auto const &m = queue[n];
      auto const &vifs = vif[World::vrfOf(static_cast<int>(n))];
      MrtUpcall const u = parseMrtUpcall(m.data(), m.size());
      auto const v = vifs.find(u.vif);
      if (v == vifs.end() || u.type != MrtUpcall::noCacheType) continue;
      if ((u.group >> 24) != 239u) continue;
      int const prefix = (u.group >> 23) & 1;
      Intf &intf = table[v->second];
      intf.groups[u.group].insert(u.source);
      intf.byPrefix[prefix].insert(u.group);
    }
    benchmark::DoNotOptimize(table);
  }
  state.counters["upcalls_per_s"] =
      benchmark::Counter(double{flows} * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntakeBaseline)->Unit(benchmark::kMillisecond);

// Loop time in real mode for the timed part; virtual again afterwards.
struct RealTime {
  RealTime() { Tumo::eventLoop().virtualTimeIs(false); }
  ~RealTime() { Tumo::eventLoop().virtualTimeIs(true); }
};

void BM_RemoveHalf(benchmark::State &state) {
  double longestSlice = 0, slices = 0, longestRemoval = 0;
  bool half = true;
  for (auto _ : state) {
    state.PauseTiming();
    World w(false);
    w.queueAll();
    w.readAll();
    RealTime const real;
    state.ResumeTiming();
    for (int i = 0; i < intfs; ++i) w.mfib->intfBoundaryStatus(intfName(i))->boundaryDel(lowHalf);
    // Each slice is timed on its own, as the review timer would run them.
    for (auto const &m : w.sm) {
      do {
        double const t0 = Zel::System::monotonicTime();
        m->handleBoundaryDelClock();
        longestSlice = std::max(longestSlice, Zel::System::monotonicTime() - t0);
        ++slices;
      } while (m->intfDelBookmark() != Nivo::IntfId());
    }
    state.PauseTiming();
    half = half && w.flowCount() == flows / 2;
    // One removal, timed alone: a source of a group.
    auto const f = w.coll->vrfStatus(vrfName(0))->fastdrop(Nivo::IntfId(intfName(0)));
    auto const g = f->group().begin()->second;
    double const r0 = Zel::System::monotonicTime();
    g->sourceDel(g->source().begin()->first);
    longestRemoval = std::max(longestRemoval, Zel::System::monotonicTime() - r0);
    state.ResumeTiming();
  }
  if (!half) state.SkipWithError("not exactly half removed");
  state.counters["slices"] = slices / static_cast<double>(state.iterations());
  state.counters["longest_slice_ms"] = longestSlice * 1e3;
  state.counters["budget_ms"] = (BoundaryFastdropSm::defaultBoundaryDelReviewQuantum + longestRemoval) * 1e3;
}
BENCHMARK(BM_RemoveHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IntakeRunBound(benchmark::State &state) {
  double longestRun = 0, longestMessage = 0;
  for (auto _ : state) {
    state.PauseTiming();
    World w(false);
    // 1.2M upcalls, all in one VRF's endpoint.
    auto const &sm = w.sm[0];
    sm->hasNotificationActiveIs(false);
    for (int k = 0; k < 24; ++k)
      for (int n = 0; n < flowsPerVrf; ++n) sm->mrtPam()->pam()->inject(upcalls()[static_cast<std::size_t>(n)]);
    sm->hasNotificationActiveIs(true);
    RealTime const real;
    state.ResumeTiming();
    while (sm->mrtPam()->pam()->packetsWaiting()) {
      double const t0 = Zel::System::monotonicTime();
      sm->rxPkt();
      longestRun = std::max(longestRun, Zel::System::monotonicTime() - t0);
    }
    state.PauseTiming();
    // One message alone: a new flow on a fresh group.
    Bytes m = upcall(0);
    m[19] = 77;
    sm->mrtPam()->pam()->inject(m);
    double const m0 = Zel::System::monotonicTime();
    sm->rxPkt();
    longestMessage = std::max(longestMessage, Zel::System::monotonicTime() - m0);
    state.ResumeTiming();
  }
  state.counters["longest_run_ms"] = longestRun * 1e3;
  state.counters["budget_ms"] = (BoundaryFastdropSm::defaultLoopQuantum + longestMessage) * 1e3;
}
BENCHMARK(BM_IntakeRunBound)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
