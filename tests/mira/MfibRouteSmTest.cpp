// The MFIB intake: routes of the applications' tables into the VRF's route table, priority
// between applications, withdrawal and fall-back, the resumable walk, corruption and bad keys,
// and the machines a Mira keeps per application.

#include <gtest/gtest.h>

#include "MfibFixture.h"
#include "tumo/EventLoop.h"
#include "zel/Subscription.h"

namespace MiraTest {
namespace {

// Writes routes into the application tables of the fixture's adapter and checks what the intake
// machines make of them in the VRF's route table. The applications are usually set up first, then
// makeMfibMira builds the Mira that reads them, and sm() finds a machine only after that. Besides
// the entries themselves, the tests read the dirty-key queue, the drop counters and the review
// task's schedule count, so each baseline is cleared or recorded just before the step it measures.
// Single changes are handled inside the setter call and can be checked at once, while reviews,
// later walk slices and retries need the event loop to turn.
class MfibIntakeTest : public MfibFixture {};

// A Pelgar route of priority 3 accepted on iif, not yet published.
Vorn::Ptr<PelgarRoute> pelgarRoute(RouteKey const &k, Nivo::IntfId iif) {
  // The caller keeps this pointer and can go on changing the route after publishing it. The
  // interface is set here so that the first notice already finds a route with an accepting
  // interface.
  auto r = PelgarRoute::RouteIs(k, 3);
  r->iifIs(iif);
  return r;
}

// Covers one key offered by two applications: the better priority is stored, the loser stays only
// in its own table, and a withdrawal reads that table again.
TEST_F(MfibIntakeTest, TheHigherPriorityWinsAndAWithdrawalFallsBackToTheNextBest) {
  auto sparse = veskApp(MfibAppType::sparsemode, "sparsemode");
  auto stat = veskApp(MfibAppType::staticMroute, "static");
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  sparse->routeIs(veskRoute(k, vlanIntf(10), 20));
  stat->routeIs(veskRoute(k, vlanIntf(20), 10));
  // The entry is held for the whole test, so the later checks through e also show that the same
  // record is updated and not exchanged for a new one.
  auto e = table->mroute(k);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->veskRoute().iif, vlanIntf(10));

  // An update of the lower-priority application is one look-up and nothing else.
  takeQueued();
  // Taken after both routes are in, so that any difference later comes from the single update that
  // follows.
  auto const kicks = mira->task()->scheduleCount();
  stat->routeIs(veskRoute(k, vlanIntf(30), 10));
  EXPECT_EQ(e->veskRoute().iif, vlanIntf(10));
  EXPECT_TRUE(takeQueued().empty());
  EXPECT_EQ(mira->task()->scheduleCount(), kicks);

  // The winner withdraws: the entry stays and holds the other application's route.
  sparse->routeDel(k);
  EXPECT_FALSE(e->markedForDeletion());
  // Vlan30 is the value of the update that changed nothing above. The fall-back therefore reads
  // the application's table as it is now, not a copy remembered from when the route lost.
  EXPECT_EQ(e->veskRoute().iif, vlanIntf(30));
  EXPECT_EQ(takeQueued(), std::multiset<RouteKey>{k});
  EXPECT_GT(mira->task()->scheduleCount(), kicks);

  // The last one withdraws: marked for deletion, and the review deletes it.
  stat->routeDel(k);
  // The mark is set within the withdrawal call, while the removal waits for the event loop. Both
  // states are checked for that reason.
  EXPECT_TRUE(e->markedForDeletion());
  runUntilIdle();
  EXPECT_FALSE(table->mroute(k));
}

// A tie goes to the newcomer in both directions: static's Vlan20 displaces Vlan10, then
// sparsemode's new update to Vlan30 takes the key back at the same priority 5.
TEST_F(MfibIntakeTest, OnEqualPriorityTheApplicationHandledLastWins) {
  auto sparse = veskApp(MfibAppType::sparsemode, "sparsemode");
  auto stat = veskApp(MfibAppType::staticMroute, "static");
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  sparse->routeIs(veskRoute(k, vlanIntf(10), 5));
  stat->routeIs(veskRoute(k, vlanIntf(20), 5));
  EXPECT_EQ(table->mroute(k)->veskRoute().iif, vlanIntf(20));
  sparse->routeIs(veskRoute(k, vlanIntf(30), 5));
  EXPECT_EQ(table->mroute(k)->veskRoute().iif, vlanIntf(30));
}

// The VRF filter counts how many routes use a VLAN, and its bit clears only when the last user
// leaves. Each withdrawal must therefore take out a route's share exactly once, and a returning
// route must put it back.
TEST_F(MfibIntakeTest, AWithdrawnRouteLeavesTheVrfFiltersOnceAndComesBackIntoThem) {
  auto sparse = veskApp(MfibAppType::sparsemode, "sparsemode");
  makeMfibMira();
  RouteKey const a = sg("10.0.0.1", "239.1.1.1");
  RouteKey const b = sg("10.0.0.2", "239.1.1.1");
  sparse->routeIs(veskRoute(a, vlanIntf(10)));
  sparse->routeIs(veskRoute(b, vlanIntf(10)));
  // Filter bit of VLAN 10. The loop below sets it on both entries and adds it to the VRF filter
  // once per entry, which gives VLAN 10 two users.
  std::uint64_t const bit = Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(10));
  for (auto const &k : {a, b}) {
    table->mroute(k)->vlanFilterIs(bit);
    table->doUpdateVrfVlanFilter(bit, bit);
  }
  // Routing disabled: the full walk meets every route twice (table and application). Withdrawing
  // a's bit twice would take b's share of the count with it.
  mfibConfig->mcastRoutingEnabledIs(false);
  EXPECT_TRUE(table->mroute(a)->markedForDeletion());
  EXPECT_EQ(table->vrfVlanFilter() & bit, 0u);
  mfibConfig->mcastRoutingEnabledIs(true);
  EXPECT_FALSE(table->mroute(a)->markedForDeletion());
  // Nothing in the test sets the bit again: re-enabling takes the entries up again and restores
  // their shares from what they still hold. The count is back at two, so one withdrawal leaves the
  // bit and the second clears it.
  EXPECT_EQ(table->vrfVlanFilter() & bit, bit);
  sparse->routeDel(a);
  EXPECT_EQ(table->vrfVlanFilter() & bit, bit) << "b still uses VLAN 10";
  sparse->routeDel(b);
  EXPECT_EQ(table->vrfVlanFilter() & bit, 0u);
}

// One route offered to a fresh intake, with the outcome expected in the route table. expectMarked
// is looked at only when expectEntry is true.
struct IntakeCase {
  char const *name;
  VeskRoute route;
  // Name of the status only. The test registers it under the sparsemode type in every case, so a
  // case with "static" here differs from its neighbour by the name alone.
  char const *app;
  bool l3Enabled;
  bool expectEntry;   // an entry exists after the handling
  bool expectMarked;  // and it is marked for deletion
  // By name: printed byte by byte, the case would read its padding.
  friend void PrintTo(IntakeCase const &c, std::ostream *os) { *os << c.name; }
};

class MfibIntakeCaseTest : public MfibIntakeTest, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(MfibIntakeCaseTest, OneKeyTakesItsPath) {
  auto const &c = GetParam();
  auto s = veskApp(MfibAppType::sparsemode, c.app);
  makeMfibMira();
  // Routing goes off after the Mira is built but before the route is published, so there is no
  // earlier entry to mark and the route must not create one.
  if (!c.l3Enabled) routingGenInfo->vrfRoutingEnabledIs(false);
  s->routeIs(c.route);
  auto e = table->mroute(c.route.key);
  ASSERT_EQ(bool(e), c.expectEntry);
  if (e) {
    EXPECT_EQ(e->markedForDeletion(), c.expectMarked);
  }
}

// The fixture gives internal VLANs to Vlan10 to Vlan40 only, so Ethernet1 has none. The expected
// result is no entry, which means the VLAN of iifFrr does not make up for the missing one of iif.
VeskRoute frrOnly() {
  VeskRoute r(sg("10.0.0.1", "239.1.1.1"));
  r.iif = Nivo::IntfId("Ethernet1");  // no VLAN
  r.iifFrr = vlanIntf(20);
  return r;
}
VeskRoute starGWithoutVlan() {
  VeskRoute r(starG("239.1.1.2"));
  r.iif = Nivo::IntfId("Ethernet2");
  return r;
}
// The accepting interface has a VLAN, so the cleared programmable flag is the only thing that can
// keep this route out.
VeskRoute notProgrammable(char const *) {
  VeskRoute r(sg("10.0.0.3", "239.1.1.3"));
  r.iif = vlanIntf(10);
  r.programmable = false;
  return r;
}

// The two notProgrammable cases use the same route and differ in the status name: "sparsemode"
// gets no entry, "static" gets one. The case name becomes part of the test name, so it must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Paths, MfibIntakeCaseTest,
    ::testing::Values(
        IntakeCase{"plain", veskRoute(sg("10.0.0.1", "239.1.1.1"), vlanIntf(10)), "sparsemode", true, true, false},
        IntakeCase{"routingDisabled", veskRoute(sg("10.0.0.1", "239.1.1.1"), vlanIntf(10)), "sparsemode", false, false,
                   false},
        IntakeCase{"iifWithoutVlanFrrWithVlan", frrOnly(), "sparsemode", true, false, false},
        IntakeCase{"starGIifWithoutVlan", starGWithoutVlan(), "sparsemode", true, false, false},
        IntakeCase{"notProgrammableSparse", notProgrammable(""), "sparsemode", true, false, false},
        IntakeCase{"notProgrammableCountsOnlyForSparse", notProgrammable(""), "static", true, true, false}),
    [](auto const &info) { return std::string(info.param.name); });

// The event loop does not run between withdrawal and return, so the marked entry is still in the
// table. The returning route must clear the mark and queue the key once, or the review would act
// on a deletion that no longer holds.
TEST_F(MfibIntakeTest, AnEntryMarkedForDeletionThatComesBackIsTakenUpAgain) {
  auto s = veskApp(MfibAppType::sparsemode, "sparsemode");
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  s->routeIs(veskRoute(k, vlanIntf(10)));
  s->routeDel(k);
  ASSERT_TRUE(table->mroute(k)->markedForDeletion());
  takeQueued();
  s->routeIs(veskRoute(k, vlanIntf(20)));
  EXPECT_FALSE(table->mroute(k)->markedForDeletion());
  EXPECT_EQ(table->mroute(k)->veskRoute().iif, vlanIntf(20));
  EXPECT_EQ(takeQueued(), std::multiset<RouteKey>{k});
}

TEST_F(MfibIntakeTest, AnEmptyApplicationKicksExactlyOneReview) {
  veskApp(MfibAppType::sparsemode, "sparsemode");
  makeMfibMira();
  // Settles the work requested at creation, so that the count taken next moves only for the second
  // application.
  runUntilIdle();
  auto const before = mira->task()->scheduleCount();
  veskApp(MfibAppType::staticMroute, "static");
  EXPECT_EQ(mira->task()->scheduleCount(), before + 1);
}

TEST_F(MfibIntakeTest, IpV6PrefixKeysFollowTheirToggle) {
  auto coll6 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv6);
  auto table6 = coll6->vrfMrouteTableIs(L3::VrfName("red"));
  auto pim6 = Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pim6");
  auto ipGen6 = Vorn::make<IpGen::Ipv6Status>(Vorn::make<Ip6::Status>("ip6"));
  auto a6 = Vorn::make<MfibVrfAdapter>("red6");
  auto s6 = veskApp(MfibAppType::sparsemode, "sparsemode", a6);
  // makeMfibMira passes these fixture members to the Mira, so the IPv6 inputs must replace the
  // IPv4 ones before it is called.
  ipGenStatus = ipGen6;
  pimIntfStatus = pim6;
  Toggle::overrideIs("MrouteIPv6Prefix", false);
  auto m6 = makeMfibMira(table6, a6);
  Nivo::IpGenPrefix const subnet("2001:db8::/64");
  // No route for this subnet is ever put into s6. The entry that appears once the toggle is on
  // comes from this prefix-to-interface mapping.
  pim6->srcToIntfMapIs(Routing::Multicast::Fib::PimIntf::PrefixKey(L3::VrfName("red"), subnet), vlanIntf(10));
  RouteKey const k(subnet, Routing::Multicast::Fib::PimIntf::PrefixRouteInfo::prefixGroup(Nivo::AddressFamily::ipv6));
  m6->mfibRouteSm(MfibAppType::sparsemode)->handleRoute(k);
  EXPECT_FALSE(table6->mroute(k)) << "ignored while the toggle is off";
  Toggle::overrideIs("MrouteIPv6Prefix", true);
  // The key is handled again by hand, because the entry is expected from this call and not from
  // the change of the toggle.
  m6->mfibRouteSm(MfibAppType::sparsemode)->handleRoute(k);
  EXPECT_TRUE(table6->mroute(k));
  m6->hasNotificationActiveIs(false);
}

// An IPv6 key offered to an IPv4 table and a VLAN flood-set key are each refused with one drop,
// giving 2 drops and a table that stays empty.
TEST_F(MfibIntakeTest, KeysOfAnotherKindOrFamilyAreDroppedAndCounted) {
  auto s = veskApp(MfibAppType::sparsemode, "sparsemode");
  makeMfibMira();
  auto &intake = sm(MfibAppType::sparsemode);
  s->routeIs(veskRoute(sg("2001:db8::1", "ff0e::1"), vlanIntf(10)));
  s->routeIs(veskRoute(RouteKey::makeRouteKeyVlanFloodset(Bridging::VlanId(10)), vlanIntf(10)));
  EXPECT_EQ(intake.drops(), 2u);
  EXPECT_EQ(table->mrouteCount(), 0u);
}

// --- Pelgar form ---

TEST_F(MfibIntakeTest, PelgarRoutesAreWatchedInPlace) {
  auto p = pelgarApp(MfibAppType::sparsemode);
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  auto r = pelgarRoute(k, vlanIntf(10));
  p->routeIs(k, r);
  auto e = table->mroute(k);
  ASSERT_TRUE(e);
  // Pointer equality: the entry refers to the published route object itself, which is why later
  // changes to r need no second routeIs on the status.
  EXPECT_EQ(e->pelgarRoute(), r);
  EXPECT_EQ(e->lastSeenIif(), vlanIntf(10));
  EXPECT_TRUE(sm(MfibAppType::sparsemode).pelgarRouteHas(k));

  r->iifIs(vlanIntf(20));
  EXPECT_EQ(e->lastSeenIif(), vlanIntf(20));
  // Attaching the reactor ran its reactions once, so the first computation is a full one.
  ASSERT_TRUE(e->l3RouteChangeInfo());
  EXPECT_FALSE(e->l3RouteChangeInfo()->optimize());
  // Set by hand so that the next check means something: the flag was already false, and only a
  // reaction to the notify change can turn it off again.
  e->l3RouteChangeInfo()->optimizeIs(true);
  r->notifyIs(vlanIntf(30));
  EXPECT_FALSE(e->l3RouteChangeInfo()->optimize());
  EXPECT_EQ(e->lastSeenNotify(), Nivo::IntfId()) << "a notify change alone does not re-handle the route";

  p->routeDel(k);
  EXPECT_TRUE(e->markedForDeletion());
  EXPECT_FALSE(sm(MfibAppType::sparsemode).pelgarRouteHas(k));
}

// Only one form serves an application at a time. With both present the machine holds the Pelgar
// status and no Vesk one, and clearing the Pelgar entry brings the Vesk status back into use.
TEST_F(MfibIntakeTest, AnApplicationInBothFormsIsServedFromPelgar) {
  auto v = veskApp(MfibAppType::sparsemode, "sparsemode");
  auto p = pelgarApp(MfibAppType::sparsemode);
  makeMfibMira();
  EXPECT_EQ(sm(MfibAppType::sparsemode).mfibPelgar(), p);
  EXPECT_FALSE(sm(MfibAppType::sparsemode).mfibVesk());
  // A null Pelgar entry lets the Vesk status serve.
  adapter->pelgarPtrIs(MfibAppType::sparsemode, nullptr);
  EXPECT_EQ(sm(MfibAppType::sparsemode).mfibVesk(), v);
}

// --- The machines of a Mira ---

TEST_F(MfibIntakeTest, DisablingRoutingDropsEveryMachineAndItsRoutes) {
  auto s = veskApp(MfibAppType::sparsemode, "sparsemode");
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  s->routeIs(veskRoute(k, vlanIntf(10)));
  status->routingAllowedIs(false);
  EXPECT_FALSE(mira->mfibRouteSm(MfibAppType::sparsemode));
  EXPECT_TRUE(table->mroute(k)->markedForDeletion());
  status->routingAllowedIs(true);
  EXPECT_TRUE(mira->mfibRouteSm(MfibAppType::sparsemode));
  EXPECT_FALSE(table->mroute(k)->markedForDeletion());
}

TEST_F(MfibIntakeTest, AWithdrawnApplicationHandsItsRoutesToTheNextBest) {
  auto sparse = veskApp(MfibAppType::sparsemode, "sparsemode");
  auto stat = veskApp(MfibAppType::staticMroute, "static");
  makeMfibMira();
  RouteKey const shared = sg("10.0.0.1", "239.1.1.1");
  RouteKey const own = sg("10.0.0.2", "239.1.1.2");
  sparse->routeIs(veskRoute(shared, vlanIntf(10), 9));
  sparse->routeIs(veskRoute(own, vlanIntf(10), 9));
  stat->routeIs(veskRoute(shared, vlanIntf(20), 1));
  takeQueued();
  // Only the adapter's reference goes, and sparse itself still holds both routes. The machine must
  // therefore hand over its keys before it ends: the shared one falls to static at priority 1, the
  // other has no taker and is marked.
  adapter->veskPtrDel(MfibAppType::sparsemode);
  EXPECT_FALSE(mira->mfibRouteSm(MfibAppType::sparsemode));
  EXPECT_FALSE(table->mroute(shared)->markedForDeletion());
  EXPECT_EQ(table->mroute(shared)->veskRoute().iif, vlanIntf(20));
  EXPECT_TRUE(table->mroute(own)->markedForDeletion());
  auto const queued = takeQueued();
  EXPECT_TRUE(queued.count(shared) && queued.count(own));
}

TEST_F(MfibIntakeTest, AStatusReplacedUnderAnApplicationIsFollowedWithoutAnError) {
  auto first = veskApp(MfibAppType::sparsemode, "sparsemode");
  makeMfibMira();
  RouteKey const gone = sg("10.0.0.1", "239.1.1.1");
  RouteKey const kept = sg("10.0.0.2", "239.1.1.2");
  first->routeIs(veskRoute(gone, vlanIntf(10)));
  first->routeIs(veskRoute(kept, vlanIntf(10)));
  // The new status lacks one key and moves the other to Vlan20. Following it means both
  // withdrawing what only the old status had and reading again what both have.
  auto second = Vorn::make<VeskStatus>("sparsemode");
  second->routeIs(veskRoute(kept, vlanIntf(20)));
  EXPECT_NO_THROW(adapter->veskPtrIs(MfibAppType::sparsemode, second));
  EXPECT_EQ(sm(MfibAppType::sparsemode).mfibVesk(), second);
  EXPECT_TRUE(table->mroute(gone)->markedForDeletion());
  EXPECT_EQ(table->mroute(kept)->veskRoute().iif, vlanIntf(20));
  // The setter itself still refuses other references for an existing machine.
  EXPECT_THROW(mira->mfibRouteSmIs(MfibAppType::sparsemode, nullptr, first, table, ipGenStatus, pimIntfStatus),
               Zel::ReinstantiationException);
}

// --- Corruption ---

TEST_F(MfibIntakeTest, AnUnreadableEntryIsNotAWithdrawal) {
  auto s = veskApp(MfibAppType::sparsemode, "sparsemode");
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  s->routeIs(veskRoute(k, vlanIntf(10)));
  // The fault hits the next look-up only, so the notice of the update below is the read that
  // fails.
  s->routeColl().corruptionInjectIs({.onLookup = true, .once = true});
  s->routeIs(veskRoute(k, vlanIntf(20)));
  EXPECT_FALSE(table->mroute(k)->markedForDeletion());
  // The application's table already says Vlan20. The intake keeps the last value it could read,
  // since taking the failed read for a missing route would delete a live one.
  EXPECT_EQ(table->mroute(k)->veskRoute().iif, vlanIntf(10));
  EXPECT_EQ(sm(MfibAppType::sparsemode).drops(), 1u);
  EXPECT_EQ(s->routeColl().corruptionCount(), 1u);
}

// A Pelgar route notice whose first read fails: the handling skips the route and counts one drop,
// and the route's reactor still attaches, so that the route's next change takes it in.
TEST_F(MfibIntakeTest, APelgarNoticeReadCorruptOnceSkipsTheHandlingButAttachesTheReactor) {
  auto p = pelgarApp(MfibAppType::sparsemode);
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  auto r = pelgarRoute(k, vlanIntf(10));
  p->routeIs(k, r);
  ASSERT_TRUE(table->mroute(k));

  RouteKey const k2 = sg("10.0.0.2", "239.1.1.1");
  auto r2 = pelgarRoute(k2, vlanIntf(10));
  // Armed after the first route is in, so the single fault falls on the notice for k2.
  p->routeColl().corruptionInjectIs({.onLookup = true, .once = true});
  p->routeIs(k2, r2);
  EXPECT_FALSE(table->mroute(k2)) << "an unreadable route is not taken in";
  EXPECT_EQ(sm(MfibAppType::sparsemode).drops(), 1u);
  EXPECT_EQ(p->routeColl().corruptionCount(), 1u);
  // The handling was skipped but the reactor is there. Without it the route would stay out of the
  // table even after it changed.
  EXPECT_TRUE(sm(MfibAppType::sparsemode).pelgarRouteHas(k2));
  // The attached reactor takes the route in on its next change.
  r2->iifIs(vlanIntf(20));
  ASSERT_TRUE(table->mroute(k2));
  EXPECT_EQ(table->mroute(k2)->lastSeenIif(), vlanIntf(20));
  EXPECT_EQ(table->mroute(k)->lastSeenIif(), vlanIntf(10));
}

// A reader of the route table that puts another record under a new key while the intake is still
// handling the notice: the reactor's attachment turns off the incremental computation of the
// record the table holds, not of the one the handling stored into.
TEST_F(MfibIntakeTest, APelgarRouteRecordReplacedDuringItsNoticeGetsTheReactorsOptimizationOff) {
  auto p = pelgarApp(MfibAppType::sparsemode);
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  struct Replacer {
    Fanorel::MrouteTable *table;
    RouteKey key;
    Vorn::Ptr<Fanorel::Mroute> first;
    Vorn::Ptr<Fanorel::Mroute> fresh;
    void dispatch(Zel::AttrId attr, Zel::Change const &c) {
      // The fresh test ends the recursion: the mrouteIs call below notifies this same subscription
      // for the same key, and fresh is already set by then.
      if (attr != Fanorel::MrouteTable::attrMroute_ || !c.keyIs<RouteKey>() || c.key<RouteKey>() != key || fresh)
        return;
      first = table->mroute(key);
      fresh = Vorn::make<Fanorel::Mroute>(key);
      table->mrouteIs(fresh);
    }
  } replacer{table.get(), k, nullptr, nullptr};
  auto sub = Vorn::make<Zel::Subscription<Replacer>>(&replacer, &Replacer::dispatch, table.get());
  // Must be active before the route is published, because the replacement has to happen inside the
  // notice that stores the first record.
  sub->notificationActiveIs(true);

  auto r = pelgarRoute(k, vlanIntf(10));
  p->routeIs(k, r);
  sub->notificationActiveIs(false);
  ASSERT_TRUE(replacer.first && replacer.fresh);
  ASSERT_EQ(table->mroute(k), replacer.fresh);
  ASSERT_TRUE(replacer.fresh->l3RouteChangeInfo());
  EXPECT_FALSE(replacer.fresh->l3RouteChangeInfo()->optimize());
  // Change information is created by the attachment, so its absence here shows that the reactor
  // looked the record up in the table again.
  EXPECT_FALSE(replacer.first->l3RouteChangeInfo()) << "the record the table dropped is left alone";
  EXPECT_TRUE(sm(MfibAppType::sparsemode).pelgarRouteHas(k));
}

// --- The resumable walk ---

class MfibWalkTest : public MfibIntakeTest {
 protected:
  // n routes of one application; the sources differ per table so that a foreign bookmark would
  // point nowhere in it.
  void fill(Vorn::Ptr<VeskStatus> const &s, unsigned n, unsigned sourceByte) {
    // The index is split over two bytes to keep the keys distinct beyond 256 routes: with
    // sourceByte 1, i = 300 gives 10.1.1.44.
    for (unsigned i = 0; i < n; ++i)
      s->routeIs(veskRoute(sg(fmt::format("10.{}.{}.{}", sourceByte, i / 256, i % 256), "239.1.1.1"), vlanIntf(10)));
  }
  // Each time read moves 20 s on: a slice (30 s) ends at its second time check, after 101 routes.
  void slowClock() { Tumo::eventLoop().readAdvanceIs(20.0); }
};

TEST_F(MfibWalkTest, TwoMachinesWalkingInterleavedEachVisitEveryRouteOnce) {
  auto s1 = veskApp(MfibAppType::sparsemode, "sparsemode");
  fill(s1, 450, 1);
  makeMfibMira();
  auto adapter2 = Vorn::make<MfibVrfAdapter>("blue");
  auto s2 = veskApp(MfibAppType::sparsemode, "sparsemode", adapter2);
  fill(s2, 450, 2);
  auto table2 = coll->vrfMrouteTableIs(L3::VrfName("blue"));
  mira2 = makeMfibMira(table2, adapter2);
  // The dirty queue serves as the record of visited routes, so reviews are kept from taking keys
  // out of it.
  mira->reviewDisabledIs(true);
  mira2->reviewDisabledIs(true);
  runUntilIdle();  // the reviews requested at creation run before the walk is counted
  takeQueued(mira);
  takeQueued(mira2);

  slowClock();
  // Both walks start before the event loop turns again. Each ends its first slice with routes
  // left, so their later slices alternate.
  sm(MfibAppType::sparsemode, mira).handleRouteWithCodef(true);
  sm(MfibAppType::sparsemode, mira2).handleRouteWithCodef(true);
  // Bounds the loop, so a walk that never finishes fails the checks below and does not hang the
  // test.
  unsigned turns = 0;
  while ((sm(MfibAppType::sparsemode, mira).walkPending() || sm(MfibAppType::sparsemode, mira2).walkPending()) &&
         turns++ < 100)
    runOnce();
  // The event loop is shared by the whole process, so the slowed clock is put back before anything
  // else reads it.
  Tumo::eventLoop().readAdvanceIs(0);

  for (auto const &[m, s] : {std::pair{mira, s1}, std::pair{mira2, s2}}) {
    auto const visited = takeQueued(m);
    std::set<RouteKey> const distinct(visited.begin(), visited.end());
    EXPECT_EQ(distinct.size(), 450u);
    for (auto const &k : distinct) EXPECT_TRUE(s->routeHas(k));
    // Each of the four slice ends hands its bookmarked route once more to the next slice.
    EXPECT_EQ(visited.size(), 450u + 4u);
    EXPECT_TRUE(sm(MfibAppType::sparsemode, m).bookmark().isEmpty());
  }
}

TEST_F(MfibWalkTest, AVanishedBookmarkResumesAtTheNextKeyInBothForms) {
  for (bool pelgarForm : {false, true}) {
    SCOPED_TRACE(pelgarForm ? "pelgar" : "vesk");
    auto a = Vorn::make<MfibVrfAdapter>(pelgarForm ? "p" : "v");
    auto t = coll->vrfMrouteTableIs(L3::VrfName(pelgarForm ? "p" : "v"));
    std::vector<RouteKey> keys;
    Vorn::Ptr<VeskStatus> vs;
    Vorn::Ptr<PelgarStatus> ps;
    if (pelgarForm)
      ps = pelgarApp(MfibAppType::staticMroute, a);
    else
      vs = veskApp(MfibAppType::staticMroute, "static", a);
    for (unsigned i = 0; i < 300; ++i) {
      RouteKey const k = sg(fmt::format("10.9.{}.{}", i / 256, i % 256), "239.1.1.1");
      if (pelgarForm) {
        auto r = PelgarRoute::RouteIs(k);
        r->iifIs(vlanIntf(10));
        ps->routeIs(k, r);
      } else {
        vs->routeIs(veskRoute(k, vlanIntf(10)));
      }
    }
    auto m = makeMfibMira(t, a);
    m->reviewDisabledIs(true);
    runUntilIdle();
    auto &intake = sm(MfibAppType::staticMroute, m);
    takeQueued(m);
    slowClock();
    intake.handleRouteWithCodef(true);
    // Only the first slice runs on the slow clock. The rest of the walk is to finish at normal
    // speed.
    Tumo::eventLoop().readAdvanceIs(0);
    // A copy, since the machine's own bookmark moves on as the walk continues.
    RouteKey const bookmark = intake.bookmark();
    ASSERT_FALSE(bookmark.isEmpty());
    std::multiset<RouteKey> const first = takeQueued(m);
    // The bookmarked route goes; the walk goes on with the key after it.
    if (pelgarForm)
      ps->routeDel(bookmark);
    else
      vs->routeDel(bookmark);
    // The withdrawal queues the bookmarked key by itself. That is thrown away here, so that
    // finding the key in rest could only mean the walk visited it again.
    takeQueued(m);
    while (intake.walkPending()) runOnce();
    std::multiset<RouteKey> const rest = takeQueued(m);
    std::set<RouteKey> all(first.begin(), first.end());
    all.insert(rest.begin(), rest.end());
    all.insert(bookmark);
    EXPECT_EQ(all.size(), 300u);
    EXPECT_FALSE(rest.count(bookmark));
    // With 101 routes in the first slice the bound is 200, and the walk from route 102 to 300
    // yields 199. A restart from the beginning would yield 299.
    EXPECT_LT(rest.size(), 300u - first.size() + 1) << "no restart from the beginning";
    m->hasNotificationActiveIs(false);
  }
}

TEST_F(MfibWalkTest, CorruptionMidWalkLeavesTheWalkIncompleteAndRetried) {
  auto s = veskApp(MfibAppType::sparsemode, "sparsemode");
  fill(s, 100, 3);
  makeMfibMira();
  mira->reviewDisabledIs(true);
  runUntilIdle();
  auto &intake = sm(MfibAppType::sparsemode);
  takeQueued();
  // Armed after the start-up walk has finished, so the fault falls in the walk started below.
  s->routeColl().corruptionInjectIs({.onAdvanceAfter = 40u, .once = true});
  intake.handleRouteWithCodef(true);
  EXPECT_FALSE(intake.bookmark().isEmpty()) << "a corrupt read is no finished walk";
  EXPECT_TRUE(intake.walkPending());
  EXPECT_EQ(intake.drops(), 1u);
  // 40 advances succeed after the first route, so 41 routes are handled before the failing one.
  EXPECT_EQ(takeQueued().size(), 41u);
  Tumo::eventLoop().advanceTime(Fanorel::MfibRouteSm::corruptWalkRetry);
  EXPECT_FALSE(intake.walkPending());
  EXPECT_TRUE(intake.bookmark().isEmpty());
  std::multiset<RouteKey> const rest = takeQueued();
  // The retry begins at route 41, which is visited a second time, and runs to route 100: 60
  // visits.
  EXPECT_EQ(rest.size(), 60u) << "the retry takes up the walk at the last route it handled";
}

TEST_F(MfibWalkTest, ACorruptStartUpWalkIsRetriedFromTheBeginning) {
  auto s = veskApp(MfibAppType::sparsemode, "sparsemode");
  fill(s, 20, 4);
  // Armed before the Mira exists, so the fault hits the walk that runs while the machine is being
  // created.
  s->routeColl().corruptionInjectIs({.onAdvanceAfter = 5u, .once = true});
  makeMfibMira();
  mira->reviewDisabledIs(true);
  // The first route and 5 successful advances give 6 entries, already present without any turn of
  // the event loop.
  EXPECT_EQ(table->mrouteCount(), 6u);
  EXPECT_TRUE(sm(MfibAppType::sparsemode).walkPending());
  Tumo::eventLoop().advanceTime(Fanorel::MfibRouteSm::corruptWalkRetry);
  EXPECT_EQ(table->mrouteCount(), 20u);
}

}  // namespace
}  // namespace MiraTest
