/*
 * Tests the simulated group and DF chips, which keep their hardware tables in memory. The
 * operations return nothing: an add leaves its outcome in attributes, a handle and a free flag for
 * groups, a stored profile and a free flag for DF entries. A free flag falls when an add is
 * refused for lack of room, and a successful delete raises it again. The later tests cover the
 * traces and operation log, and the simulated fabric that creates the chips and owns their names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SimFabricBidir.h"
#include "tests/chip/ChipTestSupport.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {
namespace {

using ChipTest::Recorder;

class SimBidirTest : public ChipTest::EventLoopTest {
 protected:
  // The VRF and prefix are the same on each call, so repeated adds also exercise duplicates; the
  // result is read from bidirGroupHandle afterwards.
  void add() { grp->doAddBidirGroup(vrf, prefix); }

  // Must be declared before the two chips, whose initializers call it.
  Vorn::Ptr<SimFabricBidir> sim = simFabricBidirFactory("simBidir");
  Vorn::Ptr<SimBidirGroupChip> grp = sim->bidirGroupChipIs("grp0", 0);
  Vorn::Ptr<SimBidirDfChip> df = sim->bidirDfChipIs("df0", 0);
  L3::VrfName const vrf{"default"};
  Nivo::IpGenPrefix const prefix{"239.0.0.0/8"};
};

TEST_F(SimBidirTest, NewGroupChipHasNoRoom) {
  // Capacity is 0 until totalIs raises it, so the first add is refused: null handle, flag down,
  // and no handle number used up.
  EXPECT_EQ(grp->total(), 0u);
  add();
  EXPECT_TRUE(grp->bidirGroupHandle().isNull());
  EXPECT_EQ(grp->bidirGroupHandle().value(), 0xFFFFFFFFu);
  EXPECT_FALSE(grp->mcastGroupTcamFree());
  EXPECT_EQ(grp->nextHandle(), 0u);
}

TEST_F(SimBidirTest, GroupHandlesCountAgainstTheCapacity) {
  auto rec = Vorn::make<Recorder>(grp.get());
  grp->totalIs(2);
  add();
  EXPECT_EQ(grp->bidirGroupHandle(), RouteHandle(1));
  add();  // the same prefix again takes a new handle
  EXPECT_EQ(grp->bidirGroupHandle(), RouteHandle(2));
  EXPECT_TRUE(grp->handle(RouteHandle(1)));
  EXPECT_TRUE(grp->handle(RouteHandle(2)));
  // Both places are taken, so this add resets the result to null and lowers the flag.
  add();
  EXPECT_TRUE(grp->bidirGroupHandle().isNull());
  EXPECT_FALSE(grp->mcastGroupTcamFree());

  grp->doDelBidirGroup(RouteHandle(1));
  EXPECT_TRUE(grp->mcastGroupTcamFree());
  EXPECT_FALSE(grp->handleHas(RouteHandle(1)));
  add();
  EXPECT_EQ(grp->bidirGroupHandle(), RouteHandle(3)) << "handles are not reused";
  // The refused third add publishes the flag alone. The first handle[1] is the add and the second
  // is its deletion, which comes before the flag rises.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"total", "handle[1]", "handle[2]", "mcastGroupTcamFree", "handle[1]",
                                                   "mcastGroupTcamFree", "handle[3]"}));
}

TEST_F(SimBidirTest, DeletingAHandleNotInUseChangesNothing) {
  grp->totalIs(1);
  add();
  // The second add is refused for lack of room and lowers the flag, so the deletes below would
  // show if they wrongly raised it.
  add();
  EXPECT_FALSE(grp->mcastGroupTcamFree());
  auto rec = Vorn::make<Recorder>(grp.get());
  grp->doDelBidirGroup(RouteHandle(7));
  grp->handleIs(RouteHandle(1), false);  // present but not in use
  rec->events.clear();
  // An entry whose value is false counts as not in use: the delete neither removes it nor touches
  // the flag.
  grp->doDelBidirGroup(RouteHandle(1));
  EXPECT_TRUE(rec->events.empty());
  EXPECT_FALSE(grp->mcastGroupTcamFree());
  EXPECT_TRUE(grp->handleHas(RouteHandle(1)));
}

TEST_F(SimBidirTest, VerifyNeedsAHandleInUse) {
  grp->totalIs(1);
  add();
  grp->doVerifyBidirGroup(RouteHandle(1), vrf, prefix);
  EXPECT_THROW(grp->doVerifyBidirGroup(RouteHandle(2), vrf, prefix), Zel::AssertionFailure);
  // Verifying the unknown handle 2 must not insert it as a side effect of the lookup.
  EXPECT_EQ(grp->handleCount(), 1u);
}

TEST_F(SimBidirTest, DfTableHoldsThirtyTwoProfilesByDefault) {
  EXPECT_EQ(df->dfTblSize(), 32u);
  for (unsigned v = 1; v <= 32; ++v) df->doAddDfProfile(Bridging::VlanIdOrNone(v), v);
  EXPECT_EQ(df->dfProfileCount(), 32u);
  // The 32nd add fills the table without lowering the flag; that happens when the 33rd is refused.
  // A raised flag therefore does not promise room for one more.
  EXPECT_TRUE(df->dfProfileTblFree());

  df->doAddDfProfile(Bridging::VlanIdOrNone(33), 1);
  EXPECT_FALSE(df->dfProfileTblFree());
  EXPECT_FALSE(df->dfProfileHas(Bridging::VlanIdOrNone(33)));

  auto rec = Vorn::make<Recorder>(df.get());
  df->doAddDfProfile(Bridging::VlanIdOrNone(5), 1);  // present, but the table is full: refused too
  EXPECT_TRUE(rec->events.empty());

  df->doDelDfProfile(Bridging::VlanIdOrNone(5));
  EXPECT_TRUE(df->dfProfileTblFree());
  // The entry goes first and the flag rises after it, so a listener woken by the flag finds the
  // place already free.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"dfProfile[5]", "dfProfileTblFree"}));
}

TEST_F(SimBidirTest, DfProfileAddIsIdempotentAndDeletionRefreshesTheFlag) {
  auto rec = Vorn::make<Recorder>(df.get());
  df->doAddDfProfile(Bridging::VlanIdOrNone(10), 0x3);
  // VLAN 10 already has a profile, so a different bitmap adds no entry and publishes no event.
  df->doAddDfProfile(Bridging::VlanIdOrNone(10), 0x5);
  EXPECT_EQ(df->dfProfileCount(), 1u);
  EXPECT_EQ(rec->events, std::vector<std::string>{"dfProfile[10]"});

  // This entry exists but holds false, so the add below has to turn it to true and publish, unlike
  // the repeated add for VLAN 10.
  df->dfProfileIs(Bridging::VlanIdOrNone(11), false);
  rec->events.clear();
  df->doAddDfProfile(Bridging::VlanIdOrNone(11), 1);
  EXPECT_TRUE(df->dfProfile(Bridging::VlanIdOrNone(11)));
  EXPECT_EQ(rec->events, std::vector<std::string>{"dfProfile[11]"});

  // Deleting a VLAN without a profile still sets the flag while below capacity.
  df->dfProfileTblFreeIs(false);
  rec->events.clear();
  df->doDelDfProfile(Bridging::VlanIdOrNone(99));
  EXPECT_TRUE(df->dfProfileTblFree());
  EXPECT_EQ(rec->events, std::vector<std::string>{"dfProfileTblFree"});

  // Verification compares and changes nothing.
  rec->events.clear();
  // Neither a bitmap that differs from the 0x3 first added nor a VLAN without a profile makes
  // verification throw.
  df->doVerifyDfProfile(Bridging::VlanIdOrNone(10), 0xFFFF);
  df->doVerifyDfProfile(Bridging::VlanIdOrNone(12), 0);
  EXPECT_TRUE(rec->events.empty());
  EXPECT_EQ(df->dfProfileCount(), 2u);
}

TEST_F(SimBidirTest, OperationLogAndTraces) {
  std::vector<std::string> lines;
  // The sink writes to a local vector by reference, so it has to be removed before the test
  // returns.
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) { lines.push_back(r.text); });
  Vorn::Platform::traceLevelIs("SimFabricBidir", 3);
  grp->totalIs(1);
  add();
  grp->doDelBidirGroup(RouteHandle(1));
  df->doAddDfProfile(Bridging::VlanIdOrNone(10), 6);
  df->doDelDfProfile(Bridging::VlanIdOrNone(10));
  df->doVerifyDfProfile(Bridging::VlanIdOrNone(10), 6);
  Vorn::Platform::traceReset();
  Vorn::Platform::debugSinkIs({});
  // Both DF lines show numProfiles 0: the add traces before it stores the profile, the delete
  // after it has removed it.
  EXPECT_EQ(lines, (std::vector<std::string>{"doAddBidirGroup, prefix 239.0.0.0/8", "doDelBidirGroup, Handle: 1",
                                             "doAddDfProfilevlanId 10, numProfiles 0",
                                             "doDelDfProfilevlanId 10, numProfiles 0",
                                             "doVerifyDfProfilevlanId 10, bitmap 6"}));

  // Setting the capacity is not logged, so the group chip has two entries. The add records its
  // resulting handle after the arrow; the delete has no result to show.
  ASSERT_EQ(grp->opLog().size(), 2u);
  EXPECT_EQ(grp->opLog().ops()[0].text(), "doAddBidirGroup(vrfName=default, prefix=239.0.0.0/8) -> 1");
  EXPECT_EQ(grp->opLog().ops()[1].text(), "doDelBidirGroup(bidirGroupHandle=1)");
  EXPECT_EQ(df->opLog().ops()[0].text(), "doAddDfProfile(vlanId=10, bitmap=0x6) -> stored");
  // Verification is logged although it changes nothing in the table.
  EXPECT_EQ(df->opLog().count("doVerifyDfProfile"), 1u);
}

TEST_F(SimBidirTest, FabricCreatesNamesAndRemovesChips) {
  auto rec = Vorn::make<Recorder>(sim.get());
  // Asking again with the same name and index returns the existing chip; a different index under
  // that name throws. Neither publishes an event.
  EXPECT_EQ(sim->bidirGroupChipIs("grp0", 0), grp);
  EXPECT_THROW(sim->bidirGroupChipIs("grp0", 1), Zel::ReinstantiationException);
  EXPECT_THROW(sim->bidirDfChipIs("df0", 3), Zel::ReinstantiationException);
  EXPECT_TRUE(rec->events.empty());
  EXPECT_EQ(grp->parent(), sim.get());

  auto df1 = sim->bidirDfChipIs("df1", 1);
  EXPECT_EQ(df1->dfTblSize(), 32u);
  // The recorder was attached after the fixture had created grp0 and df0, so their creation is not
  // in the list.
  EXPECT_EQ(rec->events, std::vector<std::string>{"bidirDfChip[df1]"});

  // Handed to a programmer's fabric by the host.
  auto fabric = fabricFactory("fabric");
  fabric->bidirGroupChipIs(grp);
  fabric->bidirDfChipIs(df1);
  EXPECT_EQ(fabric->bidirGroupChip("grp0"), grp);

  // Removal also clears the chip's parent. The fixture's own reference keeps the chip alive, so
  // the parent can still be read.
  EXPECT_EQ(sim->bidirGroupChipDel("grp0"), grp);
  EXPECT_EQ(grp->parent(), nullptr);
  EXPECT_EQ(sim->bidirGroupChipDel("grp0"), nullptr);
  sim->bidirDfChipDelAll();
  EXPECT_EQ(sim->bidirDfChipCount(), 0u);
  EXPECT_EQ(df1->parent(), nullptr);
  // Removing all DF chips publishes one event per chip, df0 before df1; the second call for grp0
  // found nothing and added none.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"bidirDfChip[df1]", "bidirGroupChip[grp0]", "bidirDfChip[df0]",
                                                   "bidirDfChip[df1]"}));
  EXPECT_EQ(SimFabricBidir::SimFabricBidirIs("x")->bidirGroupChipCount(), 0u);
}

}  // namespace
}  // namespace Fanorel
