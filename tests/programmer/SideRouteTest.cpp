// Side routes of a route (notify, static fastdrop, FRR, one VLAN's fastdrop on demand) and the
// designated-forwarder-filtered edge output sets, on every chip of the route.
#include <algorithm>
#include <functional>

#include "ProgrammerHarness.h"
#include "trace/TraceLevels.h"

namespace ProgrammerTest {
namespace {

using Fanorel::SimSwitchChip;

class SideRoutes : public Harness {
 protected:
  // The route's chip routes by accepting VLAN.
  static Vorn::Ptr<SimSwitchChip::Route> onVlan(SimSwitchChip const &chip, Key const &key, std::uint16_t vlan) {
    for (auto const &r : routesOf(chip, key))
      if (r->key().vlanId == Bridging::VlanIdOrNone(vlan)) return r;
    return nullptr;
  }
  static std::vector<Fanorel::SimOp> allocationsOn(SimSwitchChip const &chip, std::uint16_t vlan) {
    std::vector<Fanorel::SimOp> out;
    for (auto const &op : chip.opLog().of("doAllocateRoute"))
      if (op.arg("acceptingVlanId") == std::to_string(vlan)) out.push_back(op);
    return out;
  }

  // Accepting VLAN 10; notify on 20, persistent fastdrop on 50, FRR on 30, each with its set.
  Vorn::Ptr<Fanorel::Mroute> sideRoute(Fanorel::MrouteTable &t, Key const &k) {
    auto r = t.mrouteIs(k);
    r->oifSetIs(oifSet({1, 2}));
    r->acceptingVlanIdValueIs(10);
    r->rpaIdIs(Routing::Multicast::Fib::RpaIndex(7));
    r->notifyingVlanIdValueIs(20);
    r->notifyOifSetIs(oifSet({3}));
    r->staticFastdropVlanIdValueIs(50);
    r->staticFastdropOifSetIs(oifSet({4}));
    r->frrVlanIdValueIs(30);
    r->frrOifSetIs(oifSet({5}));
    r->versionInc();
    return r;
  }
};

TEST_F(SideRoutes, NotifyPersistentFastdropAndFrrRoutesAreProgrammedOnEveryChip) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  vlanIntfs({10, 20, 30, 50});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  sideRoute(*t, k);
  start();
  for (auto const *chip : {a.get(), b.get()}) {
    SCOPED_TRACE(chip->name());
    EXPECT_EQ(chip->simRouteCount(), 4u);
    EXPECT_EQ(activeRoutes(*chip), 4u);
    struct Case {
      std::uint16_t vlan;
      char const *fastdrop;
      char const *rpaId;
      std::size_t ports;
    };
    // Only the persistent fastdrop is a fastdrop route; only FRR goes without the route's RPA.
    for (auto const &c : {Case{20, "False", "7", 1}, Case{50, "True", "7", 1}, Case{30, "False", "0", 1}}) {
      auto const ops = allocationsOn(*chip, c.vlan);
      ASSERT_EQ(ops.size(), 1u) << c.vlan;
      EXPECT_EQ(ops[0].arg("fastdrop"), c.fastdrop) << c.vlan;
      EXPECT_EQ(ops[0].arg("rpaId"), c.rpaId) << c.vlan;
      EXPECT_EQ(ops[0].arg("bridgeAction"), "False") << c.vlan;
      auto const r = onVlan(*chip, k, c.vlan);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->simMtableOifSet()->portCount(), c.ports);
    }
  }
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->notifyingIntfId(), Nivo::IntfId("Vlan20"));
  EXPECT_EQ(rs->staticFastdropIntfId(), Nivo::IntfId("Vlan50"));
  EXPECT_EQ(rs->frrIntfId(), Nivo::IntfId("Vlan30"));
  EXPECT_EQ(rs->hwFlags().value(), 0);
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
}

TEST_F(SideRoutes, ChangedSideVlansReplaceTheirRoutesOnEveryChip) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  vlanIntfs({10, 20, 30, 40, 50});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = sideRoute(*t, k);
  start();
  auto const oldNotifyA = onVlan(*a, k, 20)->routeHandle();
  // A status reactor would see the notify interface go empty before the new one is named.
  std::vector<Nivo::IntfId> seen;
  struct Watch : Zel::NotifieeConst {
    Watch(Zel::Notifier const *n, std::vector<Nivo::IntfId> *out) : Zel::NotifieeConst(n), out_(out) {}
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
      using Status = Routing::Multicast::Fib::Hardware::RouteStatus;
      if (attr == Status::attrNotifyingIntfId_)
        out_->push_back(static_cast<Status const *>(notifier())->notifyingIntfId());
    }
    std::vector<Nivo::IntfId> *out_;
  };
  auto watch = Vorn::make<Watch>(routeStatus(k).get(), &seen);
  watch->notificationActiveIs(true);
  r->notifyingVlanIdValueIs(40);
  r->versionInc();
  for (auto const *chip : {a.get(), b.get()}) {
    EXPECT_FALSE(onVlan(*chip, k, 20));
    ASSERT_TRUE(onVlan(*chip, k, 40));
    EXPECT_TRUE(onVlan(*chip, k, 40)->activated());
  }
  EXPECT_EQ(a->opLog().of("doDeleteRoute").back().arg("routeHandle"), std::to_string(oldNotifyA.value()));
  EXPECT_EQ(seen, (std::vector<Nivo::IntfId>{Nivo::IntfId(), Nivo::IntfId("Vlan40")}));

  // No notify VLAN any more: its route goes, nothing is allocated, the persistent fastdrop stays.
  a->opLog().clear();
  r->notifyingVlanIdValueIs(0);
  r->versionInc();
  EXPECT_FALSE(onVlan(*a, k, 40));
  EXPECT_EQ(a->opLog().count("doAllocateRoute"), 0u);
  EXPECT_TRUE(onVlan(*a, k, 50));
  EXPECT_EQ(routeStatus(k)->notifyingIntfId(), Nivo::IntfId());
  EXPECT_EQ(routeStatus(k)->staticFastdropIntfId(), Nivo::IntfId("Vlan50"));
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
  watch->notificationActiveIs(false);
}

// Once the last side route is gone, a pass shows none in the status without asking the side-route
// routines, unless their trace is on: then they run and trace as always.
TEST_F(SideRoutes, ARouteWhoseSideRoutesAllWentShowsNoneAndTracesAsBefore) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  vlanIntfs({10, 20, 30, 50});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = sideRoute(*t, k);
  start();
  r->notifyingVlanIdValueIs(0);
  r->staticFastdropVlanIdValueIs(0);
  r->frrVlanIdValueIs(0);
  r->versionInc();
  for (auto const *chip : {a.get(), b.get()}) {
    SCOPED_TRACE(chip->name());
    for (std::uint16_t vlan : {20, 30, 50}) EXPECT_FALSE(onVlan(*chip, k, vlan)) << vlan;
    EXPECT_EQ(chip->simRouteCount(), 1u);
  }
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->notifyingIntfId(), Nivo::IntfId());
  EXPECT_EQ(rs->staticFastdropIntfId(), Nivo::IntfId());
  EXPECT_EQ(rs->frrIntfId(), Nivo::IntfId());
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);

  // Interfaces written into the status by someone else: the next pass shows none again for notify
  // and persistent fastdrop, and (FRR VLAN 0) leaves the FRR interface alone.
  for (int traced = 0; traced < 2; ++traced) {
    SCOPED_TRACE(traced ? "traced" : "untraced");
    rs->notifyingIntfIdIs(Nivo::IntfId("Vlan20"));
    rs->staticFastdropIntfIdIs(Nivo::IntfId("Vlan50"));
    rs->frrIntfIdIs(Nivo::IntfId("Marker"));
    std::vector<std::string> lines;
    if (traced) {
      Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &rec) { lines.push_back(rec.text); });
      Vorn::Platform::traceLevelIs("MrouteProgrammer", 8);
    }
    r->versionInc();
    Vorn::Platform::traceReset();
    Vorn::Platform::debugSinkIs({});
    EXPECT_EQ(rs->notifyingIntfId(), Nivo::IntfId());
    EXPECT_EQ(rs->staticFastdropIntfId(), Nivo::IntfId());
    EXPECT_EQ(rs->frrIntfId(), Nivo::IntfId("Marker"));
    EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
    for (char const *routine :
         {"doUpdateFabricWithNotifyRoute", "doUpdateFabricWithStaticFastdrop", "doUpdateFabricWithFrr"})
      EXPECT_EQ(std::count(lines.begin(), lines.end(), routine), traced) << routine;
  }
}

TEST_F(SideRoutes, SideRoutesFollowAChangedSetWithoutANewRoute) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = sideRoute(*t, k);
  start();
  struct Case {
    char const *what;
    std::uint16_t vlan;
    std::function<void()> change;
  };
  for (auto const &c : std::vector<Case>{{"notify", 20,
                                          [&] {
                                            r->notifyOifSetIs(oifSet({3, 6}));
                                          }},
                                         {"persistent", 50,
                                          [&] {
                                            r->staticFastdropOifSetIs(oifSet({4, 6}));
                                          }},
                                         {"frr", 30, [&] {
                                            r->frrOifSetIs(oifSet({5, 6}));
                                          }}}) {
    SCOPED_TRACE(c.what);
    auto const handle = onVlan(*a, k, c.vlan)->routeHandle();
    a->opLog().clear();
    c.change();
    r->versionInc();
    EXPECT_EQ(a->opLog().count("doAllocateRoute"), 0u);
    EXPECT_EQ(a->opLog().count("doDeleteRoute"), 0u);
    auto const now = onVlan(*a, k, c.vlan);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->routeHandle(), handle);
    EXPECT_EQ(now->simMtableOifSet()->portCount(), 2u);
  }
  EXPECT_EQ(a->simRouteCount(), 4u);
}

TEST_F(SideRoutes, SideVlansWithoutTheirSetProgramNothing) {
  auto a = addChip("a", 0);
  vlanIntfs({10, 20, 30});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = sideRoute(*t, k);
  start();
  ASSERT_EQ(routeStatus(k)->frrIntfId(), Nivo::IntfId("Vlan30"));
  // FRR VLAN without a set: its route goes and the status names no FRR interface.
  r->frrOifSetIs(nullptr);
  r->notifyOifSetIs(nullptr);
  a->opLog().clear();
  EXPECT_NO_THROW(r->versionInc());
  EXPECT_FALSE(onVlan(*a, k, 30));
  EXPECT_FALSE(onVlan(*a, k, 20));
  EXPECT_EQ(allocationsOn(*a, 30).size(), 0u);
  EXPECT_EQ(allocationsOn(*a, 20).size(), 0u);
  EXPECT_EQ(routeStatus(k)->frrIntfId(), Nivo::IntfId());
  EXPECT_EQ(routeStatus(k)->notifyingIntfId(), Nivo::IntfId());
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
  // FRR VLAN 0: no chip call and no status write for it.
  routeStatus(k)->frrIntfIdIs(Nivo::IntfId("Marker"));
  r->frrVlanIdValueIs(0);
  r->versionInc();
  EXPECT_EQ(routeStatus(k)->frrIntfId(), Nivo::IntfId("Marker"));
}

TEST_F(SideRoutes, NotifyFailureOnTheThirdChipFailsTheRouteUntilTheChipHasRoom) {
  auto a = addChip("a", 0), b = addChip("b", 1), c = addChip("c", 2, 1000, 2);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->acceptingVlanIdValueIs(10);
  r->notifyingVlanIdValueIs(20);
  r->notifyOifSetIs(oifSet({2, 3, 4}));  // does not fit beside the main set on c
  r->staticFastdropVlanIdValueIs(50);
  r->staticFastdropOifSetIs(oifSet({4}));
  r->versionInc();
  start();
  auto *vrf = vrfSm();
  auto *zm = vrf->zelMroute(k);
  EXPECT_TRUE(onVlan(*a, k, 20));
  EXPECT_TRUE(onVlan(*b, k, 20));
  EXPECT_FALSE(onVlan(*c, k, 20));
  for (auto const *chip : {a.get(), b.get(), c.get()}) EXPECT_EQ(allocationsOn(*chip, 50).size(), 0u);
  EXPECT_EQ(zm->reason(), 0x4u);
  EXPECT_TRUE(vrf->failedMrouteHas(k));
  EXPECT_EQ(vrf->zelChip("c")->oifFailed(), 1u);
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 2);
  // The main route forwards meanwhile.
  EXPECT_TRUE(onVlan(*c, k, 10)->activated());

  // Still short at a review: the count is not raised again.
  vrf->doKickReview();
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_EQ(vrf->zelChip("c")->oifFailed(), 1u);
  c->pvTotalIs(10);
  c->pvNumFreeInc(8);
  c->mtableFreeIs(true);
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_TRUE(onVlan(*c, k, 20));
  EXPECT_TRUE(onVlan(*c, k, 50));
  EXPECT_EQ(zm->reason(), 0u);
  EXPECT_FALSE(vrf->failedMrouteHas(k));
  EXPECT_EQ(vrf->zelChip("c")->oifFailed(), 0u);
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 0);
}

TEST_F(SideRoutes, FastdropRouteOnDemandIsProgrammedOnEveryChipOrOnNone) {
  auto a = addChip("a", 0), b = addChip("b", 1), c = addChip("c", 2);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  auto *zm = vrfSm()->zelMroute(k);
  auto const rpa = Routing::Multicast::Fib::RpaIndex();
  EXPECT_EQ(zm->doProgramFastdropRoute(r, Bridging::VlanId(70), oifSet({3}), false, true, rpa), 0u);
  for (auto const *chip : {a.get(), b.get(), c.get()}) {
    ASSERT_TRUE(onVlan(*chip, k, 70));
    EXPECT_TRUE(onVlan(*chip, k, 70)->activated());
    EXPECT_EQ(allocationsOn(*chip, 70)[0].arg("fastdrop"), "True");
  }
  // A second VLAN the second chip has no room for: it is on no chip afterwards; the first stays.
  b->routeTotalIs(b->simRouteCount());
  EXPECT_EQ(zm->doProgramFastdropRoute(r, Bridging::VlanId(80), oifSet({3}), false, true, rpa), 0x10000u << 1);
  for (auto const *chip : {a.get(), b.get(), c.get()}) {
    EXPECT_FALSE(onVlan(*chip, k, 80));
    EXPECT_TRUE(onVlan(*chip, k, 70));
  }
  EXPECT_EQ(allocationsOn(*c, 80).size(), 0u);
  // The route's own mask and review entry are not this operation's.
  EXPECT_EQ(zm->reason(), 0u);
  EXPECT_FALSE(vrfSm()->failedMrouteHas(k));
  EXPECT_THROW(zm->doProgramFastdropRoute(r, Bridging::VlanId(90), nullptr, false, true, rpa),
               Zel::NullArgumentException);
}

// ---- filtered edge output sets

// The accepting VLAN moves onto the FRR VLAN: the FRR route, already forwarding, becomes the
// main route as it is.
TEST_F(SideRoutes, TheMainRouteTakesOverTheActiveFrrRouteWithoutActivatingItAgain) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  vlanIntfs({10, 20, 30, 50});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = sideRoute(*t, k);
  start();
  std::vector<Fanorel::RouteHandle> frr;
  for (auto const *chip : {a.get(), b.get()}) frr.push_back(onVlan(*chip, k, 30)->routeHandle());
  a->opLog().clear();
  b->opLog().clear();
  r->acceptingVlanIdValueIs(30);
  r->frrVlanIdValueIs(0);
  r->frrOifSetIs(nullptr);
  r->versionInc();
  for (std::size_t i = 0; i < 2; ++i) {
    auto const *chip = i == 0 ? a.get() : b.get();
    SCOPED_TRACE(chip->name());
    auto const main = onVlan(*chip, k, 30);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->routeHandle(), frr[i]);
    EXPECT_TRUE(main->activated());
    EXPECT_EQ(main->simMtableOifSet()->portCount(), 2u);
    EXPECT_FALSE(onVlan(*chip, k, 10));
    EXPECT_EQ(allocationsOn(*chip, 30).size(), 0u);
    EXPECT_EQ(chip->opLog().count("doActivateRoute"), 0u);
  }
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
  EXPECT_TRUE(routeStatus(k)->frrIntfId().isEmpty());
  EXPECT_EQ(routeStatus(k)->acceptingIntfId(), Nivo::IntfId("Vlan30"));
}

class FilteredEdge : public Harness {
 protected:
  void SetUp() override {
    Harness::SetUp();
    coll->computeFilteredEdgeOifSetIs(true);
  }
  // Ethernet1..n, the last one not the designated forwarder.
  Vorn::PtrConst<Fanorel::OifSet> dfSet(int n) {
    Fanorel::PortVlanSet pvs;
    for (int p = 1; p <= n; ++p)
      pvs.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet" + std::to_string(p)), 100,
                                       p == n ? Fanorel::PortVlan::nonDfFlag : 0));
    return coll->getOifSet(pvs);
  }
  Vorn::Ptr<Fanorel::Mroute> dfRoute(Fanorel::MrouteTable &t, Key const &k, int n) {
    auto r = t.mrouteIs(k);
    r->oifSetIs(dfSet(n));
    r->acceptingVlanIdValueIs(10);
    r->versionInc();
    return r;
  }
};

TEST_F(FilteredEdge, RoutesCarryTheirFilteredSetOnEveryChipAndDfChangesReattachIt) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = dfRoute(*t, k, 3);
  auto const filtered = r->oifSet()->getFilteredEdgeOifSet();
  ASSERT_TRUE(filtered);
  start(false, true);
  for (auto const *chip : {a.get(), b.get()}) {
    auto const allocs = chip->opLog().of("doAllocateMtableOifSet");
    ASSERT_EQ(allocs.size(), 2u);
    EXPECT_EQ(allocs[1].arg("oifSet"), filtered->pretty());
    auto const attach = chip->opLog().of("doSetFilteredMtableOifSet");
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0].arg("filteredMtableOifSet"), filtered->pretty());
    // The route forwards to its own set; the filtered result was released.
    EXPECT_EQ(routesOf(*chip, k).at(0)->simMtableOifSet()->portCount(), 3u);
    EXPECT_FALSE(chip->mtableOifSet());
    EXPECT_FALSE(chip->filteredMtableOifSet());
  }
  // A DF change re-attaches the filtered set only.
  a->opLog().clear();
  r->dfVersionInc();
  EXPECT_EQ(a->opLog().count("doAllocateRoute"), 0u);
  EXPECT_EQ(a->opLog().count("doSetMtableOifSet"), 0u);
  ASSERT_EQ(a->opLog().count("doSetFilteredMtableOifSet"), 1u);
  EXPECT_EQ(a->opLog().of("doSetFilteredMtableOifSet")[0].arg("filteredMtableOifSet"), filtered->pretty());

  // Nothing left to filter: a DF change points the remapped index back to the route's own set.
  r->oifSetIs(oifSet({1, 2}));
  r->versionInc();
  a->opLog().clear();
  r->dfVersionInc();
  ASSERT_EQ(a->opLog().count("doSetFilteredMtableOifSet"), 1u);
  EXPECT_EQ(a->opLog().of("doSetFilteredMtableOifSet")[0].arg("filteredMtableOifSet"), "None");
  EXPECT_EQ(a->opLog().count("doAllocateMtableOifSet"), 0u);
}

TEST_F(FilteredEdge, WithoutTheSwitchNothingIsFilteredOrReprogrammedOnDfChanges) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = dfRoute(*t, k, 3);
  start(false, false);
  EXPECT_EQ(a->opLog().count("doAllocateMtableOifSet"), 1u);
  EXPECT_EQ(a->opLog().count("doSetFilteredMtableOifSet"), 0u);
  a->opLog().clear();
  r->dfVersionInc();
  EXPECT_EQ(a->opLog().size(), 0u);
}

TEST_F(FilteredEdge, AChipWithoutRoomForTheFilteredSetFailsTheRouteOnceUntilRoomFrees) {
  addChip("a", 0);
  auto d = addChip("d", 3, 1000, 4);  // the route's 3 entries fit, the 2 filtered ones do not
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = dfRoute(*t, k, 3);
  start(false, true);
  auto *vrf = vrfSm();
  auto *zm = vrf->zelMroute(k);
  EXPECT_EQ(zm->reason(), 0x8u);
  EXPECT_EQ(vrf->zelChip("d")->oifFailed(), 1u);
  EXPECT_TRUE(vrf->failedMrouteHas(k));
  // Failing again, in a pass or on DF changes, does not count again.
  r->versionInc();
  r->dfVersionInc();
  r->dfVersionInc();
  EXPECT_EQ(vrf->zelChip("d")->oifFailed(), 1u);
  d->pvTotalIs(10);
  d->pvNumFreeInc(6);
  d->mtableFreeIs(true);
  d->opLog().clear();
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_EQ(zm->reason(), 0u);
  EXPECT_EQ(vrf->zelChip("d")->oifFailed(), 0u);
  EXPECT_EQ(activeRoutes(*d), 1u);
  EXPECT_EQ(d->opLog().count("doSetFilteredMtableOifSet"), 1u);
}

TEST_F(FilteredEdge, ADfChangeThatFailsOnlyThereIsReviewedAndGivesItsCountBack) {
  addChip("a", 0);
  auto b = addChip("b", 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1, 2, 3}));
  r->acceptingVlanIdValueIs(10);
  r->versionInc();
  start(false, true);
  auto *vrf = vrfSm();
  // The route computation marks a member not DF and raises only the DF version; b is full now.
  r->oifSetIs(dfSet(3));
  b->pvNumFreeIs(0);
  r->dfVersionInc();
  auto *zm = vrf->zelMroute(k);
  EXPECT_EQ(zm->reason(), 0x2u);
  EXPECT_TRUE(vrf->failedMrouteHas(k));
  EXPECT_EQ(vrf->zelChip("b")->oifFailed(), 1u);
  r->dfVersionInc();
  EXPECT_EQ(vrf->zelChip("b")->oifFailed(), 1u);
  b->pvNumFreeIs(100);
  b->mtableFreeIs(true);
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_EQ(zm->reason(), 0u);
  EXPECT_EQ(vrf->zelChip("b")->oifFailed(), 0u);
}

// A chip answering "not ready" while the new routes are activated one chip after the other: the
// chips not reached yet keep forwarding on their old route until the retry replaces it, and no
// handle is left on a chip without the programmer knowing it.
TEST_F(FilteredEdge, ARetryDuringActivationKeepsTheOldRouteOnTheChipsNotReached) {
  auto a = addChip("a", 0), b = addChip("b", 1), c = addChip("c", 2);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = dfRoute(*t, k, 3);
  start(false, true);
  auto *vrf = vrfSm();
  b->setFilteredMtableOifSetReasonIs(Fanorel::MrouteFailureReason::intfsNotReady);
  r->acceptingVlanIdValueIs(20);
  r->versionInc();
  ASSERT_TRUE(vrf->retryMrouteHas(k));
  // a and b were reached: their new routes forward. c was not: its old one still does.
  for (auto const &[chip, vlan] : {std::pair{a.get(), 20}, std::pair{b.get(), 20}, std::pair{c.get(), 10}}) {
    SCOPED_TRACE(chip->name());
    auto const routes = routesOf(*chip, k);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0]->key().vlanId, Bridging::VlanIdOrNone(vlan));
    EXPECT_TRUE(routes[0]->activated());
  }
  // The retry brings c along and takes its old route away.
  b->setFilteredMtableOifSetReasonIs(0);
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_FALSE(vrf->retryMrouteHas(k));
  for (auto const *chip : {a.get(), b.get(), c.get()}) {
    SCOPED_TRACE(chip->name());
    auto const routes = routesOf(*chip, k);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0]->key().vlanId, Bridging::VlanIdOrNone(20));
    EXPECT_TRUE(routes[0]->activated());
  }
  // Removal leaves nothing behind on any chip.
  t->mrouteDel(k);
  for (auto const *chip : {a.get(), b.get(), c.get()}) EXPECT_EQ(chip->simRouteCount(), 0u) << chip->name();
}

TEST_F(FilteredEdge, NotReadyAnswersHandTheRouteToTheRetryCollection) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = dfRoute(*t, k, 3);
  start(false, true);
  auto *vrf = vrfSm();
  a->setFilteredMtableOifSetReasonIs(Fanorel::MrouteFailureReason::intfsNotReady);
  r->dfVersionInc();
  EXPECT_TRUE(vrf->retryMrouteHas(k));
  EXPECT_FALSE(vrf->failedMrouteHas(k));
  EXPECT_EQ(vrf->zelMroute(k)->reason(), 0u);
  EXPECT_EQ(vrf->zelChip("a")->oifFailed(), 0u);
  a->setFilteredMtableOifSetReasonIs(0);
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_FALSE(vrf->retryMrouteHas(k));
}

}  // namespace
}  // namespace ProgrammerTest
