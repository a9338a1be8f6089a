/*
 * Runs the three chip base classes without any driver subclass behind them. One test calls the
 * do-operations and expects each listed one to refuse by exception. The others write the
 * attributes in which a driver leaves its results and compare the chip's state with what a
 * Recorder saw published. A Recorder sees nothing from before it was attached, so it is created
 * ahead of the writes under test. Release is observed through a counter that the output sets raise
 * on construction and lower on destruction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chip/BidirDfChip.h"
#include "chip/BidirGroupChip.h"
#include "chip/SwitchChip.h"
#include "tests/chip/ChipTestSupport.h"
#include "zel/Exception.h"

namespace Fanorel {
namespace {

using ChipTest::Recorder;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RpaIndex;

// A driver's set: counts live objects so the tests see when a release happened.
class CountedSet : public MtableOifSet {
 public:
  // The counter belongs to the test and is held by raw pointer, so it must outlive each set that
  // was given it.
  explicit CountedSet(int *live) : live_(live) { ++*live_; }
  ~CountedSet() override { --*live_; }
  std::uint32_t getOifSetId() const override { return 9; }

 private:
  int *live_;
};

class ChipInterfaceTest : public ChipTest::EventLoopTest {};

TEST_F(ChipInterfaceTest, EveryDefaultOperationRefusesWithItsName) {
  auto sw = Vorn::make<SwitchChip>("sw0", 0);
  auto grp = Vorn::make<BidirGroupChip>("grp0", 0);
  auto df = Vorn::make<BidirDfChip>("df0", 0);
  IpGenRouteKey const key = ChipTest::sgKey("10.0.0.1", "239.1.1.1");
  Bridging::VlanIdOrNone const vlan(10);
  Nivo::IpGenPrefix const prefix("239.0.0.0/8");
  L3::VrfName const vrf("default");

  // The operation name serves twice: as the label when no exception comes, and as the start of the
  // expected message.
  struct Case {
    char const *op;
    std::function<void()> call;
  };
  // The calls are wrapped in lambdas so that each exception is raised inside the loop's try block
  // and not while the table is built.
  Case const cases[] = {
      {"doAllocateMtableOifSet",
       [&] {
         sw->doAllocateMtableOifSet(ChipTest::oifSetOf({{"Ethernet1", 10}}));
       }},
      {"doAllocateRoute", [&] { sw->doAllocateRoute(key, vlan, false, nullptr, false, false, RpaIndex(), vrf); }},
      {"doSetMtableOifSet", [&] { sw->doSetMtableOifSet(RouteHandle(1), nullptr); }},
      {"doSetFilteredMtableOifSet", [&] { sw->doSetFilteredMtableOifSet(key, vlan, nullptr); }},
      {"doSetBridgeAction", [&] { sw->doSetBridgeAction(RouteHandle(1), true); }},
      {"doDeleteRoute", [&] { sw->doDeleteRoute(RouteHandle(1)); }},
      {"doActivateRoute", [&] { sw->doActivateRoute(RouteHandle(1)); }},
      {"doCommitRouteBatch", [&] { sw->doCommitRouteBatch(); }},
      {"doAddBidirGroup", [&] { grp->doAddBidirGroup(vrf, prefix); }},
      {"doDelBidirGroup", [&] { grp->doDelBidirGroup(RouteHandle(1)); }},
      {"doVerifyBidirGroup", [&] { grp->doVerifyBidirGroup(RouteHandle(1), vrf, prefix); }},
      {"doAddDfProfile", [&] { df->doAddDfProfile(vlan, 1); }},
      {"doDelDfProfile", [&] { df->doDelDfProfile(vlan); }},
      {"doVerifyDfProfile", [&] { df->doVerifyDfProfile(vlan, 1); }},
  };
  for (auto const &c : cases) {
    try {
      c.call();
      // This failure is non-fatal, so the loop goes on to the remaining operations.
      ADD_FAILURE() << c.op << " did not throw";
    } catch (Zel::NoImplementationException const &e) {
      // For doDeleteRoute the text must be "doDeleteRoute must be implemented in the derived
      // class"; a different exception type would escape the loop and end the test.
      EXPECT_EQ(std::string(e.what()), std::string(c.op) + " must be implemented in the derived class");
    }
  }
}

TEST_F(ChipInterfaceTest, NewChipsStartFreeWithNullResults) {
  auto sw = Vorn::make<SwitchChip>("sw3", 3);
  EXPECT_EQ(sw->name(), "sw3");
  EXPECT_EQ(sw->index(), 3u);
  EXPECT_TRUE(sw->mrouteTcamFree());
  EXPECT_TRUE(sw->boundaryTcamFree());
  EXPECT_TRUE(sw->mtableFree());
  EXPECT_EQ(sw->mrouteReviewKick(), 0u);
  EXPECT_TRUE(sw->routeHandle().isNull());
  EXPECT_EQ(sw->mtableOifSet(), nullptr);
  EXPECT_EQ(sw->filteredMtableOifSet(), nullptr);

  auto grp = Vorn::make<BidirGroupChip>("grp", 1);
  EXPECT_TRUE(grp->bidirGroupHandle().isNull());
  EXPECT_TRUE(grp->mcastGroupTcamFree());
  auto df = Vorn::make<BidirDfChip>("df", 2);
  EXPECT_TRUE(df->dfProfileTblFree());
  EXPECT_EQ(df->index(), 2u);
}

TEST_F(ChipInterfaceTest, FlagsAndKickPublishOnlyOnChange) {
  auto sw = Vorn::make<SwitchChip>("sw0", 0);
  auto rec = Vorn::make<Recorder>(sw.get());
  // The flags start true and the kick starts at 0, so these four writes repeat the current values
  // and must stay silent.
  sw->mrouteTcamFreeIs(true);
  sw->boundaryTcamFreeIs(true);
  sw->mtableFreeIs(true);
  sw->mrouteReviewKickIs(0);
  EXPECT_TRUE(rec->events.empty());

  // Seven writes give five events: the second false and the second 5 change nothing, while
  // mtableFree goes down and up again and so appears twice.
  sw->mrouteTcamFreeIs(false);
  sw->mrouteTcamFreeIs(false);
  sw->boundaryTcamFreeIs(false);
  sw->mtableFreeIs(false);
  sw->mtableFreeIs(true);
  sw->mrouteReviewKickIs(5);
  sw->mrouteReviewKickIs(5);
  EXPECT_EQ(rec->events, (std::vector<std::string>{"mrouteTcamFree", "boundaryTcamFree", "mtableFree", "mtableFree",
                                                   "mrouteReviewKick"}));

  auto grp = Vorn::make<BidirGroupChip>("grp", 0);
  auto df = Vorn::make<BidirDfChip>("df", 0);
  auto grpRec = Vorn::make<Recorder>(grp.get());
  auto dfRec = Vorn::make<Recorder>(df.get());
  grp->mcastGroupTcamFreeIs(true);
  grp->mcastGroupTcamFreeIs(false);
  df->dfProfileTblFreeIs(true);
  df->dfProfileTblFreeIs(false);
  EXPECT_EQ(grpRec->events, std::vector<std::string>{"mcastGroupTcamFree"});
  EXPECT_EQ(dfRec->events, std::vector<std::string>{"dfProfileTblFree"});
}

TEST_F(ChipInterfaceTest, ReleaseDropsBothResultSetsAndKeepsTheRouteHandle) {
  // Declared ahead of the chip and the kept pointer, so it is destroyed after them; the last set
  // still writes to it at the end of the test.
  int live = 0;
  auto sw = Vorn::make<SwitchChip>("sw0", 0);
  sw->routeHandleIs(RouteHandle(17));

  sw->releasedIs(true);  // nothing to release: harmless
  EXPECT_EQ(sw->mtableOifSet(), nullptr);

  // The chip ends up with the sole reference to this set, so the count shows the moment the chip
  // lets go.
  sw->mtableOifSetIs(Vorn::make<CountedSet>(&live));
  sw->filteredMtableOifSetIs(Vorn::make<CountedSet>(&live));
  EXPECT_EQ(live, 2);

  // Writing false is not a release: both sets stay in place.
  sw->releasedIs(false);
  EXPECT_NE(sw->mtableOifSet(), nullptr);
  EXPECT_NE(sw->filteredMtableOifSet(), nullptr);
  EXPECT_EQ(live, 2);

  // A second reference to the filtered set lets it survive the release, so the count falls from 2
  // to 1 and not to 0.
  Vorn::Ptr<MtableOifSet> kept = sw->filteredMtableOifSet();
  sw->releasedIs(true);
  EXPECT_EQ(sw->mtableOifSet(), nullptr);
  EXPECT_EQ(sw->filteredMtableOifSet(), nullptr);
  EXPECT_EQ(live, 1) << "the unshared set goes at once; the one the caller kept stays";
  EXPECT_EQ(kept->getOifSetId(), 9u);
  // Release clears the two sets but not the handle, which still reads 17.
  EXPECT_EQ(sw->routeHandle(), RouteHandle(17));
}

}  // namespace
}  // namespace Fanorel
