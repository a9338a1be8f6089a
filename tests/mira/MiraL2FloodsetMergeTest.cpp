// The IPv4/IPv6 flood-set merge: one merged kind-2 route per key, the union of both families'
// sets under the tuning object's answers, flag bits 0 and 1 ORed, a version raised on every
// merge, deletion only when both inputs are gone, and other kinds ignored.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mira/MiraL2FloodsetMerge.h"
#include "state/route/MrouteTableColl.h"
#include "zel/Assert.h"
#include "zel/Construct.h"
#include "zel/Entity.h"
#include "zel/Exception.h"

namespace {

using Fanorel::MultiFloodsetMergeSm;
using Fanorel::PortVlan;
using Fanorel::PortVlanSet;
using Routing::Multicast::Fib::IpGenRouteKey;
namespace Fib = Routing::Multicast::Fib;

Nivo::IntfId intf(char const *n) { return Nivo::IntfId(n); }
IpGenRouteKey key(std::uint16_t v) { return Fib::makeRouteKeyMulticastFloodset(Bridging::VlanId(v)); }
// Sets encapIdBit beside the value 7, which is how this member differs from the plain port and
// VLAN pairs in the tuning test.
PortVlan encap(char const *port) { return PortVlan(intf(port), PortVlan::encapIdBit | 7u); }

class MergeTest : public ::testing::Test {
 protected:
  // Failed assertions are turned into exceptions, so the tests can expect them or their absence.
  // The flood-set tables have to be created before the factory is called, because it refuses a
  // null one. From then on the machine merges as soon as an input changes: the tests compare
  // results right after publishing, with no event loop to run.
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    for (auto *c : {v4.get(), v6.get(), merged.get()}) c->l2FloodsetTableIs("MiraL2");
    sm = Fanorel::multiFloodsetMergeSmFactory(v4->floodsetTable(), v6->floodsetTable(), helper, merged);
  }
  // Publishes a computed route (version raised) with the given members and flags.
  void publish(Fanorel::MrouteTableColl &coll, IpGenRouteKey const &k, std::vector<PortVlan> const &ms,
               std::uint8_t flags = 0, std::uint32_t version = 1) {
    PortVlanSet s;
    for (auto const &m : ms) s.portVlanIs(m);
    s.flagsIs(flags);
    s.acceptingVlanIdIs(k.vlanId().value());
    // Publishing a key again updates the route already there; a new route object appears under a
    // key once the old one has been deleted.
    auto const r = coll.floodsetTable()->mrouteIs(k);
    r->oifSetIs(coll.getOifSet(s));
    // Set last, since the version change is what starts a merge: raised earlier, it would merge
    // the previous member set. A second publication therefore needs another version, which is why
    // later calls pass 2.
    r->versionIs(version);
  }
  Vorn::Ptr<Fanorel::Mroute> out(IpGenRouteKey const &k) const { return merged->floodsetTable()->mroute(k); }
  // Reduces the merged set to port names. A missing route and an empty set both give an empty
  // result, so tests that care about the difference check out() as well, and duplicates have to be
  // looked for in the set's own size.
  std::set<std::string> ports(IpGenRouteKey const &k) const {
    std::set<std::string> p;
    if (auto const r = out(k); r && r->oifSet())
      for (auto const &m : r->oifSet()->pvSet()) p.insert(m.port.stringValue());
    return p;
  }

  Vorn::Ptr<Fanorel::MrouteTableColl> v4 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MrouteTableColl> v6 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv6);
  Vorn::Ptr<Fanorel::MrouteTableColl> merged = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MultiFloodsetMergeSmHelper> helper = Fanorel::multiFloodsetMergeSmHelperFactory("merge");
  // Declared after the tables and the helper, so the fixture lets go of the machine before it lets
  // go of them.
  Vorn::Ptr<MultiFloodsetMergeSm> sm;
};

TEST_F(MergeTest, TheMergedSetFollowsBothFamilies) {
  auto const k = key(10);
  // Version 0 stands for a route not yet computed; it still has to produce a merged route, though
  // one without members.
  publish(*v4, k, {}, 0, 0);
  ASSERT_TRUE(out(k));
  EXPECT_TRUE(ports(k).empty()) << "an uncomputed IPv4 route alone merges to the empty set";
  publish(*v4, k, {PortVlan(intf("Ethernet1"), 10), PortVlan(intf("Ethernet2"), 10)}, 0x01);
  EXPECT_EQ(ports(k), (std::set<std::string>{"Ethernet1", "Ethernet2"}));
  // The flags here are 0x06. Merged with 0x01 from IPv4 they give 0x03: bit 1 is taken over, while
  // 0x04 is lost because bits above the lowest two come from IPv4.
  publish(*v6, k, {PortVlan(intf("Ethernet2"), 10), PortVlan(intf("Ethernet3"), 10)}, 0x02 | 0x04);
  EXPECT_EQ(ports(k), (std::set<std::string>{"Ethernet1", "Ethernet2", "Ethernet3"}));
  auto const &set = out(k)->oifSet()->pvSet();
  EXPECT_EQ(set.size(), 3u) << "a member of both is held once";
  EXPECT_EQ(set.flags(), 0x03) << "bits 0 and 1 ORed, the others from IPv4";
  EXPECT_EQ(set.acceptingVlanId(), 10u);
  EXPECT_EQ(set.type(), 2u);
  EXPECT_EQ(out(k)->acceptingVlanIdValue(), 10u);

  v4->floodsetTable()->mrouteDel(k);
  EXPECT_EQ(ports(k), (std::set<std::string>{"Ethernet2", "Ethernet3"})) << "re-merged from IPv6 alone";
  v6->floodsetTable()->mrouteDel(k);
  EXPECT_FALSE(out(k)) << "both gone: the merged route goes";
  // The reactors kept for each key must go with their routes, or a later route under the same key
  // would meet a stale one.
  EXPECT_TRUE(sm->v4ChangeSm().empty());
  EXPECT_TRUE(sm->v6ChangeSm().empty());
}

TEST_F(MergeTest, TheTuningObjectDecidesTheIpv6Share) {
  // With the IPv6 share skipped, the edge setting lets Ethernet3 back in but still leaves out
  // Vxlan1, the member built with encapIdBit.
  struct Case {
    char const *name;
    bool skip, edge;
    std::set<std::string> ports;
  } const cases[] = {
      {"merged", false, false, {"Ethernet3", "Vxlan1"}},
      {"skipped", true, false, {}},
      {"skipped but edge and router ports", true, true, {"Ethernet3"}},
  };
  // Each case has a VLAN of its own, 20 to 22, so its route is merged for the first time under
  // that case's settings and nothing depends on a changed setting reaching an existing route.
  std::uint16_t v = 20;
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // The settings go in before publish(), whose version change runs the merge that reads them.
    helper->skipV6MergeIs(c.skip);
    helper->mergeV6MrouterEdgeIs(c.edge);
    publish(*v6, key(v), {PortVlan(intf("Ethernet3"), v), encap("Vxlan1")});
    EXPECT_EQ(ports(key(v)), c.ports);
    ++v;
  }
}

TEST_F(MergeTest, EveryMergeRaisesTheVersionAndOnlyKindTwoIsMerged) {
  auto const k = key(10);
  publish(*v4, k, {PortVlan(intf("Ethernet1"), 10)});
  auto const version = out(k)->version();
  auto const oif = out(k)->oifSet();
  // Raises the input's version and leaves its members alone, so the merge yields the same set
  // object and a new version, which is all a reader of the merged route has to go by.
  v4->floodsetTable()->mroute(k)->versionIs(2);
  EXPECT_EQ(out(k)->version(), version + 1) << "unchanged set, still a new version";
  EXPECT_EQ(out(k)->oifSet(), oif);
  // Puts the merged version at its maximum. Adding one would wrap to 0, the value of an uncomputed
  // route, so the next merge has to give 1.
  out(k)->versionIs(0xffffffffu);
  v4->floodsetTable()->mroute(k)->versionIs(3);
  EXPECT_EQ(out(k)->version(), 1u);

  // One route of another kind goes into each family's table; the count stays at 1, the route for
  // key(10).
  publish(*v4, Fib::makeRouteKeyVlanFloodset(Bridging::VlanId(10)), {PortVlan(intf("Ethernet1"), 10)});
  publish(*v6, Fib::makeRouteKeyMulticastV6Floodset(Bridging::VlanId(10)), {PortVlan(intf("Ethernet1"), 10)});
  EXPECT_EQ(merged->floodsetTable()->mrouteCount(), 1u);
}

TEST_F(MergeTest, StartMergesWhatIsThereAndInputsAreRequired) {
  publish(*v4, key(30), {PortVlan(intf("Ethernet1"), 30)});
  publish(*v6, key(40), {PortVlan(intf("Ethernet2"), 40)});
  auto const other = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  other->l2FloodsetTableIs("MiraL2");
  // This second machine reads the same inputs but writes to a collection of its own, and both
  // routes must appear there without a further version change.
  auto const second = Fanorel::multiFloodsetMergeSmFactory(v4->floodsetTable(), v6->floodsetTable(), helper, other);
  EXPECT_EQ(other->floodsetTable()->mrouteCount(), 2u);
  EXPECT_THROW(Fanorel::multiFloodsetMergeSmFactory(nullptr, v6->floodsetTable(), helper, other),
               Zel::NullArgumentException);
  // A merged collection whose flood-set table was not created is refused just like a null input.
  auto const noTable = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  EXPECT_THROW(Fanorel::multiFloodsetMergeSmFactory(v4->floodsetTable(), v6->floodsetTable(), helper, noTable),
               Zel::NullArgumentException);
}

// While the machine does not listen (switched off, or a zombie) routes come, go and are replaced
// under their keys; switching it back on merges exactly the keys that changed, and a replaced
// route is followed as a removal and an addition, not refused as a second reactor.
TEST_F(MergeTest, ResumingReconcilesWithTheTablesAsTheyAre) {
  // Both ways of not listening share one signature, in which true means listening; the zombie call
  // takes the opposite value, hence the negation.
  struct Pause {
    char const *name;
    std::function<void(MultiFloodsetMergeSm &, bool)> listen;
  } const pauses[] = {
      {"switched off", [](MultiFloodsetMergeSm &m, bool on) { m.hasNotificationActiveIs(on); }},
      {"zombie", [](MultiFloodsetMergeSm &m, bool on) { m.zelDoZombieReactors(!on); }},
  };
  for (auto const &p : pauses) {
    SCOPED_TRACE(p.name);
    // The old machine is released before its tables are replaced. Fresh tables are needed for each
    // pass, as the one before leaves routes and versions behind that would upset the comparisons.
    sm = nullptr;
    v4 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    v6 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv6);
    merged = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    for (auto *c : {v4.get(), v6.get(), merged.get()}) c->l2FloodsetTableIs("MiraL2");
    sm = Fanorel::multiFloodsetMergeSmFactory(v4->floodsetTable(), v6->floodsetTable(), helper, merged);
    // One key for each thing that can happen during the pause, plus one to which nothing happens.
    auto const replaced = key(10), removed = key(20), added = key(30), bumped = key(40), untouched = key(50);
    publish(*v4, replaced, {PortVlan(intf("Ethernet1"), 10)});
    publish(*v6, removed, {PortVlan(intf("Ethernet2"), 20)});
    publish(*v4, bumped, {PortVlan(intf("Ethernet4"), 40)});
    publish(*v4, untouched, {PortVlan(intf("Ethernet5"), 50)});
    std::uint32_t const untouchedVersion = out(untouched)->version();

    p.listen(*sm, false);
    // The new route gets version 1, the same as the deleted one had. Comparing versions would miss
    // the change, so resuming has to notice that the route object itself is different.
    v4->floodsetTable()->mrouteDel(replaced);
    publish(*v4, replaced, {PortVlan(intf("Ethernet6"), 10)});
    v6->floodsetTable()->mrouteDel(removed);
    publish(*v6, added, {PortVlan(intf("Ethernet3"), 30)});
    publish(*v4, bumped, {PortVlan(intf("Ethernet7"), 40)}, 0, 2);
    EXPECT_EQ(ports(replaced), std::set<std::string>{"Ethernet1"}) << "not listening";

    // Resuming does the catching up within this call, so the merged table can be checked directly
    // after it.
    EXPECT_NO_THROW(p.listen(*sm, true));
    EXPECT_EQ(ports(replaced), std::set<std::string>{"Ethernet6"});
    EXPECT_FALSE(out(removed));
    EXPECT_EQ(ports(added), std::set<std::string>{"Ethernet3"});
    EXPECT_EQ(ports(bumped), std::set<std::string>{"Ethernet7"});
    EXPECT_EQ(out(untouched)->version(), untouchedVersion) << "an unchanged key is not merged again";
    ASSERT_TRUE(sm->v4ChangeSm().find(replaced));
    // The right set alone would not show which route is being followed, so the reactor is checked
    // for pointing at the new object.
    EXPECT_EQ((*sm->v4ChangeSm().find(replaced))->mroute(), v4->floodsetTable()->mroute(replaced).get());
    EXPECT_FALSE(sm->v6ChangeSm().find(removed));

    // The new route is followed, and its table's reaction takes it as it stands.
    publish(*v4, replaced, {PortVlan(intf("Ethernet8"), 10)}, 0, 2);
    EXPECT_EQ(ports(replaced), std::set<std::string>{"Ethernet8"});
    // Handling a key whose route is already followed must be harmless, as a repeated delivery
    // would do just that.
    EXPECT_NO_THROW(sm->handleV4Route(replaced));
  }
}

// A table reaction that finds another route under a key replaces the key's reactor.
TEST_F(MergeTest, ARouteReplacedUnderItsKeyIsARemovalAndAnAddition) {
  auto const k = key(10);
  publish(*v4, k, {PortVlan(intf("Ethernet1"), 10)});
  // Holding the deleted route keeps its address from being reused, which makes the pointer
  // comparison further down meaningful.
  auto const first = v4->floodsetTable()->mroute(k);
  // Switched off so that the replacement goes unnoticed and the reactor for the old route is still
  // in place when the handler is called.
  sm->hasNotificationActiveIs(false);
  v4->floodsetTable()->mrouteDel(k);
  publish(*v4, k, {PortVlan(intf("Ethernet2"), 10)});
  // Delivered as the table's reaction would deliver the key.
  EXPECT_NO_THROW(sm->handleV4Route(k));
  EXPECT_EQ(ports(k), std::set<std::string>{"Ethernet2"});
  EXPECT_NE((*sm->v4ChangeSm().find(k))->mroute(), first.get());
  // The inserter itself still refuses a second route for a present key.
  EXPECT_THROW(sm->v4ChangeSmIs(k, first, sm.get()), Zel::ReinstantiationException);
}

// A hardware agent may create both objects by type name: the machine from its four inputs, the
// tuning object in a directory under its name.
TEST_F(MergeTest, BothAreCreatableByTypeName) {
  auto const dir = Vorn::make<Zel::Dir>("agent");
  auto const tuning =
      Vorn::ptrCast<Fanorel::MultiFloodsetMergeSmHelper>(dir->createEntity("Fanorel::MultiFloodsetMergeSmHelper", "t"));
  ASSERT_TRUE(tuning);
  // Must be set before the machine is constructed, since construction already merges the routes
  // published below.
  tuning->skipV6MergeIs(true);
  auto const other = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  other->l2FloodsetTableIs("MiraL2");
  publish(*v4, key(50), {PortVlan(intf("Ethernet1"), 50)});
  publish(*v6, key(50), {PortVlan(intf("Ethernet2"), 50)});
  // The arguments are passed by position in the factory's order: IPv4 table, IPv6 table, tuning
  // object, merged collection. A list of the wrong length is refused, as the last check shows.
  auto const byName = Zel::construct<MultiFloodsetMergeSm>("Fanorel::MultiFloodsetMergeSm",
                                                           {v4->floodsetTable(), v6->floodsetTable(), tuning, other});
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->multiFloodsetMergeSmHelper(), tuning);
  auto const r = other->floodsetTable()->mroute(key(50));
  ASSERT_TRUE(r && r->oifSet());
  EXPECT_EQ(r->oifSet()->pvSet().size(), 1u) << "merged at once, the IPv6 share skipped by the tuning object";
  publish(*v4, key(50), {PortVlan(intf("Ethernet1"), 50), PortVlan(intf("Ethernet3"), 50)}, 0, 2);
  EXPECT_EQ(other->floodsetTable()->mroute(key(50))->oifSet()->pvSet().size(), 2u) << "and switched on";
  EXPECT_THROW(Zel::construct("Fanorel::MultiFloodsetMergeSm", {tuning, other}), Zel::ArgumentException);
}

}  // namespace
