// The route-table initialisation machine over an IPv4 and an IPv6 route-table collection, on a
// scheduler that yields at every chance unless a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output/MrouteTableInitInputSms.h"
#include "output/MrouteTableInitSm.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "tumo/Task.h"
#include "zel/Assert.h"

namespace Fanorel {
namespace {

using Stage = MrouteReloadStatus::Stage;

// Every publication of the reload status, with the value written.
class ReloadWrites : public Zel::NotifieeConst {
 public:
  // Listening starts in the constructor, so each write after construction is recorded, and a value
  // the status already holds is not.
  explicit ReloadWrites(MrouteReloadStatus const *s) : Zel::NotifieeConst(s) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    // The value is read back from the status, not taken from the change, so the lists are right
    // only because the attribute already holds its new value when the notification arrives.
    auto const *s = static_cast<MrouteReloadStatus const *>(notifier());
    if (attr == MrouteReloadStatus::attrStage_) stages.push_back(s->stage());
    if (attr == MrouteReloadStatus::attrMrouteTableReviewCompleteTS_) times.push_back(s->mrouteTableReviewCompleteTS());
  }
  std::vector<Stage> stages;
  std::vector<Zel::Seconds> times;
};

class MrouteTableInitSmTest : public ::testing::Test {
 protected:
  // The event loop is reset before the scheduler is made, so that no task of an earlier test runs
  // in this one. The recorder is made last but still before any machine exists, so the machine's
  // first write is caught.
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    scheduler = Vorn::make<Tumo::TaskScheduler>();
    scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
    // computations() and traced() count trace texts, so their results mean something only while
    // this trace is on.
    Vorn::Platform::traceLevelIs("MrouteTableInitSm", 9);
    writes = Vorn::make<ReloadWrites>(reload.get());
  }
  void TearDown() override {
    writes->notificationActiveIs(false);
    // The sink captured this fixture, so it is cleared before the fixture is destroyed; a later
    // trace would otherwise call into a dead object.
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Tumo::eventLoop().resetForTest();
  }

  // Zero gives a machine that works in scheduler tasks; SmControl::synchronousMode gives one that
  // computes inside the call that changes a table.
  Quorx::SmControl control(std::uint8_t synchronous = 0) const {
    Quorx::SmControl c;
    c.scheduler = scheduler;
    c.priority = 4;
    c.synchronous = synchronous;
    return c;
  }
  Vorn::Ptr<MrouteTableInitSm> start(std::uint8_t synchronous = 0) {
    return MrouteTableInitSm::MrouteTableInitSmIs(ipv4, ipv6, reload, control(synchronous));
  }
  // Runs the loop turn by turn; no computation may write while the first phase lasts.
  void runToIdle(MrouteTableInitSm const &sm) {
    // The turn limit makes a machine that keeps the loop busy fail instead of hanging the run. An
    // ASSERT that fails here returns from this helper only, and the calling test goes on with its
    // next line.
    for (int turns = 0; !Tumo::eventLoop().idle(); ++turns) {
      ASSERT_LT(turns, 10000);
      std::size_t const before = computations();
      bool const firstPhase = !sm.initialScanDone();
      Tumo::eventLoop().runOnce();
      // The turn that ends the initial scan may compute, so the count is compared only when the
      // turn both began and ended within the first phase.
      if (firstPhase && !sm.initialScanDone()) {
        ASSERT_EQ(computations(), before);
      }
    }
  }
  std::size_t computations() const {
    // rfind with position 0 is a prefix test, so insertions of either stage count. The trace comes
    // even when the stage stays the same, which is why this count can grow while writes->stages
    // does not.
    return static_cast<std::size_t>(std::count_if(traces.begin(), traces.end(), [](std::string const &t) {
      return t.rfind("into( reloadStatus.stage ): inserting value=", 0) == 0;
    }));
  }
  std::size_t traced(std::string const &text) const {
    return static_cast<std::size_t>(std::count(traces.begin(), traces.end(), text));
  }
  // Two families of tables: IPv4 "default", "red" and its flood-set table; IPv6 "default".
  void twoFamilies(bool initialized) {
    for (auto const *name : {"default", "red"})
      ipv4->vrfMrouteTableIs(L3::VrfName(name))->mroutesInitializedIs(initialized);
    ipv4->l2FloodsetTableIs("MiraL2")->mroutesInitializedIs(initialized);
    ipv6->vrfMrouteTableIs(L3::VrfName("default"))->mroutesInitializedIs(initialized);
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler;
  Vorn::Ptr<MrouteTableColl> ipv4 = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<MrouteTableColl> ipv6 = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv6);
  Vorn::Ptr<MrouteReloadStatus> reload = Vorn::make<MrouteReloadStatus>();
  Vorn::Ptr<ReloadWrites> writes;
  std::vector<std::string> traces;
};

TEST_F(MrouteTableInitSmTest, OneStageWriteWithItsTimeOnceEveryTableIsInitialised) {
  twoFamilies(true);
  auto sm = start();
  EXPECT_FALSE(sm->synchronous());
  // The scans run in scheduler tasks, so the outputs cannot be ready before the loop has turned.
  EXPECT_FALSE(sm->ready());
  runToIdle(*sm);
  ASSERT_TRUE(sm->ready());
  EXPECT_TRUE(sm->idle());
  // Four tables are found by separate scans, yet one write comes out: partial views during the
  // scans are not published.
  EXPECT_EQ(writes->stages, std::vector<Stage>{Stage::tablesInitialized});
  EXPECT_EQ(writes->times, std::vector<Zel::Seconds>{Tumo::eventLoop().now()});
  // Only the stream task may be left once the scans have completed.
  EXPECT_EQ(scheduler->taskCount(), 1u);
  EXPECT_EQ(scheduler->tasksNamed("MrouteTableInitSm-tableInitStreamTask").size(), 1u);
}

TEST_F(MrouteTableInitSmTest, ANewUninitialisedTableTakesTheStageBack) {
  twoFamilies(true);
  auto sm = start();
  runToIdle(*sm);
  Zel::Seconds const first = reload->mrouteTableReviewCompleteTS();
  Tumo::eventLoop().advanceTime(5.0);
  // "blue" starts uninitialised, and one such table out of five is enough to take the stage back.
  auto blue = ipv6->vrfMrouteTableIs(L3::VrfName("blue"));
  runToIdle(*sm);
  EXPECT_EQ(reload->stage(), Stage::tablesNotInitialized);
  EXPECT_EQ(reload->mrouteTableReviewCompleteTS(), first);  // the stage 0 leaves the time
  blue->mroutesInitializedIs(true);
  EXPECT_FALSE(sm->idle());  // the event waits in the backlog for the stream task
  runToIdle(*sm);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
  EXPECT_EQ(reload->mrouteTableReviewCompleteTS(), first + 5.0);
  EXPECT_EQ(writes->stages,
            (std::vector<Stage>{Stage::tablesInitialized, Stage::tablesNotInitialized, Stage::tablesInitialized}));
}

TEST_F(MrouteTableInitSmTest, TheStageFollowsTheLastTableToFinishItsReview) {
  twoFamilies(false);
  auto sm = start();
  runToIdle(*sm);
  ASSERT_TRUE(sm->ready());
  EXPECT_TRUE(writes->stages.empty());  // stage 0 was already there
  EXPECT_GT(computations(), 0u);
  // Three of the four tables finish here, one of them in the other family; the stage needs all
  // tables of both families.
  ipv4->vrfMrouteTable(L3::VrfName("default"))->mroutesInitializedIs(true);
  ipv4->vrfMrouteTable(L3::VrfName("red"))->mroutesInitializedIs(true);
  ipv6->vrfMrouteTable(L3::VrfName("default"))->mroutesInitializedIs(true);
  runToIdle(*sm);
  EXPECT_TRUE(writes->stages.empty());  // the flood-set table is still reviewing
  ipv4->l2FloodsetTable()->mroutesInitializedIs(true);
  runToIdle(*sm);
  EXPECT_EQ(writes->stages, std::vector<Stage>{Stage::tablesInitialized});
  EXPECT_EQ(writes->times.size(), 1u);
}

TEST_F(MrouteTableInitSmTest, RemovingTheOnlyUninitialisedTableInitialisesTheStage) {
  twoFamilies(true);
  // Left without the initialised flag, this table alone holds the stage back; the other four are
  // done.
  ipv6->vrfMrouteTableIs(L3::VrfName("late"));
  auto sm = start();
  runToIdle(*sm);
  EXPECT_EQ(reload->stage(), Stage::tablesNotInitialized);
  ipv6->vrfMrouteTableDel(L3::VrfName("late"));
  runToIdle(*sm);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
  EXPECT_EQ(writes->times.size(), 1u);
  EXPECT_EQ(sm->ipv6MrouteTableSm2()->childSmVrfMrouteTableFanorelMrouteTablePtrConst.size(), 1u);
}

TEST_F(MrouteTableInitSmTest, ManyChangesBetweenTwoStreamRunsCostOneComputation) {
  twoFamilies(false);
  auto sm = start();
  runToIdle(*sm);
  std::size_t const before = computations();
  for (auto const *name : {"default", "red"}) ipv4->vrfMrouteTable(L3::VrfName(name))->mroutesInitializedIs(true);
  ipv6->vrfMrouteTable(L3::VrfName("default"))->mroutesInitializedIs(true);
  ipv4->l2FloodsetTable()->mroutesInitializedIs(true);
  // Four tables changed, but the backlog holds one entry for the stream, not one per change, so
  // the next run computes once from the state it then finds.
  EXPECT_EQ(sm->tableInitStream()->backlog().size(), 1u);
  runToIdle(*sm);
  EXPECT_EQ(computations(), before + 1);
  EXPECT_EQ(writes->stages, std::vector<Stage>{Stage::tablesInitialized});
}

TEST_F(MrouteTableInitSmTest, WithoutAnyTableNothingIsWrittenButTheOutputsBecomeReady) {
  auto sm = start();
  runToIdle(*sm);
  EXPECT_TRUE(sm->ready());
  // A table that comes and goes before the stream runs leaves no table to decide on.
  ipv4->vrfMrouteTableIs(L3::VrfName("brief"));
  // The table goes before the loop turns again, so the stream wakes up to two empty collections
  // and stops at the filter, without computing or writing.
  ipv4->vrfMrouteTableDel(L3::VrfName("brief"));
  runToIdle(*sm);
  EXPECT_EQ(computations(), 0u);
  EXPECT_EQ(traced("filter( ( ( ipv4MrouteTable.mrouteTables > 0 ) || ( ipv6MrouteTable.mrouteTables > 0 ) ) ) "
                   "failed, terminating pipeline"),
            1u);
  EXPECT_TRUE(writes->stages.empty());
  EXPECT_TRUE(writes->times.empty());
}

TEST_F(MrouteTableInitSmTest, TablesOnlyInIpv6PassTheFilter) {
  // The filter needs a table in either family: with none in IPv4 and one in IPv6 it passes, as 1 >
  // 0 holds on the second side.
  ipv6->vrfMrouteTableIs(L3::VrfName("default"))->mroutesInitializedIs(true);
  auto sm = start();
  runToIdle(*sm);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
}

TEST_F(MrouteTableInitSmTest, AReplacedFloodsetTableMovesTheWatch) {
  twoFamilies(true);
  auto sm = start();
  runToIdle(*sm);
  auto old = ipv4->l2FloodsetTable();
  ipv4->l2FloodsetTableDel();
  // Same name, new object, and uninitialised, so the stage goes back even though the table it
  // replaces had finished.
  auto fresh = ipv4->l2FloodsetTableIs("MiraL2");
  runToIdle(*sm);
  EXPECT_EQ(reload->stage(), Stage::tablesNotInitialized);
  std::size_t const before = computations();
  old->mroutesInitializedIs(false);  // no longer watched
  EXPECT_EQ(sm->tableInitStream()->backlog().size(), 0u);
  fresh->mroutesInitializedIs(true);
  runToIdle(*sm);
  EXPECT_EQ(computations(), before + 1);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
}

TEST_F(MrouteTableInitSmTest, ScansYieldInTheirTasksAndResumeAtTheirBookmarks) {
  for (int i = 0; i < 6; ++i)
    ipv4->vrfMrouteTableIs(L3::VrfName("vrf" + std::to_string(i)))->mroutesInitializedIs(true);
  auto sm = start();
  auto *family = sm->ipv4MrouteTableSm0();
  ASSERT_NE(family->vrfScan.ownTask(), nullptr);
  // The task numbers run on across the machine: the IPv4 family takes 0 and 1, so the IPv6 VRF
  // scan gets 2.
  EXPECT_EQ(family->vrfScan.ownTask()->taskName(), "Fanorel::MrouteTableInitSm-Ipv4MrouteTableSm0InputScanTask0");
  EXPECT_EQ(family->l2Scan.ownTask()->taskName(), "Fanorel::MrouteTableInitSm-Ipv4MrouteTableSm0InputScanTask1");
  EXPECT_EQ(sm->ipv6MrouteTableSm2()->vrfScan.ownTask()->taskName(),
            "Fanorel::MrouteTableInitSm-Ipv6MrouteTableSm2InputScanTask2");
  Tumo::eventLoop().runOnce();
  EXPECT_EQ(family->vrfScan.inputScanState(), Quorx::ScanLevel::yielded);
  // The first turn handles vrf0 and yields with the bookmark on the next VRF to handle.
  EXPECT_EQ(family->vrfScan.inputScanBookmark(), std::optional<L3::VrfName>(L3::VrfName("vrf1")));
  ipv4->vrfMrouteTableDel(L3::VrfName("vrf1"));  // the bookmarked VRF goes
  Tumo::eventLoop().runOnce();
  // With vrf1 gone the scan resumes at the next name left, handles vrf2 and yields at vrf3. The
  // bookmark is a key, not a position or a pointer to a table, so it survives the removal.
  EXPECT_EQ(family->vrfScan.inputScanBookmark(), std::optional<L3::VrfName>(L3::VrfName("vrf3")));
  runToIdle(*sm);
  EXPECT_EQ(family->vrfScan.inputScanState(), Quorx::ScanLevel::complete);
  EXPECT_EQ(family->vrfScan.ownTask(), nullptr);
  EXPECT_EQ(family->childSmVrfMrouteTableFanorelMrouteTablePtrConst.size(), 5u);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
}

TEST_F(MrouteTableInitSmTest, SynchronousControlBlockComputesAtEachEvent) {
  twoFamilies(true);
  auto sm = start(Quorx::SmControl::synchronousMode);
  // No loop turn is run in this test: the scans finish inside start(), and the new stage is there
  // as soon as the setter returns.
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(scheduler->taskCount(), 0u);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
  std::size_t const before = computations();
  ipv4->vrfMrouteTable(L3::VrfName("red"))->mroutesInitializedIs(false);
  EXPECT_EQ(computations(), before + 1);
  EXPECT_EQ(reload->stage(), Stage::tablesNotInitialized);
}

TEST_F(MrouteTableInitSmTest, SwitchingOffOrDroppingTheMachineLeavesTheStatusAsWritten) {
  twoFamilies(true);
  auto sm = start();
  runToIdle(*sm);
  sm->hasNotificationActiveIs(false);
  // This uninitialised table would take the stage back if the machine still listened.
  ipv4->vrfMrouteTableIs(L3::VrfName("blue"));
  runToIdle(*sm);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
  // The machine is switched on again so that dropping it is tested from the active state; the loop
  // does not turn between the two.
  sm->hasNotificationActiveIs(true);
  sm.reset();
  ipv4->vrfMrouteTableIs(L3::VrfName("green"));
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
  EXPECT_EQ(writes->stages.size(), 1u);
}

TEST_F(MrouteTableInitSmTest, DoDeleteAllRecomputesFromTheCollectionsAsTheyAre) {
  twoFamilies(true);
  auto sm = start(Quorx::SmControl::synchronousMode);
  std::size_t const before = computations();
  // The child machines are emptied, not the collections, so the stage computed afterwards is still
  // tablesInitialized although no IPv4 VRF child is left.
  sm->doDeleteAll();
  EXPECT_GT(computations(), before);
  EXPECT_EQ(reload->stage(), Stage::tablesInitialized);
  EXPECT_EQ(sm->ipv4MrouteTableSm0()->childSmVrfMrouteTableFanorelMrouteTablePtrConst.size(), 0u);
}

TEST_F(MrouteTableInitSmTest, AMissingArgumentIsNamed) {
  try {
    // The throwing handler set in SetUp turns the failed assertion into an exception, whose text
    // carries the failed condition and so names the null argument.
    MrouteTableInitSm::MrouteTableInitSmIs(ipv4, ipv6, nullptr, control());
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "reloadStatus() && \"Pointer SM args cannot be null unless they are marked Optional\"");
  }
}

}  // namespace
}  // namespace Fanorel
