#include <gtest/gtest.h>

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

IpGenRouteKey key(char const *g) {
  return IpGenRouteKey(Nivo::IpGenAddr(std::string_view("10.0.0.1")), Nivo::IpGenAddr(std::string_view(g)));
}
Bridging::VlanId vlan(unsigned v) { return Bridging::VlanId(v); }

class MrouteTableTest : public ::testing::Test {
 protected:
  Vorn::Ptr<MrouteTableColl> coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<MrouteTable> table = coll->vrfMrouteTableIs("default");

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
    auto const *p = c.previous<Vorn::Ptr<Mroute>>();
    previous.push_back(p ? p->get() : nullptr);
  });
  auto r = table->mrouteIs(key("239.1.1.1"));
  EXPECT_EQ(table->mrouteIs(key("239.1.1.1")), r);
  EXPECT_EQ(r->key(), key("239.1.1.1"));
  EXPECT_EQ(r->table(), table.get());
  EXPECT_EQ(table->mroute(key("239.1.1.1")), r);
  EXPECT_FALSE(table->mroute(key("239.1.1.2")));
  EXPECT_FALSE(table->mrouteDel(key("239.1.1.2")));

  EXPECT_EQ(table->mrouteDel(key("239.1.1.1")), r);
  EXPECT_EQ(r->table(), nullptr);
  EXPECT_EQ(previous, (std::vector<Mroute const *>{nullptr, r.get()}));
}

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
    EXPECT_FALSE(table->mrouteHas(c.key<IpGenRouteKey>()));
  });
  table->mrouteDelAll();
  EXPECT_EQ(removed, (std::vector<IpGenRouteKey>{key("239.1.1.1"), key("239.1.1.2"), key("239.1.1.3")}));
}

TEST_F(MrouteTableTest, CursorSurvivesRemovalOfItsRoute) {
  for (auto g : {"239.1.1.1", "239.1.1.2", "239.1.1.3"}) table->mrouteIs(key(g));
  auto cur = table->mrouteCursor(key("239.1.1.2"));
  EXPECT_EQ(cur, table->mrouteCursor(key("239.1.1.2")));
  EXPECT_EQ(cur.key(), key("239.1.1.2"));
  table->mrouteDel(key("239.1.1.2"));
  EXPECT_FALSE(cur.valid());
  cur.advance();
  ASSERT_FALSE(cur.done());
  EXPECT_EQ(cur.key(), key("239.1.1.3"));
  cur.advance();
  EXPECT_TRUE(cur.done());
  // Positioned at an absent key: the route after it.
  EXPECT_EQ(table->mrouteCursor(key("239.1.1.0")).key(), key("239.1.1.1"));
}

TEST_F(MrouteTableTest, RouteSettersPublishOnlyChanges) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  auto rec = Vorn::make<ChangeRecorder>(r.get());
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
  r->oifSetIs(nullptr);
  EXPECT_EQ(rec->names(), std::vector<std::string>{"oifSet"});
}

TEST_F(MrouteTableTest, VersionWrapsToOneNeverZero) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  EXPECT_EQ(r->version(), 0u);
  EXPECT_EQ(r->versionInc(), 1u);
  r->versionIs(0xFFFFFFFEu);
  EXPECT_EQ(r->versionInc(), 0xFFFFFFFFu);
  auto rec = Vorn::make<ChangeRecorder>(r.get());
  EXPECT_EQ(r->versionInc(), 1u);
  EXPECT_EQ(rec->count("version"), 1u);
  EXPECT_EQ(r->dfVersionInc(), 1u);
}

// A route table written by another process may hold VLAN numbers beyond 4094: they are kept as
// written and the typed getters refuse them with the range texts, so a reader can fail the route.
TEST_F(MrouteTableTest, OutOfRangeVlansThrowWhereConverted) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  r->acceptingVlanIdValueIs(5000);
  r->notifyingVlanIdValueIs(4095);
  r->fastdropValueIs(4095, oifSet("Ethernet1", 10));
  EXPECT_EQ(r->acceptingVlanIdValue(), 5000);
  for (auto const &read : std::vector<std::function<void()>>{[&] { r->acceptingVlanId(); },
                                                             [&] { r->notifyingVlanId(); }}) {
    try {
      read();
      FAIL() << "no exception";
    } catch (Zel::RangeException const &e) {
      EXPECT_STREQ(e.what(), "Bridging::VlanIdOrNone::value > 4094 not allowed");
    }
  }
  ASSERT_EQ(r->fastdrop().size(), 1u);
  std::uint16_t const stored = r->fastdrop().begin()->first;
  try {
    Bridging::VlanId{stored};
    FAIL() << "no exception";
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Bridging::VlanId::value < 1 or > 4094 not allowed");
  }
  EXPECT_TRUE(r->staticFastdropVlanId().isNone());
}

TEST_F(MrouteTableTest, FastdropsKeepTheTableCount) {
  auto counters = table->counters();
  auto rec = Vorn::make<ChangeRecorder>(counters.get());
  auto a = table->mrouteIs(key("239.1.1.1"));
  auto b = table->mrouteIs(key("239.1.1.2"));
  auto set = oifSet("Ethernet1", 10);
  a->fastdropIs(vlan(10), set);
  a->fastdropIs(vlan(10), set);  // unchanged
  a->fastdropIs(vlan(10), oifSet("Ethernet2", 10));  // replaced: still one fastdrop
  a->fastdropIs(vlan(20), set);
  b->fastdropIs(vlan(10), set);
  EXPECT_EQ(counters->fastdropCount(), 3u);
  EXPECT_EQ(a->fastdrop(vlan(20)), set);
  EXPECT_TRUE(a->fastdropHas(vlan(10)));
  EXPECT_FALSE(a->fastdropDel(vlan(30)));
  EXPECT_EQ(a->fastdropDel(vlan(20)), set);
  EXPECT_EQ(counters->fastdropCount(), 2u);
  a->doClearFastdrop();
  EXPECT_EQ(a->fastdropCount(), 0u);
  EXPECT_EQ(counters->fastdropCount(), 1u);
  // A removed route takes its fastdrops with it, and no longer counts.
  table->mrouteDel(key("239.1.1.2"));
  EXPECT_EQ(counters->fastdropCount(), 0u);
  b->fastdropIs(vlan(11), set);
  EXPECT_EQ(counters->fastdropCount(), 0u);
  EXPECT_EQ(rec->count("fastdropCount"), 6u);
}

TEST_F(MrouteTableTest, RoutesOutliveTheirTable) {
  auto r = table->mrouteIs(key("239.1.1.1"));
  coll->vrfMrouteTableDel("default");
  table.reset();
  EXPECT_EQ(r->table(), nullptr);
  r->fastdropIs(vlan(10), nullptr);  // ASan: no count into the gone table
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
  b->fastdropIs(vlan(10), nullptr);
  b->fastdropIs(vlan(10), oifSet("Ethernet1", 10));
  b->vlanFilterIs(1);
  b->vlanFilterIs(1);
  b->fastdropDelAll();
  EXPECT_EQ(brec->names(), (std::vector<std::string>{"fastdrop", "fastdrop", "vlanFilter", "fastdrop"}));
  EXPECT_EQ(table->boundaryMrouteDel(key("239.1.1.1")), b);
  auto cur = table->boundaryMrouteCursor();
  EXPECT_TRUE(cur.done());
}

TEST_F(MrouteTableTest, TableFlagsDirtyInfoAndBatchVersion) {
  auto rec = Vorn::make<ChangeRecorder>(table.get());
  EXPECT_FALSE(table->dirtyInfo());
  auto d = table->dirtyInfoIs();
  EXPECT_EQ(table->dirtyInfoIs(), d);
  EXPECT_NE(table->boundaryDirtyInfoIs(), d);
  table->mroutesInitializedIs(true);
  table->mroutesInitializedIs(true);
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
  EXPECT_FALSE(d->mrouteDirty(*r));
  r->dirtyIs(true);
  EXPECT_FALSE(d->mrouteDirty(*r));
  d->walkAllMroutesIs(true);
  EXPECT_TRUE(d->mrouteDirty(*r));
  EXPECT_TRUE(d->isDirty());
  EXPECT_EQ(d->mrouteDirtyInfoStr(*r), "(10.0.0.1, 239.1.1.1): dirty True walkAllMroutes True");
  EXPECT_FALSE(d->mrouteDirty(Vorn::PtrConst<Mroute>()));
  Fanorel::DirtyInfo other;
  other.mergeWith(*d);
  EXPECT_TRUE(other.walkAllMroutes());
  d->clear();
  EXPECT_FALSE(d->mrouteDirty(*r));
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
  EXPECT_EQ(red->af(), Nivo::AddressFamily::ipv6);
  EXPECT_EQ(coll->vrfMrouteTable("red"), red);
  EXPECT_FALSE(coll->vrfMrouteTable("blue"));
  EXPECT_EQ(coll->vrfMrouteTableDel("red"), red);
  EXPECT_FALSE(coll->vrfMrouteTableDel("red"));
  EXPECT_EQ(previous, (std::vector<MrouteTable const *>{nullptr, red.get()}));
}

TEST(MrouteTableCollTest, FloodsetTableAndInitialisation) {
  auto coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  EXPECT_EQ(coll->mrouteTables(), 0u);
  EXPECT_TRUE(coll->mroutesInitialized());
  auto rec = Vorn::make<ChangeRecorder>(coll.get());
  auto l2 = coll->l2FloodsetTableIs("MiraL2");
  EXPECT_EQ(coll->l2FloodsetTableIs("MiraL2"), l2);
  EXPECT_EQ(coll->floodsetTable(), l2);
  EXPECT_EQ(l2->vrfName(), L3::VrfName("MiraL2"));
  EXPECT_EQ(rec->count("l2FloodsetTable"), 1u);

  auto def = coll->vrfMrouteTableIs("default");
  EXPECT_EQ(coll->mrouteTables(), 2u);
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

TEST(MrouteTableCollTest, RouteKeyKindSets) {
  auto coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  auto rec = Vorn::make<ChangeRecorder>(coll.get());
  coll->supportedRouteKeyTypesIs(RouteKeyType::multicastFloodset);
  coll->supportedRouteKeyTypesIs(RouteKeyType::multicastFloodset);
  coll->skipProgrammingRouteKeyTypesIs(RouteKeyType::ethGroup);
  EXPECT_TRUE(coll->supportedRouteKeyTypesHas(RouteKeyType::multicastFloodset));
  EXPECT_FALSE(coll->supportedRouteKeyTypesHas(RouteKeyType::multicastV6Floodset));
  EXPECT_TRUE(coll->skipProgrammingRouteKeyTypesHas(RouteKeyType::ethGroup));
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
