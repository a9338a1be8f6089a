// The sub-routes of an (S,G) route on the simulated asynchronous chips: the notify, static
// fastdrop and FRR side routes on chains of their own, the per-VLAN fastdrops on the main chain,
// their completion once every chip has answered, and their failures, which fail only the
// sub-route, keep the route in the failed routes and are issued again by the review.

// GCC 12 at -O3 sees through the fixtures into storage whose unbuilt part no path reads (the
// saver's slots past its count, a case table's defaulted vector) and warns it may be read
// uninitialised; only release builds inline that far.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>

#include "AsyncHarness.h"

namespace AsyncTest {
namespace {

using Routing::Multicast::Fib::RpaIndex;
using RouteStatus = Routing::Multicast::Fib::Hardware::RouteStatus;

Key const k = sg("10.0.0.1", "239.1.1.1");

// Counts the writes of one attribute of a route status.
class StatusWrites : public Zel::NotifieeConst {
 public:
  StatusWrites(RouteStatus const *rs, Zel::AttrId attr) : Zel::NotifieeConst(rs), attr_(attr) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == attr_) ++writes;
  }
  int writes = 0;

 private:
  Zel::AttrId const attr_;
};

class AsyncSideRoute : public AsyncHarness {
 protected:
  using VlanInfo = ZelMroute::VlanInfo;

  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    c0 = addChip("chip0", 0);
    c1 = addChip("chip1", 1);
    for (int v : {10, 20, 30, 40, 50, 60, 70, 80})
      ivt->internalVlanIdIs(Nivo::IntfId("Vlan" + std::to_string(v)), Bridging::VlanIdOrNone(v));
    table();
    start();
  }
  struct Sides {
    std::uint16_t notify = 0;
    std::uint16_t persistent = 0;
    std::uint16_t frr = 0;
    std::vector<std::uint16_t> fastdrops = {};
    std::uint16_t accepting = 10;
  };
  // Publishes the route: its main set on port `port`, every side route on a set of its own.
  Vorn::Ptr<Mroute> publish(Sides const &s, int port = 1, Key const &key = k) {
    auto r = table()->mrouteIs(key);
    r->acceptingVlanIdValueIs(s.accepting);
    r->rpaIdIs(RpaIndex(0));
    r->oifSetIs(oifSet({port}));
    r->notifyingVlanIdValueIs(s.notify);
    r->notifyOifSetIs(s.notify ? oifSet({port + 10}, s.notify) : nullptr);
    r->staticFastdropVlanIdValueIs(s.persistent);
    r->staticFastdropOifSetIs(s.persistent ? oifSet({port + 20}, s.persistent) : nullptr);
    r->frrVlanIdValueIs(s.frr);
    r->frrOifSetIs(s.frr ? oifSet({port + 30}, s.frr) : nullptr);
    r->doClearFastdrop();
    for (auto v : s.fastdrops) r->fastdropValueIs(v, oifSet({port + 40}, v));
    r->versionInc();
    return r;
  }
  ZelMroute::ChipInfo *ci(RecordingChip const &c, Key const &key = k) const { return zm(key)->chipInfo(c.index()); }
  static bool holdsVlan(RecordingChip const &c, std::uint16_t vlan) {
    for (auto const &[h, srh] : c.inUseRouteHandle())
      if (srh.vlan == vlan) return true;
    return false;
  }
  static std::size_t allocsOn(RecordingChip const &c, std::uint16_t vlan) {
    return static_cast<std::size_t>(
        std::count_if(c.allocs.begin(), c.allocs.end(), [vlan](RouteAlloc const &a) { return a.vlan == vlan; }));
  }
  static bool idle(VlanInfo const *s) { return s && !s->oifAllocXact() && !s->setIngressXact(); }
  void review() { Tumo::eventLoop().advanceTime(2.0); }

  Vorn::Ptr<RecordingChip> c0, c1;
};

// ---- issuing and completion

TEST_F(AsyncSideRoute, NotifyIsIssuedOncePerPassOnAChainOfItsOwn) {
  publish({.notify = 30});
  ASSERT_EQ(requests.size(), 8u);
  // After the main route's four requests: chip0 allocation, chip0 ingress, chip1 allocation,
  // chip1 ingress of the notify route, the first blocked on nothing.
  char const *order[] = {"chip0", "chip0", "chip1", "chip1"};
  for (std::size_t i = 0; i < 4; ++i) {
    Request const &r = requests[4 + i];
    EXPECT_EQ(r.vlan, 30) << i;
    EXPECT_EQ(r.chip, order[i]) << i;
    EXPECT_EQ(r.op, i % 2 == 0 ? 'o' : 'i') << i;
    EXPECT_EQ(r.blocking, i == 0 ? nullptr : requests[3 + i].xact) << i;
  }
  for (auto const *c : {c0.get(), c1.get()}) {
    EXPECT_EQ(c->requestsOn(30).size(), 2u);
    EXPECT_EQ(allocsOn(*c, 30), 1u);
    EXPECT_FALSE(c->mtableOifSet());  // released
  }
  EXPECT_FALSE(c0->allocs.back().fastdrop);
  EXPECT_TRUE(status(k)->notifyingIntfId().isEmpty());

  // Not ready: the ingress cannot finish before its output set.
  EXPECT_FALSE(c1->complete(30, 'i'));
  // Out of order: chip1 first; nothing is reported until chip0 has answered too.
  EXPECT_TRUE(c1->complete(30, 'o'));
  EXPECT_TRUE(c1->complete(30, 'i'));
  EXPECT_TRUE(status(k)->notifyingIntfId().isEmpty());
  EXPECT_TRUE(ci(*c1)->notify()->setIngressXact());
  EXPECT_TRUE(c0->complete(30, 'o'));
  EXPECT_TRUE(c0->complete(30, 'i'));
  EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan30"));
  for (auto const *c : {c0.get(), c1.get()}) {
    EXPECT_TRUE(idle(ci(*c)->notify()));
    EXPECT_FALSE(ci(*c)->notify()->routeHandle().isNull());
  }
  // The main route is on its own: still waiting.
  EXPECT_TRUE(zm(k)->inProgress());
  completeAll();
  EXPECT_EQ(zm(k)->reason().value(), 0u);
}

TEST_F(AsyncSideRoute, NextPassPointsTheSideRouteAtItsNewSet) {
  publish({.notify = 30});
  completeAll();
  RouteHandle const h = ci(*c0)->notify()->routeHandle();
  requests.clear();
  publish({.notify = 30}, 2);  // new sets everywhere
  for (auto const *c : {c0.get(), c1.get()}) {
    auto const rs = c->requestsOn(30);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].op, 'o');
    EXPECT_EQ(rs[1].op, 'i');
    EXPECT_EQ(allocsOn(*c, 30), 1u);  // the route stays
  }
  EXPECT_EQ(ci(*c0)->notify()->routeHandle(), h);
  EXPECT_TRUE(status(k)->notifyingIntfId().isEmpty());
  completeAll();
  EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan30"));
  // Only the new main and notify sets are left on the chip.
  EXPECT_EQ(c0->inUseOifSet().size(), 2u);
  EXPECT_EQ(c0->doGetOifSet(ci(*c0)->notify()->mtableOifSet()), oifSet({12}, 30));
}

TEST_F(AsyncSideRoute, EachSideRouteAllocatesWithItsFlagsAndReportsItsInterface) {
  struct Case {
    char const *what;
    Sides sides;
    std::uint16_t vlan;
    bool fastdrop;
    bool frr;
    Nivo::IntfId (RouteStatus::*intf)() const noexcept;
  };
  int n = 0;
  for (auto const &c : std::vector<Case>{
           {"notify", {.notify = 30}, 30, false, false, &RouteStatus::notifyingIntfId},
           {"static fastdrop", {.persistent = 40}, 40, true, false, &RouteStatus::staticFastdropIntfId},
           {"frr", {.frr = 50}, 50, false, true, &RouteStatus::frrIntfId},
       }) {
    SCOPED_TRACE(c.what);
    Key const key = sg("10.0.1.1", ("239.2.2." + std::to_string(++n)).c_str());
    publish(c.sides, 1, key);
    for (auto const *chip : {c0.get(), c1.get()}) {
      ASSERT_EQ(allocsOn(*chip, c.vlan), 1u);
      auto const &a = chip->allocs.back();
      EXPECT_EQ(a.vlan, c.vlan);
      EXPECT_EQ(a.fastdrop, c.fastdrop);
      EXPECT_EQ(a.rpa, 0);
      EXPECT_EQ(std::count(chip->frrSets.begin(), chip->frrSets.end(), c.vlan), c.frr ? 1 : 0);
    }
    EXPECT_TRUE(((*status(key)).*c.intf)().isEmpty());
    completeAll();
    EXPECT_EQ(((*status(key)).*c.intf)(), Nivo::IntfId("Vlan" + std::to_string(c.vlan)));
    EXPECT_EQ(zm(key)->reason().value(), 0u);
  }
}

TEST_F(AsyncSideRoute, NoVlanOrNoFrrSetIssuesNothing) {
  auto r = publish({});
  completeAll();
  status(k)->notifyingIntfIdIs(Nivo::IntfId("Vlan99"));
  r->frrVlanIdValueIs(50);  // an FRR VLAN without its set
  r->versionInc();
  EXPECT_EQ(zm(k)->passesStarted(), 2u);
  for (auto const &q : requests) EXPECT_TRUE(q.vlan == 10) << q.vlan;
  EXPECT_FALSE(ci(*c0)->frr());
  EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan99"));  // left as it was
  EXPECT_FALSE(c0->mtableOifSet());
  EXPECT_FALSE(c1->mtableOifSet());
}

// Chips that finish inside the call: the sub-routes are reported once, after the last chip.
TEST_F(AsyncSideRoute, ChipsThatFinishAtOnceReportEverySubRouteOnce) {
  c0->forceOifSetXactToSuccessIs(true);
  c1->forceOifSetXactToSuccessIs(true);
  auto rs = mfib->vrfStatus(L3::VrfName("red"))->routeIs(k);
  auto notifyWrites = Vorn::make<StatusWrites>(rs.get(), RouteStatus::attrNotifyingIntfId_);
  publish({.notify = 30, .persistent = 40, .frr = 50, .fastdrops = {60}});
  auto *r = zm(k);
  EXPECT_FALSE(r->inProgress());
  EXPECT_EQ(r->reason().value(), 0u);
  EXPECT_EQ(rs->notifyingIntfId(), Nivo::IntfId("Vlan30"));
  EXPECT_EQ(notifyWrites->writes, 1);
  EXPECT_EQ(rs->staticFastdropIntfId(), Nivo::IntfId("Vlan40"));
  EXPECT_EQ(rs->frrIntfId(), Nivo::IntfId("Vlan50"));
  for (auto const *c : {c0.get(), c1.get()}) {
    EXPECT_TRUE(idle(ci(*c)->notify()));
    EXPECT_TRUE(idle(ci(*c)->staticFastdrop()));
    EXPECT_TRUE(idle(ci(*c)->frr()));
    EXPECT_TRUE(idle(ci(*c)->fastdrop(60).get()));
  }
  notifyWrites->notificationActiveIs(false);
}

// ---- side-route failures

// A side route that fails on one chip leaves every chip; the main route's pass goes on, the route
// stays failed after the main route succeeds, and the review issues the side route again.
TEST_F(AsyncSideRoute, RefusedSideRouteFailsAloneAndTheReviewIssuesItAgain) {
  struct Case {
    char const *what;
    std::function<void(RecordingChip &, RecordingChip &)> knob;  // on chip0, chip1
    std::function<void(RecordingChip &, RecordingChip &)> clear;
  };
  for (auto const &c : std::vector<Case>{
           {"second chip refuses the notify set", [](RecordingChip &, RecordingChip &b) { b.refuseSetOnVlan = 30; },
            [](RecordingChip &, RecordingChip &b) { b.refuseSetOnVlan = 0; }},
           {"first chip returns the notify set already failed",
            [](RecordingChip &a, RecordingChip &) { a.failSetOnVlan = 30; },
            [](RecordingChip &a, RecordingChip &) { a.failSetOnVlan = 0; }},
           {"first chip has no room for the notify route",
            [](RecordingChip &a, RecordingChip &) { a.maxRouteHandlesIs(1); },
            [](RecordingChip &a, RecordingChip &) { a.maxRouteHandlesIs(65535); }},
           {"second chip refuses the notify ingress",
            [](RecordingChip &, RecordingChip &b) { b.failNotifyIs(SimRouteHandle(k, 30)); },
            [](RecordingChip &, RecordingChip &b) { b.failNotifyIs(SimRouteHandle()); }},
       }) {
    SCOPED_TRACE(c.what);
    reset();
    c.knob(*c0, *c1);
    publish({.notify = 30, .persistent = 40});
    auto *r = zm(k);
    // Output set of chip0 still pending (bit 1), no ingress on the refusing chip (bit 256).
    EXPECT_EQ(r->reason().value(), 257u);
    EXPECT_TRUE(vrfSm()->failedMroute(k).mroute);
    EXPECT_NE(vrfSm()->timeMin(), Zel::Clock::never);  // the review is asked for
    for (auto const *chip : {c0.get(), c1.get()}) {
      EXPECT_FALSE(ci(*chip)->notify());
      EXPECT_FALSE(holdsVlan(*chip, 30));
      EXPECT_FALSE(chip->mtableOifSet());
    }
    EXPECT_FALSE(c0->requestsOn(40).empty());  // the pass went on to the static fastdrop
    EXPECT_TRUE(r->inProgress());              // the main route waits for its transactions
    EXPECT_TRUE(status(k)->notifyingIntfId().isEmpty());

    completeAll();  // the main route succeeds: the side route's failure stays
    EXPECT_FALSE(r->inProgress());
    EXPECT_EQ(r->reason().value(), 257u);
    EXPECT_TRUE(vrfSm()->failedMroute(k).mroute);
    EXPECT_EQ(status(k)->acceptingIntfId(), Nivo::IntfId("Vlan10"));

    c.clear(*c0, *c1);
    review();
    completeAll();
    EXPECT_EQ(r->reason().value(), 0u);
    EXPECT_FALSE(vrfSm()->failedMroute(k).mroute);
    EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan30"));
    EXPECT_EQ(status(k)->staticFastdropIntfId(), Nivo::IntfId("Vlan40"));
  }
}

// A sub-route records the step bits 1 and 256, which are also table-full bits: only the chips'
// answers count as a lack of hardware, so the resource message comes only from a chip that had no
// room.
TEST_F(AsyncSideRoute, FailedSubRouteCountsAsOverflowOnlyWhenAChipHadNoRoom) {
  using Knob = std::function<void(RecordingChip &, RecordingChip &)>;
  Knob const nothing = [](RecordingChip &, RecordingChip &) {};
  MrouteFailureReason const noResource(1u << 9);
  struct Case {
    char const *what;
    Sides sides;
    Knob knob;   // before the pass
    Knob fail;   // once every output set has succeeded
    Knob clear;  // before the review
    std::uint32_t reason;
    bool overflow;
  };
  for (auto const &c : std::vector<Case>{
           {"notify ingress fails for another reason",
            {.notify = 30},
            [&](RecordingChip &, RecordingChip &b) { b.defaultIngressFailureReasonIs(noResource); },
            [](RecordingChip &, RecordingChip &b) { b.complete(30, 'i', XactResult::failure); },
            nothing,
            256,
            false},
           {"notify set refused for another reason",
            {.notify = 30},
            [](RecordingChip &, RecordingChip &b) {
              b.immediateOifSetFailureReasonIs(MrouteFailureReason(2));
              b.refuseSetOnVlan = 30;
            },
            nothing,
            [](RecordingChip &, RecordingChip &b) { b.refuseSetOnVlan = 0; },
            257,
            false},
           {"fastdrop ingress fails for another reason",
            {.fastdrops = {60}},
            [&](RecordingChip &, RecordingChip &b) { b.defaultIngressFailureReasonIs(noResource); },
            [](RecordingChip &, RecordingChip &b) { b.complete(60, 'i', XactResult::failure); },
            nothing,
            256,
            false},
           {"no room for the notify route",
            {.notify = 30},
            [](RecordingChip &a, RecordingChip &) { a.maxRouteHandlesIs(1); },
            nothing,
            [](RecordingChip &a, RecordingChip &) { a.maxRouteHandlesIs(65535); },
            257,
            true},
           {"fastdrop ingress fails for a full route table",
            {.fastdrops = {60}},
            nothing,
            [](RecordingChip &, RecordingChip &b) { b.complete(60, 'i', XactResult::failure); },
            nothing,
            256,
            true},
       }) {
    SCOPED_TRACE(c.what);
    reset();
    c.knob(*c0, *c1);
    publish(c.sides);
    for (auto const &chip : chips) chip->doSetAllOifSetXacts(XactResult::success);
    c.fail(*c0, *c1);
    completeAll();  // the main route succeeds; the sub-route's failure stays
    EXPECT_EQ(zm(k)->reason().value(), c.reason);
    EXPECT_EQ(counters()->failedMroutesHwOverflow(), c.overflow ? 1u : 0u);
    EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), c.overflow ? 1u : 0u);
    EXPECT_EQ(mfib->hwResourceFull(), c.overflow);

    c.clear(*c0, *c1);
    review();
    completeAll();
    EXPECT_EQ(zm(k)->reason().value(), 0u);
    EXPECT_EQ(counters()->failedMroutesHwOverflow(), 0u);
    EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), c.overflow ? 1u : 0u);
    EXPECT_FALSE(mfib->hwResourceFull());
  }
}

// Without a main route nothing but the pass itself settles the reason.
TEST_F(AsyncSideRoute, RouteWithoutMainRouteClearsItsSideRouteFailureOnceReissued) {
  c1->refuseSetOnVlan = 30;
  publish({.notify = 30, .accepting = 0});
  auto *r = zm(k);
  EXPECT_FALSE(r->inProgress());
  EXPECT_EQ(r->reason().value(), 257u);
  c1->refuseSetOnVlan = 0;
  review();
  EXPECT_EQ(r->reason().value(), 0u);  // the side route is issued again
  completeAll();
  EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan30"));
  EXPECT_FALSE(vrfSm()->failedMroute(k).mroute);
}

TEST_F(AsyncSideRoute, IngressFailureAfterTheMainSucceededRemovesTheSideRouteEverywhere) {
  publish({.notify = 30});
  completeAll();
  publish({.notify = 30}, 2);
  for (auto const &c : chips) c->doSetAllOifSetXacts(XactResult::success);
  for (auto const &c : chips) EXPECT_TRUE(c->complete(10, 'i'));
  EXPECT_TRUE(c0->complete(30, 'i'));
  EXPECT_EQ(zm(k)->reason().value(), 0u);  // the main route is committed
  RouteHandle const n0 = ci(*c0)->notify()->routeHandle();

  EXPECT_TRUE(c1->complete(30, 'i', XactResult::failure));
  auto *r = zm(k);
  EXPECT_EQ(r->reason().value(), 256u);
  EXPECT_TRUE(vrfSm()->failedMroute(k).mroute);
  EXPECT_NE(std::find(c0->deleted.begin(), c0->deleted.end(), n0), c0->deleted.end());
  for (auto const *c : {c0.get(), c1.get()}) {
    EXPECT_FALSE(ci(*c)->notify());
    EXPECT_FALSE(holdsVlan(*c, 30));
    EXPECT_TRUE(ci(*c)->rpfRouteHandleCommitted());  // the main route stays
  }
  EXPECT_TRUE(status(k)->notifyingIntfId().isEmpty());
}

// The main route's completion settles the pass: a change meanwhile waits for it.
TEST_F(AsyncSideRoute, SideRouteFailureWhileTheMainRouteWaitsLeavesItInProgress) {
  publish({.notify = 30});
  for (auto const &c : chips) c->doSetAllOifSetXacts(XactResult::success);
  EXPECT_TRUE(c0->complete(30, 'i', XactResult::failure));
  auto *r = zm(k);
  EXPECT_TRUE(r->inProgress());
  EXPECT_EQ(r->reason().value(), 256u);
  std::size_t const issued = requests.size();
  publish({.notify = 30}, 2);
  EXPECT_EQ(requests.size(), issued);  // waits
  EXPECT_EQ(r->reason().value(), 256u | MrouteFailureReason::inProgress);
  completeAll();
  EXPECT_FALSE(r->inProgress());
  EXPECT_EQ(r->reason().value(), 256u | MrouteFailureReason::inProgress);
  review();
  completeAll();
  EXPECT_EQ(r->reason().value(), 0u);
  EXPECT_EQ(r->oifSet(), oifSet({2}));
  EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan30"));
}

TEST_F(AsyncSideRoute, AcceptingVlanMovingToTheFrrVlanTakesTheProgrammedFrrRouteOver) {
  publish({.frr = 20});
  completeAll();
  RouteHandle const frr0 = ci(*c0)->frr()->routeHandle();
  EXPECT_EQ(status(k)->frrIntfId(), Nivo::IntfId("Vlan20"));
  std::size_t const allocs = c0->allocs.size();
  publish({.accepting = 20});
  EXPECT_EQ(c0->allocs.size(), allocs);
  EXPECT_EQ(ci(*c0)->rpfRouteHandle(), frr0);
  EXPECT_FALSE(ci(*c0)->frr());
  EXPECT_TRUE(status(k)->frrIntfId().isEmpty());
  completeAll();
  EXPECT_EQ(status(k)->acceptingIntfId(), Nivo::IntfId("Vlan20"));
  EXPECT_TRUE(holdsVlan(*c0, 20));
  EXPECT_FALSE(holdsVlan(*c0, 10));
  EXPECT_EQ(c0->inUseOifSet().size(), 1u);  // the FRR route's set went once the route moved
}

// ---- per-VLAN fastdrops

TEST_F(AsyncSideRoute, FastdropsContinueTheMainChainVlanByVlanAndChipByChip) {
  publish({.fastdrops = {60, 70}});
  ASSERT_EQ(requests.size(), 12u);
  std::uint16_t const vlans[] = {60, 60, 60, 60, 70, 70, 70, 70};
  char const *order[] = {"chip0", "chip0", "chip1", "chip1"};
  for (std::size_t i = 0; i < 8; ++i) {
    Request const &r = requests[4 + i];
    EXPECT_EQ(r.vlan, vlans[i]) << i;
    EXPECT_EQ(r.chip, order[i % 4]) << i;
    EXPECT_EQ(r.op, i % 2 == 0 ? 'o' : 'i') << i;
    EXPECT_EQ(r.blocking, requests[3 + i].xact) << i;  // the first waits for the main route
  }
  auto const fd = std::find_if(c0->allocs.begin(), c0->allocs.end(), [](auto const &a) { return a.vlan == 60; });
  ASSERT_NE(fd, c0->allocs.end());
  EXPECT_TRUE(fd->fastdrop);
  EXPECT_EQ(fd->rpa, 0);
  completeAll();
  for (auto const *c : {c0.get(), c1.get()})
    for (std::uint16_t v : {60, 70}) EXPECT_TRUE(idle(ci(*c)->fastdrop(v).get())) << v;
  EXPECT_TRUE(status(k)->fastdropLastPollTimeHas("Vlan60"));
  EXPECT_TRUE(status(k)->fastdropLastPollTimeHas("Vlan70"));

  requests.clear();
  publish({.fastdrops = {60, 70}}, 2);
  for (auto const *c : {c0.get(), c1.get()})
    for (std::uint16_t v : {60, 70}) {
      EXPECT_EQ(c->requestsOn(v).size(), 2u) << v;
      EXPECT_EQ(allocsOn(*c, v), 1u) << v;
    }
  completeAll();
  EXPECT_EQ(zm(k)->reason().value(), 0u);
}

TEST_F(AsyncSideRoute, FastdropVlanLeavingTheRouteLeavesEveryChip) {
  publish({.fastdrops = {60, 70}});
  completeAll();
  RouteHandle const h0 = ci(*c0)->fastdrop(70)->routeHandle(), h1 = ci(*c1)->fastdrop(70)->routeHandle();
  publish({.fastdrops = {60}}, 2);
  EXPECT_EQ(std::count(c0->deleted.begin(), c0->deleted.end(), h0), 1);
  EXPECT_EQ(std::count(c1->deleted.begin(), c1->deleted.end(), h1), 1);
  for (auto const *c : {c0.get(), c1.get()}) {
    EXPECT_FALSE(ci(*c)->fastdrop(70));
    EXPECT_FALSE(holdsVlan(*c, 70));
    EXPECT_TRUE(holdsVlan(*c, 60));
  }
  completeAll();
  EXPECT_FALSE(status(k)->fastdropLastPollTimeHas("Vlan70"));
  EXPECT_TRUE(status(k)->fastdropLastPollTimeHas("Vlan60"));
}

// A failed pass tears the route down everywhere, and its status says so: hardware flags from the
// reason, no fastdrop poll times, no accepting VLAN held as programmed.
TEST_F(AsyncSideRoute, FailureCleanupRewritesTheRouteStatus) {
  publish({.fastdrops = {60, 70}});
  completeAll();
  ASSERT_TRUE(status(k)->fastdropLastPollTimeHas("Vlan60"));
  EXPECT_EQ(zm(k)->routeProgrammed(), ProgrammingStatus::programmed);
  publish({.fastdrops = {60, 70}}, 2);
  c1->doSetAllOifSetXacts(XactResult::failure);
  auto *r = zm(k);
  EXPECT_TRUE(r->chipInfoColl().empty());
  EXPECT_EQ(status(k)->hwFlags().value(), 2);  // output-set failure
  EXPECT_EQ(r->routeProgrammed(), ProgrammingStatus::notProgrammed);
  EXPECT_TRUE(status(k)->fastdropLastPollTime().empty());
  EXPECT_EQ(r->acceptingVlanId(), 0);
  EXPECT_EQ(r->rpaId(), 0);
  review();
  completeAll();
  EXPECT_EQ(r->routeProgrammed(), ProgrammingStatus::programmed);
  EXPECT_EQ(r->acceptingVlanId(), 10);
  EXPECT_TRUE(status(k)->fastdropLastPollTimeHas("Vlan70"));
}

TEST_F(AsyncSideRoute, FastdropOnAVlanOfAnotherRouteOfTheKeyIsSkipped) {
  publish({.fastdrops = {30, 60}});
  completeAll();
  RouteHandle const old30 = ci(*c0)->fastdrop(30)->routeHandle();
  publish({.notify = 30, .fastdrops = {10, 30, 60}});
  for (auto const *c : {c0.get(), c1.get()}) {
    EXPECT_FALSE(ci(*c)->fastdrop(10));
    EXPECT_FALSE(ci(*c)->fastdrop(30));  // the notify route has the VLAN now
    EXPECT_TRUE(ci(*c)->fastdrop(60));
    EXPECT_TRUE(ci(*c)->notify());
  }
  EXPECT_NE(std::find(c0->deleted.begin(), c0->deleted.end(), old30), c0->deleted.end());
  completeAll();
  EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan30"));
}

// Only the fastdrop whose transaction failed goes; the route records the failure for the review.
TEST_F(AsyncSideRoute, FailedFastdropGoesAloneAndIsIssuedAgainByTheReview) {
  publish({.fastdrops = {60, 70, 80}});
  for (auto const &c : chips) c->doSetAllOifSetXacts(XactResult::success);
  EXPECT_TRUE(c1->complete(70, 'i', XactResult::failure));
  RouteHandle const mid = ci(*c0)->fastdrop(70)->routeHandle();
  completeAll();
  auto *r = zm(k);
  EXPECT_FALSE(ci(*c1)->fastdrop(70));
  EXPECT_FALSE(holdsVlan(*c1, 70));
  EXPECT_EQ(ci(*c0)->fastdrop(70)->routeHandle(), mid);  // chip0's succeeded
  for (auto const *c : {c0.get(), c1.get()})
    for (std::uint16_t v : {60, 80}) EXPECT_TRUE(idle(ci(*c)->fastdrop(v).get())) << v;
  EXPECT_EQ(r->reason().value(), 256u);
  EXPECT_TRUE(vrfSm()->failedMroute(k).mroute);

  review();
  completeAll();
  EXPECT_EQ(r->reason().value(), 0u);
  EXPECT_TRUE(idle(ci(*c1)->fastdrop(70).get()));
  EXPECT_TRUE(holdsVlan(*c1, 70));
}

TEST_F(AsyncSideRoute, FastdropFailureLeavesTheOthersOfThePassPending) {
  publish({.fastdrops = {60, 70}});
  EXPECT_TRUE(c0->complete(60, 'o', XactResult::failure));
  EXPECT_FALSE(ci(*c0)->fastdrop(60));
  ASSERT_TRUE(ci(*c0)->fastdrop(70));
  EXPECT_TRUE(ci(*c0)->fastdrop(70)->setIngressXact());  // still pending, kept
  EXPECT_EQ(zm(k)->reason().value(), 1u);
  completeAll();
  for (auto const *c : {c0.get(), c1.get()}) EXPECT_TRUE(idle(ci(*c)->fastdrop(70).get()));
  EXPECT_TRUE(idle(ci(*c1)->fastdrop(60).get()));
}

// A refusal ends the fastdrops of the pass: those after it keep what the hardware has.
TEST_F(AsyncSideRoute, RefusedFastdropLeavesTheFastdropsAfterItInPlace) {
  publish({.fastdrops = {60, 70, 80}});
  completeAll();
  RouteHandle const h60 = ci(*c1)->fastdrop(60)->routeHandle();
  RouteHandle const h70 = ci(*c0)->fastdrop(70)->routeHandle();
  RouteHandle const h80 = ci(*c1)->fastdrop(80)->routeHandle();
  c0->refuseSetOnVlan = 60;
  requests.clear();
  publish({.notify = 30, .fastdrops = {60, 70, 80}}, 2);
  auto *r = zm(k);
  EXPECT_FALSE(ci(*c0)->fastdrop(60));
  EXPECT_FALSE(holdsVlan(*c0, 60));
  EXPECT_EQ(ci(*c1)->fastdrop(60)->routeHandle(), h60);  // not reached in this pass
  EXPECT_EQ(ci(*c0)->fastdrop(70)->routeHandle(), h70);
  EXPECT_EQ(ci(*c1)->fastdrop(80)->routeHandle(), h80);
  EXPECT_TRUE(c0->requestsOn(70).empty());
  EXPECT_EQ(c0->requestsOn(30).size(), 2u);  // the side routes are still issued
  EXPECT_TRUE(r->reason().value() & 1u);
  completeAll();
  EXPECT_EQ(r->reason().value(), 1u);  // kept when the main route succeeded
  EXPECT_EQ(status(k)->notifyingIntfId(), Nivo::IntfId("Vlan30"));

  c0->refuseSetOnVlan = 0;
  review();
  completeAll();
  EXPECT_EQ(r->reason().value(), 0u);
  for (std::uint16_t v : {60, 70, 80}) EXPECT_TRUE(idle(ci(*c0)->fastdrop(v).get())) << v;
  EXPECT_EQ(ci(*c0)->fastdrop(70)->routeHandle(), h70);
}

}  // namespace
}  // namespace AsyncTest
