// The RPF-failure socket: frames per second from the socket to the VRF's Mira, and how long one
// readable event holds the loop while a flood of invalid frames keeps the socket full.
//
// Both run through the socket seam (a socketpair under the packet socket) beside baselines that do
// the irreducible work in plain code: read each frame from a socketpair into one buffer and parse
// it (the hold-time baseline with the same 50-read deadline check). "per_frame" is the time per
// frame read. The hold benchmarks run in real time, each run over a queue of 100,000 invalid frames
// (short, bad VLAN, unicast group), far more than one budget reads; "longest_hold_s" should stay at
// the 0.05 s budget plus at most 50 reads.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "mira/Mira.h"
#include "mira/RpfFailureFrame.h"
#include "mira/RpfFailureSocket.h"
#include "pkg/ip/IpStatus.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"

namespace {

using Fanorel::RpfFailureSocket;
using Frame = std::vector<std::uint8_t>;

constexpr int batch = 64;

// (10.0.0.1, 239.1.1.1) on `vlan`.
Frame ipv4Frame(std::uint32_t vlan, std::size_t length = 26) {
  Frame f(26, 0xee);
  std::uint8_t const sg[] = {10, 0, 0, 1, 239, 1, 1, 1};
  std::copy(std::begin(sg), std::end(sg), f.begin() + 14);
  for (int i = 0; i < 4; ++i) f[22 + i] = static_cast<std::uint8_t>(vlan >> (24 - 8 * i));
  f.resize(length);
  return f;
}

// Invalid frames of every kind the socket drops: short, VLAN 0, VLAN 4095, unicast group.
std::vector<Frame> invalidFrames() {
  Frame unicastGroup = ipv4Frame(10);
  unicastGroup[18] = 10;
  return {ipv4Frame(10, 25), ipv4Frame(0), ipv4Frame(4095), unicastGroup};
}

void perFrame(benchmark::State &state, std::int64_t frames) {
  state.SetItemsProcessed(frames);
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One family's socket as its root holds it: Vlan10 in VRF red, whose Mira takes the frames.
struct SocketSetup {
  SocketSetup() {
    Tumo::eventLoop().resetForTest();
    Zel::Sys::packetSocketBackendIs([this](int end, int, int) { testEnd = end; });
    intfVlanIdTable->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
    ipStatus->ipIntfStatusIs(Nivo::IntfId("Vlan10"), L3::VrfName("red"));
    red = Fanorel::Mira::MiraIs(L3::VrfName("red"), coll->vrfMrouteTableIs(L3::VrfName("red")), nullptr, nullptr,
                                nullptr, nullptr, nullptr, hwStatus, nullptr, nullptr, intfVlanIdTable,
                                Fanorel::LagOperation::keepLag, nullptr, nullptr, nullptr, nullptr, nullptr, reviewInfo,
                                nullptr, nullptr, nullptr, nullptr, nullptr, changeSet, nullptr);
    socket.handleSocket();
    socket.doOpenSocket();
  }
  ~SocketSetup() {
    socket.doCloseSocket();
    ::close(testEnd);
    Zel::Sys::packetSocketBackendIs(nullptr);
    Tumo::eventLoop().resetForTest();
  }
  void send(Frame const &f) { Zel::Sys::packetSocketSend(testEnd, f.data(), f.size(), 0); }

  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> hwStatus =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
  Vorn::Ptr<Fanorel::ReviewInfo> reviewInfo = Vorn::make<Fanorel::ReviewInfo>();
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  Vorn::Ptr<IntfVlanId::Table> intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  Vorn::Ptr<Ip::Status> ipStatus = Vorn::make<Ip::Status>("status");
  Vorn::Ptr<Fanorel::Mira> red;
  int testEnd = -1;
  RpfFailureSocket socket{[] { return true; },
                          Nivo::AddressFamily::ipv4,
                          intfVlanIdTable,
                          Vorn::make<IpGen::Ipv4Status>(ipStatus),
                          [this](L3::VrfName const &vrf) { return vrf == L3::VrfName("red") ? red.get() : nullptr; },
                          nullptr};
};

// What every frame costs in plain code: one read into the frame buffer and the parse.
struct PlainReader {
  PlainReader() { ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, sv); }
  ~PlainReader() {
    ::close(sv[0]);
    ::close(sv[1]);
  }
  void send(Frame const &f) { (void)::send(sv[1], f.data(), f.size(), MSG_DONTWAIT); }
  // One run: until the socket is empty or, every 50 reads, the deadline has passed.
  struct Run {
    std::uint64_t reads = 0;
    std::uint64_t valid = 0;
  };
  Run run(double budget) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget);
    Run r;
    for (;;) {
      ssize_t const n = ::recv(sv[0], buffer.data(), buffer.size(), 0);
      if (n < 0) break;
      ++r.reads;
      auto const f =
          Fanorel::parseRpfFailureFrame(Nivo::AddressFamily::ipv4, buffer.data(), static_cast<std::size_t>(n));
      r.valid += f.verdict == Fanorel::RpfFrameVerdict::valid;
      if (r.reads % 50 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    }
    return r;
  }
  int sv[2] = {-1, -1};
  std::array<std::uint8_t, 2048> buffer{};
};

void BM_RpfFramesThroughSocket(benchmark::State &state) {
  SocketSetup s;
  Frame const f = ipv4Frame(10);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < batch; ++i) s.send(f);
    state.ResumeTiming();
    s.socket.handleReadable();
  }
  if (s.red->rpfFailureCount() != static_cast<std::uint64_t>(state.iterations()) * batch)
    state.SkipWithError(fmt::format("frames did not reach the Mira: {} of {} handled, {} dropped",
                                    s.red->rpfFailureCount(), s.socket.handleReadableCount(), s.socket.drops().total())
                            .c_str());
  perFrame(state, state.iterations() * batch);
}
BENCHMARK(BM_RpfFramesThroughSocket);

void BM_RpfFramesBaseline(benchmark::State &state) {
  PlainReader r;
  Frame const f = ipv4Frame(10);
  std::uint64_t valid = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < batch; ++i) r.send(f);
    state.ResumeTiming();
    valid += r.run(RpfFailureSocket::defaultLoopQuantum).valid;
  }
  benchmark::DoNotOptimize(valid);
  perFrame(state, state.iterations() * batch);
}
BENCHMARK(BM_RpfFramesBaseline);

// Frames queued before each hold run: far more than one budget can read (about 1 us a frame).
constexpr std::size_t floodDepth = 100000;

// Lets the test end of a socketpair queue a flood: SO_SNDBUFFORCE where permitted (a socketpair
// holds about a hundred small frames otherwise; "queued" then shows the shallow queue).
void deepen(int testEnd) {
  int const bytes = 256 << 20;
  if (::setsockopt(testEnd, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes) != 0)
    ::setsockopt(testEnd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// Tops the socket up to floodDepth invalid frames (fewer when it is full), then times one run.
template <class Send, class Run>
void holdUnderFlood(benchmark::State &state, Send send, Run run) {
  auto const frames = invalidFrames();
  std::size_t queued = 0, sent = 0, minQueued = floodDepth;
  double longest = 0;
  for (auto _ : state) {
    while (queued < floodDepth && send(frames[sent % frames.size()])) {
      ++queued;
      ++sent;
    }
    minQueued = std::min(minQueued, queued);
    auto const t0 = std::chrono::steady_clock::now();
    std::size_t const read = run();
    double const held = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    queued -= std::min(queued, read);
    longest = std::max(longest, held);
    state.SetIterationTime(held);
  }
  state.counters["longest_hold_s"] = longest;
  state.counters["budget_s"] = RpfFailureSocket::defaultLoopQuantum;
  state.counters["queued"] = static_cast<double>(minQueued);
  // Preemption may add a little; twice the budget means the run is not bounded.
  if (longest > 2 * RpfFailureSocket::defaultLoopQuantum) state.SkipWithError("a readable event held the loop");
}

void BM_RpfHoldUnderInvalidFlood(benchmark::State &state) {
  SocketSetup s;
  deepen(s.testEnd);
  Tumo::eventLoop().virtualTimeIs(false);
  holdUnderFlood(
      state, [&](Frame const &f) { return Zel::Sys::packetSocketSend(s.testEnd, f.data(), f.size(), 0) >= 0; },
      [&] {
        std::uint64_t const before = s.socket.drops().total();
        s.socket.handleReadable();
        return static_cast<std::size_t>(s.socket.drops().total() - before);
      });
  Tumo::eventLoop().virtualTimeIs(true);
}
BENCHMARK(BM_RpfHoldUnderInvalidFlood)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RpfHoldUnderInvalidFloodBaseline(benchmark::State &state) {
  PlainReader r;
  deepen(r.sv[1]);
  holdUnderFlood(
      state, [&](Frame const &f) { return ::send(r.sv[1], f.data(), f.size(), MSG_DONTWAIT) >= 0; },
      [&] { return static_cast<std::size_t>(r.run(RpfFailureSocket::defaultLoopQuantum).reads); });
}
BENCHMARK(BM_RpfHoldUnderInvalidFloodBaseline)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
