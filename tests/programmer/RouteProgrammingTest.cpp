// Route programming on the fabric: every route on every chip, handle reuse and make-before-break
// replacement, fastdrops, failures and their teardown, and bad route values.
#include <algorithm>

#include "ProgrammerHarness.h"

namespace ProgrammerTest {
namespace {

using Fanorel::SimSwitchChip;

class RouteProgramming : public Harness {};

// The process-wide sequence number of the first logged operation `op` on `chip` whose argument
// `arg` reads `value`; 0 when there is none.
std::uint64_t seqOf(SimSwitchChip const &chip, char const *op, char const *arg, std::string const &value) {
  for (auto const &o : chip.opLog().ops())
    if (o.op == op && o.arg(arg) == value) return o.seq;
  return 0;
}

TEST_F(RouteProgramming, EveryRouteIsProgrammedOnEveryChipWithItsStatus) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  ivt->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
  auto t = table();
  route(*t, sg("10.0.0.1", "239.1.1.1"), 10);
  route(*t, sg("10.0.0.2", "239.1.1.2"), 10, {3});
  start();
  for (auto const *chip : {a.get(), b.get()}) {
    EXPECT_EQ(chip->simRouteCount(), 2u);
    EXPECT_EQ(activeRoutes(*chip), 2u);
    for (auto const &[h, r] : chip->simRouteColl()) EXPECT_TRUE(r->simMtableOifSet());
  }
  auto rs = routeStatus(sg("10.0.0.1", "239.1.1.1"));
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->hwFlags().value(), 0);
  EXPECT_EQ(rs->acceptingIntfId(), Nivo::IntfId("Vlan10"));
  // Routes published after the start are programmed in the same reaction.
  route(*t, sg("10.0.0.3", "239.1.1.3"), 10);
  EXPECT_EQ(activeRoutes(*a), 3u);
  EXPECT_EQ(activeRoutes(*b), 3u);
  // Results are released after every pass: only the routes hold output sets.
  EXPECT_FALSE(a->mtableOifSet());
  EXPECT_EQ(a->simMtableOifSetCount(), 3u);
}

TEST_F(RouteProgramming, AcceptingVlanChangeReplacesTheRouteMakeBeforeBreakOnEveryChip) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  auto const oldA = routesOf(*a, k).at(0)->routeHandle();
  auto const oldB = routesOf(*b, k).at(0)->routeHandle();
  r->acceptingVlanIdValueIs(20);
  r->versionInc();
  for (auto const &[chip, old] : {std::pair{a.get(), oldA}, std::pair{b.get(), oldB}}) {
    auto const now = routesOf(*chip, k);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]->key().vlanId, Bridging::VlanIdOrNone(20));
    EXPECT_TRUE(now[0]->activated());
    // The new handle forwards before the old one goes.
    auto const activated =
        seqOf(*chip, "doActivateRoute", "routeHandle", std::to_string(now[0]->routeHandle().value()));
    auto const deleted = seqOf(*chip, "doDeleteRoute", "routeHandle", std::to_string(old.value()));
    ASSERT_NE(activated, 0u);
    ASSERT_NE(deleted, 0u);
    EXPECT_LT(activated, deleted);
  }
}

TEST_F(RouteProgramming, UnchangedAcceptingVlanReusesTheHandleAndRepointsTheSet) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  auto const handle = routesOf(*a, k).at(0)->routeHandle();
  a->opLog().clear();
  r->oifSetIs(oifSet({1, 2, 3}));
  r->versionInc();
  EXPECT_EQ(a->opLog().count("doAllocateRoute"), 0u);
  EXPECT_EQ(a->opLog().count("doDeleteRoute"), 0u);
  EXPECT_EQ(a->opLog().count("doSetMtableOifSet"), 1u);
  ASSERT_EQ(routesOf(*a, k).size(), 1u);
  EXPECT_EQ(routesOf(*a, k)[0]->routeHandle(), handle);
  EXPECT_EQ(routesOf(*a, k)[0]->simMtableOifSet()->portCount(), 3u);
}

TEST_F(RouteProgramming, DeleteOldRouteFirstDeletesBeforeAllocating) {
  auto a = addChip("a", 0);
  mfib->deleteOldRouteFirstIs(true);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  auto const old = routesOf(*a, k).at(0)->routeHandle();
  r->acceptingVlanIdValueIs(20);
  r->versionInc();
  auto const deleted = seqOf(*a, "doDeleteRoute", "routeHandle", std::to_string(old.value()));
  auto const allocated = seqOf(*a, "doAllocateRoute", "acceptingVlanId", "20");
  ASSERT_NE(deleted, 0u);
  EXPECT_LT(deleted, allocated);
  EXPECT_EQ(activeRoutes(*a), 1u);
}

TEST_F(RouteProgramming, FullTcamDeletesTheOldRouteAndAllocatesAgain) {
  auto a = addChip("a", 0, 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  r->acceptingVlanIdValueIs(20);
  r->versionInc();
  auto const now = routesOf(*a, k);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->key().vlanId, Bridging::VlanIdOrNone(20));
  EXPECT_TRUE(now[0]->activated());
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
}

// A chip may hand out the handle it just took back: the route behind the same value is a new one
// and must be activated.
TEST_F(RouteProgramming, AHandleValueGivenOutAgainAfterDeleteAndAllocateIsActivated) {
  auto a = addChip("a", 0, 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  auto const old = routesOf(*a, k).at(0)->routeHandle();
  a->nextRouteIs(old.value() - 1);  // the next allocation answers the old value
  a->opLog().clear();
  r->acceptingVlanIdValueIs(20);
  r->versionInc();
  auto const now = routesOf(*a, k);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->routeHandle(), old);
  EXPECT_EQ(now[0]->key().vlanId, Bridging::VlanIdOrNone(20));
  EXPECT_TRUE(now[0]->activated());
  EXPECT_EQ(a->opLog().count("doActivateRoute"), 1u);
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
}

// While a chip reports no table space, a set at least as large as the last one it refused is not
// even tried there; a smaller one is.
TEST_F(RouteProgramming, ASetAsLargeAsTheLastRefusedOneIsPredictedToFailWithoutACall) {
  auto a = addChip("a", 0, 1000, 2);
  auto t = table();
  start();
  Key const refused = sg("10.0.0.1", "239.1.1.1");
  route(*t, refused, 10, {1, 2, 3});
  ASSERT_EQ(vrfSm()->zelMroute(refused)->reason(), 1u);
  ASSERT_FALSE(a->mtableFree());
  ASSERT_EQ(vrfSm()->zelChip("a")->lastOifFailure(), 3u);
  struct Case {
    char const *name;
    std::initializer_list<int> ports;
    bool tried;
  };
  std::uint32_t n = 2;
  for (auto const &c : {Case{"exactly n", {4, 5, 6}, false}, Case{"more than n", {1, 2, 3, 4}, false},
                        Case{"fewer than n", {7}, true}}) {
    SCOPED_TRACE(c.name);
    Key const k = sg("10.0.1.1", ("239.2.1." + std::to_string(n++)).c_str());
    a->opLog().clear();
    route(*t, k, 10, c.ports);
    EXPECT_EQ(a->opLog().count("doAllocateMtableOifSet"), c.tried ? 1u : 0u);
    EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), c.tried ? 0u : 1u);
  }
}

TEST_F(RouteProgramming, FailureOnALaterChipTearsDownTheOldAndTheNewHandleOfEarlierChips) {
  auto a = addChip("a", 0), b = addChip("b", 1, 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  ASSERT_EQ(activeRoutes(*a), 1u);
  b->routeTotalIs(0);
  r->acceptingVlanIdValueIs(20);
  r->versionInc();
  auto *zm = vrfSm()->zelMroute(k);
  EXPECT_EQ(zm->reason(), std::uint64_t{1} << 17);
  EXPECT_EQ(a->simRouteCount(), 0u);
  EXPECT_EQ(b->simRouteCount(), 0u);
  EXPECT_TRUE(zm->chipInfoColl().empty());
  EXPECT_TRUE(vrfSm()->failedMrouteHas(k));
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 1);
}

class DuplicateChip : public SimSwitchChip {
 public:
  using SimSwitchChip::SimSwitchChip;
  void doAllocateRoute(Key const &, Bridging::VlanIdOrNone, bool, Vorn::Ptr<Fanorel::MtableOifSet> const &, bool, bool,
                       Routing::Multicast::Fib::RpaIndex, L3::VrfName const &) override {
    routeHandleIs(Fanorel::RouteHandle(0xFFFFFFFBu));
  }
};

TEST_F(RouteProgramming, DuplicateRouteAnswerIsNotEnteredForReview) {
  auto chip = Vorn::make<DuplicateChip>("dup", 2);
  chip->pvTotalIs(100);
  chip->pvNumFreeIs(100);
  fabric->chipIs(chip);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  route(*t, k, 10);
  start();
  auto *zm = vrfSm()->zelMroute(k);
  EXPECT_EQ(zm->reason(), (std::uint64_t{1} << 18) | (std::uint64_t{1} << 32));
  EXPECT_TRUE(zm->duplicateRouteReason());
  EXPECT_FALSE(vrfSm()->failedMrouteHas(k));
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 1);
}

TEST_F(RouteProgramming, OutOfRangeVlanOfAnotherProcessFailsTheRouteWithoutChipCalls) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start();
  auto const handle = routesOf(*a, k).at(0)->routeHandle();
  a->opLog().clear();
  struct Case {
    char const *what;
    std::function<void()> spoil;
  };
  for (auto const &c : std::vector<Case>{{"accepting", [&] { r->acceptingVlanIdValueIs(5000); }},
                                         {"notifying", [&] { r->notifyingVlanIdValueIs(4095); }},
                                         {"fastdrop", [&] { r->fastdropValueIs(5000, oifSet({4})); }}}) {
    SCOPED_TRACE(c.what);
    auto const drops = vrfSm()->dropCount();
    c.spoil();
    EXPECT_NO_THROW(r->versionInc());
    EXPECT_EQ(a->opLog().size(), 0u);
    EXPECT_EQ(vrfSm()->dropCount(), drops + 1);
    EXPECT_TRUE(vrfSm()->failedMrouteHas(k));
    // What was programmed stays as it was.
    ASSERT_EQ(routesOf(*a, k).size(), 1u);
    EXPECT_EQ(routesOf(*a, k)[0]->routeHandle(), handle);
    EXPECT_EQ(routeStatus(k)->hwFlags().value(), 1);
    r->acceptingVlanIdValueIs(10);
    r->notifyingVlanIdValueIs(0);
    r->fastdropValueDel(5000);
  }
  // Valid again: programmed, out of the review.
  r->versionInc();
  EXPECT_EQ(vrfSm()->zelMroute(k)->reason(), 0u);
  EXPECT_FALSE(vrfSm()->failedMrouteHas(k));
  EXPECT_EQ(routeStatus(k)->hwFlags().value(), 0);
}

TEST_F(RouteProgramming, FastdropRoutesFollowTheRouteAndSkipItsOwnVlans) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1, 2}));
  r->acceptingVlanIdValueIs(10);
  r->fastdropIs(Bridging::VlanId(30), oifSet({5}));
  r->fastdropIs(Bridging::VlanId(10), oifSet({6}));  // the accepting VLAN: skipped
  r->versionInc();
  start();
  auto fastdropVlans = [&](SimSwitchChip const &chip) {
    std::vector<std::uint16_t> out;
    for (auto const &x : routesOf(chip, k))
      if (x->key().vlanId != Bridging::VlanIdOrNone(10)) out.push_back(x->key().vlanId.value());
    return out;
  };
  for (auto const *chip : {a.get(), b.get()}) {
    EXPECT_EQ(chip->simRouteCount(), 2u);
    EXPECT_EQ(fastdropVlans(*chip), std::vector<std::uint16_t>{30});
    EXPECT_EQ(activeRoutes(*chip), 2u);
  }
  r->fastdropDel(Bridging::VlanId(30));
  r->fastdropIs(Bridging::VlanId(40), oifSet({5}));
  r->versionInc();
  for (auto const *chip : {a.get(), b.get()}) EXPECT_EQ(fastdropVlans(*chip), std::vector<std::uint16_t>{40});
}

TEST_F(RouteProgramming, FloodsetRoutesKeepTheirStateOnFailureUnlessThePlatformSaysOtherwise) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    SetUp();
    coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    mfib = Vorn::make<HwStatus>("status");
    fabric = Fanorel::fabricFactory("fabric");
    sim = Fanorel::simFabricFactory("sim");
    mfib->clearFloodsetOnFailureIs(clear);
    auto a = addChip("a", 0), b = addChip("b", 1, 1);
    auto ft = coll->l2FloodsetTableIs("MiraL2");
    Key const k = Routing::Multicast::Fib::makeRouteKeyVlanFloodset(Bridging::VlanId(10));
    auto r = route(*ft, k, 10);
    start();
    ASSERT_EQ(activeRoutes(*a), 1u);
    auto const oldA = routesOf(*a, k).at(0)->routeHandle();
    b->routeTotalIs(0);
    r->acceptingVlanIdValueIs(20);
    r->versionInc();
    EXPECT_EQ(root->mrouteSm(L3::VrfName())->zelMroute(k)->reason(), std::uint64_t{1} << 17);
    EXPECT_EQ(a->simRouteCount(), clear ? 0u : 1u);
    if (!clear) {
      // The route that forwarded before the pass still does: the old one, on the old VLAN.
      auto const kept = routesOf(*a, k);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0]->routeHandle(), oldA);
      EXPECT_EQ(kept[0]->key().vlanId, Bridging::VlanIdOrNone(10));
      EXPECT_TRUE(kept[0]->activated());
      EXPECT_EQ(kept[0]->simMtableOifSet()->portCount(), 2u);
    }
    // b deleted its route to make room and then had none: it keeps no set of it either way.
    EXPECT_EQ(b->simRouteCount(), 0u);
    for (auto const *chip : {a.get(), b.get()}) EXPECT_EQ(setsNotInUse(*chip), "");
    TearDown();
  }
}

TEST_F(RouteProgramming, ReplacedRouteObjectIsProgrammedFromTheNewObject) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  route(*t, k, 10);
  startSm(t.get());
  auto other = Vorn::make<Fanorel::Mroute>(k);
  other->oifSetIs(oifSet({3}));
  other->acceptingVlanIdValueIs(20);
  other->versionInc();
  t->mrouteIs(other);
  for (auto const *chip : {a.get(), b.get()}) {
    auto const now = routesOf(*chip, k);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]->key().vlanId, Bridging::VlanIdOrNone(20));
    EXPECT_TRUE(now[0]->activated());
  }
  EXPECT_TRUE(routeStatus(k));
  EXPECT_EQ(sm->zelMroute(k)->mroute(), other.get());
}

TEST_F(RouteProgramming, RoutesThatNeedNothingOrCannotBeProgrammed) {
  auto a = addChip("a", 0);
  auto t = table();
  start();
  // Version 0: not computed yet.
  auto fresh = t->mrouteIs(sg("10.0.0.9", "239.1.1.9"));
  fresh->oifSetIs(oifSet({1}));
  fresh->acceptingVlanIdValueIs(10);
  // Bidirectional without RPA yet: nothing; without an assignable RPA: the message, once per 30 s.
  auto bidir = t->mrouteIs(Key(Nivo::IpGenPrefix(), Nivo::IpGenPrefix(Nivo::IpGenAddr("239.2.0.0"), 16)));
  bidir->oifSetIs(oifSet({1}));
  bidir->rpaIdIs(Routing::Multicast::Fib::RpaIndex::notSet());
  bidir->versionInc();
  bidir->rpaIdIs(Routing::Multicast::Fib::RpaIndex::noneAssignable());
  bidir->versionInc();
  bidir->versionInc();
  EXPECT_EQ(logCount("BIDIR_RPA_RESOURCE_FULL"), 1u);
  // A prefix group with a source other than the default is not programmed.
  route(*t, Key(Nivo::IpGenPrefix(Nivo::IpGenAddr("10.0.0.0"), 8), Nivo::IpGenPrefix(Nivo::IpGenAddr("239.3.0.0"), 16)),
        10);
  EXPECT_EQ(a->simRouteCount(), 0u);
  EXPECT_EQ(a->opLog().size(), 0u);
  // With the default source it is.
  route(*t, Key(Nivo::IpGenPrefix(Nivo::IpGenAddr("0.0.0.0"), 0), Nivo::IpGenPrefix(Nivo::IpGenAddr("239.3.0.0"), 16)),
        10);
  EXPECT_EQ(activeRoutes(*a), 1u);
}

// Which (S,G) keys the programmer takes: a host group, or a prefix group with the default source
// (length 0, address zero); any other prefix group is left alone. In both families, and for keys
// in the stored layout another process wrote (an IPv4 prefix is its first four address bytes).
struct PrefixKeyCase {
  char const *what;
  Key key;
  bool programmed;
};

Routing::Multicast::Fib::RouteKeyPrefix stored(std::initializer_list<std::uint8_t> bytes, std::uint8_t len,
                                               std::uint8_t af) {
  Routing::Multicast::Fib::RouteKeyPrefix::Bytes b{};
  std::copy(bytes.begin(), bytes.end(), b.begin());
  return Routing::Multicast::Fib::RouteKeyPrefix(b, len, af);
}

Nivo::IpGenPrefix prefix(char const *addr, unsigned len) { return Nivo::IpGenPrefix(Nivo::IpGenAddr(addr), len); }

TEST_F(RouteProgramming, PrefixGroupsAreProgrammedOnlyWithTheDefaultSource) {
  PrefixKeyCase const cases[] = {
      {"v4 host group", sg("10.0.0.1", "239.4.0.1"), true},
      {"v4 star-G host group", Key(Nivo::IpGenPrefix(), prefix("239.4.0.2", 32)), true},
      {"v4 prefix group, prefix source", Key(prefix("10.0.0.0", 8), prefix("239.4.0.0", 16)), false},
      {"v4 prefix group, host source", Key(prefix("10.0.0.1", 32), prefix("239.4.1.0", 24)), false},
      {"v4 prefix group, empty source", Key(Nivo::IpGenPrefix(), prefix("239.4.2.0", 24)), true},
      {"v4 prefix group, length-0 source not zero", Key(prefix("10.0.0.0", 0), prefix("239.4.3.0", 24)), false},
      {"v6 host group", sg("2001:db8::1", "ff3e::4:1"), true},
      {"v6 prefix group, default source", Key(prefix("::", 0), prefix("ff3e::4:0", 112)), true},
      {"v6 prefix group, prefix source", Key(prefix("2001:db8::", 32), prefix("ff3e::5:0", 112)), false},
      {"v6 prefix group, length-0 source with a low byte",
       Key(stored({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 2),
           stored({0xff, 0x3e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0}, 112, 2)),
       false},
      {"v4 stored prefix group, default source with bytes past the address",
       Key(stored({0, 0, 0, 0, 9, 9}, 0, 1), stored({239, 4, 4, 0}, 24, 1)), true},
      {"v4 stored prefix group, source byte inside the address",
       Key(stored({0, 0, 0, 1}, 0, 1), stored({239, 4, 5, 0}, 24, 1)), false},
  };
  auto a = addChip("a", 0);
  auto t = table();
  start();
  for (auto const &c : cases) {
    ASSERT_EQ(c.key.kind(), Routing::Multicast::Fib::RouteKeyType::mroute) << c.what;
    route(*t, c.key, 10);
    EXPECT_EQ(routesOf(*a, c.key).size(), c.programmed ? 1u : 0u) << c.what;
  }
}

// A pass left for a retry (a chip's interfaces are not ready yet) has asked the chips before it
// for sets, and at activation for filtered sets too. It gives back every set no route of a chip
// uses, also when the route is withdrawn while it waits, so no chip loses entries to it. A chip
// not reached at activation whose old route is gone already (deleted first, or replaced by the
// FRR route it took over) keeps no set of the old route either.
struct NotReadyCase {
  char const *what;
  bool programmedFirst;  // the route forwards on every chip before the change that is retried
  bool atActivation;     // the middle chip cannot attach the filtered set (else the last one has no set)
  std::uint16_t vlan;    // accepting VLAN after the change
  bool deleteOldRouteFirst;
  bool frr;  // the route has an FRR route on VLAN 30 before the change
};

class RetriedPass : public RouteProgramming, public ::testing::WithParamInterface<NotReadyCase> {
 protected:
  // Ethernet1..n on VLAN 100; with filtered sets, Ethernet n is not the designated forwarder.
  Vorn::PtrConst<Fanorel::OifSet> set(int n, bool filtered) {
    Fanorel::PortVlanSet pvs;
    for (int p = 1; p <= n; ++p)
      pvs.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet" + std::to_string(p)), 100,
                                       filtered && p == n ? Fanorel::PortVlan::nonDfFlag : 0));
    return coll->getOifSet(pvs);
  }
};

TEST_P(RetriedPass, GivesBackTheSetsNoRouteUses) {
  auto const &c = GetParam();
  std::vector<Vorn::Ptr<SimSwitchChip>> const chips{addChip("a", 0), addChip("b", 1), addChip("c", 2)};
  coll->computeFilteredEdgeOifSetIs(c.atActivation);
  mfib->deleteOldRouteFirstIs(c.deleteOldRouteFirst);
  vlanIntfs({10, 20, 30});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto notReady = [&] {
    if (c.atActivation)
      chips[1]->setFilteredMtableOifSetReasonIs(Fanorel::MrouteFailureReason::intfsNotReady);
    else
      chips[2]->allocateMtableOifSetReasonIs(Fanorel::MrouteFailureReason::intfsNotReady);
  };
  auto r = t->mrouteIs(k);
  r->oifSetIs(set(2, c.atActivation));
  r->acceptingVlanIdValueIs(10);
  if (c.frr) {
    r->frrVlanIdValueIs(30);
    r->frrOifSetIs(oifSet({4}));
  }
  if (!c.programmedFirst) notReady();
  r->versionInc();
  start(false, c.atActivation);
  if (c.programmedFirst) {
    for (auto const &chip : chips) ASSERT_EQ(activeRoutes(*chip), c.frr ? 2u : 1u) << chip->name();
    notReady();
    r->oifSetIs(set(3, c.atActivation));
    r->acceptingVlanIdValueIs(c.vlan);
    if (c.frr) {
      r->frrVlanIdValueIs(0);
      r->frrOifSetIs(nullptr);
    }
    r->versionInc();
  }
  ASSERT_TRUE(vrfSm()->retryMrouteHas(k));
  for (auto const &chip : chips) {
    EXPECT_EQ(setsNotInUse(*chip), "");
    // Every chip still forwards the route, unless the platform deletes an old route first.
    if (c.programmedFirst && !c.deleteOldRouteFirst) {
      EXPECT_EQ(activeRoutes(*chip), 1u) << chip->name();
    }
  }
  // Withdrawn before the chip is ready: nothing of the route is left on any chip.
  t->mrouteDel(k);
  for (auto const &chip : chips) {
    EXPECT_EQ(chip->simRouteCount(), 0u) << chip->name();
    EXPECT_EQ(chip->simMtableOifSetCount(), 0u) << chip->name();
    EXPECT_EQ(chip->pvNumFree(), chip->pvTotal()) << chip->name();
  }
}

INSTANTIATE_TEST_SUITE_P(
    NotReady, RetriedPass,
    ::testing::Values(NotReadyCase{"NewRouteLastChipHasNoSet", false, false, 10, false, false},
                      NotReadyCase{"ChangedSetLastChipHasNoSet", true, false, 10, false, false},
                      NotReadyCase{"NewVlanMiddleChipCannotAttachTheFilteredSet", true, true, 20, false, false},
                      NotReadyCase{"NewVlanOldRoutesDeletedFirstMiddleChipCannotAttach", true, true, 20, true, false},
                      NotReadyCase{"NewVlanOntoTheFrrRouteMiddleChipCannotAttach", true, true, 30, false, true}),
    [](auto const &info) { return std::string(info.param.what); });

TEST_F(RouteProgramming, RouteLeavingTheTableLeavesEveryChipAndTheStatus) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->acceptingVlanIdValueIs(10);
  r->fastdropIs(Bridging::VlanId(30), oifSet({5}));
  r->versionInc();
  start();
  ASSERT_EQ(a->simRouteCount(), 2u);
  t->mrouteDel(k);
  EXPECT_EQ(a->simRouteCount(), 0u);
  EXPECT_EQ(b->simRouteCount(), 0u);
  EXPECT_EQ(a->simMtableOifSetCount(), 0u);
  EXPECT_EQ(a->pvNumFree(), a->pvTotal());
  EXPECT_FALSE(routeStatus(k));
  EXPECT_FALSE(vrfSm()->zelMroute(k));
}

}  // namespace
}  // namespace ProgrammerTest
