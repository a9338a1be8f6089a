// The out-LIF group-key sets: 10k kind-21 groups with 8 out-LIFs each, answered by the
// asynchronous programmer's group statuses, then one out-LIF changed in every group, and a start
// reconciliation over a table of 10k groups of which 10% are no longer requested. Out-LIFs are
// shared: each serves about five groups.
//
//   OutlifSet/Answer             10k first answers onto an empty table; per_answer counter
//   OutlifSet/ChangeOne          10k answers, each moving one out-LIF of its group; per_answer
//   OutlifSet/StartReconcile     a machine starting on the table: 1k stale groups withdrawn, the
//                                records of 9k rebuilt
//   Baseline/...                 the same work on plain containers: the table a hash map of
//                                ordered index sets, the records sorted vectors, the new set's
//                                out-LIFs a hash set
//
//   bench_outlif --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "l2group/McastOutlifSetSm.h"
#include "state/local/McastGroupConfig.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/EventLoop.h"

namespace {

using Fanorel::PortVlan;
using Multicast::Group::GroupKey;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

constexpr unsigned groupCount = 10000;
constexpr unsigned outlifsPerGroup = 8;
constexpr unsigned stalePercent = 10;
constexpr std::uint32_t outlifPool = 16384;

// Out-LIF j of group i; `moved` takes the group's last out-LIF elsewhere.
std::uint32_t outlifOf(unsigned i, unsigned j, bool moved) {
  std::uint32_t const slot = (i * 5 + j * 2053 + (moved && j == outlifsPerGroup - 1 ? 7919 : 0)) % outlifPool;
  return 0x10000 + slot;
}

struct Sets {
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  std::vector<Vorn::PtrConst<Fanorel::OifSet>> plain, moved;
  Sets() {
    for (unsigned i = 0; i < groupCount; ++i)
      for (bool m : {false, true}) {
        Fanorel::PortVlanSet s;
        for (unsigned j = 0; j < outlifsPerGroup; ++j)
          s.portVlanIs(PortVlan(Nivo::IntfId("Ethernet" + std::to_string(j + 1)), outlifOf(i, j, m)));
        (m ? moved : plain).push_back(coll->getOifSet(s));
      }
  }
};

Sets const &sets() {
  static Sets const s;
  return s;
}

GroupKey groupOf(unsigned i) { return GroupKey(21, i + 1); }

struct World {
  Vorn::Ptr<Fanorel::L2Status> l2 = Fanorel::L2Status::L2StatusIs("");
  Vorn::Ptr<Zel::Dir> clients = Vorn::make<Zel::Dir>("clients");
  Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> table =
      Vorn::make<Pelgar::Multicast::McastOutlifSetStatus>("mcastOutlifSetStatus");
  std::vector<Vorn::Ptr<Fanorel::McastGroupStatus>> statuses;
  Vorn::Ptr<Fanorel::McastOutlifSetSm> sm;

  explicit World(unsigned requested = groupCount) {
    Tumo::eventLoop().resetForTest();
    auto dir = Vorn::make<Zel::Dir>("agentA");
    auto config = Vorn::make<Multicast::Group::Config>("ClientConfig");
    for (unsigned i = 0; i < requested; ++i) config->requestIs(groupOf(i));
    dir->entityIs(config);
    clients->entityIs(dir);
    for (unsigned i = 0; i < groupCount; ++i) {
      auto gs = l2->mcastGroupStatusIs(RouteKey::makeRouteKeyMcastGroup(groupOf(i)));
      gs->statusIs(Fanorel::ProgrammingStatus::programmed);
      statuses.push_back(gs);
    }
  }
  void start() { sm = Fanorel::McastOutlifSetSm::McastOutlifSetSmIs(l2, clients, table); }
  void answerAll(bool moved) {
    auto const &s = moved ? sets().moved : sets().plain;
    for (unsigned i = 0; i < groupCount; ++i) {
      statuses[i]->oifSetIs(s[i]);
      statuses[i]->responseIdInc(1);
    }
  }
  ~World() {
    if (sm) sm->testKillIs(true);  // leave the table as it is: the benchmark measures no teardown
    sm = nullptr;
  }
};

void perAnswer(benchmark::State &state) {
  state.counters["per_answer"] =
      benchmark::Counter(double(groupCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void answer(benchmark::State &state) {
  sets();
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>();
    w->start();
    state.ResumeTiming();
    w->answerAll(false);
    state.PauseTiming();
    benchmark::DoNotOptimize(w->table->groupKeySetCount());
    w.reset();
    state.ResumeTiming();
  }
  perAnswer(state);
}
BENCHMARK(answer)->Name("OutlifSet/Answer")->Unit(benchmark::kMillisecond);

void changeOne(benchmark::State &state) {
  World w;
  w.start();
  w.answerAll(false);
  bool moved = false;
  for (auto _ : state) {
    moved = !moved;
    w.answerAll(moved);
  }
  benchmark::DoNotOptimize(w.table->groupKeySetCount());
  perAnswer(state);
}
BENCHMARK(changeOne)->Name("OutlifSet/ChangeOne")->Unit(benchmark::kMillisecond);

void startReconcile(benchmark::State &state) {
  sets();
  unsigned const requested = groupCount - groupCount * stalePercent / 100;
  std::size_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The table a stopped machine left: every group published.
    auto w = std::make_unique<World>(requested);
    {
      World before;
      before.table = w->table;
      before.start();
      before.answerAll(false);
    }
    w->l2->mcastGroupStatusDelAll();  // a fresh process has answered nothing yet
    state.ResumeTiming();
    w->start();
    state.PauseTiming();
    records = w->sm->outlifSetByGroupKeyCount();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["records"] = double(records);
}
BENCHMARK(startReconcile)->Name("OutlifSet/StartReconcile")->Unit(benchmark::kMillisecond);

// Plain containers doing the same work.
struct Plain {
  std::unordered_map<std::uint32_t, std::set<std::uint16_t>> table;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> records;

  void remove(std::uint32_t o, std::uint16_t g) {
    auto const it = table.find(o);
    if (it == table.end()) return;
    it->second.erase(g);
    if (it->second.empty()) table.erase(it);
  }
  void answer(GroupKey key, Fanorel::OifSet const &set) {
    auto const g = static_cast<std::uint16_t>(key.index);
    auto &r = records[key.value()];
    std::unordered_set<std::uint32_t> kept;
    kept.reserve(set.memberCount());
    for (auto const &m : set.pvSet())
      if (m.isOutLif()) kept.insert(m.outLif);
    for (auto o : r)
      if (!kept.count(o)) remove(o, g);
    for (auto const &m : set.pvSet())
      if (m.isOutLif()) table[m.outLif].insert(g);
    r.clear();
    for (auto const &m : set.pvSet())
      if (m.isOutLif()) r.insert(std::lower_bound(r.begin(), r.end(), m.outLif), m.outLif);
  }
  void answerAll(bool moved) {
    auto const &s = moved ? sets().moved : sets().plain;
    for (unsigned i = 0; i < groupCount; ++i) answer(groupOf(i), *s[i]);
  }
  void reconcile(std::unordered_set<std::uint64_t> const &valid) {
    records.clear();
    std::vector<std::uint32_t> outlifs;
    for (auto const &[o, set] : table) outlifs.push_back(o);
    for (auto o : outlifs) {
      std::vector<std::uint16_t> const indexes(table[o].begin(), table[o].end());
      for (auto i : indexes) {
        GroupKey const g(21, i);
        if (valid.count(g.value())) {
          auto &r = records[g.value()];
          if (!std::binary_search(r.begin(), r.end(), o)) r.insert(std::lower_bound(r.begin(), r.end(), o), o);
        } else {
          remove(o, i);
        }
      }
    }
  }
};

void baselineAnswer(benchmark::State &state) {
  sets();
  for (auto _ : state) {
    Plain p;
    p.answerAll(false);
    benchmark::DoNotOptimize(p.table.size());
  }
  perAnswer(state);
}
BENCHMARK(baselineAnswer)->Name("Baseline/Answer")->Unit(benchmark::kMillisecond);

void baselineChangeOne(benchmark::State &state) {
  Plain p;
  p.answerAll(false);
  bool moved = false;
  for (auto _ : state) {
    moved = !moved;
    p.answerAll(moved);
  }
  benchmark::DoNotOptimize(p.table.size());
  perAnswer(state);
}
BENCHMARK(baselineChangeOne)->Name("Baseline/ChangeOne")->Unit(benchmark::kMillisecond);

void baselineStartReconcile(benchmark::State &state) {
  unsigned const requested = groupCount - groupCount * stalePercent / 100;
  Plain full;
  full.answerAll(false);
  for (auto _ : state) {
    state.PauseTiming();
    Plain p;
    p.table = full.table;
    state.ResumeTiming();
    // The valid keys come from the clients' requests, as the machine collects them.
    std::unordered_set<std::uint64_t> valid;
    for (unsigned i = 0; i < requested; ++i) valid.insert(groupOf(i).value());
    p.reconcile(valid);
    benchmark::DoNotOptimize(p.records.size());
  }
}
BENCHMARK(baselineStartReconcile)->Name("Baseline/StartReconcile")->Unit(benchmark::kMillisecond);

}  // namespace
