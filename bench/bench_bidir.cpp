// Bidirectional-PIM programming against the work it cannot avoid, in the same run:
//   AsyncDf     4k interfaces' DF profiles onto 4 asynchronous DF chips whose transactions complete
//               on the next loop turn, then one bitmap change of each; per profile change and chip.
//   GroupRanges 2k group ranges onto 2 synchronous simulated group chips; per range and chip.
//   Baseline*   the same chip contents kept in plain standard containers (per chip a VLAN -> bitmap
//               unordered_map and a list of pending completions; per chip a prefix -> handle map).
// Counters: ns per unit (the figure), transactions per chip and change, and whether the review
// clock was ever armed (it must not be: nothing fails).
//
//   bench_bidir --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bidir/AsyncBidirDfSm.h"
#include "bidir/McastGroupBidirSm.h"
#include "chip/SimBidirGroupChip.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace {

// More interfaces than the 4000 VLANs they are spread over, so some VLANs are shared; the baseline
// uses the same sizes and mapping, which keeps the two figures comparable.
constexpr int dfIntfs = 4096;
constexpr int dfChips = 4;
constexpr int groupRanges = 2048;
constexpr int groupChips = 2;

// Completes every transaction on the next loop turn.
class NextTurnDfChip : public Fanorel::AsyncBidirDfChip {
 public:
  using AsyncBidirDfChip::AsyncBidirDfChip;
  // Returns the transaction still open: the bitmap reaches held and the result is set only when
  // the posted closure runs. The closure keeps the transaction alive through x but holds the chip
  // by plain pointer, so the loop must be drained before the chip is destroyed. adds counts
  // requests, not completions.
  XactPtr doAddDfProfile(Bridging::VlanIdOrNone vlan, Fanorel::RpaBitmap b, XactPtr const &) override {
    ++adds;
    auto x = Vorn::make<Tumo::Xact>(++id);
    Tumo::eventLoop().post([this, x, vlan, b] {
      // Stored before the result is set, so whatever reacts to the success already finds the
      // bitmap in held.
      held[vlan.value()] = b.bitmap;
      x->resultIs(Tumo::XactResult::success);
    });
    return x;
  }
  void doDelDfProfile(Bridging::VlanIdOrNone vlan) override { held.erase(vlan.value()); }
  Fanorel::BidirDfFailureReason doGetBidirDfXactFailureReason(XactPtr const &) override { return {8}; }
  std::unordered_map<std::uint16_t, std::uint64_t> held;
  std::uint64_t adds = 0;
  std::uint32_t id = 0;
};

Nivo::IntfId intfOf(int i) { return Nivo::IntfId("Ethernet" + std::to_string(i + 1)); }

void BM_AsyncDf(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  auto shmem = Vorn::make<ZelSharedMem::EntityManager>("BenchBidir");
  auto status = Vorn::make<Vesk::Multicast::Fib::BidirStatus>("default");
  auto vlans = Vorn::make<IntfVlanId::Table>("vlans");
  // VLAN IDs wrap after 4000: interface 3999 gets VLAN 4000, interface 4000 gets VLAN 1 again.
  // Interfaces 4000 to 4095 thus share VLANs 1 to 96 with the first 96.
  for (int i = 0; i < dfIntfs; ++i) vlans->internalVlanIdIs(intfOf(i), Bridging::VlanIdOrNone(static_cast<std::uint32_t>(1 + i % 4000)));
  std::uint64_t xacts = 0, changes = 0;
  bool reviewArmed = false;
  for (auto _ : state) {
    state.PauseTiming();
    // status outlives the iteration and still holds bitmap 3 from the previous one. Emptying it
    // before the new machine exists makes the first round below add profiles again.
    status->dfProfileDelAll();
    auto fabric = Fanorel::asyncFabricFactory("f");
    std::vector<Vorn::Ptr<NextTurnDfChip>> chips;
    for (int c = 0; c < dfChips; ++c) {
      chips.push_back(Vorn::make<NextTurnDfChip>("df" + std::to_string(c), static_cast<std::uint32_t>(c)));
      fabric->bidirDfChipIs(chips.back());
    }
    auto sm = Fanorel::asyncBidirDfSmFactory(L3::VrfName("default"), nullptr, status, fabric,
                                             Zel::ActivityFacility::clock(), vlans);
    state.ResumeTiming();
    // The whole round is published before the loop runs, so no transaction completes between two
    // of its changes.
    for (int i = 0; i < dfIntfs; ++i) status->dfProfileIs(Vesk::Multicast::Fib::DfProfile(intfOf(i), 1));
    Tumo::eventLoop().runUntilIdle();
    // Bitmap 3 differs from the 1 already published, so this round changes each profile once more,
    // after the first round's completions have run.
    for (int i = 0; i < dfIntfs; ++i) status->dfProfileIs(Vesk::Multicast::Fib::DfProfile(intfOf(i), 3));
    Tumo::eventLoop().runUntilIdle();
    // Sticky over the iterations: one armed deadline or failed profile in any of them sets the
    // counter to 1. It has to be read while the machine still exists.
    reviewArmed = reviewArmed || sm->reviewDeadline() != Zel::Clock::never || sm->failedDfProfileCount() != 0;
    state.PauseTiming();
    // The chips are new in each iteration and start at 0, so their counts are added up before they
    // go out of scope.
    for (auto const &c : chips) xacts += c->adds;
    changes += 2 * dfIntfs;
    sm = nullptr;
    state.ResumeTiming();
  }
  // Inverted rate: time divided by units. An iteration has 2 x 4096 changes on 4 chips, 32768
  // units, so 3.2768 ms of it would give 100 ns.
  state.counters["ns_per_change_and_chip"] =
      benchmark::Counter(static_cast<double>(changes * dfChips), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["xacts_per_chip_and_change"] = static_cast<double>(xacts) / static_cast<double>(changes * dfChips);
  state.counters["review_armed"] = reviewArmed ? 1 : 0;
}
BENCHMARK(BM_AsyncDf)->Unit(benchmark::kMillisecond);

void BM_BaselineAsyncDf(benchmark::State &state) {
  std::unordered_map<std::uint32_t, std::uint64_t> wanted;
  std::unordered_map<std::uint32_t, std::uint16_t> vlanOf;
  for (int i = 0; i < dfIntfs; ++i) vlanOf[static_cast<std::uint32_t>(i)] = static_cast<std::uint16_t>(1 + i % 4000);
  std::uint64_t changes = 0;
  for (auto _ : state) {
    // Built and destroyed inside the timed loop, unlike wanted and vlanOf, which persist over the
    // iterations.
    std::vector<std::unordered_map<std::uint16_t, std::uint64_t>> held(dfChips);
    std::vector<std::function<void()>> pending;
    for (std::uint64_t bitmap : {1u, 3u}) {
      for (int i = 0; i < dfIntfs; ++i) {
        wanted[static_cast<std::uint32_t>(i)] = bitmap;
        std::uint16_t const v = vlanOf[static_cast<std::uint32_t>(i)];
        // Queues the write instead of doing it, as the asynchronous chip does. The closure refers
        // to held, so it must run while held exists.
        for (int c = 0; c < dfChips; ++c) pending.emplace_back([&held, c, v, bitmap] { held[static_cast<std::size_t>(c)][v] = bitmap; });
      }
      // Runs the 4096 x 4 = 16384 queued completions of one bitmap before the next bitmap starts;
      // clear() keeps the vector's capacity for that second round.
      for (auto &p : pending) p();
      pending.clear();
    }
    benchmark::DoNotOptimize(held);
    changes += 2 * dfIntfs;
  }
  state.counters["ns_per_change_and_chip"] =
      benchmark::Counter(static_cast<double>(changes * dfChips), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaselineAsyncDf)->Unit(benchmark::kMillisecond);

Nivo::IpGenPrefix rangeOf(int i) {
  return Nivo::IpGenPrefix::fromV4Prefix(Nivo::IpAddr(0xE0000000u | (static_cast<std::uint32_t>(i) << 8)), 24);
}

void BM_GroupRanges(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  auto status = Vorn::make<Vesk::Multicast::Fib::BidirStatus>("default");
  std::uint64_t ranges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    status->bidirGroupDelAll();
    auto fabric = Fanorel::fabricFactory("f");
    std::vector<Vorn::Ptr<Fanorel::SimBidirGroupChip>> chips;
    for (int c = 0; c < groupChips; ++c) {
      chips.push_back(Vorn::make<Fanorel::SimBidirGroupChip>("g" + std::to_string(c), static_cast<std::uint32_t>(c)));
      chips.back()->totalIs(groupRanges);
      chips.back()->opLog().enabledIs(false);
      fabric->bidirGroupChipIs(chips.back());
    }
    auto sm = Fanorel::mcastGroupBidirSmFactory(L3::VrfName("default"), nullptr, status, fabric,
                                                Zel::ActivityFacility::clock());
    state.ResumeTiming();
    // The loop is not run afterwards: these chips are synchronous, so the timed part ends with the
    // last range.
    for (int i = 0; i < groupRanges; ++i) status->bidirGroupIs(Vesk::Multicast::Fib::BidirGroup(rangeOf(i)));
    state.PauseTiming();
    ranges += groupRanges;
    sm = nullptr;
    state.ResumeTiming();
  }
  state.counters["ns_per_range_and_chip"] =
      benchmark::Counter(static_cast<double>(ranges * groupChips), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GroupRanges)->Unit(benchmark::kMillisecond);

void BM_BaselineGroupRanges(benchmark::State &state) {
  std::uint64_t ranges = 0;
  for (auto _ : state) {
    // Records both directions: a range to its handles here, and per chip a handle to its range
    // below.
    std::map<Nivo::IpGenPrefix, std::vector<std::uint32_t>> programmed;
    std::vector<std::map<std::uint32_t, Nivo::IpGenPrefix>> chips(groupChips);
    // One sequence for both chips, so no handle repeats: range 0 gets 1 and 2, range 1 gets 3 and
    // 4.
    std::uint32_t next = 0;
    for (int i = 0; i < groupRanges; ++i) {
      auto &handles = programmed[rangeOf(i)];
      for (auto &c : chips) {
        // The increment must come before the push_back, which stores the same handle again.
        c.emplace(++next, rangeOf(i));
        handles.push_back(next);
      }
    }
    benchmark::DoNotOptimize(programmed);
    ranges += groupRanges;
  }
  // 2048 ranges on 2 chips make 4096 units per iteration, the same divisor as in BM_GroupRanges.
  state.counters["ns_per_range_and_chip"] =
      benchmark::Counter(static_cast<double>(ranges * groupChips), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaselineGroupRanges)->Unit(benchmark::kMillisecond);

}  // namespace
