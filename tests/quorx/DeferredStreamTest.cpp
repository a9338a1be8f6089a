// A deferred, coalesced stream and an output that waits for the stream's generation.
//
// DeferredSm: a level-0 input over `in.value[]`; "valueStream = from( in.value[] )" goes into the
// deferred stream "entryStream", coalesced under the key, whose program copies in.value[ k ] into
// out.entry[ k ]. The event sink "outEntryOutput" is fed by the stream's generation only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FlatSmFixture.h"
#include "quorx/DeferredStream.h"

namespace QuorxTest {
namespace {

class DeferredSm : public Quorx::Root {
 public:
  using EntryStream = Quorx::DeferredStream<int>;
  using ValuesSm = ValuesSm0<Values, DeferredSm>;

  static Vorn::Ptr<DeferredSm> DeferredSmIs(Vorn::PtrConst<Values> in, Vorn::Ptr<OutMap> out,
                                            Quorx::SmControl const &c) {
    auto sm = Vorn::make<DeferredSm>(std::move(in), std::move(out), c);
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  DeferredSm(Vorn::PtrConst<Values> in, Vorn::Ptr<OutMap> out, Quorx::SmControl const &c)
      : Quorx::Root({.fullName = "QuorxTest::DeferredSm", .defaultSynchronous = false, .streams = {"valueStream"}}, c),
        in_(std::move(in)),
        out_(std::move(out)) {
    // The output comes first, as in the library's machine: its handler runs before the stream's.
    output_ = outputIs<Quorx::EventSinkOutput>("outEntryOutput", Quorx::Feeds::generation());
    stream_ = outputIs<EntryStream>("entryStream", Quorx::Feeds::all(), [this](int const &k) { program(k); });
    inputSlotIs(
        "valuesSm0", [this] { return in_.get(); }, [this] { return ValuesSm::ValuesSm0Is(in_, this); });
    handleInitialized();
  }

  void eventToValueStream(int k, Zel::Optional<int> const &) {
    if (!open()) return;
    stream_->eventIs(k);
  }

  Quorx::EventSinkOutput *output() const noexcept { return output_; }
  EntryStream *stream() const noexcept { return stream_; }
  std::map<int, int> runs;  // program runs per key

 protected:
  void checkArgs() override {
    checkArg(in_ != nullptr, "in");
    checkArg(out_ != nullptr, "out");
  }

 private:
  // Reads the input itself, so a coalesced run still writes the latest value.
  void program(int k) {
    ++runs[k];
    Zel::Optional<int> const v = in_->valueOf(k);
    if (v.has_value())
      out_->entryIs(k, v.value());
    else
      out_->entryDel(k);
  }

  Vorn::PtrConst<Values> in_;
  Vorn::Ptr<OutMap> out_;
  Quorx::EventSinkOutput *output_;
  EntryStream *stream_;
};

// The machine's state after one loop turn.
struct Turn {
  bool ready;
  std::uint64_t generation;
  std::uint64_t doneGen;
  std::size_t backlog;
};

class DeferredStreamTest : public FlatSmTest {
 protected:
  static constexpr char const *streamTaskName = "DeferredSm-entryStreamTask";

  Turn state(DeferredSm const &sm) const {
    Quorx::InputSmScanState const *s = sm.inputSmScanState();
    return {sm.output()->outputReady(), s->streamGeneration(), s->streamDoneGen(), sm.stream()->backlog().size()};
  }
  std::vector<Turn> runTurns(DeferredSm const &sm) {
    std::vector<Turn> turns;
    while (!Tumo::eventLoop().idle()) {
      if (turns.size() > 1000) {
        ADD_FAILURE() << "the loop never went idle";
        break;
      }
      runOnce();
      turns.push_back(state(sm));
    }
    return turns;
  }
  std::map<int, int> onceEach(std::map<int, int> const &input) const {
    std::map<int, int> m;
    for (auto const &kv : input) m[kv.first] = 1;
    return m;
  }
};

TEST_F(DeferredStreamTest, AsyncOutputBecomesReadyOnceTheStreamReachesTheRecordedGeneration) {
  struct Case {
    std::string name;
    Tumo::YieldPolicy policy;
    std::map<int, int> input;
    std::uint64_t streamRuns;
  };
  Tumo::YieldPolicy const streamOnly([](Tumo::Task &t, std::uint32_t) { return t.taskName() == streamTaskName; });
  std::map<int, int> const five{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
  for (Case const &c : {Case{"never yields", Tumo::YieldPolicy::never(), five, 1},
                        Case{"yields every key", Tumo::YieldPolicy::always(), five, 5},
                        // The whole backlog is queued at once: yielded runs must not advance the generation.
                        Case{"only the stream yields", streamOnly, five, 5},
                        // The stream still has to run once to reach the generation.
                        Case{"empty input", Tumo::YieldPolicy::never(), {}, 1},
                        Case{"empty input, yields every key", Tumo::YieldPolicy::always(), {}, 1}}) {
    SCOPED_TRACE(c.name);
    Tumo::eventLoop().resetForTest();
    scheduler->yieldPolicyIs(c.policy);
    auto i = Vorn::make<Values>("in");
    auto o = Vorn::make<OutMap>("out");
    for (auto [k, v] : c.input) i->valueIs(k, v);
    auto sm = DeferredSm::DeferredSmIs(i, o, async());
    ASSERT_FALSE(sm->synchronous());
    EXPECT_FALSE(sm->output()->outputReady());
    std::vector<Turn> const turns = runTurns(*sm);

    bool recorded = false;
    for (std::size_t n = 0; n < turns.size(); ++n) {
      Turn const &t = turns[n];
      SCOPED_TRACE("turn " + std::to_string(n + 1));
      EXPECT_EQ(t.ready, t.doneGen != 0 && t.generation >= t.doneGen);
      if (t.ready) {
        EXPECT_EQ(t.backlog, 0u);
      }
      if (t.doneGen != 0 && !recorded) {
        recorded = true;
        EXPECT_FALSE(t.ready);  // the stream has not run since the scans completed
      }
    }
    EXPECT_TRUE(recorded);
    ASSERT_TRUE(sm->output()->outputReady());
    EXPECT_TRUE(sm->ready());
    EXPECT_TRUE(sm->idle());
    EXPECT_EQ(sm->runs, onceEach(c.input));
    std::map<int, int> const written(o->entryColl().begin(), o->entryColl().end());
    EXPECT_EQ(written, c.input);
    auto const tasks = scheduler->tasksNamed(streamTaskName);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front()->runCount(), c.streamRuns);
  }
}

TEST_F(DeferredStreamTest, EventsForAKeyBeforeTheStreamRunsCostOneProgramRun) {
  for (int k = 1; k <= 3; ++k) in->valueIs(k, k);
  auto sm = DeferredSm::DeferredSmIs(in, out, async());
  Quorx::InputSmScanState const *s = sm->inputSmScanState();
  while (s->streamDoneGen() == 0 && !Tumo::eventLoop().idle()) runOnce();
  // The scans completed and queued every key; the stream has not run.
  ASSERT_EQ(sm->stream()->backlog().size(), 3u);
  in->valueIs(1, 100);
  in->valueIs(1, 101);
  in->valueDel(2);
  in->valueIs(4, 4);
  EXPECT_TRUE(sm->runs.empty());
  runUntilIdle();
  ASSERT_TRUE(sm->output()->outputReady());
  EXPECT_EQ(sm->runs, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_EQ(output(), (std::map<int, int>{{1, 101}, {3, 3}, {4, 4}}));

  // Once ready, a burst of events waits in the backlog and is computed once per key.
  sm->runs.clear();
  for (int v = 0; v < 3; ++v) in->valueIs(3, 30 + v);
  in->valueIs(5, 5);
  EXPECT_TRUE(sm->runs.empty());
  EXPECT_FALSE(sm->idle());
  runUntilIdle();
  EXPECT_EQ(sm->runs, (std::map<int, int>{{3, 1}, {5, 1}}));
  EXPECT_EQ(output(), (std::map<int, int>{{1, 101}, {3, 32}, {4, 4}, {5, 5}}));
  EXPECT_TRUE(sm->output()->outputReady());
  EXPECT_TRUE(sm->idle());
}

TEST_F(DeferredStreamTest, SyncOutputIsReadyAtOnceAndEveryEventRunsTheProgram) {
  in->valueIs(1, 10);
  in->valueIs(2, 20);
  auto sm = DeferredSm::DeferredSmIs(in, out, sync());
  ASSERT_TRUE(sm->synchronous());
  EXPECT_TRUE(sm->output()->outputReady());
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(sm->runs, (std::map<int, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(output(), (std::map<int, int>{{1, 10}, {2, 20}}));
  in->valueIs(2, 21);
  in->valueIs(2, 22);  // nothing is deferred: no coalescing
  EXPECT_EQ(sm->runs, (std::map<int, int>{{1, 1}, {2, 3}}));
  EXPECT_EQ(output(), (std::map<int, int>{{1, 10}, {2, 22}}));
  EXPECT_TRUE(sm->stream()->backlog().empty());
  EXPECT_TRUE(Tumo::eventLoop().idle());
}

}  // namespace
}  // namespace QuorxTest
