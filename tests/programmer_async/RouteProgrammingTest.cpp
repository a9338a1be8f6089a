// Programming an (S,G) route into the simulated asynchronous chips: the chained requests, the
// commit once every chip has succeeded (the handles in force deleted only then), failures and
// refusals, and removal.

#include "AsyncHarness.h"

namespace AsyncTest {
namespace {

Key const k1 = sg("10.0.0.1", "239.1.1.1");

class AsyncRoute : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    c0 = addChip("chip0", 0);
    c1 = addChip("chip1", 1);
    ivt->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
    ivt->internalVlanIdIs(Nivo::IntfId("Vlan20"), Bridging::VlanIdOrNone(20));
    table();
    start();
  }
  RouteHandle handle(RecordingChip &c) const { return zm(k1)->chipInfo(c.index())->rpfRouteHandle(); }
  bool inUse(RecordingChip &c, RouteHandle h) const { return c.inUseRouteHandle(h) != SimRouteHandle(); }

  Vorn::Ptr<RecordingChip> c0, c1;
};

TEST_F(AsyncRoute, FirstPassChainsEveryRequestAndCommitsWhenAllChipsSucceed) {
  route(k1, 10, {1, 2});
  auto *r = zm(k1);
  ASSERT_EQ(requests.size(), 4u);
  // chip0 allocation, chip0 ingress, chip1 allocation, chip1 ingress: each blocked on the one before.
  char const *order[] = {"chip0", "chip0", "chip1", "chip1"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].chip, order[i]);
    EXPECT_EQ(requests[i].op, i % 2 == 0 ? 'o' : 'i');
    EXPECT_EQ(requests[i].blocking, i == 0 ? nullptr : requests[i - 1].xact) << i;
  }
  EXPECT_EQ(c0->allocVlans, std::vector<std::uint16_t>{10});
  EXPECT_TRUE(r->inProgress());
  EXPECT_EQ(r->acceptingVlanId(), 10);
  EXPECT_FALSE(c0->mtableOifSet());  // released
  ASSERT_TRUE(status(k1));

  // Out of order: chip1 finishes first; nothing is committed until chip0 has too.
  c1->doSetAllOifSetXacts(XactResult::success);
  c1->doSetAllIngressXacts(XactResult::success, false);
  EXPECT_TRUE(r->inProgress());
  EXPECT_FALSE(r->chipInfo(1)->rpfRouteHandleCommitted());
  c0->doSetAllOifSetXacts(XactResult::success);
  c0->doSetAllIngressXacts(XactResult::success, false);
  EXPECT_FALSE(r->inProgress());
  for (auto const *c : {c0.get(), c1.get()}) {
    auto *ci = r->chipInfo(c->index());
    EXPECT_TRUE(ci->rpfRouteHandleCommitted());
    EXPECT_TRUE(ci->mtableOifSetCommitted());
    EXPECT_FALSE(ci->oifAllocXact());
    EXPECT_FALSE(ci->setIngressXact());
  }
  EXPECT_EQ(r->reason().value(), 0u);
  EXPECT_EQ(status(k1)->hwFlags().value(), 0);
  EXPECT_EQ(status(k1)->acceptingIntfId(), Nivo::IntfId("Vlan10"));
  EXPECT_EQ(r->routeProgrammed(), ProgrammingStatus::programmed);
}

// Chips that complete inside the call: the completion waits until every chip has its state, so
// both are committed and the status is written once.
TEST_F(AsyncRoute, AlreadyFinishedTransactionsCompleteOnlyOnceEveryChipIsIssued) {
  c0->forceOifSetXactToSuccessIs(true);
  c1->forceOifSetXactToSuccessIs(true);
  route(k1, 10, {1});
  auto rs = status(k1);
  ASSERT_TRUE(rs);
  auto *r = zm(k1);
  EXPECT_FALSE(r->inProgress());
  EXPECT_EQ(r->chipInfoColl().size(), 2u);
  for (auto const *c : {c0.get(), c1.get()}) {
    EXPECT_TRUE(r->chipInfo(c->index())->rpfRouteHandleCommitted());
    EXPECT_FALSE(r->chipInfo(c->index())->setIngressXact());
  }
  EXPECT_EQ(rs->acceptingIntfId(), Nivo::IntfId("Vlan10"));
  EXPECT_EQ(rs->hwFlags().value(), 0);
}

TEST_F(AsyncRoute, NewSetKeepsTheHandleAndNewVlanReplacesItAtTheCommit) {
  route(k1, 10, {1});
  completeAll();
  RouteHandle const first = handle(*c0);
  EXPECT_EQ(c0->routeAllocs, 1u);

  route(k1, 10, {1, 2});  // only the output set changed
  EXPECT_EQ(c0->routeAllocs, 1u);
  EXPECT_EQ(handle(*c0), first);
  completeAll();
  EXPECT_FALSE(zm(k1)->inProgress());

  route(k1, 20, {1, 2});  // the accepting VLAN moves: a new route beside the one in force
  RouteHandle const second = handle(*c0);
  EXPECT_NE(second, first);
  EXPECT_EQ(zm(k1)->chipInfo(0)->oldRpfRouteHandle(), first);
  EXPECT_TRUE(inUse(*c0, first));
  c0->doSetAllOifSetXacts(XactResult::success);
  c0->doSetAllIngressXacts(XactResult::success, false);
  EXPECT_TRUE(inUse(*c0, first));  // chip1 has not finished: the old route stays
  c1->doSetAllOifSetXacts(XactResult::success);
  c1->doSetAllIngressXacts(XactResult::success, false);
  EXPECT_FALSE(inUse(*c0, first));
  EXPECT_TRUE(inUse(*c0, second));
  EXPECT_EQ(status(k1)->acceptingIntfId(), Nivo::IntfId("Vlan20"));
}

TEST_F(AsyncRoute, FailedTransactionTearsTheRouteDownOnEveryChip) {
  route(k1, 10, {1});
  completeAll();
  route(k1, 20, {1, 3});  // old and new handles on both chips
  RouteHandle const old0 = zm(k1)->chipInfo(0)->oldRpfRouteHandle();
  c1->doSetAllOifSetXacts(XactResult::failure);  // chip0 still pending
  auto *r = zm(k1);
  EXPECT_FALSE(r->inProgress());
  EXPECT_TRUE(r->chipInfoColl().empty());
  EXPECT_FALSE(inUse(*c0, old0));
  EXPECT_TRUE(c0->inUseRouteHandle().empty());
  EXPECT_TRUE(c1->inUseRouteHandle().empty());
  EXPECT_EQ(r->reason().value(), c1->defaultOifSetFailureReason().value());
  EXPECT_FALSE(r->oifSet());
  EXPECT_TRUE(vrfSm()->failedMroute(k1).mroute);
  EXPECT_EQ(counters()->failedMroutes(), 1u);
  EXPECT_EQ(counters()->failedMroutesHwOverflow(), 1u);
  EXPECT_EQ(status(k1)->hwFlags().value(), 2);  // output-set failure
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 1u);
  EXPECT_TRUE(mfib->hwResourceFull());
  // chip0's later success changes nothing.
  c0->doSetAllOifSetXacts(XactResult::success);
  EXPECT_TRUE(r->chipInfoColl().empty());

  // The review retries it from scratch; success clears everything.
  Tumo::eventLoop().advanceTime(2.0);
  EXPECT_TRUE(r->inProgress());
  completeAll();
  EXPECT_EQ(r->reason().value(), 0u);
  EXPECT_FALSE(vrfSm()->failedMroute(k1).mroute);
  EXPECT_EQ(counters()->failedMroutesHwOverflow(), 0u);
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 1u);
  EXPECT_FALSE(mfib->hwResourceFull());
  EXPECT_EQ(status(k1)->hwFlags().value(), 0);
}

TEST_F(AsyncRoute, RefusalsEndThePassAtTheChipThatRefused) {
  struct Case {
    char const *what;
    std::function<void(RecordingChip &)> knob;
    std::uint32_t reason;
    std::size_t requests;  // requests issued before the pass ended
  };
  for (auto const &c : std::vector<Case>{
           {"set refused at once", [](RecordingChip &x) { x.failOifSetImmediateIs(true); }, 8, 3},
           {"no room for a route", [](RecordingChip &x) { x.maxRouteHandlesIs(0); }, 256, 3},
           {"ingress refused", [](RecordingChip &x) { x.failIngressImmediateIs(true); }, 256, 4},
       }) {
    SCOPED_TRACE(c.what);
    reset();
    auto c2 = addChip("chip2", 2);
    c.knob(*c1);
    route(k1, 10, {1});
    auto *r = zm(k1);
    EXPECT_EQ(r->reason().value(), c.reason);
    EXPECT_EQ(requests.size(), c.requests);
    EXPECT_TRUE(c2->presets.empty());  // the chip after the refusing one is not asked
    EXPECT_FALSE(r->inProgress());
    EXPECT_TRUE(c0->inUseRouteHandle().empty());
    EXPECT_TRUE(vrfSm()->failedMroute(k1).mroute);
  }
}

TEST_F(AsyncRoute, EntryChecksAndVersionGates) {
  route(k1, 10, {1}, "red", 3);  // accepting VLAN and RPA index: nothing
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(zm(k1)->inProgress());
  route(k1, 0, {1}, "red", 65534);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(logCount("BIDIR_RPA_RESOURCE_FULL"), 1u);
  auto r = table()->mrouteIs(sg("10.0.0.2", "239.1.1.2"));
  r->oifSetIs(oifSet({1}));
  r->acceptingVlanIdValueIs(10);  // version 0: not computed yet
  EXPECT_EQ(zm(r->key())->passesStarted(), 0u);

  route(k1, 10, {1});
  EXPECT_TRUE(zm(k1)->inProgress());
  route(k1, 10, {2});  // a change while in progress waits for the review
  EXPECT_TRUE(zm(k1)->reason().isInProgress());
  completeAll();
  EXPECT_EQ(zm(k1)->reason().value(), MrouteFailureReason::inProgress);  // still to be reprogrammed
  Tumo::eventLoop().advanceTime(2.0);
  EXPECT_TRUE(zm(k1)->inProgress());
  completeAll();
  EXPECT_EQ(zm(k1)->reason().value(), 0u);
}

TEST_F(AsyncRoute, ValuesOutOfRangeFailTheRouteWithoutChipCalls) {
  route(k1, 5000, {1});
  auto *r = zm(k1);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(r->reason().isInvalidValues());
  EXPECT_EQ(vrfSm()->dropCount(), 1u);
  EXPECT_TRUE(vrfSm()->failedMroute(k1).mroute);
  Tumo::eventLoop().advanceTime(5.0);  // the review cannot mend it
  EXPECT_TRUE(requests.empty());
  route(k1, 10, {1});  // the next computation does
  completeAll();
  EXPECT_EQ(r->reason().value(), 0u);
}

TEST_F(AsyncRoute, LosingTheAcceptingVlanDeletesTheHandlesAtOnce) {
  route(k1, 10, {1});
  completeAll();
  RouteHandle const h = handle(*c0);
  route(k1, 0, {1});
  auto *r = zm(k1);
  EXPECT_FALSE(inUse(*c0, h));
  EXPECT_TRUE(r->chipInfoColl().empty());
  EXPECT_FALSE(r->inProgress());
  EXPECT_TRUE(status(k1));  // removed and created afresh
  EXPECT_EQ(r->acceptingVlanId(), 0);
}

TEST_F(AsyncRoute, MovingToTheFrrVlanTakesTheFrrRouteOver) {
  route(k1, 10, {1});
  completeAll();
  // An FRR route on VLAN 20 on each chip, as the side-route programming leaves it.
  std::vector<RouteHandle> frr;
  for (auto const &c : chips) {
    c->doAllocateRoute(k1, Bridging::VlanIdOrNone(20), false, Routing::Multicast::Fib::RpaIndex(), L3::VrfName("red"),
                       false);
    frr.push_back(c->routeHandle());
    zm(k1)->chipInfo(c->index())->frrIs(20)->routeHandleIs(frr.back());
  }
  status(k1)->frrIntfIdIs(Nivo::IntfId("Vlan20"));
  std::uint32_t const allocs = c0->routeAllocs;
  table()->mroute(k1)->frrVlanIdValueIs(20);
  route(k1, 20, {1});
  EXPECT_EQ(c0->routeAllocs, allocs);
  EXPECT_EQ(handle(*c0), frr[0]);
  EXPECT_FALSE(zm(k1)->chipInfo(0)->frr());
  EXPECT_TRUE(status(k1)->frrIntfId().isEmpty());
  completeAll();
  EXPECT_TRUE(inUse(*c0, frr[0]));
}

TEST_F(AsyncRoute, EmptyFabricEndsThePassAndAJoiningChipIsProgrammedLater) {
  fabric->chipDelAll();
  route(k1, 10, {1});
  EXPECT_FALSE(zm(k1)->inProgress());
  EXPECT_TRUE(requests.empty());
  fabric->chipIs(c0);
  route(k1, 10, {2});
  EXPECT_EQ(requests.size(), 2u);
  completeAll();
  EXPECT_EQ(status(k1)->hwFlags().value(), 0);
}

TEST_F(AsyncRoute, RemovalDeletesEachHandleOnceAndAReturnAllocatesAfresh) {
  route(k1, 10, {1});
  completeAll();
  Vorn::Ptr<ZelMroute> r(zm(k1));
  RouteHandle const h = handle(*c0);
  r->zelDoZombieReactors(true);
  EXPECT_EQ(c0->deleted, std::vector<RouteHandle>{h});
  EXPECT_FALSE(status(k1));
  r->zelDoZombieReactors(false);  // leaving the zombie state deletes nothing
  EXPECT_EQ(c0->deleted.size(), 1u);
  EXPECT_TRUE(r->chipInfoColl().empty());
  route(k1, 10, {2});
  EXPECT_EQ(c0->routeAllocs, 2u);
  completeAll();
  EXPECT_FALSE(handle(*c0).isNull());

  table()->mrouteDel(k1);
  EXPECT_FALSE(zm(k1));
  EXPECT_TRUE(c0->inUseRouteHandle().empty());
  EXPECT_TRUE(c1->inUseRouteHandle().empty());
  EXPECT_FALSE(status(k1));
  EXPECT_EQ(counters()->failedMroutes(), 0u);
}

}  // namespace
}  // namespace AsyncTest
