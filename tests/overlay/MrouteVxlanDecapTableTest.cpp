// The VXLAN decapsulation table: a default-VRF route with an accepting VLAN, not sent to the CPU,
// whose (S,G) or (*,G) is a decap route has an entry (bud role with output members), through
// its route path, its decap-route path and the start; whichever path runs last gives the same
// table; the table outlives the machine.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OverlayFixture.h"
#include "overlay/MrouteVxlanDecapTableSm.h"
#include "state/pvset/OifSet.h"
#include "zel/Subscription.h"

namespace {

using namespace OverlayTest;
using Fanorel::GroupSourceMap;
using Fanorel::MrouteVxlanDecap;
using Fanorel::MrouteVxlanDecapTableSm;
using Routing::Multicast::IpTunnelDecapRoute;
using Routing::Multicast::UnderlayRoute;
using Key = Routing::Multicast::Fib::IpGenRouteKey;

class MrouteVxlanDecapTableTest : public OverlayTest::OverlayTest {
 protected:
  void TearDown() override {
    sm = nullptr;
    OverlayTest::OverlayTest::TearDown();
  }
  void start() { sm = MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(table, config, out); }
  static Key key(char const *s, char const *g) { return Key(addr(s), addr(g)); }
  // A route accepted on VLAN 10 whose output set has `members` members (none: no output set).
  Vorn::Ptr<Fanorel::Mroute> route(char const *s, char const *g, int members = 1, bool toCpu = false) {
    auto r = table->mrouteIs(key(s, g));
    r->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
    if (members >= 0) r->oifSetIs(oifs(members, toCpu));
    return r;
  }
  static Vorn::PtrConst<Fanorel::OifSet> oifs(int members, bool toCpu = false) {
    Fanorel::PortVlanSet pv;
    for (int i = 1; i <= members; ++i) pv.portVlanIs(Fanorel::PortVlan(intf(("Ethernet" + std::to_string(i)).c_str()), vid(10)));
    pv.toCpuIs(toCpu);
    return Vorn::make<Fanorel::OifSet>(pv);
  }
  void decap(char const *s, char const *g) { config->decapRouteIs(IpTunnelDecapRoute(UnderlayRoute(addr(s), addr(g)))); }
  void undecap(char const *s, char const *g) { config->decapRouteDel(UnderlayRoute(addr(s), addr(g))); }
  // The table as "S,G vlan bud" lines, keyed by route.
  std::map<std::string, std::string> entries() const {
    std::map<std::string, std::string> m;
    for (auto const &e : out->mrouteVxlanDecapColl())
      m[e.key.sourceAddr().stringValue() + "," + e.key.groupAddr().stringValue()] =
          std::to_string(e.value.vlanId) + (e.value.budRole ? " bud" : "");
    return m;
  }
  using Entries = std::map<std::string, std::string>;

  Vorn::Ptr<Fanorel::MrouteTable> table = Vorn::make<Fanorel::MrouteTable>(L3::VrfName("default"), Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::IpTunnelDecapConfig> config =
      Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decapConfig");
  Vorn::Ptr<Fanorel::MrouteVxlanDecapTable> out = Vorn::make<Fanorel::MrouteVxlanDecapTable>("decapTable");
  Vorn::Ptr<MrouteVxlanDecapTableSm> sm;
};

TEST_F(MrouteVxlanDecapTableTest, ACoveredRouteGetsItsAcceptingVlanAndTheBudRoleExactlyWithOutputMembers) {
  decap("0.0.0.0", "239.1.1.1");
  route("10.0.0.1", "239.1.1.1", 2);
  route("10.0.0.2", "239.1.1.1", 0);
  route("10.0.0.3", "239.1.1.1", -1);          // no output set
  route("10.0.0.4", "239.1.1.1", 1, true);     // to the CPU
  table->mrouteIs(key("10.0.0.5", "239.1.1.1"));  // no accepting VLAN
  route("10.0.0.6", "239.2.2.2");              // no decap route for its group
  start();
  EXPECT_EQ(entries(), (Entries{{"10.0.0.1,239.1.1.1", "10 bud"}, {"10.0.0.2,239.1.1.1", "10"}, {"10.0.0.3,239.1.1.1", "10"}}));
  EXPECT_TRUE(sm->initialized());
  EXPECT_EQ(sm->mrouteCount(), 6u);
}

TEST_F(MrouteVxlanDecapTableTest, ARouteThatStopsQualifyingLosesItsEntryAtItsNextVersion) {
  decap("0.0.0.0", "239.1.1.1");
  auto const r = route("10.0.0.1", "239.1.1.1");
  start();
  struct Step {
    char const *name;
    std::function<void()> change;
    Entries expected;
  };
  std::vector<Step> const steps{
      {"no accepting VLAN", [&] { r->acceptingVlanIdIs(Bridging::VlanIdOrNone()); }, {}},
      {"accepting VLAN 20", [&] { r->acceptingVlanIdIs(Bridging::VlanIdOrNone(20)); }, {{"10.0.0.1,239.1.1.1", "20 bud"}}},
      {"to the CPU", [&] { r->oifSetIs(oifs(1, true)); }, {}},
      {"no output members", [&] { r->oifSetIs(oifs(0)); }, {{"10.0.0.1,239.1.1.1", "20"}}},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    EXPECT_NE(entries(), s.expected) << "a field change alone is not a version";
    r->versionIs(r->version() + 1);
    EXPECT_EQ(entries(), s.expected);
  }
}

TEST_F(MrouteVxlanDecapTableTest, TheWildcardDecapRouteComingAndGoingRewritesEveryKnownRouteOfItsGroup) {
  route("10.0.0.1", "239.1.1.1");
  route("10.0.0.2", "239.1.1.1", 0);
  route("10.0.0.3", "239.3.3.3");
  start();
  EXPECT_EQ(entries(), Entries{});
  decap("0.0.0.0", "239.1.1.1");
  Entries const both{{"10.0.0.1,239.1.1.1", "10 bud"}, {"10.0.0.2,239.1.1.1", "10"}};
  EXPECT_EQ(entries(), both);
  undecap("0.0.0.0", "239.1.1.1");
  EXPECT_EQ(entries(), Entries{});
  decap("0.0.0.0", "239.1.1.1");
  EXPECT_EQ(entries(), both);
  decap("0.0.0.0", "239.9.9.9");  // a group without routes
  EXPECT_EQ(entries(), both);
}

// Decap (S1,G) only: whichever path runs last, only (S1,G) has an entry.
TEST_F(MrouteVxlanDecapTableTest, ASourceSpecificDecapRouteCoversOnlyItsOwnSourceOnEveryPath) {
  Entries const onlyS1{{"10.0.0.1,239.1.1.1", "10 bud"}};
  struct Order {
    char const *name;
    std::function<void(Vorn::Ptr<Fanorel::Mroute> const &, Vorn::Ptr<Fanorel::Mroute> const &)> run;
  };
  std::vector<Order> const orders{
      {"decap route last", [&](auto const &, auto const &) { decap("10.0.0.1", "239.1.1.1"); }},
      {"routes last",
       [&](auto const &s1, auto const &s2) {
         decap("10.0.0.1", "239.1.1.1");
         s1->versionIs(5);
         s2->versionIs(5);
       }},
      {"start last", [&](auto const &, auto const &) { decap("10.0.0.1", "239.1.1.1"); }},
  };
  for (auto const &o : orders) {
    SCOPED_TRACE(o.name);
    table->mrouteDelAll();
    config->decapRouteDelAll();
    out->mrouteVxlanDecapDelAll();
    sm = nullptr;
    auto const s1 = route("10.0.0.1", "239.1.1.1");
    auto const s2 = route("10.0.0.2", "239.1.1.1");
    bool const startLast = std::string(o.name) == "start last";
    if (!startLast) start();
    o.run(s1, s2);
    if (startLast) start();
    EXPECT_EQ(entries(), onlyS1);
    decap("0.0.0.0", "239.1.1.1");  // the wildcard then covers both
    EXPECT_EQ(entries().size(), 2u);
    undecap("0.0.0.0", "239.1.1.1");
    EXPECT_EQ(entries(), onlyS1);
    s2->versionIs(9);
    EXPECT_EQ(entries(), onlyS1);
  }
}

TEST_F(MrouteVxlanDecapTableTest, DeletingRoutesEmptiesTheReverseIndexSoALaterDecapChangeDoesNothing) {
  decap("0.0.0.0", "239.1.1.1");
  route("10.0.0.1", "239.1.1.1");
  route("10.0.0.2", "239.1.1.1");
  start();
  Nivo::IpGenPrefix const g(addr("239.1.1.1"), 32);
  ASSERT_NE(sm->groupSourceColl(g), nullptr);
  table->mrouteDel(key("10.0.0.1", "239.1.1.1"));
  EXPECT_EQ(entries(), (Entries{{"10.0.0.2,239.1.1.1", "10 bud"}}));
  EXPECT_EQ(sm->groupSourceColl(g)->source().size(), 1u);
  EXPECT_EQ(sm->mroute(key("10.0.0.1", "239.1.1.1")), nullptr);
  table->mrouteDel(key("10.0.0.2", "239.1.1.1"));
  EXPECT_EQ(entries(), Entries{});
  EXPECT_EQ(sm->groupSourceColl(g), nullptr);
  out->mrouteVxlanDecapIs(MrouteVxlanDecap(key("10.0.0.2", "239.1.1.1"), 10, false));  // a stray entry
  undecap("0.0.0.0", "239.1.1.1");
  EXPECT_EQ(entries().size(), 1u) << "no known route of the group: nothing is checked";
}

TEST_F(MrouteVxlanDecapTableTest, ARouteWithAShortGroupPrefixIsReachedOnlyByItsOwnChanges) {
  auto const r = table->mrouteIs(Key(Nivo::IpGenPrefix(), Nivo::IpGenPrefix(addr("239.1.1.0"), 24)));
  r->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
  start();
  decap("0.0.0.0", "239.1.1.0");
  EXPECT_EQ(entries(), Entries{});
  r->versionIs(2);
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(MrouteVxlanDecapTableTest, TheStartReconcilesWhatAnEarlierLifeLeftAndTheEndLeavesTheTable) {
  decap("0.0.0.0", "239.1.1.1");
  route("10.0.0.1", "239.1.1.1");
  out->mrouteVxlanDecapIs(MrouteVxlanDecap(key("10.0.0.1", "239.1.1.1"), 99, false));  // stale values
  out->mrouteVxlanDecapIs(MrouteVxlanDecap(key("10.0.0.7", "239.1.1.1"), 10, false));  // route gone
  start();
  Entries const now{{"10.0.0.1,239.1.1.1", "10 bud"}};
  EXPECT_EQ(entries(), now);
  sm = nullptr;
  EXPECT_EQ(entries(), now);
  table->mrouteDel(key("10.0.0.1", "239.1.1.1"));
  EXPECT_EQ(entries(), now) << "no machine, no change";
}

TEST_F(MrouteVxlanDecapTableTest, ReplacingARouteObjectChecksTheNewObject) {
  decap("0.0.0.0", "239.1.1.1");
  route("10.0.0.1", "239.1.1.1");
  start();
  auto fresh = Vorn::make<Fanorel::Mroute>(key("10.0.0.1", "239.1.1.1"));
  fresh->acceptingVlanIdIs(Bridging::VlanIdOrNone(30));
  table->mrouteIs(fresh);
  EXPECT_EQ(entries(), (Entries{{"10.0.0.1,239.1.1.1", "30"}}));
  EXPECT_EQ(sm->mroute(key("10.0.0.1", "239.1.1.1"))->mroute(), fresh.get());
}

// A version change files the route in the reverse index again, however its source left it.
TEST_F(MrouteVxlanDecapTableTest, AVersionChangeFilesTheRouteAgainWhateverEmptiedTheReverseIndex) {
  Nivo::IpGenPrefix const g(addr("239.1.1.1"), 32);
  Nivo::IpGenPrefix const s1(addr("10.0.0.1"), 32);
  struct Way {
    char const *name;
    std::function<void()> empty;
  };
  std::vector<Way> const ways{
      {"every group map dropped", [&] { sm->groupSourceCollDelAll(); }},
      {"the group map dropped", [&] { sm->groupSourceCollDel(g); }},
      {"the source dropped from its map", [&] { sm->groupSourceColl(g)->sourceDel(s1); }},
      {"every source dropped from its map", [&] { sm->groupSourceColl(g)->sourceDelAll(); }},
  };
  for (auto const &w : ways) {
    SCOPED_TRACE(w.name);
    table->mrouteDelAll();
    sm = nullptr;
    auto const r1 = route("10.0.0.1", "239.1.1.1");
    auto const r2 = route("10.0.0.2", "239.1.1.1");
    start();
    r1->versionIs(2);  // a first check through the route's own reactor
    w.empty();
    r1->versionIs(3);
    GroupSourceMap const *m = sm->groupSourceColl(g);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->source(s1));
    // The other route of the group is filed again by its own next check.
    r2->versionIs(3);
    EXPECT_EQ(sm->groupSourceColl(g)->source().size(), 2u);
  }
}

// A handler ahead of the machine in the same delivery may change the table again under the new
// key: the machine then follows the table as it is now, not the route the first change stored.
TEST_F(MrouteVxlanDecapTableTest, ARouteChangedAgainEarlierInItsDeliveryIsCheckedAsTheTableNowHasIt) {
  decap("0.0.0.0", "239.1.1.1");
  Key const k = key("10.0.0.1", "239.1.1.1");
  Nivo::IpGenPrefix const g(addr("239.1.1.1"), 32);
  auto const made = [&](int vlan) {
    auto r = Vorn::make<Fanorel::Mroute>(k);
    r->acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan));
    return r;
  };
  struct Earlier {
    std::function<void()> once;
    void onTable(Zel::AttrId, Zel::Change const &) {
      if (auto f = std::exchange(once, {})) f();
    }
  };
  Vorn::Ptr<Fanorel::Mroute> fresh;
  struct Case {
    char const *name;
    std::function<void()> act;
    Entries entries;
    bool followed;
  };
  std::vector<Case> const cases{
      {"removed", [&] { table->mrouteDel(k); }, Entries{}, false},
      {"replaced",
       [&] {
         fresh = made(30);
         table->mrouteIs(fresh);
       },
       Entries{{"10.0.0.1,239.1.1.1", "30"}}, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    sm = nullptr;
    table->mrouteDelAll();
    out->mrouteVxlanDecapDelAll();
    Earlier earlier;
    Zel::Subscription<Earlier> sub(&earlier, &Earlier::onTable, table.get());
    sub.notificationActiveIs(true);
    start();
    earlier.once = c.act;
    table->mrouteIs(made(10));
    EXPECT_EQ(entries(), c.entries);
    MrouteVxlanDecapTableSm::ZelMroute const *r = sm->mroute(k);
    ASSERT_EQ(r != nullptr, c.followed);
    if (r) {
      EXPECT_EQ(r->mroute(), fresh.get());
    }
    EXPECT_EQ(sm->groupSourceColl(g) != nullptr, c.followed);
    sub.notificationActiveIs(false);
  }
}

// A route object the table no longer holds stands for nothing: a version change of it checks
// the table's route under its key (missed while notifications were off).
TEST_F(MrouteVxlanDecapTableTest, AStaleRouteObjectsVersionChecksTheTablesRoute) {
  decap("0.0.0.0", "239.1.1.1");
  auto const old = route("10.0.0.1", "239.1.1.1");
  auto const gone = route("10.0.0.2", "239.1.1.1");
  start();
  sm->hasNotificationActiveIs(false);
  auto fresh = Vorn::make<Fanorel::Mroute>(key("10.0.0.1", "239.1.1.1"));
  fresh->acceptingVlanIdIs(Bridging::VlanIdOrNone(30));
  table->mrouteIs(fresh);
  table->mrouteDel(key("10.0.0.2", "239.1.1.1"));
  sm->hasNotificationActiveIs(true);
  EXPECT_EQ(entries().size(), 2u) << "changes made while off are not heard";
  old->versionIs(7);
  gone->versionIs(7);
  EXPECT_EQ(entries(), (Entries{{"10.0.0.1,239.1.1.1", "30"}}));
  Nivo::IpGenPrefix const g(addr("239.1.1.1"), 32);
  ASSERT_NE(sm->groupSourceColl(g), nullptr);
  EXPECT_EQ(sm->groupSourceColl(g)->source().size(), 1u);
}

// A decap-route look-up that meets a corruption leaves the entry as it is and counts a drop,
// whether or not the configuration holds any decap route; once readable, the rule applies again.
TEST_F(MrouteVxlanDecapTableTest, AnUnreadableConfigurationKeepsTheEntryAndCountsADrop) {
  struct Case {
    char const *name;
    std::vector<std::pair<char const *, char const *>> decapRoutes;
    bool once;                   // only the first look-up fails
    std::uint64_t corruptions;   // reported by the check
    Entries readable;            // the table once the configuration reads again
  };
  Entries const covered{{"10.0.0.1,239.1.1.1", "10 bud"}};
  std::vector<Case> const cases{
      {"no decap route", {}, false, 2, {}},
      {"no decap route, one failed read", {}, true, 1, {}},
      {"another group's decap route", {{"0.0.0.0", "239.9.9.9"}}, false, 2, {}},
      {"the group's wildcard, one failed read", {{"0.0.0.0", "239.1.1.1"}}, true, 1, covered},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    sm = nullptr;
    table->mrouteDelAll();
    config->decapRouteDelAll();
    out->mrouteVxlanDecapDelAll();
    for (auto const &[s, g] : c.decapRoutes) decap(s, g);
    auto const r = route("10.0.0.1", "239.1.1.1");
    start();
    out->mrouteVxlanDecapIs(MrouteVxlanDecap(key("10.0.0.1", "239.1.1.1"), 99, false));  // what hardware holds
    auto &coll = config->decapRouteColl();
    std::uint64_t const corruptions = coll.corruptionCount();
    std::uint64_t const drops = sm->dropCount();
    coll.corruptionInjectIs({.onLookup = true, .once = c.once});
    r->versionIs(r->version() + 1);
    coll.corruptionInjectIs({});
    EXPECT_EQ(entries(), (Entries{{"10.0.0.1,239.1.1.1", "99"}}));
    EXPECT_EQ(coll.corruptionCount() - corruptions, c.corruptions);
    EXPECT_EQ(sm->dropCount() - drops, 1u);
    r->versionIs(r->version() + 1);
    EXPECT_EQ(entries(), c.readable);
  }
}

TEST_F(MrouteVxlanDecapTableTest, TheRouteTableAndTheOutputAreRequiredTheConfigurationIsNot) {
  EXPECT_THROW(MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(nullptr, config, out), Zel::NullArgumentException);
  EXPECT_THROW(MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(table, config, nullptr), Zel::NullArgumentException);
  route("10.0.0.1", "239.1.1.1");
  out->mrouteVxlanDecapIs(MrouteVxlanDecap(key("10.0.0.1", "239.1.1.1"), 10, false));
  sm = MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(table, nullptr, out);
  EXPECT_EQ(entries(), Entries{});
}

}  // namespace
