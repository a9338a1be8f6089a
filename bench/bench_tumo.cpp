// The cost of the agent runtime's time and work: clock reactors and task runs.
//
// The clock benchmarks run beside baselines that order the same timers in plain standard containers
// (a binary heap to arm and fire, an ordered set to move deadlines), so the ratio holds on a noisy
// machine. "per_timer" is the time per armed-and-fired or re-armed timer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <set>
#include <tuple>
#include <vector>

#include "tumo/Clock.h"
#include "tumo/EventLoop.h"
#include "tumo/Task.h"

namespace {

class Reactor : public Zel::Clock::NotifieeConst {
 public:
  Reactor() : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId, Zel::Change const &) override { ++fired; }
  std::uint64_t fired = 0;
};

// n reactors on the activity clock.
struct Reactors {
  explicit Reactors(std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) v.push_back(Vorn::make<Reactor>());
  }
  std::vector<Vorn::Ptr<Reactor>> v;
};

void perTimer(benchmark::State &state, std::int64_t timers) {
  state.SetItemsProcessed(timers);
  state.counters["per_timer"] =
      benchmark::Counter(static_cast<double>(timers), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Spread deadlines in a scrambled order, the same for the loop and the baselines.
double spread(std::size_t i, std::size_t n) { return 1.0 + static_cast<double>((i * 7919) % n) * 1e-6; }

// A small fixed-seed generator, so the loop and its baseline move the same timers to the same deadlines.
struct Lcg {
  std::uint64_t s = 88172645463325252ull;
  std::uint64_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 33;
  }
};

// Arms n reactors at spread deadlines (out of order), then lets the loop fire them all.
void BM_ClockArmAndFire(benchmark::State &state) {
  auto &loop = Tumo::eventLoop();
  loop.resetForTest();
  Reactors rs(state.range(0));
  std::size_t const n = rs.v.size();
  for (auto _ : state) {
    double const now = loop.now();
    for (std::size_t i = 0; i < n; ++i) rs.v[i]->timeMinIs(now + spread(i, n));
    loop.advanceTime(2.0);
  }
  perTimer(state, state.iterations() * state.range(0));
  loop.resetForTest();
}
BENCHMARK(BM_ClockArmAndFire)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: the same timers as (deadline, arm order, id) pushed into and popped from a binary heap,
// each pop bumping its timer's count.
void BM_BaselineHeapArmAndFire(benchmark::State &state) {
  using Entry = std::tuple<double, std::uint64_t, std::uint32_t>;
  std::size_t const n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint64_t> fired(n);
  std::uint64_t seq = 0;
  double now = 1000.0;
  for (auto _ : state) {
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (std::size_t i = 0; i < n; ++i) heap.emplace(now + spread(i, n), ++seq, static_cast<std::uint32_t>(i));
    while (!heap.empty()) {
      ++fired[std::get<2>(heap.top())];
      heap.pop();
    }
    now += 2.0;
  }
  benchmark::DoNotOptimize(fired.data());
  perTimer(state, state.iterations() * state.range(0));
}
BENCHMARK(BM_BaselineHeapArmAndFire)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Re-arming an armed reactor among n others (a review timer or a retry moving its deadline).
void BM_ClockRearm(benchmark::State &state) {
  auto &loop = Tumo::eventLoop();
  loop.resetForTest();
  Reactors rs(state.range(0));
  double const now = loop.now();
  for (std::size_t i = 0; i < rs.v.size(); ++i) rs.v[i]->timeMinIs(now + 10.0 + static_cast<double>(i));
  double t = now + 5.0;
  for (auto _ : state) {
    t += 1e-6;
    rs.v.front()->timeMinIs(t);
  }
  perTimer(state, state.iterations());
  loop.resetForTest();
}
BENCHMARK(BM_ClockRearm)->Arg(1000)->Arg(100000);

// Re-arming a random reactor among n to a random deadline, so the move crosses the whole order.
void BM_ClockRearmAnywhere(benchmark::State &state) {
  auto &loop = Tumo::eventLoop();
  loop.resetForTest();
  Reactors rs(state.range(0));
  std::size_t const n = rs.v.size();
  double const now = loop.now();
  for (std::size_t i = 0; i < n; ++i) rs.v[i]->timeMinIs(now + 10.0 + static_cast<double>(i));
  Lcg rng;
  for (auto _ : state) {
    std::size_t const i = rng.next() % n;
    rs.v[i]->timeMinIs(now + 10.0 + static_cast<double>(rng.next() % n) + 0.5);
  }
  perTimer(state, state.iterations());
  loop.resetForTest();
}
BENCHMARK(BM_ClockRearmAnywhere)->Arg(1000)->Arg(100000);

// Baseline for both re-arm figures: an ordered set of (deadline, arm order, id), with each timer's
// current entry kept by id, erased and inserted again.
template <bool anywhere>
void BM_BaselineSetRearm(benchmark::State &state) {
  using Entry = std::tuple<double, std::uint64_t, std::uint32_t>;
  std::size_t const n = static_cast<std::size_t>(state.range(0));
  std::set<Entry> armed;
  std::vector<Entry> current(n);
  std::uint64_t seq = 0;
  double const now = 1000.0;
  for (std::size_t i = 0; i < n; ++i) {
    current[i] = {now + 10.0 + static_cast<double>(i), ++seq, static_cast<std::uint32_t>(i)};
    armed.insert(current[i]);
  }
  Lcg rng;
  double t = now + 5.0;
  for (auto _ : state) {
    std::size_t i = 0;
    if constexpr (anywhere) {
      i = rng.next() % n;
      t = now + 10.0 + static_cast<double>(rng.next() % n) + 0.5;
    } else {
      t += 1e-6;
    }
    armed.erase(current[i]);
    current[i] = {t, ++seq, static_cast<std::uint32_t>(i)};
    armed.insert(current[i]);
  }
  benchmark::DoNotOptimize(armed.size());
  perTimer(state, state.iterations());
}
BENCHMARK(BM_BaselineSetRearm<false>)->Name("BM_BaselineSetRearm")->Arg(1000)->Arg(100000);
BENCHMARK(BM_BaselineSetRearm<true>)->Name("BM_BaselineSetRearmAnywhere")->Arg(1000)->Arg(100000);

class Runner : public Tumo::Task::NotifieeConst {
 public:
  explicit Runner(Tumo::Task *t) : Tumo::Task::NotifieeConst(t) { notificationActiveIs(true); }
  void handleTaskRun() override { ++runs; }
  std::uint64_t runs = 0;
};

// One scheduled task granted one run in one loop turn.
void BM_TaskRun(benchmark::State &state) {
  auto &loop = Tumo::eventLoop();
  loop.resetForTest();
  auto task = Vorn::make<Tumo::Task>(Tumo::TaskSchedulerRoot::findOrCreateScheduler(), 3, "bench");
  auto runner = Vorn::make<Runner>(task.get());
  for (auto _ : state) {
    task->scheduleTask();
    loop.runOnce();
  }
  benchmark::DoNotOptimize(runner->runs);
  state.SetItemsProcessed(state.iterations());
  loop.resetForTest();
}
BENCHMARK(BM_TaskRun);

}  // namespace
