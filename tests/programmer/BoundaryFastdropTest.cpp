// Boundary routes: per-VLAN fastdrop routes on every chip, created, replaced without a gap and
// removed, their failures per VLAN and their retry, and their share of the key's route status.
// The chips' state is read from the simulated chips' operation log and route records.
#include <functional>

#include "ProgrammerHarness.h"
#include "programmer/sync/ZelBoundaryMroute.h"

namespace ProgrammerTest {
namespace {

using Fanorel::SimSwitchChip;

class BoundaryFastdrop : public Harness {
 protected:
  Key const k = sg("10.0.0.1", "239.1.1.1");

  Vorn::Ptr<Fanorel::BoundaryMroute> boundary(Fanorel::MrouteTable &t) { return t.boundaryMrouteIs(k); }
  Fanorel::MrouteSm::ZelBoundaryMroute *reactor() const { return vrfSm()->zelBoundaryMroute(k); }

  // The chip's fastdrop route of the key on the VLAN (null when none).
  Vorn::Ptr<SimSwitchChip::Route> drop(SimSwitchChip const &chip, std::uint16_t vlan) const {
    for (auto const &r : routesOf(chip, k))
      if (r->key().vlanId == Bridging::VlanIdOrNone(vlan)) return r;
    return nullptr;
  }
  static std::size_t ops(SimSwitchChip const &chip, char const *op) { return chip.opLog().count(op); }
  static void clearLogs(std::initializer_list<SimSwitchChip *> chips) {
    for (auto *c : chips) c->opLog().clear();
  }
};

TEST_F(BoundaryFastdrop, ListedVlansAreProgrammedAtStartAndFollowTheirEntries) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  vlanIntfs({10, 20});
  auto t = table();
  auto bd = boundary(*t);
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1, 2}));
  start();  // a programmer coming up with the boundary route already listing VLAN 10
  for (auto *chip : {a.get(), b.get()}) {
    SCOPED_TRACE(chip->name());
    auto const r = drop(*chip, 10);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->activated());
    EXPECT_EQ(r->simMtableOifSet()->portCount(), 2u);
    auto const alloc = chip->opLog().of("doAllocateRoute");
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].arg("fastdrop"), "True");
    EXPECT_EQ(alloc[0].arg("noRpf"), "False");
    EXPECT_EQ(alloc[0].arg("rpaId"), "0");
    EXPECT_EQ(alloc[0].arg("bridgeAction"), "False");
  }
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->hwFlags().value(), 0);
  EXPECT_EQ(rs->fastdropLastPollTimeCount(), 1u);
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan10"));

  // A new set for VLAN 10: the drop in force keeps its handle and moves to the new set.
  auto const handleA = drop(*a, 10)->routeHandle();
  clearLogs({a.get(), b.get()});
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1, 2, 3}));
  for (auto *chip : {a.get(), b.get()}) {
    EXPECT_EQ(ops(*chip, "doAllocateRoute"), 0u);
    EXPECT_EQ(ops(*chip, "doDeleteRoute"), 0u);
    EXPECT_EQ(ops(*chip, "doSetMtableOifSet"), 1u);
    EXPECT_EQ(drop(*chip, 10)->simMtableOifSet()->portCount(), 3u);
  }
  EXPECT_EQ(drop(*a, 10)->routeHandle(), handleA);
  // Every chip had its new set before any route was moved to it.
  EXPECT_LT(b->opLog().of("doAllocateMtableOifSet")[0].seq, a->opLog().of("doSetMtableOifSet")[0].seq);

  // A second VLAN; then VLAN 10's entry holds no set, which deletes it.
  bd->fastdropIs(Bridging::VlanId(20), oifSet({4}));
  EXPECT_TRUE(drop(*a, 20) && drop(*b, 20));
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan20"));
  clearLogs({a.get(), b.get()});
  bd->fastdropIs(Bridging::VlanId(10), nullptr);
  for (auto *chip : {a.get(), b.get()}) {
    EXPECT_FALSE(drop(*chip, 10));
    EXPECT_EQ(ops(*chip, "doDeleteRoute"), 1u);
    EXPECT_TRUE(drop(*chip, 20));
  }
  EXPECT_FALSE(rs->fastdropLastPollTimeHas("Vlan10"));
  EXPECT_TRUE(routeStatus(k));

  // The boundary route leaves the table: its fastdrops leave every chip, its status goes.
  t->boundaryMrouteDel(k);
  for (auto *chip : {a.get(), b.get()}) {
    EXPECT_EQ(chip->simRouteCount(), 0u);
    EXPECT_EQ(chip->simMtableOifSetCount(), 0u);
  }
  EXPECT_FALSE(routeStatus(k));
  EXPECT_FALSE(reactor());
}

TEST_F(BoundaryFastdrop, AChipWithoutRoomForTheSetChangesNothingAnywhere) {
  auto a = addChip("a", 0), b = addChip("b", 1, 1000, 3), c = addChip("c", 2);
  auto t = table();
  auto bd = boundary(*t);
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1, 2}));
  start();
  std::vector<Fanorel::RouteHandle> before;
  for (auto *chip : {a.get(), b.get(), c.get()}) before.push_back(drop(*chip, 10)->routeHandle());
  clearLogs({a.get(), b.get(), c.get()});
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1, 2, 3}));  // b has one entry left
  for (auto *chip : {a.get(), b.get(), c.get()}) {
    EXPECT_EQ(ops(*chip, "doDeleteRoute"), 0u);
    EXPECT_EQ(ops(*chip, "doAllocateRoute"), 0u);
    EXPECT_EQ(ops(*chip, "doSetMtableOifSet"), 0u);
    EXPECT_EQ(drop(*chip, 10)->simMtableOifSet()->portCount(), 2u);
  }
  EXPECT_EQ(ops(*c, "doAllocateMtableOifSet"), 0u);  // the walk stopped at b
  EXPECT_EQ(reactor()->reason(), 0x2u);
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 2);
  EXPECT_EQ(vrfSm()->zelChip("b")->oifFailed(), 1u);
  // Nothing half-held: a's new set went back.
  EXPECT_EQ(a->simMtableOifSetCount(), 1u);
}

TEST_F(BoundaryFastdrop, ARouteFailureOnTheSecondOfThreeChipsKeepsEveryDropInForceAndIsRetried) {
  auto a = addChip("a", 0), b = addChip("b", 1), c = addChip("c", 2);
  vlanIntfs({10, 20});
  auto t = table();
  auto bd = boundary(*t);
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1}));
  start();
  auto *vrf = vrfSm();
  b->routeTotalIs(b->simRouteCount());  // b is full
  clearLogs({a.get(), b.get(), c.get()});
  bd->fastdropIs(Bridging::VlanId(20), oifSet({2}));
  // The drop of VLAN 10 stays on all three; VLAN 20 is on none: a's new route went again.
  for (auto *chip : {a.get(), b.get(), c.get()}) {
    EXPECT_TRUE(drop(*chip, 10) && drop(*chip, 10)->activated());
    EXPECT_FALSE(drop(*chip, 20));
  }
  ASSERT_EQ(a->opLog().of("doAllocateRoute").size(), 1u);
  ASSERT_EQ(a->opLog().of("doDeleteRoute").size(), 1u);
  EXPECT_EQ(a->opLog().of("doDeleteRoute")[0].arg("routeHandle"), a->opLog().of("doAllocateRoute")[0].result);
  EXPECT_EQ(ops(*a, "doActivateRoute"), 0u);
  EXPECT_EQ(ops(*c, "doAllocateRoute"), 0u);
  EXPECT_EQ(reactor()->reason(), 0x10000u << 1);
  EXPECT_EQ(reactor()->vlanReason(Bridging::VlanId(10)), 0u);
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 1);
  EXPECT_EQ(vrf->zelChip("b")->routeFailed(), 1u);
  EXPECT_FALSE(routeStatus(k)->fastdropLastPollTimeHas("Vlan20"));

  // b gets room and says so: the review programs VLAN 20 everywhere.
  b->routeTotalIs(100);
  b->mrouteTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(0.1);
  for (auto *chip : {a.get(), b.get(), c.get()}) EXPECT_TRUE(drop(*chip, 20) && drop(*chip, 20)->activated());
  EXPECT_EQ(reactor()->reason(), 0u);
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 0);
  EXPECT_EQ(vrf->zelChip("b")->routeFailed(), 0u);
  EXPECT_TRUE(routeStatus(k)->fastdropLastPollTimeHas("Vlan20"));
}

TEST_F(BoundaryFastdrop, FailuresAreKeptPerVlanAndADeletedVlanGivesItsOwnBack) {
  addChip("a", 0);
  auto b = addChip("b", 1, 1000, 1);
  auto t = table();
  auto bd = boundary(*t);
  start();
  auto *vrf = vrfSm();
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1, 2}));  // does not fit on b
  bd->fastdropIs(Bridging::VlanId(20), oifSet({3}));     // does
  EXPECT_EQ(reactor()->vlanReason(Bridging::VlanId(10)), 0x2u);
  EXPECT_EQ(reactor()->vlanReason(Bridging::VlanId(20)), 0u);
  EXPECT_EQ(reactor()->reason(), 0x2u);
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 2);
  EXPECT_EQ(vrf->zelChip("b")->oifFailed(), 1u);
  EXPECT_TRUE(drop(*b, 20));
  // The same VLAN failing again does not count again.
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1, 2, 4}));
  EXPECT_EQ(vrf->zelChip("b")->oifFailed(), 1u);
  bd->fastdropDel(Bridging::VlanId(10));
  EXPECT_EQ(vrf->zelChip("b")->oifFailed(), 0u);
  EXPECT_EQ(reactor()->reason(), 0u);
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 0);
  // Deleting it twice gives nothing back twice.
  bd->fastdropIs(Bridging::VlanId(10), nullptr);
  EXPECT_EQ(vrf->zelChip("b")->oifFailed(), 0u);
  EXPECT_EQ(vrf->zelChip("b")->routeFailed(), 0u);
}

TEST_F(BoundaryFastdrop, PollTimesFollowTheFirstChipAndTheInterfaces) {
  auto a = addChip("a", 0);
  vlanIntfs({10, 20});
  auto t = table();
  auto bd = boundary(*t);
  start();
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1}));
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->fastdropLastPollTimeCount(), 1u);
  double const made = rs->fastdropLastPollTime("Vlan10");
  Tumo::eventLoop().advanceTime(3);
  bd->fastdropIs(Bridging::VlanId(20), oifSet({2}));
  EXPECT_EQ(rs->fastdropLastPollTimeCount(), 2u);
  EXPECT_EQ(rs->fastdropLastPollTime("Vlan10"), made);
  EXPECT_DOUBLE_EQ(rs->fastdropLastPollTime("Vlan20"), made + 3);
  // An interface that loses its VLAN loses its entry at the next reconciliation.
  ivt->internalVlanIdDel(Nivo::IntfId("Vlan20"));
  EXPECT_FALSE(rs->fastdropLastPollTimeHas("Vlan20"));
  // Deleting the VLAN of the last entry deletes the status.
  bd->fastdropDel(Bridging::VlanId(20));
  EXPECT_TRUE(routeStatus(k));
  bd->fastdropDel(Bridging::VlanId(10));
  EXPECT_FALSE(routeStatus(k));
  EXPECT_EQ(a->simRouteCount(), 0u);
}

TEST_F(BoundaryFastdrop, TheStatusIsSharedWithTheOrdinaryRouteOfTheKey) {
  auto a = addChip("a", 0);
  vlanIntfs({10, 30, 40});
  auto t = table();
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->acceptingVlanIdValueIs(10);
  r->fastdropIs(Bridging::VlanId(30), oifSet({3}));
  r->versionInc();
  start();
  auto bd = boundary(*t);
  bd->fastdropIs(Bridging::VlanId(40), oifSet({4}));
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  // Each reconciliation keeps the other's entry.
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan30"));
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan40"));
  r->versionInc();
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan30"));
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan40"));
  // The boundary's failure shows in the flags the route writes, and the other way round.
  a->pvNumFreeIs(0);
  bd->fastdropIs(Bridging::VlanId(40), oifSet({4, 5}));
  EXPECT_EQ(rs->hwFlags().value(), 2);
  a->pvNumFreeIs(100);
  r->versionInc();
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
  EXPECT_EQ(rs->hwFlags().value(), 2);
  // The boundary VLAN goes while the route has its own entries: the status stays.
  bd->fastdropDel(Bridging::VlanId(40));
  ASSERT_TRUE(routeStatus(k));
  EXPECT_FALSE(rs->fastdropLastPollTimeHas("Vlan40"));
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan30"));
  EXPECT_EQ(rs->acceptingIntfId(), Nivo::IntfId("Vlan10"));
  EXPECT_EQ(rs->hwFlags().value(), 0);
}

TEST_F(BoundaryFastdrop, VlansOutOfRangeFromAnotherProcessAreDroppedAndCounted) {
  auto a = addChip("a", 0);
  auto t = table();
  auto bd = boundary(*t);
  bd->fastdropValueIs(5000, oifSet({1}));
  EXPECT_NO_THROW(start());
  auto const drops = vrfSm()->dropCount();
  EXPECT_EQ(drops, 1u);
  EXPECT_NO_THROW(bd->fastdropValueIs(0, oifSet({1})));
  EXPECT_NO_THROW(bd->fastdropValueIs(4095, oifSet({1})));
  EXPECT_EQ(vrfSm()->dropCount(), drops + 2);
  EXPECT_EQ(a->opLog().size(), 0u);
  // The valid VLANs of the same boundary route are programmed all the same.
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1}));
  EXPECT_TRUE(drop(*a, 10));
}

TEST_F(BoundaryFastdrop, TheLowestVlanAddedAfterTheStartIsProgrammed) {
  auto a = addChip("a", 0);
  auto t = table();
  auto bd = boundary(*t);
  start();
  bd->fastdropIs(Bridging::VlanId(1), oifSet({1}));
  EXPECT_TRUE(drop(*a, 1) && drop(*a, 1)->activated());
  EXPECT_EQ(vrfSm()->dropCount(), 0u);
}

TEST_F(BoundaryFastdrop, RemovingTheLastBoundaryVlanKeepsTheStatusOfTheOrdinaryRoute) {
  auto a = addChip("a", 0);
  vlanIntfs({10, 40});
  auto t = table();
  route(*t, k, 10);
  start();
  auto bd = boundary(*t);
  bd->fastdropIs(Bridging::VlanId(40), oifSet({4}));
  ASSERT_TRUE(routeStatus(k)->fastdropLastPollTimeHas("Vlan40"));
  bd->fastdropDel(Bridging::VlanId(40));
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->fastdropLastPollTimeCount(), 0u);
  EXPECT_EQ(rs->acceptingIntfId(), Nivo::IntfId("Vlan10"));
  EXPECT_EQ(rs->hwFlags().value(), 0);
  EXPECT_EQ(routesOf(*a, k).size(), 1u);
}

TEST_F(BoundaryFastdrop, ARetargetedReactorProgramsTheNewObjectAndTheProgrammerTakesItsDropsAlong) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  auto bd = boundary(*t);
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1}));
  bd->fastdropIs(Bridging::VlanId(20), oifSet({2}));
  startSm(t.get());
  auto *zb = sm->zelBoundaryMroute(k);
  ASSERT_TRUE(zb);
  auto const kept = drop(*a, 20)->routeHandle();
  auto other = Vorn::make<Fanorel::BoundaryMroute>(k);
  other->fastdropIs(Bridging::VlanId(20), oifSet({2}));
  other->fastdropIs(Bridging::VlanId(30), oifSet({3}));
  t->boundaryMrouteIs(other);
  EXPECT_EQ(sm->zelBoundaryMroute(k), zb);
  for (auto *chip : {a.get(), b.get()}) {
    EXPECT_FALSE(drop(*chip, 10));
    EXPECT_TRUE(drop(*chip, 20));
    EXPECT_TRUE(drop(*chip, 30));
  }
  EXPECT_EQ(drop(*a, 20)->routeHandle(), kept);
  // The old object no longer drives the reactor.
  bd->fastdropIs(Bridging::VlanId(40), oifSet({4}));
  EXPECT_FALSE(drop(*a, 40));
  // A programmer going down takes its drops off the chips.
  sm.reset();
  for (auto *chip : {a.get(), b.get()}) EXPECT_EQ(chip->simRouteCount(), 0u);
}

TEST_F(BoundaryFastdrop, AChipJoiningTheFabricGetsTheDropsAtOnce) {
  auto a = addChip("a", 0);
  auto t = table();
  boundary(*t)->fastdropIs(Bridging::VlanId(10), oifSet({1}));
  start();
  auto const handle = drop(*a, 10)->routeHandle();
  auto b = addChip("b", 1);
  EXPECT_TRUE(drop(*b, 10) && drop(*b, 10)->activated());
  // The drop already in force on a stays as it was.
  EXPECT_EQ(ops(*a, "doAllocateRoute"), 1u);
  EXPECT_EQ(ops(*a, "doDeleteRoute"), 0u);
  EXPECT_EQ(drop(*a, 10)->routeHandle(), handle);
}

TEST_F(BoundaryFastdrop, NullBoundaryRoutesAreRefused) {
  auto t = table();
  startSm(t.get());
  EXPECT_THROW(sm->boundaryMrouteIs(nullptr), Zel::NullArgumentException);
  EXPECT_FALSE(sm->zelBoundaryMroute(k));
}

}  // namespace
}  // namespace ProgrammerTest
