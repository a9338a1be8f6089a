/*
 * Exercises the chip interfaces and their simulated versions. The base classes throw for each
 * operation, the fabric keeps chips by name, and the simulated chips hand out transactions whose
 * results the test decides or the table size settles. On the switch chip a caller allocates an
 * output set, takes its handle, releases the chip, allocates a route and joins the two; the join
 * yields an ingress transaction that cannot succeed before the set's own one has. Handles and
 * routes together decide how long a set stays on the chip, so tests delete their routes before the
 * handles go out of scope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chip/AsyncFabric.h"
#include "chip/SimAsyncBidirDfChip.h"
#include "chip/SimAsyncFabric.h"
#include "tests/chip/ChipTestSupport.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {
namespace {

using ChipTest::oifSetOf;
using ChipTest::Recorder;
using ChipTest::sgKey;
using Tumo::XactResult;
using RKT = Routing::Multicast::Fib::RouteKeyType;

// The value is a bit field, and pretty() lists the names of its set bits from the lowest up, each
// with a leading space. So 65 = 64 + 1 gives BidirDfHwFull and InProgress, while 128 has no name
// and gives an empty text. Only bit 1 counts as a hardware failure, which is why 65 and 127 do and
// 64 does not.
TEST(BidirDfFailureReasonTest, PrettyAndHwFailure) {
  struct Case {
    std::uint32_t value;
    char const *pretty;
    bool hwFailure;
  } const cases[] = {
      {0, "", false},
      {65, " BidirDfHwFull InProgress", true},
      {8, " BlockedTemporarily", false},
      {128, "", false},
      {1, " BidirDfHwFull", true},
      {2, " NoFeCard", false},
      {64, " InProgress", false},
      {127, " BidirDfHwFull NoFeCard BadAddr BlockedTemporarily TimedOut NotInitialized InProgress", true},
  };
  for (auto const &c : cases) {
    BidirDfFailureReason const r(c.value);
    EXPECT_EQ(r.pretty(), c.pretty) << c.value;
    EXPECT_EQ(r.hwFailure(), c.hwFailure) << c.value;
  }
  BidirDfFailureReason r;
  r.timeoutIs(true);
  r.badAddrIs(true);
  // The timeout bit 16 and the bad address bit 4 make 20; clearing the first leaves 4, so each
  // setter touches its own bit only.
  EXPECT_EQ(r.value(), 20u);
  r.timeoutIs(false);
  EXPECT_EQ(r.value(), 4u);
  EXPECT_EQ(RpaBitmap(5), RpaBitmap(5));
  EXPECT_NE(RpaBitmap(5), RpaBitmap(6));
}

TEST(AsyncChipInterfaceTest, EveryOperationOfTheBasesThrowsItsText) {
  auto chip = Vorn::make<AsyncSwitchChip>("c", 0);
  auto df = Vorn::make<AsyncBidirDfChip>("d", 0);
  // The two reason accessors are the exception in the base classes: they do not throw and report 0
  // on a new chip.
  EXPECT_EQ(chip->mrouteFailureReason().value(), 0u);
  EXPECT_EQ(df->dfProfileFailureReason().value(), 0u);
  // The whole message is compared, so each text here has to match the thrown one letter for
  // letter.
  struct Case {
    char const *text;
    std::function<void()> call;
  } const cases[] = {
      {"doAllocateMtableOifSet", [&] { chip->doAllocateMtableOifSet({}, nullptr, nullptr, 0, false); }},
      {"doAllocateRoute", [&] { chip->doAllocateRoute({}, {}, false, {}, L3::VrfName("default"), false); }},
      {"doSetMtableOifSet", [&] { chip->doSetMtableOifSet(RouteHandle(1), nullptr, nullptr); }},
      {"doDeleteRoute", [&] { chip->doDeleteRoute(RouteHandle(1)); }},
      {"doSetBridgeAction", [&] { chip->doSetBridgeAction(RouteHandle(1), true); }},
      {"doActivateRoute", [&] { chip->doActivateRoute(RouteHandle(1)); }},
      {"doGetOifSet", [&] { chip->doGetOifSet(nullptr); }},
      {"doGetMulticast", [&] { chip->doGetMulticastId(nullptr); }},
      {"needIngerssProgramming", [&] { chip->needIngressProgramming(RKT::mroute); }},
      {"doGetOifSetXactFailureReason", [&] { chip->doGetOifSetXactFailureReason(nullptr); }},
      {"doGetIngressXactFailureReason", [&] { chip->doGetIngressXactFailureReason(nullptr); }},
      {"doAddDfProfile", [&] { df->doAddDfProfile({}, {}, nullptr); }},
      {"doDelDfProfile", [&] { df->doDelDfProfile({}); }},
      {"doVerifyDfProfile", [&] { df->doVerifyDfProfile({}, {}); }},
      {"doGetBidirDfXactFailureReason", [&] { df->doGetBidirDfXactFailureReason(nullptr); }},
  };
  for (auto const &c : cases) {
    try {
      c.call();
      // Reached when the call returns normally. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << c.text << " did not throw";
    } catch (Zel::NoImplementationException const &e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.text) + " must be implemented in the derived class");
    }
  }
}

class AsyncFabricTest : public ChipTest::EventLoopTest {
 protected:
  Vorn::Ptr<AsyncFabric> fabric = asyncFabricFactory("af");
  // Declared after the fabric because it attaches to it; it records the fabric's notifications by
  // name.
  Vorn::Ptr<Recorder> rec = Vorn::make<Recorder>(fabric.get());
};

TEST_F(AsyncFabricTest, MembershipReplacesByNameAndPublishes) {
  EXPECT_EQ(fabric->name(), "af");
  EXPECT_EQ(fabric->chips(), 0u);
  EXPECT_EQ(fabric->bidirDfChips(), 0u);
  auto a = Vorn::make<AsyncSwitchChip>("c0", 0);
  auto b = Vorn::make<AsyncSwitchChip>("c0", 1);
  fabric->chipIs(a);
  // Storing the same object again changes nothing and notifies nobody, so the three calls produce
  // two notifications: one for the first chip and one for its replacement.
  fabric->chipIs(a);
  fabric->chipIs(b);
  EXPECT_EQ(fabric->chips(), 1u);
  EXPECT_EQ(fabric->chip("c0"), b) << "the later chip of a name stays";
  EXPECT_EQ(rec->count("chip[c0]"), 2u);
  EXPECT_EQ(fabric->chipDel("missing"), nullptr);
  EXPECT_EQ(rec->events.size(), 2u) << "removing an absent name notifies nobody";
  EXPECT_THROW(fabric->chipIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(fabric->bidirDfChipIs(nullptr), Zel::NullArgumentException);
  fabric->bidirDfChipIs(Vorn::make<AsyncBidirDfChip>("d0", 0));
  EXPECT_EQ(rec->count("bidirDfChip[d0]"), 1u);
  EXPECT_EQ(fabric->chipDel("c0"), b);
  // The removal is the third notification for this name, after the first chip and its replacement.
  EXPECT_EQ(rec->count("chip[c0]"), 3u);
}

TEST_F(AsyncFabricTest, ASixteenthSwitchChipIsRefusedButReplacementIsNot) {
  // Fills the fabric with c0 to c14, fifteen chips, so that c15 would be the sixteenth.
  for (unsigned i = 0; i < AsyncFabric::maxChips; ++i)
    fabric->chipIs(Vorn::make<AsyncSwitchChip>("c" + std::to_string(i), i));
  EXPECT_THROW(fabric->chipIs(Vorn::make<AsyncSwitchChip>("c15", 15)), Zel::RangeException);
  EXPECT_EQ(fabric->chips(), 15u);
  // The limit applies to new names only: c3 is already present, so the count stays at 15 and the
  // full fabric accepts it.
  EXPECT_NO_THROW(fabric->chipIs(Vorn::make<AsyncSwitchChip>("c3", 3)));
}

// --- the simulated switch chip ---

class SimAsyncSwitchChipTest : public ChipTest::EventLoopTest {
 protected:
  using Xp = AsyncSwitchChip::XactPtr;
  Vorn::Ptr<SimAsyncFabric> sim = simAsyncFabricFactory("sim");
  // The last argument selects whether the chip needs ingress programming for multicast flood sets;
  // a second chip with true is compared with this one further down.
  Vorn::Ptr<SimAsyncSwitchChip> chip = sim->chipIs("chip0", 0, false);
  Routing::Multicast::Fib::IpGenRouteKey const key = sgKey("10.0.0.1", "239.1.1.1");

  // Allocates an output set and takes the handle from the chip, as a caller does.
  Xp alloc(Vorn::PtrConst<OifSet> const &s, Vorn::Ptr<MtableOifSet> *out, std::uint32_t preset = 0) {
    // The call returns the transaction, while the handle waits inside the chip. It has to be
    // copied out before releasedIs(true), with which the chip lets go of it; after that the
    // caller's handles and the routes pointing at the set decide how long it lives. The tests that
    // reset a handle and expect the set to vanish depend on this.
    Xp x = chip->doAllocateMtableOifSet({}, s, nullptr, preset, false);
    if (out) *out = chip->mtableOifSet();
    chip->releasedIs(true);
    return x;
  }
  // All routes made here share one key and differ by VLAN at most, so two calls with the same VLAN
  // give two handles for one key and VLAN pair.
  RouteHandle route(std::uint16_t vlan = 10) {
    chip->doAllocateRoute(key, Bridging::VlanIdOrNone(vlan), false, {}, L3::VrfName("default"), false);
    return chip->routeHandle();
  }
  void TearDown() override {
    // Lets go of a handle the chip may still hold from a direct allocation, before the event loop
    // is taken down.
    chip->releasedIs(true);
    ChipTest::EventLoopTest::TearDown();
  }
};

TEST_F(SimAsyncSwitchChipTest, OutputSetsAreNumberedReusedByIdentityAndReleasedByTheLastHolder) {
  auto s1 = oifSetOf({{"Ethernet1", 10}});
  Vorn::Ptr<MtableOifSet> h1, h1b, h2, h3;
  Xp x1 = alloc(s1, &h1);
  ASSERT_TRUE(x1);
  EXPECT_EQ(x1->id(), 1u);
  EXPECT_EQ(x1->result(), XactResult::pending) << "a transaction waits for the test";
  // Without a preset the first set gets multicast id 1; a preset such as the 77 below is taken as
  // it is.
  EXPECT_EQ(chip->doGetMulticastId(h1), 1u);
  EXPECT_EQ(chip->doGetOifSet(h1), s1);
  EXPECT_EQ(h1->getOifSetId(), 0u);

  // Identity is that of the shared set object, not its content. The preset 55 is ignored, and the
  // next id stays at 2.
  EXPECT_EQ(alloc(s1, &h1b, 55), x1) << "the same set object reuses the first allocation";
  EXPECT_EQ(h1b, h1);
  EXPECT_EQ(chip->oifSetId(), 2u) << "reuse consumes no id";
  EXPECT_EQ(chip->doGetMulticastId(h1), 1u) << "reuse ignores the preset multicast id";

  Xp x2 = alloc(oifSetOf({{"Ethernet1", 10}}), &h2, 77);
  EXPECT_EQ(x2->id(), 2u) << "an equal but distinct set is a new set";
  EXPECT_EQ(chip->doGetMulticastId(h2), 77u);
  EXPECT_EQ(chip->inUseOifSet().size(), 2u);
  EXPECT_EQ(chip->doGetMulticastId(nullptr), 0u);
  EXPECT_EQ(chip->doGetOifSet(nullptr), nullptr);

  h1.reset();
  EXPECT_EQ(chip->inUseOifSet().size(), 2u) << "another holder keeps the set";
  h1b.reset();
  EXPECT_EQ(chip->inUseOifSet().size(), 1u);
  // The test still holds x1, so a reference to the transaction does not keep the set on the chip;
  // only handles count here.
  EXPECT_FALSE(chip->oifSetXact(1));
  EXPECT_TRUE(chip->blockedIngressXact(OifSetXactId(1))) << "the empty list stays";
  EXPECT_FALSE(chip->doSetOifSetXactResult(1, XactResult::success));
  // The same set object as in the first allocation, but its entry is gone, so it is treated as new
  // and gets id 3.
  Xp x3 = alloc(s1, &h3);
  EXPECT_EQ(x3->id(), 3u) << "ids are never reused";
}

TEST_F(SimAsyncSwitchChipTest, TransactionsCompleteInAnyOrderAndIngressWaitsForItsSet) {
  Vorn::Ptr<MtableOifSet> ha, hb;
  Xp xa = alloc(oifSetOf({{"Ethernet1", 10}}), &ha);
  Xp xb = alloc(oifSetOf({{"Ethernet2", 10}}), &hb);
  RouteHandle const ra = route(10), rb = route(20);
  EXPECT_EQ(ra.value(), 1u);
  EXPECT_EQ(rb.value(), 2u);
  // The third argument is the transaction of the set, and the new ingress transaction is queued
  // behind it. The chip records the link both ways, from the ingress to its set and from the set
  // to those waiting.
  Xp ia = chip->doSetMtableOifSet(ra, ha, xa);
  Xp ib = chip->doSetMtableOifSet(rb, hb, xb);
  ASSERT_TRUE(ia && ib);
  EXPECT_EQ(chip->blockingOifSetXactId(IngressXactId(ia->id())), OifSetXactId(xa->id()));
  EXPECT_TRUE(chip->blockedIngressXact(OifSetXactId(xa->id()))->blockedXactHas(IngressXactId(ia->id())));

  EXPECT_FALSE(chip->doSetIngressXactResult(ia->id(), XactResult::success)) << "its set is still pending";
  EXPECT_EQ(ia->result(), XactResult::pending);

  std::uint32_t const v = xb->statusVersion();
  // The chip imposes no order between sets: the second may finish while the first is pending, and
  // its own ingress can then complete. An accepted result raises the status version by one.
  EXPECT_TRUE(chip->doSetOifSetXactResult(xb->id(), XactResult::success)) << "the later set completes first";
  EXPECT_EQ(xb->statusVersion(), v + 1);
  EXPECT_EQ(xa->result(), XactResult::pending);
  EXPECT_TRUE(chip->doSetIngressXactResult(ib->id(), XactResult::success));
  EXPECT_EQ(ib->result(), XactResult::success);

  EXPECT_TRUE(chip->doSetOifSetXactResult(xa->id(), XactResult::failure));
  // A finished set is not enough, it must have succeeded. After a failed set its ingress can only
  // be failed.
  EXPECT_FALSE(chip->doSetIngressXactResult(ia->id(), XactResult::success)) << "its set failed";
  EXPECT_TRUE(chip->doSetIngressXactResult(ia->id(), XactResult::failure)) << "a failure is always taken";
  EXPECT_EQ(chip->doGetOifSetXactFailureReason(xb).value(), 1u) << "the default, whatever the transaction";
  EXPECT_EQ(chip->doGetIngressXactFailureReason(ia).value(), 256u);

  // The routes go before the two handles leave scope, so no set has to be kept for a route that
  // still points at it.
  chip->doDeleteRoute(ra);
  chip->doDeleteRoute(rb);
}

// What a caller's transaction reactor sees: one result change per accepted hook call, none for a
// refused one.
TEST_F(SimAsyncSwitchChipTest, CompletionReachesTheCallersReactorsInTheSameCall) {
  // Switches itself on in its constructor and appends the result at each notification, so the
  // record shows both how often and in which order results arrived.
  struct Watch : Tumo::Xact::NotifieeConst {
    explicit Watch(Tumo::Xact const *x) : Tumo::Xact::NotifieeConst(x) { notificationActiveIs(true); }
    void handleResult() override { seen.push_back(xact()->result()); }
    std::vector<XactResult> seen;
  };
  Vorn::Ptr<MtableOifSet> h;
  Xp x = alloc(oifSetOf({{"Ethernet1", 10}}), &h);
  RouteHandle const r = route();
  Xp i = chip->doSetMtableOifSet(r, h, x);
  // Declared after the transactions they watch, so they are destroyed, and detached, before them.
  Watch wx(x.get()), wi(i.get());
  EXPECT_FALSE(chip->doSetIngressXactResult(i->id(), XactResult::success));
  EXPECT_TRUE(wi.seen.empty());
  chip->doSetOifSetXactResult(x->id(), XactResult::success);
  chip->doSetIngressXactResult(i->id(), XactResult::success);
  // A failure is accepted even after a success, so the ingress watcher sees two results while the
  // refused call above left no trace.
  chip->doSetIngressXactResult(i->id(), XactResult::failure);
  EXPECT_EQ(wx.seen, std::vector<XactResult>{XactResult::success});
  EXPECT_EQ(wi.seen, (std::vector<XactResult>{XactResult::success, XactResult::failure}));
  chip->doDeleteRoute(r);
}

TEST_F(SimAsyncSwitchChipTest, BulkIngressCompletionSkipsThoseBehindUnfinishedSets) {
  Vorn::Ptr<MtableOifSet> ha, hb;
  Xp xa = alloc(oifSetOf({{"Ethernet1", 10}}), &ha);
  Xp xb = alloc(oifSetOf({{"Ethernet2", 10}}), &hb);
  RouteHandle const ra = route(10), rb = route(20);
  Xp ia = chip->doSetMtableOifSet(ra, ha, xa);
  Xp ib = chip->doSetMtableOifSet(rb, hb, xb);
  // Both sets are pending, so nothing completes. Once the first set has succeeded the same call
  // completes its ingress alone, and the other one follows after its set.
  chip->doSetAllIngressXacts(XactResult::success, true);
  EXPECT_EQ(ia->result(), XactResult::pending);
  EXPECT_EQ(ib->result(), XactResult::pending);
  chip->doSetOifSetXactResult(xa->id(), XactResult::success);
  chip->doSetAllIngressXacts(XactResult::success, true);
  EXPECT_EQ(ia->result(), XactResult::success);
  EXPECT_EQ(ib->result(), XactResult::pending);
  chip->doSetAllOifSetXacts(XactResult::success);
  EXPECT_EQ(xb->result(), XactResult::success);
  chip->doSetAllIngressXacts(XactResult::success, false);
  EXPECT_EQ(ib->result(), XactResult::success);
  chip->doDeleteRoute(ra);
  chip->doDeleteRoute(rb);
}

TEST_F(SimAsyncSwitchChipTest, ASecondSetOnAHandleMovesItsIngressTransaction) {
  Vorn::Ptr<MtableOifSet> ha, hb;
  Xp xa = alloc(oifSetOf({{"Ethernet1", 10}}), &ha);
  Xp xb = alloc(oifSetOf({{"Ethernet2", 10}}), &hb);
  RouteHandle const r = route();
  Xp i1 = chip->doSetMtableOifSet(r, ha, xa);
  chip->doSetOifSetXactResult(xa->id(), XactResult::success);
  chip->doSetIngressXactResult(i1->id(), XactResult::success);
  // Pointing the handle at another set reuses its ingress transaction, which goes from success
  // back to pending because it now waits for the second set.
  Xp i2 = chip->doSetMtableOifSet(r, hb, xb);
  EXPECT_EQ(i2, i1) << "the handle keeps its transaction";
  EXPECT_EQ(i2->result(), XactResult::pending);
  EXPECT_EQ(chip->ingressId(), 2u) << "no new ingress id";
  EXPECT_FALSE(chip->blockedIngressXact(OifSetXactId(xa->id()))->blockedXactHas(IngressXactId(i1->id())));
  EXPECT_TRUE(chip->blockedIngressXact(OifSetXactId(xb->id()))->blockedXactHas(IngressXactId(i1->id())));
  // Nothing refers to the first set any more, as the route was moved, so it leaves at once and one
  // of the two sets remains.
  ha.reset();
  EXPECT_EQ(chip->inUseOifSet().size(), 1u) << "the first set has nobody waiting behind it any more";

  chip->doDeleteRoute(r);
  // Deleting the route has removed its ingress transaction from the chip, so even a failure, which
  // is otherwise accepted, finds nothing to act on.
  EXPECT_FALSE(chip->doSetIngressXactResult(i1->id(), XactResult::failure)) << "no ingress xact";
  EXPECT_EQ(chip->blockedIngressXact(OifSetXactId(xb->id()))->blockedXacts(), 0u);
  EXPECT_EQ(chip->inUseRouteHandle(r), SimRouteHandle());
}

// A set let go of while routes still point at it stays on the chip, as on hardware: the routes
// become left routes, and the set goes with the last of them (deleted or re-pointed), or is taken
// over by a new allocation for the same shared set.
TEST_F(SimAsyncSwitchChipTest, ASetRoutesPointAtStaysUntilTheLastOfThemGoes) {
  enum class Way { deleteRoutes, repoint, takeOver };
  // The three ways share the preparation and the final checks; they differ in what lets the kept
  // set go. Each pass has to leave no left route behind, since the next one starts by expecting
  // none.
  for (Way const way : {Way::deleteRoutes, Way::repoint, Way::takeOver}) {
    SCOPED_TRACE(static_cast<int>(way));
    // The test keeps the set object itself, because the chip is asked for it by identity after the
    // handle is gone.
    auto const shared = oifSetOf({{"Ethernet1", 10}});
    Vorn::Ptr<MtableOifSet> h, other;
    Xp x = alloc(shared, &h);
    Xp xo = alloc(oifSetOf({{"Ethernet2", 10}}), &other);
    RouteHandle const r1 = route(10), r2 = route(20);
    chip->doSetMtableOifSet(r1, h, x);
    chip->doSetMtableOifSet(r2, h, x);
    chip->doSetAllOifSetXacts(XactResult::success);
    chip->doSetAllIngressXacts(XactResult::success, false);
    EXPECT_TRUE(chip->leftRoute().empty());
    EXPECT_TRUE(chip->doLeftRoutes().empty());

    // Read before the transaction reference is dropped, to look the transaction up by number
    // afterwards.
    std::uint32_t const id = x->id();
    x.reset();
    h.reset();  // the last holder lets go while both routes point at the set
    EXPECT_EQ(chip->inUseOifSet(shared) != nullptr, true) << "the set stays with its routes";
    EXPECT_TRUE(chip->oifSetXact(id));
    EXPECT_EQ(chip->keptOifSets(), 1u);
    // Both routes are reported, in the order in which their handles were given out.
    EXPECT_EQ(chip->doLeftRoutes(), (std::vector<RouteHandle>{r1, r2}));

    switch (way) {
      case Way::deleteRoutes:
        chip->doDeleteRoute(r1);
        EXPECT_TRUE(chip->inUseOifSet(shared)) << "r2 still points at it";
        chip->doDeleteRoute(r2);
        break;
      case Way::repoint: {
        // Re-pointing a left route gives it a set that someone holds, so it stops being a left
        // route; once the second follows, the kept set has no route and goes.
        chip->doSetMtableOifSet(r1, other, xo);
        EXPECT_FALSE(chip->leftRouteHas(r1)) << "someone answers for it again";
        chip->doSetMtableOifSet(r2, other, xo);
        break;
      }
      case Way::takeOver: {
        Vorn::Ptr<MtableOifSet> again;
        // Allocating the same set object takes the kept entry over with its old transaction
        // instead of making a new one, so the number of kept sets falls to zero. From here the new
        // handle holds the set, even when both routes are gone.
        Xp const xa = alloc(shared, &again);
        EXPECT_EQ(xa ? xa->id() : 0u, id) << "the kept set and its transaction are taken over";
        EXPECT_EQ(chip->keptOifSets(), 0u);
        EXPECT_EQ(chip->doLeftRoutes().size(), 2u) << "the routes stay left until someone deletes them";
        chip->doDeleteRoute(r1);
        chip->doDeleteRoute(r2);
        EXPECT_TRUE(chip->inUseOifSet(shared)) << "its new holder keeps it";
        again.reset();
        break;
      }
    }
    EXPECT_EQ(chip->inUseOifSet(shared), nullptr);
    EXPECT_FALSE(chip->oifSetXact(id));
    EXPECT_EQ(chip->keptOifSets(), 0u);
    EXPECT_TRUE(chip->leftRoute().empty());
    // In this case the routes are still alive and point at the other set. They are deleted before
    // its handle goes at the end of the pass, or they would become left routes in the next one.
    if (way == Way::repoint) {
      chip->doDeleteRoute(r1);
      chip->doDeleteRoute(r2);
    }
  }
}

// The chip goes with sets kept for its left routes: nothing leaks and nothing is freed twice.
TEST_F(SimAsyncSwitchChipTest, AChipGoesWithTheSetsItKeptForLeftRoutes) {
  // A chip of its own, because this test destroys it. The helpers of the fixture work on chip0, so
  // their steps are written out here.
  auto gone = sim->chipIs("chip9", 9, false);
  Vorn::Ptr<MtableOifSet> h;
  Xp x = gone->doAllocateMtableOifSet({}, oifSetOf({{"Ethernet1", 10}}), nullptr, 0, false);
  h = gone->mtableOifSet();
  gone->releasedIs(true);
  gone->doAllocateRoute(key, Bridging::VlanIdOrNone(10), false, {}, L3::VrfName("default"), false);
  gone->doSetMtableOifSet(gone->routeHandle(), h, x);
  h.reset();
  // The handle and the transaction are both let go while the route still points at the set, so the
  // chip is left as the one that keeps it.
  x.reset();
  EXPECT_EQ(gone->keptOifSets(), 1u);
  sim->chipDel("chip9");
  // The fabric has already let go of the chip, so dropping this reference makes it clean up with a
  // route and a kept set still in place.
  gone.reset();
}

TEST_F(SimAsyncSwitchChipTest, RouteHandlesMapTheLatestAllocationOfAKeyAndVlan) {
  RouteHandle const r1 = route(10), r2 = route(10);
  SimRouteHandle const srh(key, 10);
  EXPECT_EQ(chip->inUseRouteHandle(r1), srh);
  // Both handles share one key and VLAN, and the map holds one handle per pair, so the second
  // allocation replaced the first.
  EXPECT_EQ(chip->routeHandleMap(srh), r2);
  chip->doDeleteRoute(r1);
  EXPECT_TRUE(chip->routeHandleMap(srh).isNull()) << "deleting either removes the entry";
  // Only the map entry is lost: the second handle is still in use and has to be deleted by itself.
  // Deleting it twice is an assertion failure.
  EXPECT_NE(chip->inUseRouteHandle(r2), SimRouteHandle());
  chip->doDeleteRoute(r2);
  EXPECT_THROW(chip->doDeleteRoute(r2), Zel::AssertionFailure);
}

TEST_F(SimAsyncSwitchChipTest, KnobsFailAtOnceOrCompleteAtOnce) {
  auto s1 = oifSetOf({{"Ethernet1", 10}});
  Vorn::Ptr<MtableOifSet> h1, h2;
  Xp x1 = alloc(s1, &h1);

  chip->failOifSetImmediateIs(true);
  // The knob affects new sets only, as the lookup for a known set object is made before it.
  EXPECT_EQ(alloc(s1, nullptr), x1) << "reuse comes first";
  EXPECT_FALSE(alloc(oifSetOf({{"Ethernet2", 10}}), &h2));
  EXPECT_EQ(chip->mrouteFailureReason().value(), 8u);
  chip->failOifSetImmediateIs(false);

  RouteHandle const r = route();
  chip->failIngressImmediateIs(true);
  // Cleared so that the reason read next can only come from the refusal being tested.
  chip->mrouteFailureReasonIs(0);
  EXPECT_FALSE(chip->doSetMtableOifSet(r, h1, x1));
  EXPECT_EQ(chip->mrouteFailureReason().value(), 256u);
  chip->failIngressImmediateIs(false);

  chip->mrouteFailureReasonIs(0);
  // Refuses one key and VLAN pair: the route on VLAN 10 fails, while the one with the same key on
  // VLAN 11 is programmed.
  chip->failNotifyIs(SimRouteHandle(key, 10));
  EXPECT_FALSE(chip->doSetMtableOifSet(r, h1, x1));
  EXPECT_EQ(chip->mrouteFailureReason().value(), 256u) << "a refusal carries its reason";
  RouteHandle const other = route(11);
  EXPECT_TRUE(chip->doSetMtableOifSet(other, h1, x1)) << "another VLAN is programmed";
  chip->failNotifyIs({});

  chip->forceOifSetXactToSuccessIs(true);
  Xp x2 = alloc(oifSetOf({{"Ethernet3", 10}}), &h2);
  EXPECT_EQ(x2->result(), XactResult::success);
  // The result is set without a status change, so a caller that waits for a notification gets none
  // and has to read the result on return.
  EXPECT_EQ(x2->statusVersion(), 0u);
  Xp i = chip->doSetMtableOifSet(r, h2, x2);
  EXPECT_EQ(i->result(), XactResult::success);
  EXPECT_EQ(i->statusVersion(), 0u);
  chip->doDeleteRoute(r);
  chip->doDeleteRoute(other);
}

TEST_F(SimAsyncSwitchChipTest, CapacitiesRefuseAtOnceAndOverrideASuccessAtTheLimit) {
  chip->maxOifSetsIs(1);
  Vorn::Ptr<MtableOifSet> h1, h2;
  Xp x1 = alloc(oifSetOf({{"Ethernet1", 10}}), &h1);
  ASSERT_TRUE(x1) << "0 in use is below 1";
  // The call returns true because the result was accepted, but the limit is tested again at
  // completion. The set counts itself, so 1 in use is not below 1, and the success is stored as a
  // failure.
  EXPECT_TRUE(chip->doSetOifSetXactResult(x1->id(), XactResult::success));
  EXPECT_EQ(x1->result(), XactResult::failure) << "1 in use is not below 1";
  EXPECT_FALSE(alloc(oifSetOf({{"Ethernet2", 10}}), &h2));
  EXPECT_EQ(chip->mrouteFailureReason().value(), 8u);

  // The first set is still held, so the new one is the second in use and needs the higher limit.
  // The single ingress entry then meets its limit as the set did: allowed at 0, turned into a
  // failure at 1.
  chip->maxOifSetsIs(10);
  chip->maxIngressSetsIs(1);
  Xp x2 = alloc(oifSetOf({{"Ethernet2", 10}}), &h2);
  chip->doSetOifSetXactResult(x2->id(), XactResult::success);
  RouteHandle const r1 = route(10), r2 = route(20);
  Xp i1 = chip->doSetMtableOifSet(r1, h2, x2);
  ASSERT_TRUE(i1);
  EXPECT_TRUE(chip->doSetIngressXactResult(i1->id(), XactResult::success));
  EXPECT_EQ(i1->result(), XactResult::failure);
  EXPECT_FALSE(chip->doSetMtableOifSet(r2, h2, x2));
  EXPECT_FALSE(chip->doSetMtableOifSet(r1, h2, x2)) << "the limit comes before the reuse";

  chip->maxRouteHandlesIs(0);
  // A refused route allocation is reported through this handle value together with a failure
  // reason, not through an exception.
  EXPECT_EQ(route(30).value(), 0xFFFFFFFFu);
  EXPECT_EQ(chip->mrouteFailureReason().value(), 256u);
  chip->doDeleteRoute(r1);
  chip->doDeleteRoute(r2);
}

TEST_F(SimAsyncSwitchChipTest, IngressNeedPerKeyKindAndBrokenPreconditions) {
  auto floodIngress = sim->chipIs("chip1", 1, true);
  // The two chips differ for the IPv4 and IPv6 multicast flood sets alone. VLAN flood sets and
  // group keys need no ingress programming on either, and Ethernet groups and mroutes need it on
  // both.
  struct Case {
    RKT kind;
    bool plain, flood;
  } const cases[] = {
      {RKT::vlanFloodset, false, false}, {RKT::multicastFloodset, false, true},   {RKT::ethGroup, true, true},
      {RKT::mcastGroup, false, false},   {RKT::multicastV6Floodset, false, true}, {RKT::mroute, true, true}};
  for (auto const &c : cases) {
    EXPECT_EQ(chip->needIngressProgramming(c.kind), c.plain) << static_cast<int>(c.kind);
    EXPECT_EQ(floodIngress->needIngressProgramming(c.kind), c.flood) << static_cast<int>(c.kind);
  }
  EXPECT_THROW(chip->needIngressProgramming(RKT::vxlanCoreSideFloodset), Zel::AssertionFailure);

  Vorn::Ptr<MtableOifSet> h;
  Xp x = alloc(oifSetOf({{"Ethernet1", 10}}), &h);
  RouteHandle const r = route();
  try {
    chip->doSetMtableOifSet(RouteHandle(99), h, x);
    ADD_FAILURE();
  } catch (Zel::AssertionFailure const &e) {
    // The message has to contain the failed condition, which shows that the unknown route handle
    // caused the failure and not another argument.
    EXPECT_NE(std::string(e.what()).find("inUseRouteHandle( rh ) != SimRouteHandle()"), std::string::npos);
  }
  EXPECT_THROW(chip->doSetMtableOifSet(r, nullptr, x), Zel::AssertionFailure);
  EXPECT_THROW(chip->doSetMtableOifSet(r, h, nullptr), Zel::AssertionFailure);
  // A transaction this chip did not issue for a set is refused like a null one, since the ingress
  // would have nothing to wait behind.
  auto foreign = Vorn::make<Tumo::Xact>(1234);
  EXPECT_THROW(chip->doSetMtableOifSet(r, h, foreign), Zel::AssertionFailure);
  chip->doDeleteRoute(r);
}

TEST_F(SimAsyncSwitchChipTest, BridgeActionAndActivationAreRecordedPerHandle) {
  RouteHandle const r = route();
  // False is a recorded action too, so presence and value are checked separately; deleting the
  // route removes the entry altogether.
  chip->doSetBridgeAction(r, false);
  chip->doActivateRoute(r);
  EXPECT_TRUE(chip->bridgeActionHas(r));
  EXPECT_FALSE(chip->bridgeAction(r));
  EXPECT_TRUE(chip->activatedRoute(r));
  chip->doDeleteRoute(r);
  EXPECT_FALSE(chip->bridgeActionHas(r));
  EXPECT_FALSE(chip->activatedRoute(r));
  EXPECT_THROW(chip->doActivateRoute(r), Zel::AssertionFailure);
}

TEST_F(SimAsyncSwitchChipTest, FabricCreatesChipsByNameAndHoldsAReviewConfig) {
  EXPECT_EQ(sim->chipIs("chip0", 0, false), chip);
  // An existing name with the same arguments returns the chip it has, but a different id or flag
  // is an error and does not change that chip.
  EXPECT_THROW(sim->chipIs("chip0", 1, false), Zel::ReinstantiationException);
  EXPECT_THROW(sim->chipIs("chip0", 0, true), Zel::ReinstantiationException);
  EXPECT_EQ(chip->parent(), sim.get());
  EXPECT_EQ(sim->reviewConfig(), nullptr);
  auto rc = sim->reviewConfigIs();
  EXPECT_EQ(rc->reviewFreq(), MrouteReviewFreq::mrouteReviewDisabled);
  EXPECT_FALSE(rc->routeBacklog());
  EXPECT_EQ(sim->reviewConfigIs(), rc);
  EXPECT_EQ(sim->reviewConfigDel(), rc);
  EXPECT_EQ(sim->reviewConfigDel(), nullptr);
  EXPECT_EQ(sim->chipDel("chip0"), chip);
  // The fixture still holds the chip, so it outlives its removal and has no parent from then on.
  EXPECT_EQ(chip->parent(), nullptr);
  EXPECT_EQ(sim->chipDel("chip0"), nullptr);
}

TEST(SimRouteHandleTest, EqualValuesHashAlikeAndTheDefaultIsNoRoute) {
  auto const k = sgKey("10.0.0.1", "239.1.1.1");
  EXPECT_EQ(SimRouteHandle(k, 10).hash(), SimRouteHandle(k, 10).hash());
  EXPECT_NE(SimRouteHandle(k, 10), SimRouteHandle(k, 11));
  // The default value stands for no route, which is how the lookups above report a handle that is
  // not in use.
  EXPECT_EQ(SimRouteHandle(), SimRouteHandle({}, 0));
  EXPECT_NE(SimRouteHandle(k, 10).stringValue().find("'vlan': 10"), std::string::npos);
}

// --- the simulated DF chip ---

class SimAsyncBidirDfChipTest : public ChipTest::EventLoopTest {
 protected:
  Vorn::Ptr<SimAsyncFabricBidir> sim = simAsyncFabricBidirFactory("simBidir");
  Vorn::Ptr<SimAsyncBidirDfChip> df = sim->bidirDfChipIs("df0", 0);
  Tumo::Xact const *add(unsigned vlan) {
    // Stores the transaction in the member and returns a bare pointer. The next call replaces the
    // member, so a pointer kept across calls needs another holder.
    xact = df->doAddDfProfile(Bridging::VlanIdOrNone(vlan), RpaBitmap(3), nullptr);
    return xact.get();
  }
  AsyncBidirDfChip::XactPtr xact;
};

TEST_F(SimAsyncBidirDfChipTest, AddsCompleteAtOnceAgainstTheTableSize) {
  EXPECT_EQ(add(10)->result(), XactResult::success);
  EXPECT_EQ(add(20)->result(), XactResult::success);
  // The table has room for two profiles by default, so the third add completes as a failure within
  // the call.
  EXPECT_EQ(add(30)->result(), XactResult::failure);
  EXPECT_EQ(df->doGetBidirDfXactFailureReason(xact).pretty(), " BlockedTemporarily");
  // The size check comes before the lookup of an existing profile: two are in use, so even VLAN 10
  // is refused, though its profile is left as it was.
  EXPECT_EQ(add(10)->result(), XactResult::failure) << "a full table refuses a re-add";
  EXPECT_TRUE(df->dfProfileHas(Bridging::VlanIdOrNone(10))) << "the profile stays";

  df->defaultXactFailureReasonIs(BidirDfFailureReason(1));
  // The new default does not touch the reason already stored; it is used by the next failure, the
  // add of VLAN 40 below.
  EXPECT_EQ(df->doGetBidirDfXactFailureReason(xact).value(), 8u) << "the reason of the last failure";
  df->doDelDfProfile(Bridging::VlanIdOrNone(20));
  EXPECT_EQ(add(30)->result(), XactResult::success);
  EXPECT_EQ(df->doGetBidirDfXactFailureReason(xact).value(), 8u) << "a success does not clear it";
  add(40);
  EXPECT_EQ(df->doGetBidirDfXactFailureReason(xact).value(), 1u);

  // Verifying with another bitmap neither adds nor removes a profile: VLANs 10 and 30 remain.
  df->doVerifyDfProfile(Bridging::VlanIdOrNone(10), RpaBitmap(99));
  EXPECT_EQ(df->dfProfileCount(), 2u);
  // Shrinking the table does not make room: after VLAN 10 goes one profile is left, which is not
  // below a size of 0.
  df->dfTblSizeIs(0);
  df->doDelDfProfile(Bridging::VlanIdOrNone(10));
  EXPECT_EQ(add(50)->result(), XactResult::failure);
}

TEST_F(SimAsyncBidirDfChipTest, AVlanKeepsItsTransactionUntilItsProfileGoes) {
  auto const *x1 = add(100);
  EXPECT_EQ(x1->id(), 100u);
  std::uint32_t const v = x1->statusVersion();
  // Keeps the first transaction alive past the delete, so a new one cannot land at the same
  // address and the pointer comparison below is meaningful.
  AsyncBidirDfChip::XactPtr const held = xact;
  // Adding the same VLAN again completes the same transaction once more, which raises its status
  // version by one.
  EXPECT_EQ(add(100), x1);
  EXPECT_EQ(x1->statusVersion(), v + 1);
  df->doDelDfProfile(Bridging::VlanIdOrNone(100));
  EXPECT_FALSE(df->dfAllocXact(100));
  EXPECT_NE(add(100), held.get()) << "a new transaction after the delete";
  // The new transaction has the old number, because the id is the VLAN.
  EXPECT_EQ(xact->id(), 100u);
  EXPECT_THROW(sim->bidirDfChipIs("df0", 1), Zel::ReinstantiationException);
  EXPECT_EQ(sim->bidirDfChipDel("df0"), df);
  EXPECT_EQ(df->parent(), nullptr);
}

}  // namespace
}  // namespace Fanorel
