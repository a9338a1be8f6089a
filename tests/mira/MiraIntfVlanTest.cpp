// Interface VLAN tracking: each move of an interface's internal VLAN re-handles the affected
// interfaces at the root and marks the VLANs they left, in order; the boundary machine is kept
// while its arguments stay the same.

#include "MiraFixture.h"

namespace MiraTest {
namespace {

Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }
Bridging::VlanIdOrNone vlan(std::uint16_t v) { return Bridging::VlanIdOrNone(v); }

class MiraIntfVlanTest : public MiraFixture {
 protected:
  // The Mira is built over an empty VLAN table and run to idle before tracing is turned on.
  // effects() works from the trace text, so this keeps start-up lines out of the first list a test
  // compares.
  void SetUp() override {
    MiraFixture::SetUp();
    intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlanId");
    makeMira();
    runUntilIdle();
    traceOn("Mira", 9);
    traceOn("Mira::MiraRoot", 8);
    traceOn("Mira::MrouteTableReview", 2);
  }
  // What the root re-handled and which VLANs were marked, in order, since the last call.
  std::vector<std::string> effects() {
    std::vector<std::string> out;
    for (auto const &t : traces) {
      // The prefix "handleIntfConfig ( " is 19 characters long, so the name runs from position 19
      // to the next space: "handleIntfConfig ( Ethernet1 ..." becomes "intf Ethernet1". The VLAN
      // prefix below is 24 characters, with two spaces after the colon. A change to either trace
      // text must be matched here, or the line is silently left out.
      if (t.rfind("handleIntfConfig ( ", 0) == 0) out.push_back("intf " + t.substr(19, t.find(' ', 19) - 19));
      if (auto p = t.find("doMarkVlanDirty():  vid "); p == 0)
        out.push_back("vlan " + t.substr(24, t.find(' ', 24) - 24));
    }
    // Emptying the traces makes each call start where the last one ended; a call whose result is
    // ignored simply discards what came before.
    traces.clear();
    return out;
  }
};

TEST_F(MiraIntfVlanTest, VlanChangesReHandleTheAffectedInterfacesAndMarkTheLeftVlans) {
  struct Step {
    char const *name;
    std::uint16_t newVlan;  // 0: entry removed
    std::vector<std::string> effects;
    std::uint16_t copy;  // the Mira's copy afterwards
  };
  // Each step starts from the VLAN the one before left behind. Going from 30 to 20 first handles
  // Vlan20 and marks 20, then handles Ethernet1 and marks 30, the VLAN it left, and last handles
  // Vlan30 and marks 0. With no VLAN joined or none left, the matching pair is absent.
  Step const steps[] = {
      {"first assignment", 30, {"intf Vlan30", "vlan 30", "intf Ethernet1", "vlan 0"}, 30},
      {"unchanged", 30, {}, 30},
      {"moved", 20, {"intf Vlan20", "vlan 20", "intf Ethernet1", "vlan 30", "intf Vlan30", "vlan 0"}, 20},
      {"removed", 0, {"intf Ethernet1", "vlan 20", "intf Vlan20", "vlan 0"}, 0},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.name);
    if (s.newVlan)
      intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), vlan(s.newVlan));
    else
      intfVlanIdTable->internalVlanIdDel(intf("Ethernet1"));
    EXPECT_EQ(effects(), s.effects);
    EXPECT_EQ(mira->internalVlanId(intf("Ethernet1")), vlan(s.copy));
    // The lookup by name answers VLAN 0 for an absent interface, so the map itself is asked
    // whether the row is really gone.
    EXPECT_EQ(mira->internalVlanId().has(intf("Ethernet1")), s.copy != 0);
  }
}

TEST_F(MiraIntfVlanTest, AMovedVlanReachesTheRoutesOfTheVlanLeft) {
  intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), vlan(10));
  // Finishes the review of the first assignment before the routes exist, so the counts below
  // belong to the move from 10 to 21.
  runUntilIdle();
  auto onOld = addRoute(sgKey(1), 10);
  auto onOther = addRoute(sgKey(2), 11);
  recomputed.clear();
  intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), vlan(21));
  runUntilIdle();
  EXPECT_EQ(recomputedCount(onOld->key()), 1u);
  EXPECT_EQ(recomputedCount(onOther->key()), 0u);
}

TEST_F(MiraIntfVlanTest, ANewMiraStartsWithTheAssignmentsAlreadyMade) {
  // The name is read from the Mira that SetUp built, so the root has to drop it before the
  // fixture's pointer is cleared.
  root->miraDel(mira->vrfName());
  mira = nullptr;
  intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), vlan(10));
  intfVlanIdTable->internalVlanIdIs(intf("Ethernet2"), vlan(11));
  makeMira();
  runUntilIdle();
  EXPECT_EQ(mira->internalVlanId(intf("Ethernet1")), vlan(10));
  EXPECT_EQ(mira->internalVlanId(intf("Ethernet2")), vlan(11));
  EXPECT_EQ(mira->internalVlanId().size(), 2u);

  // So the VLAN an interface leaves is known, and its routes are recomputed.
  auto onOld = addRoute(sgKey(1), 10);
  auto onOther = addRoute(sgKey(2), 11);
  recomputed.clear();
  effects();
  intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), vlan(21));
  // "vlan 10" in this list depends on the copy made at the start; with an empty copy the move
  // would look like a first assignment and mark 0 instead.
  EXPECT_EQ(effects(),
            (std::vector<std::string>{"intf Vlan21", "vlan 21", "intf Ethernet1", "vlan 10", "intf Vlan10", "vlan 0"}));
  runUntilIdle();
  EXPECT_EQ(recomputedCount(onOld->key()), 1u);
  EXPECT_EQ(recomputedCount(onOther->key()), 0u);
}

TEST_F(MiraIntfVlanTest, ASwitchedOffOrDetachedMiraIgnoresTheTable) {
  for (bool zombie : {false, true}) {
    SCOPED_TRACE(zombie ? "zombie" : "off");
    if (zombie)
      mira->zelDoZombieReactors(true);
    else
      mira->hasNotificationActiveIs(false);
    // The second pass uses Ethernet2, since Ethernet1 already holds VLAN 40 from the first and
    // setting it again would change nothing.
    intfVlanIdTable->internalVlanIdIs(intf(zombie ? "Ethernet2" : "Ethernet1"), vlan(40));
    EXPECT_TRUE(effects().empty());
    // In the second pass this also expects that switching notifications back on did not copy the
    // Ethernet1 row left in the table.
    EXPECT_TRUE(mira->internalVlanId().empty());
    mira->zelDoZombieReactors(false);
    mira->hasNotificationActiveIs(true);
  }
}

TEST_F(MiraIntfVlanTest, TheBoundaryMachineIsReplacedOnlyWhenAnArgumentChanges) {
  auto const first = mira->miraBoundarySm();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->notificationActive());
  EXPECT_EQ(first->mira(), mira.get());
  EXPECT_EQ(first->intfVlanIdTable(), intfVlanIdTable);
  // Repeats the creating call with the status as the one argument that can vary; the others must
  // equal those the fixture's machine was made with, or the first comparison below would fail.
  auto again = [&](Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &s) {
    return mira->miraBoundarySmIs(mira->vrfName(), table, mira.get(), s, intfVlanIdTable, nullptr, changeSet);
  };
  EXPECT_EQ(again(status), first);

  // One different argument is enough for a new machine. The replaced one is still held by first,
  // so its switched-off state can be checked.
  auto const other = again(Vorn::make<Routing::Multicast::Fib::Hardware::Status>("other"));
  EXPECT_NE(other, first);
  EXPECT_FALSE(first->notificationActive());
  EXPECT_TRUE(other->notificationActive());

  // Deleting hands back the machine it removed and switches it off; with none left, the second
  // call returns null instead of failing.
  EXPECT_EQ(mira->miraBoundarySmDel(), other);
  EXPECT_FALSE(other->notificationActive());
  EXPECT_FALSE(mira->miraBoundarySm());
  EXPECT_FALSE(mira->miraBoundarySmDel());
}

TEST_F(MiraIntfVlanTest, TheArgumentlessReconcileIsRefused) {
  // A hand-written try is used because the message is examined too. FAIL() returns from the test
  // in the ordinary case, so the catch below does not mistake it for the assertion.
  try {
    mira->handleInternalVlanId();
    FAIL() << "no assertion";
  } catch (std::exception const &e) {
    EXPECT_NE(std::string(e.what()).find("false"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace MiraTest
