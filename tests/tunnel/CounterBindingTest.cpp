/*
 * Checks the state machine that joins two inputs, a route's tunnel list and the counter index
 * stored under (VRF id, route), and writes the result as index to tunnel counter key in the
 * binding table. Route tables are found by VRF name and indexes by VRF id, so the fixture fills
 * the maps in both directions. What exists before the machine is created gets bound by a walk that
 * needs the event loop to run. Once the walks are done, each write to an input shows in the
 * binding table on return, so the tests then check without running the loop.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "state/route/MrouteTableColl.h"
#include "state/tunnel/DedupTV.h"
#include "tumo/EventLoop.h"
#include "tunnel/MplsTunnelCounterMapSm.h"
#include "zel/Assert.h"

using Fanorel::MplsTunnelCounterMapSm;
using FlexCounters::CounterIndex;
using Multicast::Tunnel::TunnelId;
using Routing::Hardware::PlatformIndependentCounterKey;
using Routing::Multicast::MrouteCounterKey;
using Routing::Multicast::MrouteCounterKeyMapEntry;
using Routing::Multicast::Fib::IpGenRouteKey;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

namespace {

TunnelId mpls(std::uint64_t v) { return TunnelId::fromMpls(TableId(v)); }
TunnelId vxlan(char const *a) { return TunnelId::fromVxlanMcast(Nivo::IpGenAddr(a)); }
IpGenRouteKey route(int n) {
  return IpGenRouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr(fmt::format("239.1.{}.{}", n / 250, n % 250)));
}
PlatformIndependentCounterKey pick(std::uint64_t t) {
  return PlatformIndependentCounterKey::tunnelIdToPick(TableId(t));
}

// Every write and removal of the binding table: (counter index, bound after the change).
class BindingLog : public Zel::NotifieeConst {
 public:
  explicit BindingLog(MplsTunnelCounterMapSm::Binding const *b) : Zel::NotifieeConst(b) { notificationActiveIs(true); }
  // Runs inside the write it reports. Whether the entry exists is read back from the table, so
  // true stands for an insert or an overwrite and false for a removal.
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (a != MplsTunnelCounterMapSm::Binding::attrCounterKeyMapEntry_) return;
    auto const *t = static_cast<MplsTunnelCounterMapSm::Binding const *>(notifier());
    CounterIndex const k = c.key<CounterIndex>();
    ops.emplace_back(k.value(), t->counterKeyMapEntryHas(k));
  }
  std::vector<std::pair<std::uint64_t, bool>> ops;
};

class CounterBindingTest : public ::testing::Test {
 protected:
  // The event loop and the assertion handler are shared by the tests of the process, hence the
  // reset before and after each one. A failed assertion throws, which gtest reports as a failure
  // of the running test.
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(1), "red"));
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(2), "blue"));
    ids->vrfNameToIdIs(L3::VrfName("red"), VrfId(1));
    ids->vrfNameToIdIs(L3::VrfName("blue"), VrfId(2));
    red = v4->vrfMrouteTableIs(L3::VrfName("red"));
    blue = v4->vrfMrouteTableIs(L3::VrfName("blue"));
  }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }

  // Pairs every tunnel with the same number, so two lists differ only by their tunnels. An empty
  // vector passes no entries, a case the tests keep apart from a null list.
  Vorn::PtrConst<Fanorel::DedupTVList> list(std::vector<TunnelId> const &tunnels) {
    Fanorel::DedupTVList::Entries e;
    for (auto const &t : tunnels) e.emplace(t, 1);
    return dedup->dedup(e);
  }
  // Calling this again for the same n replaces the tunnel list of the existing route, which is how
  // the tests change a route.
  void routeIs(Vorn::Ptr<Fanorel::MrouteTable> const &t, int n, std::vector<TunnelId> const &tunnels) {
    t->mrouteIs(route(n))->tunVersionInitIs(list(tunnels));
  }
  // The key is (VRF id, route) and the index is the value, so a second call for the same route
  // moves it to another index instead of adding an entry.
  void indexIs(int vrf, int n, std::uint64_t index) {
    keyMap4->mrouteCounterKeyMapEntryIs(MrouteCounterKeyMapEntry(MrouteCounterKey(vrf, route(n)), CounterIndex(index)));
  }
  void indexDel(int vrf, int n) { keyMap4->mrouteCounterKeyMapEntryDel(MrouteCounterKey(vrf, route(n))); }
  // The caller has to hold the result: once the last pointer goes, the machine no longer follows
  // its inputs.
  Vorn::Ptr<MplsTunnelCounterMapSm> start() {
    return MplsTunnelCounterMapSm::MplsTunnelCounterMapSmIs(v4, keyMap4, v6, keyMap6, scheduler, names, ids, binding);
  }
  // No entry gives nullopt, so EXPECT_FALSE(bound(i)) checks for absence, and comparing with
  // pick(t) fails for a missing entry as well as for a wrong key.
  std::optional<PlatformIndependentCounterKey> bound(std::uint64_t index) const {
    if (!binding->counterKeyMapEntryHas(CounterIndex(index))) return std::nullopt;
    return binding->counterKeyMapEntry(CounterIndex(index)).tunnelCounterKey;
  }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<Fanorel::MrouteTableColl> v4 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  // IPv6 stays empty in these tests, but the machine takes both families and reports a walk for
  // each.
  Vorn::Ptr<Fanorel::MrouteTableColl> v6 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv6);
  Vorn::Ptr<MplsTunnelCounterMapSm::KeyMap> keyMap4 = MplsTunnelCounterMapSm::KeyMap::MrouteCounterKeyMapTableIs("v4");
  Vorn::Ptr<MplsTunnelCounterMapSm::KeyMap> keyMap6 = MplsTunnelCounterMapSm::KeyMap::MrouteCounterKeyMapTableIs("v6");
  Vorn::Ptr<Vrf::VrfIdMap::Status> names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> ids = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("nameToId");
  Vorn::Ptr<MplsTunnelCounterMapSm::Binding> binding =
      MplsTunnelCounterMapSm::Binding::MrouteCounterIndexToTunnelCounterKeyTableIs("binding");
  Vorn::Ptr<Fanorel::DedupTVListTable> dedup = Vorn::make<Fanorel::DedupTVListTable>(nullptr);
  // Null until SetUp, which creates both tables in the IPv4 collection.
  Vorn::Ptr<Fanorel::MrouteTable> red;
  Vorn::Ptr<Fanorel::MrouteTable> blue;
};

}  // namespace

TEST_F(CounterBindingTest, ARouteIsBoundWhicheverSideComesFirst) {
  routeIs(red, 1, {mpls(10)});  // before the machine: the walk binds it
  indexIs(1, 1, 100);
  auto sm = start();
  EXPECT_FALSE(bound(100)) << "routes present at creation wait for the walk";
  runUntilIdle();
  EXPECT_EQ(bound(100), pick(10));
  EXPECT_TRUE(sm->walkComplete(Nivo::AddressFamily::ipv4) && sm->walkComplete(Nivo::AddressFamily::ipv6));

  // Both walks are complete here, so the second of the two writes must bind at once, in either
  // order.
  routeIs(red, 2, {mpls(20)});  // the route first
  indexIs(1, 2, 200);
  indexIs(2, 3, 300);  // the index first
  routeIs(blue, 3, {mpls(30)});
  EXPECT_EQ(bound(200), pick(20));
  EXPECT_EQ(bound(300), pick(30));
  EXPECT_EQ(binding->counterKeyMapEntryCount(), 3u);
}

// The first MPLS pair of the list counts; a route with none loses its binding.
TEST_F(CounterBindingTest, OnlyAnMplsPairBindsAndARouteWithoutOneLosesItsBinding) {
  auto sm = start();
  runUntilIdle();
  indexIs(1, 1, 100);
  routeIs(red, 1, {vxlan("10.9.9.9")});
  EXPECT_FALSE(bound(100)) << "no MPLS pair";
  routeIs(red, 1, {vxlan("10.9.9.9"), mpls(11)});
  EXPECT_EQ(bound(100), pick(11)) << "the MPLS pair after a VXLAN one";
  routeIs(red, 1, {vxlan("10.9.9.9")});
  EXPECT_FALSE(bound(100)) << "the list lost its MPLS pair: the binding goes";
  // Binds again first, so that the null list has a binding to take away.
  routeIs(red, 1, {mpls(12)});
  red->mroute(route(1))->tunVersionInitIs(nullptr);
  EXPECT_FALSE(bound(100)) << "a null list";
  routeIs(red, 1, {});
  EXPECT_FALSE(bound(100)) << "an empty list";
  // A fresh binding once more, this time for the removal of the route itself.
  routeIs(red, 1, {mpls(13)});
  red->mrouteDel(route(1));
  EXPECT_FALSE(bound(100)) << "the route went";
}

TEST_F(CounterBindingTest, ACounterIndexMovingFromAToBBindsBThenUnbindsA) {
  routeIs(red, 1, {mpls(10)});
  auto sm = start();
  runUntilIdle();
  indexIs(1, 1, 100);
  // Attached after index 100 was bound, so the log holds only the operations of the move.
  BindingLog log(binding.get());
  indexIs(1, 1, 101);
  // The new index is written before the old one is removed, so the route has a binding at every
  // moment of the move.
  EXPECT_EQ(log.ops, (std::vector<std::pair<std::uint64_t, bool>>{{101, true}, {100, false}}));
  indexDel(1, 1);
  EXPECT_FALSE(bound(101)) << "the entry took its binding along although the route stays";
  EXPECT_TRUE(red->mrouteHas(route(1)));
}

TEST_F(CounterBindingTest, AnUnnamedVrfOrAnUnknownVrfBindsNothingAndATableThatGoesUnbindsItsRoutes) {
  auto sm = start();
  runUntilIdle();
  indexIs(7, 1, 700);  // VRF id 7 has no name
  routeIs(red, 2, {mpls(20)});
  routeIs(red, 3, {mpls(30)});
  indexIs(1, 2, 200);
  indexIs(1, 3, 300);
  EXPECT_FALSE(bound(700));
  ASSERT_TRUE(bound(200) && bound(300));
  // The index entries of routes 2 and 3 stay in the key map; losing the routes alone is enough to
  // unbind 200 and 300.
  v4->vrfMrouteTableDel(L3::VrfName("red"));
  EXPECT_FALSE(bound(200) || bound(300));
}

TEST_F(CounterBindingTest, StartUpEmptiesTheTableAndTheYieldingWalkRebuildsIt) {
  // No key map entry has index 999, so no later change would remove this binding; only the
  // emptying at creation does.
  binding->counterKeyMapEntryIs({CounterIndex(999), PlatformIndependentCounterKey(5)});  // left by an earlier run
  for (int n = 0; n < 6; ++n) {
    routeIs(red, n, {mpls(40 + n)});
    indexIs(1, n, 1000 + n);
  }
  // Makes the walk give way so early that one runOnce leaves it part way through the six entries.
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto sm = start();
  EXPECT_EQ(binding->counterKeyMapEntryCount(), 0u) << "emptied before the walks";
  Tumo::eventLoop().runOnce();
  auto const bookmark = sm->ipv4MrouteCounterKeyMapBookmark();
  EXPECT_NE(bookmark, MrouteCounterKey()) << "the walk yielded at a bookmark";
  EXPECT_LT(binding->counterKeyMapEntryCount(), 6u);
  // Six entries less this one leave five. The walk must go on from the next key, since the key it
  // remembered no longer has an entry.
  keyMap4->mrouteCounterKeyMapEntryDel(bookmark);  // the bookmarked entry goes between two slices
  runUntilIdle();
  EXPECT_TRUE(sm->walkComplete(Nivo::AddressFamily::ipv4));
  EXPECT_EQ(binding->counterKeyMapEntryCount(), 5u) << "the walk resumed at the entry after it";
  EXPECT_FALSE(bound(999));
}

// A corrupted read in the middle of the walk reschedules it at the next key: the later entries are bound.
TEST_F(CounterBindingTest, ACorruptionMidWalkResumesAtTheNextKey) {
  for (int n = 0; n < 6; ++n) {
    routeIs(red, n, {mpls(40 + n)});
    indexIs(1, n, 1000 + n);
  }
  // Set before the machine exists, so that its first walk runs into it. With once set, the
  // rescheduled walk gets through, and all six bindings show that no entry was lost.
  keyMap4->mrouteCounterKeyMapEntryColl().corruptionInjectIs({.onAdvanceAfter = 2, .once = true});
  auto sm = start();
  runUntilIdle();
  EXPECT_EQ(keyMap4->mrouteCounterKeyMapEntryColl().corruptionCount(), 1u);
  EXPECT_TRUE(sm->walkComplete(Nivo::AddressFamily::ipv4));
  EXPECT_EQ(binding->counterKeyMapEntryCount(), 6u);
}

TEST_F(CounterBindingTest, AnUnreadableTableAtTheWalksStartIsRetriedASecondLater) {
  routeIs(red, 1, {mpls(10)});
  indexIs(1, 1, 100);
  // Fails before the first entry is read, so there is no next key to go on from and the walk has
  // to be started again by a timer.
  keyMap4->mrouteCounterKeyMapEntryColl().corruptionInjectIs({.onIterStart = true, .once = true});
  auto sm = start();
  runUntilIdle();
  EXPECT_FALSE(bound(100));
  EXPECT_FALSE(sm->walkComplete(Nivo::AddressFamily::ipv4));
  // The first runUntilIdle returned with the retry still pending; moving the clock 1.5 seconds
  // passes the one-second delay.
  Tumo::eventLoop().advanceTime(1.5);
  runUntilIdle();
  EXPECT_EQ(bound(100), pick(10));
}

TEST_F(CounterBindingTest, DestroyingTheMachineLeavesTheBindings) {
  routeIs(red, 1, {mpls(10)});
  indexIs(1, 1, 100);
  auto sm = start();
  runUntilIdle();
  sm = nullptr;
  // With a live machine this removal would unbind index 100. That the binding survives shows both
  // that teardown left the table alone and that the key map is no longer followed.
  indexDel(1, 1);
  EXPECT_EQ(bound(100), pick(10));
}
