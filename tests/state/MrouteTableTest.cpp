/*
 * Checks the route tables of one address family: the collection with its VRF and flood-set tables,
 * the routes in them, and what each publishes when it changes. A recorder is attached to one
 * object at a time and the exact sequence of notices is compared, so silent repeats matter as much
 * as changes. The recurring rules are that a route is in one table at most, that the table's
 * fastdrop count and LAG file cover only routes inside it, and that a replaced object stays alive
 * until its notice is over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "state/dirty/DirtyInfo.h"
#include "state/route/BoundaryMroute.h"
#include "state/route/Mroute.h"
#include "state/route/MrouteTable.h"
#include "state/route/MrouteTableColl.h"
#include "tests/pkg/ChangeRecorder.h"
#include "zel/Exception.h"

namespace {

using Fanorel::Mroute;
using Fanorel::MrouteTable;
using Fanorel::MrouteTableColl;
using Fanorel::PortVlan;
using Fanorel::PortVlanSet;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyType;
using TestSupport::ChangeRecorder;

// One fixed source, so the keys of a test differ and sort by group alone.
IpGenRouteKey key(char const *g) {
  return IpGenRouteKey(Nivo::IpGenAddr(std::string_view("10.0.0.1")), Nivo::IpGenAddr(std::string_view(g)));
}
Bridging::VlanId vlan(unsigned v) { return Bridging::VlanId(v); }

class MrouteTableTest : public ::testing::Test {
 protected:
  // Declared before the table, which is made from it.
  Vorn::Ptr<MrouteTableColl> coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<MrouteTable> table = coll->vrfMrouteTableIs("default");

  // Asks the collection for the set, so equal contents give the same shared object. Tests that
  // compare pointers or expect silence rely on that.
  Vorn::PtrConst<Fanorel::OifSet> oifSet(char const *port, std::uint32_t v) {
    PortVlanSet s;
    s.portVlanIs(PortVlan(Nivo::IntfId(port), v));
    return coll->getOifSet(s);
  }
};

TEST_F(MrouteTableTest, MrouteIsCreatesOnceAndChangesCarryThePreviousRoute) {
  std::vector<Mroute const *> previous;
  auto rec = Vorn::make<ChangeRecorder>(table.get(), [&](Zel::AttrId attr, Zel::Change const &c) {
    if (attr != MrouteTable::attrMroute_) return;
    EXPECT_EQ(c.key<IpGenRouteKey>(), key("239.1.1.1"));
    // Null for a route newly added, the removed route for a deletion; the two cases are told apart
    // by it.
    auto const *p = c.previous<Vorn::Ptr<Mroute>>();
    previous.push_back(p ? p->get() : nullptr);
  });
  auto r = table->mrouteIs(key("239.1.1.1"));
  EXPECT_EQ(table->mrouteIs(key("239.1.1.1")), r);
  EXPECT_EQ(r->key(), key("239.1.1.1"));
  EXPECT_EQ(r->table(), table.get());
  EXPECT_EQ(table->mroute(key("239.1.1.1")), r);
  EXPECT_FALSE(table->mroute(key("239.1.1.2")));
  // An absent key gives null and no notice, which is why only two entries are expected at the end.
  EXPECT_FALSE(table->mrouteDel(key("239.1.1.2")));

  EXPECT_EQ(table->mrouteDel(key("239.1.1.1")), r);
  // The caller's reference keeps the removed route alive, but it no longer points back at the
  // table.
  EXPECT_EQ(r->table(), nullptr);
  EXPECT_EQ(previous, (std::vector<Mroute const *>{nullptr, r.get()}));
}

// The first round runs without a recorder and the second with one; both must empty the table and
// cut the routes loose.
TEST_F(MrouteTableTest, DelAllPublishesOneRemovalPerKeyOnlyWithSubscribers) {
  for (auto g : {"239.1.1.1", "239.1.1.2", "239.1.1.3"}) table->mrouteIs(key(g));
  auto kept = table->mroute(key("239.1.1.2"));
  table->mrouteDelAll();
  EXPECT_EQ(table->mrouteCount(), 0u);
  EXPECT_EQ(kept->table(), nullptr);

  for (auto g : {"239.1.1.1", "239.1.1.2", "239.1.1.3"}) table->mrouteIs(key(g));
  std::vector<IpGenRouteKey> removed;
  auto rec = Vorn::make<ChangeRecorder>(table.get(), [&](Zel::AttrId, Zel::Change const &c) {
    removed.push_back(c.key<IpGenRouteKey>());
    // Each key is already gone when its removal is announced, so a reader that looks it up finds
    // nothing.
    EXPECT_FALSE(table->mrouteHas(c.key<IpGenRouteKey>()));
  });
  table->mrouteDelAll();
  // The removals come in key order.
  EXPECT_EQ(removed, (std::vector<IpGenRouteKey>{key("239.1.1.1"), key("239.1.1.2"), key("239.1.1.3")}));
}

TEST_F(MrouteTableTest, CursorSurvivesRemovalOfItsRoute) {
  for (auto g : {"239.1.1.1", "239.1.1.2", "239.1.1.3"}) table->mrouteIs(key(g));
  auto cur = table->mrouteCursor(key("239.1.1.2"));
  EXPECT_EQ(cur, table->mrouteCursor(key("239.1.1.2")));
  EXPECT_EQ(cur.key(), key("239.1.1.2"));
  table->mrouteDel(key("239.1.1.2"));
  // The cursor remembers its key, not the route. After the removal it is no longer valid, but it
  // can still move on to the next greater key.
  EXPECT_FALSE(cur.valid());
  cur.advance();
  ASSERT_FALSE(cur.done());
  EXPECT_EQ(cur.key(), key("239.1.1.3"));
  cur.advance();
  // The third route was the last, so one more step ends the walk.
  EXPECT_TRUE(cur.done());
  // Positioned at an absent key: the route after it.
  EXPECT_EQ(table->mrouteCursor(key("239.1.1.0")).key(), key("239.1.1.1"));
}

TEST_F(MrouteTableTest, RouteSettersPublishOnlyChanges) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  auto rec = Vorn::make<ChangeRecorder>(r.get());
  // The two sets are held here so that the repeated writes pass the very same object.
  auto set = oifSet("Ethernet1", 10);
  auto other = oifSet("Ethernet2", 10);
  // Each setter twice: only the first publishes.
  auto twice = [](auto &&f) {
    f();
    f();
  };
  twice([&] { r->dirtyIs(true); });
  twice([&] { r->markedForDeletionIs(true); });
  twice([&] { r->versionIs(5); });
  twice([&] { r->dfVersionIs(2); });
  twice([&] { r->acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan(10))); });
  twice([&] { r->acceptingIntfIdIs(Nivo::IntfId("Vlan10")); });
  twice([&] { r->noRpfIs(true); });
  twice([&] { r->noRpfStatusIs(true); });
  // This publishes too, so the value of a new route is something other than notSet().
  twice([&] { r->rpaIdIs(Routing::Multicast::Fib::RpaIndex::notSet()); });
  twice([&] { r->oifSetIs(set); });
  twice([&] { r->notifyingVlanIdIs(Bridging::VlanIdOrNone(vlan(20))); });
  twice([&] { r->notifyOifSetIs(other); });
  twice([&] { r->staticFastdropVlanIdIs(Bridging::VlanIdOrNone(vlan(30))); });
  twice([&] { r->staticFastdropOifSetIs(other); });
  twice([&] { r->frrVlanIdIs(Bridging::VlanIdOrNone(vlan(40))); });
  twice([&] { r->frrOifSetIs(other); });
  twice([&] { r->mcastGroupRequestIdIs(9); });
  EXPECT_EQ(rec->names(),
            (std::vector<std::string>{"dirty", "markedForDeletion", "version", "dfVersion", "acceptingVlanId",
                                      "acceptingIntfId", "noRpf", "noRpfStatus", "rpaId", "oifSet", "notifyingVlanId",
                                      "notifyOifSet", "staticFastdropVlanId", "staticFastdropOifSet", "frrVlanId",
                                      "frrOifSet", "mcastGroupRequestId"}));
  // A different but equal set is the same shared object: no change.
  rec->clear();
  r->oifSetIs(oifSet("Ethernet1", 10));
  EXPECT_TRUE(rec->events.empty());
  // Giving up the set is a change like any other and publishes once.
  r->oifSetIs(nullptr);
  EXPECT_EQ(rec->names(), std::vector<std::string>{"oifSet"});
}

// The Vesk values and the tunnel sets are held apart from the record until their first value:
// the blank value on a new route publishes nothing, a value publishes once and reads back, and a
// reference taken before a write back to blank still reads the route's value after it.
TEST_F(MrouteTableTest, ValuesHeldApartPublishOnlyChangesAndStayReadable) {
  PortVlanSet tunnels;
  tunnels.portVlanIs(PortVlan(Nivo::IntfId("Ethernet3"), 20));
  // Three fields differ from a blank entry, so a comparison with either the value or the blank one
  // is meaningful.
  Vesk::Multicast::Fib::Route vesk(key("239.1.1.9"));
  vesk.iif = Nivo::IntfId("Vlan10");
  vesk.intfFlagsIs(1, 3);

  struct Case {
    // One row per value held apart. The functions hide its type, so sets and Vesk entries go
    // through the same steps.
    char const *attr;
    std::function<void(Mroute &, bool)> write;  // the value, or the blank one
    std::function<bool(Mroute const &)> holdsValue;
    // Gives the address of what the getter returns, so the test can see whether a later write
    // moved the value.
    std::function<void const *(Mroute const &)> where;
    // Reads through an address taken earlier, the way a caller holding the old reference would.
    std::function<bool(void const *)> blankAt;
  };
  // Builds a row from a getter and setter pair. The inner lambdas capture by value, because the
  // arguments are gone once the row is returned.
  auto const set = [](PortVlanSet const &(Mroute::*get)() const, void (Mroute::*put)(PortVlanSet const &),
                      PortVlanSet const &v, char const *attr) {
    return Case{attr, [=](Mroute &r, bool value) { (r.*put)(value ? v : PortVlanSet()); },
                [=](Mroute const &r) { return (r.*get)() == v; },
                [=](Mroute const &r) -> void const * { return &(r.*get)(); },
                [](void const *p) { return *static_cast<PortVlanSet const *>(p) == PortVlanSet(); }};
  };
  using VeskRoute = Vesk::Multicast::Fib::Route;
  auto const veskCase = [&](VeskRoute const &(Mroute::*get)() const, void (Mroute::*put)(VeskRoute const &),
                            char const *attr) {
    return Case{attr, [=](Mroute &r, bool value) { (r.*put)(value ? vesk : VeskRoute()); },
                [=](Mroute const &r) { return (r.*get)() == vesk; },
                [=](Mroute const &r) -> void const * { return &(r.*get)(); },
                [](void const *p) { return *static_cast<VeskRoute const *>(p) == VeskRoute(); }};
  };
  Case const cases[] = {
      set(&Mroute::tunnelPvSet, &Mroute::tunnelPvSetIs, tunnels, "tunnelPvSet"),
      set(&Mroute::mvpnTunnelPvSet, &Mroute::mvpnTunnelPvSetIs, tunnels, "mvpnTunnelPvSet"),
      veskCase(&Mroute::veskRoute, &Mroute::veskRouteIs, "veskRoute"),
      veskCase(&Mroute::lastSeenVeskRoute, &Mroute::lastSeenVeskRouteIs, "lastSeenVeskRoute"),
  };
  int n = 0;
  for (Case const &c : cases) {
    SCOPED_TRACE(c.attr);
    // A route of its own for each row, so that no earlier write has already made the storage the
    // row is about.
    auto r = table->mrouteIs(key(("239.2.0." + std::to_string(++n)).c_str()));
    auto rec = Vorn::make<ChangeRecorder>(r.get());
    // Writing the blank value to a new route is no change; the getter still has to return a
    // readable blank entry afterwards.
    c.write(*r, false);
    EXPECT_TRUE(rec->events.empty());
    EXPECT_TRUE(c.blankAt(c.where(*r)));
    c.write(*r, true);
    c.write(*r, true);
    EXPECT_EQ(rec->names(), std::vector<std::string>{c.attr});
    EXPECT_TRUE(c.holdsValue(*r));
    // Taken while the value is set. The write back to blank below has to empty this very storage;
    // releasing it would leave such references dangling.
    void const *const held = c.where(*r);
    c.write(*r, false);
    // Two notices in all: one for the value and one for the return to blank.
    EXPECT_EQ(rec->names(), (std::vector<std::string>{c.attr, c.attr}));
    EXPECT_EQ(c.where(*r), held);
    EXPECT_TRUE(c.blankAt(held));
  }
  // The Vesk entry and the last one computed are apart from each other.
  auto r = table->mrouteIs(key("239.2.1.1"));
  r->veskRouteIs(vesk);
  // The last seen entry is still blank although the current one has been written.
  EXPECT_EQ(r->lastSeenVeskRoute(), VeskRoute());
  r->lastSeenVeskRouteIs(vesk);
  r->veskRouteIs(VeskRoute());
  // The other way round: blanking the current entry leaves the last seen one as it was.
  EXPECT_EQ(r->lastSeenVeskRoute(), vesk);
}

// The Vesk box is made by whichever of the two values is written first and holds only that one,
// also in the memory of a box released with its route before.
TEST_F(MrouteTableTest, VeskBoxMadeByEitherWriteHoldsOnlyThatValue) {
  using VeskRoute = Vesk::Multicast::Fib::Route;
  VeskRoute vesk(key("239.3.0.1"));
  vesk.iif = Nivo::IntfId("Vlan10");
  vesk.intfFlagsIs(7, 1);
  // Two rounds with either value written first, so a box may be made where one with the opposite
  // value was released just before.
  for (int round = 0; round < 2; ++round) {
    for (bool lastSeenFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << "round " << round << (lastSeenFirst ? " lastSeen" : " current"));
      auto r = table->mrouteIs(key("239.3.0.1"));
      auto rec = Vorn::make<ChangeRecorder>(r.get());
      if (lastSeenFirst)
        r->lastSeenVeskRouteIs(vesk);
      else
        r->veskRouteIs(vesk);
      EXPECT_EQ(rec->names(), std::vector<std::string>{lastSeenFirst ? "lastSeenVeskRoute" : "veskRoute"});
      EXPECT_EQ(lastSeenFirst ? r->lastSeenVeskRoute() : r->veskRoute(), vesk);
      // The value not written reads as blank; anything left over from an earlier box would show up
      // here.
      EXPECT_EQ(lastSeenFirst ? r->veskRoute() : r->lastSeenVeskRoute(), VeskRoute());
      // The recorder keeps its route alive. Without this line the route and its box would outlast
      // the removal from the table.
      rec = nullptr;
      table->mrouteDel(r->key());
    }
  }
}

TEST_F(MrouteTableTest, VersionWrapsToOneNeverZero) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  EXPECT_EQ(r->version(), 0u);
  EXPECT_EQ(r->versionInc(), 1u);
  // Set just below the limit: 0xFFFFFFFE goes to 0xFFFFFFFF and then to 1. Zero is skipped because
  // it is what a new route has, so an incremented version never looks like one.
  r->versionIs(0xFFFFFFFEu);
  EXPECT_EQ(r->versionInc(), 0xFFFFFFFFu);
  auto rec = Vorn::make<ChangeRecorder>(r.get());
  EXPECT_EQ(r->versionInc(), 1u);
  // The wrap is published as one change; no step through zero is seen.
  EXPECT_EQ(rec->count("version"), 1u);
  // The DF version counts on its own and also starts from zero.
  EXPECT_EQ(r->dfVersionInc(), 1u);
}

// A route table written by another process may hold VLAN numbers beyond 4094: they are kept as
// written and the typed getters refuse them with the range texts, so a reader can fail the route.
TEST_F(MrouteTableTest, OutOfRangeVlansThrowWhereConverted) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  // The raw setter takes any number; 5000 is stored unchanged and is refused only by the typed
  // getter.
  r->acceptingVlanIdValueIs(5000);
  r->notifyingVlanIdValueIs(4095);
  r->fastdropValueIs(4095, oifSet("Ethernet1", 10));
  EXPECT_EQ(r->acceptingVlanIdValue(), 5000);
  // Both values are above 4094, so both getters must fail, and with the same text.
  for (auto const &read :
       std::vector<std::function<void()>>{[&] { r->acceptingVlanId(); }, [&] { r->notifyingVlanId(); }}) {
    try {
      read();
      FAIL() << "no exception";
    } catch (Zel::RangeException const &e) {
      EXPECT_STREQ(e.what(), "Bridging::VlanIdOrNone::value > 4094 not allowed");
    }
  }
  ASSERT_EQ(r->fastdrop().size(), 1u);
  // The fastdrop map is keyed by the raw number, so walking it cannot fail; the conversion to a
  // VLAN id does.
  std::uint16_t const stored = r->fastdrop().begin()->first;
  try {
    Bridging::VlanId{stored};
    FAIL() << "no exception";
  } catch (Zel::RangeException const &e) {
    // A plain VLAN id also refuses 0, unlike the form that can be none, hence the different text.
    EXPECT_STREQ(e.what(), "Bridging::VlanId::value < 1 or > 4094 not allowed");
  }
  // A fastdrop on an invalid VLAN does not leak into the static fastdrop VLAN.
  EXPECT_TRUE(r->staticFastdropVlanId().isNone());
}

TEST_F(MrouteTableTest, FastdropsKeepTheTableCount) {
  // Held apart from the table, so the count can be watched through each step.
  auto counters = table->counters();
  auto rec = Vorn::make<ChangeRecorder>(counters.get());
  auto a = table->mrouteIs(key("239.1.1.1"));
  auto b = table->mrouteIs(key("239.1.1.2"));
  auto set = oifSet("Ethernet1", 10);
  a->fastdropIs(vlan(10), set);
  a->fastdropIs(vlan(10), set);                      // unchanged
  a->fastdropIs(vlan(10), oifSet("Ethernet2", 10));  // replaced: still one fastdrop
  a->fastdropIs(vlan(20), set);
  b->fastdropIs(vlan(10), set);
  // Three: VLANs 10 and 20 on the first route and VLAN 10 on the second. The repeat and the
  // replacement added nothing.
  EXPECT_EQ(counters->fastdropCount(), 3u);
  EXPECT_EQ(a->fastdrop(vlan(20)), set);
  EXPECT_TRUE(a->fastdropHas(vlan(10)));
  // No such entry: null is returned and the count is not touched.
  EXPECT_FALSE(a->fastdropDel(vlan(30)));
  EXPECT_EQ(a->fastdropDel(vlan(20)), set);
  EXPECT_EQ(counters->fastdropCount(), 2u);
  a->doClearFastdrop();
  EXPECT_EQ(a->fastdropCount(), 0u);
  EXPECT_EQ(counters->fastdropCount(), 1u);
  // A removed route takes its fastdrops with it, and no longer counts.
  table->mrouteDel(key("239.1.1.2"));
  EXPECT_EQ(counters->fastdropCount(), 0u);
  // The route still accepts fastdrops of its own after its removal, but they no longer reach the
  // table's count.
  b->fastdropIs(vlan(11), set);
  EXPECT_EQ(counters->fastdropCount(), 0u);
  // Six changes: up to 1, 2 and 3, then down to 2, 1 and 0. Repeats, the replacement and the write
  // on the removed route are silent.
  EXPECT_EQ(rec->count("fastdropCount"), 6u);
}

// The LAG file: each route under the bits of its LAG word, as long as it is in the table.
TEST_F(MrouteTableTest, RoutesAreFiledUnderTheirLagBitsWhileInTheTable) {
  // Bits chosen directly instead of through interface names, so no hash decides which routes share
  // one.
  constexpr std::uint32_t b0 = 1u << 0, b3 = 1u << 3, b7 = 1u << 7;
  // Walks the file the way a caller would: the first route under any of the bits, then strictly
  // after the last key until null.
  auto const filed = [&](std::uint32_t bits) {
    std::vector<std::string> keys;
    for (auto const *k = table->lagRouteFirst(bits); k; k = table->lagRouteFrom(bits, *k, false))
      keys.push_back(k->pretty());
    return keys;
  };
  using Keys = std::vector<std::string>;
  auto a = table->mrouteIs(key("239.1.1.1"));
  auto b = table->mrouteIs(key("239.1.1.2"));
  auto c = table->mrouteIs(key("239.1.1.3"));
  a->lagFilterIs(b0 | b3);
  b->lagFilterIs(b3);
  c->lagFilterIs(b7);
  EXPECT_EQ(filed(b3), (Keys{a->key().pretty(), b->key().pretty()}));
  // Two bits give one merged walk in key order; b has neither bit and is left out.
  EXPECT_EQ(filed(b0 | b7), (Keys{a->key().pretty(), c->key().pretty()}));
  // With true the search may stop at the given key itself, which serves to resume at a route not
  // yet handled; with false it starts after it.
  ASSERT_NE(table->lagRouteFrom(b3 | b7, b->key(), true), nullptr);
  EXPECT_EQ(*table->lagRouteFrom(b3 | b7, b->key(), true), b->key());   // at the key
  EXPECT_EQ(*table->lagRouteFrom(b3 | b7, b->key(), false), c->key());  // after it, in the other bit
  // No later route has bit 3, so the walk ends, although c comes after b under another bit.
  EXPECT_EQ(table->lagRouteFrom(b3, b->key(), false), nullptr);

  a->lagFilterIs(b0);  // refiled: leaves bit 3
  EXPECT_EQ(filed(b3), Keys{b->key().pretty()});
  table->mrouteDel(b->key());
  // The only other route with bit 3 has left the table, and the file has let go of it as well.
  EXPECT_TRUE(filed(b3).empty());
  b->lagFilterIs(b7);  // out of the table: filed nowhere
  EXPECT_EQ(filed(b7), Keys{c->key().pretty()});

  // Another object under c's key: the old one leaves the file, the new one joins with its word.
  auto fresh = Vorn::make<Mroute>(c->key());
  // The word is set before the route enters the table, so joining has to file it under bits it
  // already has.
  fresh->lagFilterIs(b3);
  table->mrouteIs(fresh);
  EXPECT_TRUE(filed(b7).empty());
  EXPECT_EQ(filed(b3), Keys{c->key().pretty()});
  // The replaced route may change its word freely; under bit 0 the file still shows only a.
  c->lagFilterIs(b0 | b3 | b7);
  EXPECT_EQ(filed(b0), Keys{a->key().pretty()});
  table->mrouteDelAll();
  // All 32 bits are asked for, so one entry left under any of them would be found.
  EXPECT_EQ(table->lagRouteFirst(~0u), nullptr);
  EXPECT_EQ(table->lagRouteCount(3), 0u);
}

TEST_F(MrouteTableTest, RoutesOutliveTheirTable) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  coll->vrfMrouteTableDel("default");
  // The fixture holds a reference besides the collection's, and both must go before the table is
  // destroyed.
  table.reset();
  EXPECT_EQ(r->table(), nullptr);
  r->fastdropIs(vlan(10), nullptr);  // ASan: no count into the gone table
  // The fastdrop is kept on the route itself even though there is no table left to count it.
  EXPECT_EQ(r->fastdropCount(), 1u);
}

TEST_F(MrouteTableTest, BoundaryRoutes) {
  auto rec = Vorn::make<ChangeRecorder>(table.get());
  auto b = table->boundaryMrouteIs(key("239.1.1.1"));
  EXPECT_EQ(table->boundaryMrouteIs(key("239.1.1.1")), b);
  EXPECT_EQ(table->boundaryMroute(key("239.1.1.1")), b);
  EXPECT_EQ(rec->count("boundaryMroute"), 1u);
  auto brec = Vorn::make<ChangeRecorder>(b.get());
  b->fastdropIs(vlan(10), nullptr);  // a null entry is an entry
  EXPECT_TRUE(b->fastdropHas(vlan(10)));
  // The same null again is no change, so has and get answer different questions: an entry may
  // exist and hold null.
  b->fastdropIs(vlan(10), nullptr);
  b->fastdropIs(vlan(10), oifSet("Ethernet1", 10));
  b->vlanFilterIs(1);
  b->vlanFilterIs(1);
  b->fastdropDelAll();
  // Four notices: the null entry, its replacement by a set, the filter once, and the one entry
  // removed by fastdropDelAll().
  EXPECT_EQ(brec->names(), (std::vector<std::string>{"fastdrop", "fastdrop", "vlanFilter", "fastdrop"}));
  EXPECT_EQ(table->boundaryMrouteDel(key("239.1.1.1")), b);
  auto cur = table->boundaryMrouteCursor();
  // With the last boundary route gone, a cursor from the start is done at once and must not be
  // read.
  EXPECT_TRUE(cur.done());
}

TEST_F(MrouteTableTest, TableFlagsDirtyInfoAndBatchVersion) {
  auto rec = Vorn::make<ChangeRecorder>(table.get());
  // A table starts without a dirty info. The first dirtyInfoIs() makes it and publishes that;
  // later calls return the same one silently.
  EXPECT_FALSE(table->dirtyInfo());
  auto d = table->dirtyInfoIs();
  EXPECT_EQ(table->dirtyInfoIs(), d);
  // Routes and boundary routes have separate dirty infos, so clearing one leaves the marks of the
  // other.
  EXPECT_NE(table->boundaryDirtyInfoIs(), d);
  table->mroutesInitializedIs(true);
  table->mroutesInitializedIs(true);
  // An increment by 1 is always a change, so both calls publish, unlike the repeated flag above.
  EXPECT_EQ(table->mrouteBatchVersionInc(1), 1u);
  EXPECT_EQ(table->mrouteBatchVersionInc(1), 2u);
  EXPECT_EQ(rec->names(), (std::vector<std::string>{"dirtyInfo", "boundaryDirtyInfo", "mroutesInitialized",
                                                    "mrouteBatchVersion", "mrouteBatchVersion"}));
  EXPECT_EQ(table->vrfName(), L3::VrfName("default"));
  EXPECT_EQ(table->af(), Nivo::AddressFamily::ipv4);
}

TEST_F(MrouteTableTest, MrouteDirtyNeedsTheRouteAndTheWalkFlag) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  auto d = table->dirtyInfoIs();
  // Neither the route nor the walk flag is dirty yet. The next steps add one at a time, and only
  // both together match.
  EXPECT_FALSE(d->mrouteDirty(*r));
  r->dirtyIs(true);
  EXPECT_FALSE(d->mrouteDirty(*r));
  d->walkAllMroutesIs(true);
  EXPECT_TRUE(d->mrouteDirty(*r));
  EXPECT_TRUE(d->isDirty());
  EXPECT_EQ(d->mrouteDirtyInfoStr(*r), "(10.0.0.1, 239.1.1.1): dirty True walkAllMroutes True");
  // A null route is accepted and is never dirty, so callers may pass the result of a failed
  // lookup.
  EXPECT_FALSE(d->mrouteDirty(Vorn::PtrConst<Mroute>()));
  Fanorel::DirtyInfo other;
  other.mergeWith(*d);
  // The walk flag is carried over by the merge, so the object merged into would match the route as
  // well.
  EXPECT_TRUE(other.walkAllMroutes());
  d->clear();
  // The route itself is still dirty; the clear took only the flag, and that is enough to end the
  // match.
  EXPECT_FALSE(d->mrouteDirty(*r));
}

// Tells when the route object is destroyed.
class TrackedMroute : public Mroute {
 public:
  // Keeps only the address of the flag, which must therefore outlive the route.
  TrackedMroute(IpGenRouteKey const &k, bool *gone) : Mroute(k), gone_(gone) {}
  ~TrackedMroute() override { *gone_ = true; }

 private:
  bool *gone_;
};

TEST_F(MrouteTableTest, MrouteIsWithARouteReplacesItInOneNoticeAndReleasesTheOldOneAfter) {
  auto counters = table->counters();
  bool firstGone = false;
  auto first = Vorn::make<TrackedMroute>(key("239.1.1.1"), &firstGone);
  first->fastdropIs(vlan(10), oifSet("Ethernet1", 10));  // outside a table: counts nowhere
  first->fastdropIs(vlan(20), oifSet("Ethernet1", 20));
  EXPECT_EQ(counters->fastdropCount(), 0u);

  auto fresh = Vorn::make<Mroute>(key("239.1.1.1"));
  // One fastdrop against the first route's two, so the count tells which of the routes the table
  // holds.
  fresh->fastdropIs(vlan(30), oifSet("Ethernet1", 30));
  std::vector<Mroute const *> previous;
  auto rec = Vorn::make<ChangeRecorder>(table.get(), [&](Zel::AttrId attr, Zel::Change const &c) {
    if (attr != MrouteTable::attrMroute_) return;
    auto const *p = c.previous<Vorn::Ptr<Mroute>>();
    previous.push_back(p ? p->get() : nullptr);
    if (!p) return;
    // Readers see the new route in the table, the previous one out of it and still alive.
    EXPECT_FALSE(firstGone);
    EXPECT_EQ(table->mroute(c.key<IpGenRouteKey>()), fresh);
    // The old route has already left the table although the notice can still reach it through the
    // previous value.
    EXPECT_EQ((*p)->table(), nullptr);
    EXPECT_EQ(fresh->table(), table.get());
    EXPECT_EQ(counters->fastdropCount(), 1u) << "the count changes before the notice";
  });
  auto crec = Vorn::make<ChangeRecorder>(counters.get());

  EXPECT_EQ(table->mrouteIs(first), first);  // a new key: inserted
  EXPECT_EQ(first->table(), table.get());
  // The route arrives with two fastdrops, and both are counted on insertion.
  EXPECT_EQ(counters->fastdropCount(), 2u);
  // Kept for comparison only. After the replacement the object is destroyed and the pointer must
  // not be followed.
  Mroute const *firstRaw = first.get();
  first = nullptr;  // the table holds it alone

  EXPECT_EQ(table->mrouteIs(fresh), fresh);
  // The table held the last reference, so the old route goes during the call, but only after the
  // notice, as the check in the recorder shows.
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(previous, (std::vector<Mroute const *>{nullptr, firstRaw}));
  EXPECT_EQ(counters->fastdropCount(), 1u);
  // The replacement takes the count from 2 to 1 in one step; a reader never sees 0 or 3 in
  // between.
  EXPECT_EQ(crec->count("fastdropCount"), 2u) << "one count change per insertion";
  EXPECT_EQ(table->mrouteCount(), 1u);
  // The create-or-return form returns the replacement.
  EXPECT_EQ(table->mrouteIs(key("239.1.1.1")), fresh);
}

TEST_F(MrouteTableTest, ReplacedRouteKeepsItsReactorsButNoLongerCountsIntoTheTable) {
  auto old = table->mrouteIs(key("239.1.1.1"));
  old->fastdropIs(vlan(10), oifSet("Ethernet1", 10));
  // Attached to the old route and not to the table: replacing a route does not move its reactors
  // to the new one.
  auto oldRec = Vorn::make<ChangeRecorder>(old.get());
  auto fresh = Vorn::make<Mroute>(key("239.1.1.1"));
  table->mrouteIs(fresh);
  // The replacement has no fastdrops, so the old route's one is taken off in full.
  EXPECT_EQ(table->counters()->fastdropCount(), 0u);

  old->fastdropIs(vlan(20), oifSet("Ethernet1", 20));
  old->dirtyIs(true);
  EXPECT_EQ(oldRec->names(), (std::vector<std::string>{"fastdrop", "dirty"}));
  // Both writes took effect on the route and were published by it, yet it remains without a table.
  EXPECT_EQ(old->table(), nullptr);
  EXPECT_EQ(table->counters()->fastdropCount(), 0u);
  EXPECT_FALSE(fresh->dirty());

  fresh->fastdropIs(vlan(20), oifSet("Ethernet1", 20));
  EXPECT_EQ(table->mrouteDel(key("239.1.1.1")), fresh);
  EXPECT_EQ(table->counters()->fastdropCount(), 0u);
  // Put back into a table after leaving one, a route counts again.
  EXPECT_EQ(table->mrouteIs(old), old);
  // Both of its fastdrops count again: VLAN 10 from before the replacement and VLAN 20 added while
  // it was outside.
  EXPECT_EQ(table->counters()->fastdropCount(), 2u);
}

TEST_F(MrouteTableTest, RefusedOrRepeatedRouteReplacementChangesNothing) {
  auto present = table->mrouteIs(key("239.1.1.1"));
  // The same key, but in the table of another VRF. Its fastdrop would show in the count if the
  // refused insertion had got halfway.
  auto other = coll->vrfMrouteTableIs("red")->mrouteIs(key("239.1.1.1"));
  other->fastdropIs(vlan(10), oifSet("Ethernet1", 10));
  auto rec = Vorn::make<ChangeRecorder>(table.get());
  auto crec = Vorn::make<ChangeRecorder>(table->counters().get());

  // Giving the table the route it already holds is accepted and silent.
  EXPECT_EQ(table->mrouteIs(present), present);
  try {
    table->mrouteIs(Vorn::Ptr<Mroute>());
    FAIL() << "no exception";
  } catch (Zel::NullArgumentException const &e) {
    EXPECT_STREQ(e.what(), "null argument for Fanorel::MrouteTable::mroute");
  }
  EXPECT_THROW(table->mrouteIs(other), Zel::ArgumentException) << "a route is in one table at most";

  EXPECT_TRUE(rec->events.empty());
  // The counters have a recorder of their own, since a count changed and restored would not show
  // in its final value.
  EXPECT_TRUE(crec->events.empty());
  EXPECT_EQ(table->mroute(key("239.1.1.1")), present);
  EXPECT_EQ(present->table(), table.get());
  // The refusal also leaves the other table's route in place instead of moving it.
  EXPECT_EQ(other->table(), coll->vrfMrouteTable("red").get());
}

TEST_F(MrouteTableTest, BoundaryMrouteIsWithARouteReplacesItInOneNotice) {
  auto old = table->boundaryMrouteIs(key("239.1.1.1"));
  old->fastdropIs(vlan(10), nullptr);
  Fanorel::BoundaryMroute const *oldRaw = old.get();
  // The recorder has two uses: it keeps the old route alive, so the raw pointer stays valid, and
  // it proves that the route itself publishes nothing when replaced.
  auto oldRec = Vorn::make<ChangeRecorder>(old.get());
  old = nullptr;  // its reactor keeps it

  auto fresh = Vorn::make<Fanorel::BoundaryMroute>(key("239.1.1.1"));
  std::vector<Fanorel::BoundaryMroute const *> previous;
  auto rec = Vorn::make<ChangeRecorder>(table.get(), [&](Zel::AttrId attr, Zel::Change const &c) {
    // No other attribute may change, so a replacement has to arrive as this one notice and not as
    // a removal followed by an insertion.
    ASSERT_EQ(attr, MrouteTable::attrBoundaryMroute_);
    auto const *p = c.previous<Vorn::Ptr<Fanorel::BoundaryMroute>>();
    previous.push_back(p ? p->get() : nullptr);
    EXPECT_EQ(table->boundaryMroute(c.key<IpGenRouteKey>()), fresh);
  });
  EXPECT_EQ(table->boundaryMrouteIs(fresh), fresh);
  EXPECT_EQ(table->boundaryMrouteIs(fresh), fresh);  // the same object: silent
  EXPECT_EQ(table->boundaryMrouteIs(key("239.1.1.1")), fresh);
  EXPECT_THROW(table->boundaryMrouteIs(Vorn::Ptr<Fanorel::BoundaryMroute>()), Zel::NullArgumentException);
  // One entry for three calls: the repeated object and the lookup by key add no notice.
  EXPECT_EQ(previous, (std::vector<Fanorel::BoundaryMroute const *>{oldRaw}));
  EXPECT_EQ(table->boundaryMrouteCount(), 1u);
  EXPECT_TRUE(oldRec->events.empty());
}

TEST(MrouteTableCollTest, VrfTablesCarryThePreviousTable) {
  auto coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv6);
  std::vector<MrouteTable const *> previous;
  auto rec = Vorn::make<ChangeRecorder>(coll.get(), [&](Zel::AttrId attr, Zel::Change const &c) {
    if (attr != MrouteTableColl::attrVrfMrouteTable_) return;
    auto const *p = c.previous<Vorn::Ptr<MrouteTable>>();
    previous.push_back(p ? p->get() : nullptr);
  });
  auto red = coll->vrfMrouteTableIs("red");
  EXPECT_EQ(coll->vrfMrouteTableIs("red"), red);
  // A table takes the address family from its collection.
  EXPECT_EQ(red->af(), Nivo::AddressFamily::ipv6);
  EXPECT_EQ(coll->vrfMrouteTable("red"), red);
  EXPECT_FALSE(coll->vrfMrouteTable("blue"));
  EXPECT_EQ(coll->vrfMrouteTableDel("red"), red);
  // The second removal finds nothing and is silent, so two notices remain: made and removed.
  EXPECT_FALSE(coll->vrfMrouteTableDel("red"));
  EXPECT_EQ(previous, (std::vector<MrouteTable const *>{nullptr, red.get()}));
}

TEST(MrouteTableCollTest, FloodsetTableAndInitialisation) {
  auto coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  EXPECT_EQ(coll->mrouteTables(), 0u);
  // With no tables there is nothing to wait for, so an empty collection counts as initialised.
  EXPECT_TRUE(coll->mroutesInitialized());
  auto rec = Vorn::make<ChangeRecorder>(coll.get());
  auto l2 = coll->l2FloodsetTableIs("MiraL2");
  // Asking again for the same name returns the table already there, without a second notice.
  EXPECT_EQ(coll->l2FloodsetTableIs("MiraL2"), l2);
  EXPECT_EQ(coll->floodsetTable(), l2);
  EXPECT_EQ(l2->vrfName(), L3::VrfName("MiraL2"));
  EXPECT_EQ(rec->count("l2FloodsetTable"), 1u);

  auto def = coll->vrfMrouteTableIs("default");
  EXPECT_EQ(coll->mrouteTables(), 2u);
  // One table that is not ready is enough to hold the whole collection back.
  EXPECT_FALSE(coll->mroutesInitialized());
  def->mroutesInitializedIs(true);
  EXPECT_FALSE(coll->mroutesInitialized()) << "the flood-set table counts";
  l2->mroutesInitializedIs(true);
  EXPECT_TRUE(coll->mroutesInitialized());

  EXPECT_EQ(coll->l2FloodsetTableDel(), l2);
  EXPECT_FALSE(coll->l2FloodsetTable());
  EXPECT_EQ(coll->mrouteTables(), 1u);
  EXPECT_EQ(rec->count("l2FloodsetTable"), 2u);
}

// A table replaced in the collection is released after the notice: its destruction leaves its
// routes without a table, which shows when it went.
TEST(MrouteTableCollTest, TablesReplacedByObjectGoAfterTheirNotice) {
  auto coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  // Lets the VRF and flood-set tables go through the same steps. They differ in the attribute and
  // in whether the notice has a key and a previous table.
  struct Case {
    char const *name;
    std::function<Vorn::Ptr<MrouteTable>()> current;
    std::function<void(Vorn::Ptr<MrouteTable> const &)> set;
    Zel::AttrId attr;
    bool keyedWithPrevious;
  };
  for (auto const &c :
       {Case{"vrf", [&] { return coll->vrfMrouteTable("red"); }, [&](auto const &t) { coll->vrfMrouteTableIs(t); },
             MrouteTableColl::attrVrfMrouteTable_, true},
        Case{"floodset", [&] { return coll->l2FloodsetTable(); }, [&](auto const &t) { coll->l2FloodsetTableIs(t); },
             MrouteTableColl::attrL2FloodsetTable_, false}}) {
    SCOPED_TRACE(c.name);
    auto old = Vorn::make<MrouteTable>(L3::VrfName("red"), Nivo::AddressFamily::ipv4);
    c.set(old);
    EXPECT_EQ(c.current(), old);
    // A probe for the table's lifetime: its pointer back to the table turns null when the table is
    // destroyed.
    auto route = old->mrouteIs(key("239.1.1.1"));
    MrouteTable const *oldRaw = old.get();
    // The collection now holds the only reference, so the replacement is what destroys the table.
    old = nullptr;

    auto fresh = Vorn::make<MrouteTable>(L3::VrfName("red"), Nivo::AddressFamily::ipv4);
    std::vector<MrouteTable const *> previous;
    std::size_t notices = 0;
    auto rec = Vorn::make<ChangeRecorder>(coll.get(), [&](Zel::AttrId attr, Zel::Change const &ch) {
      ASSERT_EQ(attr, c.attr);
      ++notices;
      EXPECT_EQ(c.current(), fresh);
      EXPECT_EQ(route->table(), oldRaw) << "the previous table is alive during the notice";
      // The collection holds several VRF tables by name but one flood-set table, so only the VRF
      // notice has a key. The previous table is read only in that case.
      EXPECT_EQ(ch.hasKey(), c.keyedWithPrevious);
      if (c.keyedWithPrevious) previous.push_back(ch.previous<Vorn::Ptr<MrouteTable>>()->get());
    });
    c.set(fresh);
    c.set(fresh);  // the same table: silent
    EXPECT_EQ(notices, 1u);
    // The raw pointer stays valid up to the end of the notice and no further.
    EXPECT_EQ(route->table(), nullptr) << "the previous table is gone";
    EXPECT_EQ(previous,
              c.keyedWithPrevious ? std::vector<MrouteTable const *>{oldRaw} : std::vector<MrouteTable const *>{});
    EXPECT_EQ(c.current(), fresh);
  }
  // Both rows used the same collection, which now holds one VRF table and the flood-set table.
  EXPECT_EQ(coll->mrouteTables(), 2u);
  // The create-or-return forms keep a table given by object when its name matches.
  EXPECT_EQ(coll->vrfMrouteTableIs("red"), coll->vrfMrouteTable("red"));
  auto const l2 = coll->l2FloodsetTable();
  // The flood-set table was given as an object named red, so asking for that name finds it and
  // does not make a new one.
  EXPECT_EQ(coll->l2FloodsetTableIs("red"), l2);
}

TEST(MrouteTableCollTest, RefusedTablesChangeNothing) {
  auto coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  auto red = coll->vrfMrouteTableIs("red");
  auto l2 = coll->l2FloodsetTableIs("MiraL2");
  auto rec = Vorn::make<ChangeRecorder>(coll.get());
  // It has the name of the table already present, so accepting it by mistake would replace that
  // table and be noticed below.
  auto const v6 = Vorn::make<MrouteTable>(L3::VrfName("red"), Nivo::AddressFamily::ipv6);
  struct Case {
    char const *name;
    std::function<void()> call;
    bool null;  // a null-argument error, else an argument error
    char const *text;
  };
  for (auto const &c : {Case{"null vrf", [&] { coll->vrfMrouteTableIs(Vorn::Ptr<MrouteTable>()); }, true,
                             "null argument for Fanorel::MrouteTableColl::vrfMrouteTable"},
                        Case{"null floodset", [&] { coll->l2FloodsetTableIs(Vorn::Ptr<MrouteTable>()); }, true,
                             "null argument for Fanorel::MrouteTableColl::l2FloodsetTable"},
                        Case{"ipv6 vrf", [&] { coll->vrfMrouteTableIs(v6); }, false,
                             "Fanorel::MrouteTableColl::vrfMrouteTable: table red is of family ipv6, not ipv4"},
                        Case{"ipv6 floodset", [&] { coll->l2FloodsetTableIs(v6); }, false,
                             "Fanorel::MrouteTableColl::l2FloodsetTable: table red is of family ipv6, not ipv4"}}) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (Zel::Exception const &e) {
      // The two error types are told apart in both directions: a null argument must not also be
      // caught as an ArgumentException, and the other way round.
      EXPECT_EQ(dynamic_cast<Zel::NullArgumentException const *>(&e) != nullptr, c.null);
      EXPECT_EQ(dynamic_cast<Zel::ArgumentException const *>(&e) != nullptr, !c.null);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // A refusal has to come before any change, so nothing is published for the four calls.
  EXPECT_TRUE(rec->events.empty());
  EXPECT_EQ(coll->vrfMrouteTable("red"), red);
  EXPECT_EQ(coll->l2FloodsetTable(), l2);
}

TEST(MrouteTableCollTest, RouteKeyKindSets) {
  auto coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  auto rec = Vorn::make<ChangeRecorder>(coll.get());
  coll->supportedRouteKeyTypesIs(RouteKeyType::multicastFloodset);
  // The kind is already in the set, so the second call publishes nothing.
  coll->supportedRouteKeyTypesIs(RouteKeyType::multicastFloodset);
  coll->skipProgrammingRouteKeyTypesIs(RouteKeyType::ethGroup);
  EXPECT_TRUE(coll->supportedRouteKeyTypesHas(RouteKeyType::multicastFloodset));
  // Each kind is a member of its own: supporting one flood-set kind says nothing about the other.
  EXPECT_FALSE(coll->supportedRouteKeyTypesHas(RouteKeyType::multicastV6Floodset));
  EXPECT_TRUE(coll->skipProgrammingRouteKeyTypesHas(RouteKeyType::ethGroup));
  // Removing an absent kind reports false and is silent; the removal after it is the second skip
  // notice in the list.
  EXPECT_FALSE(coll->skipProgrammingRouteKeyTypesDel(RouteKeyType::vlanFloodset));
  EXPECT_TRUE(coll->skipProgrammingRouteKeyTypesDel(RouteKeyType::ethGroup));
  coll->computeFilteredEdgeOifSetIs(true);
  coll->computeFilteredEdgeOifSetIs(true);
  coll->setFilteredEdgeInOifSetIs(true);
  EXPECT_EQ(rec->names(), (std::vector<std::string>{"supportedRouteKeyTypes", "skipProgrammingRouteKeyTypes",
                                                    "skipProgrammingRouteKeyTypes", "computeFilteredEdgeOifSet",
                                                    "setFilteredEdgeInOifSet"}));
}

}  // namespace
