// The cost of the agent runtime's time and work: clock reactors and task runs.
#include <benchmark/benchmark.h>

#include <cstdint>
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

// Holds reactors and releases them newest first (a notifier finds a leaving reactor from its end).
struct Reactors {
  explicit Reactors(std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) v.push_back(Vorn::make<Reactor>());
  }
  ~Reactors() {
    while (!v.empty()) v.pop_back();
  }
  std::vector<Vorn::Ptr<Reactor>> v;
};

// Arms n reactors at spread deadlines (out of order), then lets the loop fire them all.
void BM_ClockArmAndFire(benchmark::State &state) {
  auto &loop = Tumo::eventLoop();
  loop.resetForTest();
  Reactors rs(state.range(0));
  std::size_t const n = rs.v.size();
  for (auto _ : state) {
    double const now = loop.now();
    for (std::size_t i = 0; i < n; ++i) rs.v[i]->timeMinIs(now + 1.0 + static_cast<double>((i * 7919) % n) * 1e-6);
    loop.advanceTime(2.0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  loop.resetForTest();
}
BENCHMARK(BM_ClockArmAndFire)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
  state.SetItemsProcessed(state.iterations());
  loop.resetForTest();
}
BENCHMARK(BM_ClockRearm)->Arg(1000)->Arg(100000);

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
