// The route-table writers and the output-set writer on their own: what lands in the shared-memory
// tables, how it follows the route tables, de-duplicated sets, full tables, and a writer that takes
// up what an earlier one left.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PublishFixture.h"
#include "state/shm/L2MrouteShmemCfgWriterSm.h"
#include "state/shm/L3MrouteShmemCfgWriterSm.h"
#include "state/shm/OifSetSm.h"

namespace PublishTest {
namespace {

using Fanorel::L2MrouteShmemCfgWriterSm;
using Fanorel::L3MrouteShmemCfgWriterSm;
using Fanorel::MrouteShmemWriter;
using Pelgar::Multicast::MrouteVrfConfig;
using Pelgar::Multicast::Fib::MfibVrfName;

// Counts the publications of one attribute.
class Publications : public Zel::NotifieeConst {
 public:
  Publications(Zel::Notifier const *n, Zel::AttrId attr) : Zel::NotifieeConst(n), attr_(attr) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override { count += a == attr_; }
  int count = 0;

 private:
  Zel::AttrId attr_;
};

class ShmemWritersTest : public PublishFixture {
 protected:
  // One kind of writer with its table and the collection it writes into.
  struct Target {
    char const *name;
    std::function<Vorn::Ptr<MrouteShmemWriter>(ShmemWritersTest &)> make;
    std::function<Fanorel::MrouteTable &(ShmemWritersTest &)> table;
    std::function<ZelSharedMem::CollectionBase &(ShmemWritersTest &)> coll;
    std::function<ShmemMroute(ShmemWritersTest &, Key const &)> entry;
    std::function<std::size_t(ShmemWritersTest &)> size;
  };
  static std::vector<Target> targets() {
    return {
        {"L3", [](ShmemWritersTest &t) -> Vorn::Ptr<MrouteShmemWriter> { return t.l3Writer(); },
         [](ShmemWritersTest &t) -> Fanorel::MrouteTable & { return *t.table; },
         [](ShmemWritersTest &t) -> ZelSharedMem::CollectionBase & { return t.vrfConfig->routeColl(); },
         [](ShmemWritersTest &t, Key const &k) { return t.vrfConfig->route(k); },
         [](ShmemWritersTest &t) { return t.vrfConfig->routeCount(); }},
        {"L2", [](ShmemWritersTest &t) -> Vorn::Ptr<MrouteShmemWriter> { return t.l2Writer(); },
         [](ShmemWritersTest &t) -> Fanorel::MrouteTable & { return *t.floodsetTable; },
         [](ShmemWritersTest &t) -> ZelSharedMem::CollectionBase & { return t.l2Config->mrouteColl(); },
         [](ShmemWritersTest &t, Key const &k) { return t.l2Config->mroute(k); },
         [](ShmemWritersTest &t) { return t.l2Config->mrouteCount(); }},
    };
  }

  Vorn::Ptr<L3MrouteShmemCfgWriterSm> l3Writer() {
    return L3MrouteShmemCfgWriterSm::L3MrouteShmemCfgWriterSmIs(L3::VrfName("default"), table, vrfConfig, {}, dedup);
  }
  Vorn::Ptr<L2MrouteShmemCfgWriterSm> l2Writer() {
    return L2MrouteShmemCfgWriterSm::L2MrouteShmemCfgWriterSmIs(floodsetTable, l2Config, {}, dedup);
  }
  Vorn::Ptr<Fanorel::Mroute> route(Key const &key, Fanorel::PortVlanSet const &pvs) {
    return compute(*coll, *table, key, pvs);
  }
  // Withdrawals wait for the initialised route tables and run in the writer's task.
  void withdrawNow() {
    backlog->routesInitializedIs(true);
    Tumo::eventLoop().runUntilIdle();
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<Pelgar::Multicast::OifSetConfig> config = Vorn::make<Pelgar::Multicast::OifSetConfig>("config");
  Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> backlog = Vorn::make<Pelgar::Multicast::OifSetBacklog>();
  Vorn::Ptr<Pelgar::Multicast::OifSetDedupTable> dedup =
      Vorn::make<Pelgar::Multicast::OifSetDedupTable>(config, backlog);
  Vorn::Ptr<Pelgar::Multicast::OifSetSm> oifSetSm = Pelgar::Multicast::OifSetSm::OifSetSmIs(scheduler, dedup);
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MrouteTable> table = coll->vrfMrouteTableIs(L3::VrfName("default"));
  Vorn::Ptr<Fanorel::MrouteTable> floodsetTable = coll->l2FloodsetTableIs("MiraL2");
  Vorn::Ptr<Pelgar::Multicast::L3MrouteConfig> l3Config = Vorn::make<Pelgar::Multicast::L3MrouteConfig>("l3");
  Vorn::Ptr<MrouteVrfConfig> vrfConfig = l3Config->vrfConfigIs(MfibVrfName(L3::VrfName("default")));
  Vorn::Ptr<Vesk::Multicast::L2MrouteConfig> l2Config = Vorn::make<Vesk::Multicast::L2MrouteConfig>("l2");

  Key const r1 = sg("10.0.0.1", "239.1.1.1");
  Key const r2 = sg("10.0.0.2", "239.1.1.1");
  Key const r3 = sg("10.0.0.3", "239.1.1.1");
  Fanorel::PortVlanSet const setA = members({{"Ethernet1", 10}, {"Ethernet2", 10}});
  Fanorel::PortVlanSet const setB = members({{"Ethernet3", 20}});
};

TEST_F(ShmemWritersTest, RoutesLandInTheirTableAndFollowEveryChange) {
  Key const floodKey = Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10));
  for (auto const &t : targets()) {
    SCOPED_TRACE(t.name);
    auto &tbl = t.table(*this);
    Key const k1 = &tbl == table.get() ? r1 : floodKey;
    Key const k2 = &tbl == table.get() ? r2 : Key::makeRouteKeyVlanFloodset(Bridging::VlanId(20));
    auto const first = compute(*coll, tbl, k1, setA);
    first->acceptingVlanIdValueIs(10);
    first->versionInc();
    tbl.mrouteIs(k2);  // not computed yet: nothing to program
    auto const w = t.make(*this);

    // Copied at construction.
    ShmemMroute const e1 = t.entry(*this, k1);
    EXPECT_EQ(e1.key, k1);
    EXPECT_EQ(e1.version, first->version());
    EXPECT_EQ(e1.acceptingVlanId, 10);
    EXPECT_EQ(publishedSet(*config, e1.oifSetId), setA);
    EXPECT_EQ(t.entry(*this, k2), ShmemMroute());

    // Computed later: added.
    auto const second = compute(*coll, tbl, k2, setB);
    EXPECT_EQ(publishedSet(*config, t.entry(*this, k2).oifSetId), setB);

    // Another output set, then a new version.
    first->oifSetIs(coll->getOifSet(setB));
    EXPECT_EQ(t.entry(*this, k1).oifSetId, t.entry(*this, k2).oifSetId);
    first->versionInc();
    EXPECT_EQ(t.entry(*this, k1).version, first->version());

    // Removed.
    tbl.mrouteDel(k2);
    EXPECT_EQ(t.entry(*this, k2), ShmemMroute());
    EXPECT_EQ(t.size(*this), 1u);
    EXPECT_EQ(w->pendingCount(), 0u);
    tbl.mrouteDelAll();
  }
}

TEST_F(ShmemWritersTest, ARouteObjectReplacedUnderItsKeyIsFollowed) {
  route(r1, setA);
  auto const w = l3Writer();
  auto fresh = Vorn::make<Fanorel::Mroute>(r1);
  fresh->oifSetIs(coll->getOifSet(setB));
  for (int i = 0; i < 5; ++i) fresh->versionInc();
  table->mrouteIs(fresh);
  EXPECT_EQ(vrfConfig->route(r1).version, 5u);
  EXPECT_EQ(publishedSet(*config, vrfConfig->route(r1).oifSetId), setB);
  fresh->versionInc();
  EXPECT_EQ(vrfConfig->route(r1).version, 6u);
}

TEST_F(ShmemWritersTest, EqualSetsAreWrittenOnceAndWithdrawnOnlyWhenNoRouteUsesThem) {
  auto const w = l3Writer();
  route(r1, setA);
  route(r2, members({{"Ethernet2", 10}, {"Ethernet1", 10}}));  // the same members
  OifSetId const id = vrfConfig->route(r1).oifSetId;
  EXPECT_EQ(vrfConfig->route(r2).oifSetId, id);
  EXPECT_EQ(config->oifSetCount(), 1u);
  EXPECT_EQ(oifSetSm->writeCount(), 1u);
  EXPECT_EQ(dedup->refs(id), 2u);

  table->mrouteDel(r1);
  withdrawNow();
  EXPECT_EQ(publishedSet(*config, id), setA);  // r2 still uses it

  table->mrouteDel(r2);
  EXPECT_TRUE(config->oifSetHas(id));  // withdrawn in the task, not at once
  Tumo::eventLoop().runUntilIdle();
  EXPECT_FALSE(config->oifSetHas(id));
  EXPECT_EQ(dedup->size(), 0u);
  EXPECT_EQ(oifSetSm->withdrawCount(), 1u);
}

TEST_F(ShmemWritersTest, ASetUsedAgainBeforeItsWithdrawalKeepsItsId) {
  auto const w = l3Writer();
  backlog->routesInitializedIs(true);
  route(r1, setA);
  OifSetId const id = vrfConfig->route(r1).oifSetId;
  table->mrouteDel(r1);
  route(r2, setA);  // within the same turn
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(vrfConfig->route(r2).oifSetId, id);
  EXPECT_EQ(publishedSet(*config, id), setA);
  EXPECT_EQ(oifSetSm->writeCount(), 1u);
  EXPECT_EQ(oifSetSm->withdrawCount(), 0u);
}

// The de-duplication finds an interned set it met before by its address: equal sets interned
// apart share the id of their members, and an address never stands for another set, also once
// the set it stood for is no longer used and a new set may live where it lived.
TEST_F(ShmemWritersTest, InternedSetsShareTheIdOfTheirMembersAndNoAddressStandsForAnother) {
  backlog->routesInitializedIs(true);
  auto const t1 = Vorn::make<Fanorel::OifSetTable>();
  auto const t2 = Vorn::make<Fanorel::OifSetTable>();
  auto a1 = t1->oifSet(setA);
  auto a2 = t2->oifSet(setA);
  ASSERT_NE(a1.get(), a2.get());
  OifSetId const a = dedup->acquire(a1);
  EXPECT_EQ(dedup->acquire(a2), a);
  EXPECT_EQ(dedup->acquire(a1), a);
  EXPECT_EQ(dedup->acquire(setA), a);
  EXPECT_EQ(dedup->refs(a), 4u);
  auto const internOthers = [&](Fanorel::OifSetTable &t, std::uint16_t from) {
    std::vector<Vorn::PtrConst<Fanorel::OifSet>> others;
    for (std::uint16_t vlan = from; vlan < from + 8; ++vlan) {
      others.push_back(t.oifSet(members({{"Ethernet9", vlan}})));
      OifSetId const id = dedup->acquire(others.back());
      EXPECT_NE(id, a);
      EXPECT_EQ(dedup->entry(id)->members(), others.back()->pvSet());
    }
  };

  // The set met first goes from its table while its members are still used through the other.
  for (int i = 0; i < 3; ++i) dedup->release(a);
  a1.reset();
  internOthers(*t1, 100);
  EXPECT_EQ(dedup->refs(a), 1u);

  // The last use goes and the set is withdrawn.
  dedup->release(a);
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(dedup->refs(a), 0u);
  a2.reset();
  internOthers(*t1, 200);
  internOthers(*t2, 300);
  OifSetId const again = dedup->acquire(t1->oifSet(setA));
  EXPECT_NE(again, 0u);
  EXPECT_EQ(dedup->id(setA), again);
  EXPECT_EQ(dedup->entry(again)->members(), setA);
}

// The set met last is withdrawn: asked for again, it gets a new id that stands for its members.
TEST_F(ShmemWritersTest, ASetAskedForAgainAfterItsIdWasWithdrawnGetsANewIdWithItsMembers) {
  backlog->routesInitializedIs(true);
  auto const t = Vorn::make<Fanorel::OifSetTable>();
  auto const a = t->oifSet(setA);
  OifSetId const first = dedup->acquire(a);
  Tumo::eventLoop().runUntilIdle();
  ASSERT_TRUE(dedup->published(first));
  dedup->release(first);
  Tumo::eventLoop().runUntilIdle();
  ASSERT_EQ(dedup->size(), 0u);

  OifSetId const again = dedup->acquire(a);
  EXPECT_NE(again, first);
  ASSERT_NE(dedup->entry(again), nullptr);
  EXPECT_EQ(dedup->entry(again)->members(), setA);
  EXPECT_EQ(dedup->refs(again), 1u);
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(publishedSet(*config, again), setA);
}

TEST_F(ShmemWritersTest, AFullTableRefusesCountsAndTakesTheRouteOnceRoomIsFreed) {
  for (auto const &t : targets()) {
    SCOPED_TRACE(t.name);
    auto &tbl = t.table(*this);
    auto &target = t.coll(*this);
    target.capacityIs(2);
    auto const w = t.make(*this);
    Key const keys[] = {r1, r2, r3};
    for (Key const &k : keys) compute(*coll, tbl, k, setA);
    EXPECT_EQ(t.size(*this), 2u);
    EXPECT_EQ(target.capacityRefusals(), 1u);
    EXPECT_EQ(w->refusalCount(), 1u);
    EXPECT_TRUE(w->pendingHas(r3));
    // A change of the waiting route is refused again, still without a throw.
    tbl.mroute(r3)->versionInc();
    EXPECT_EQ(w->refusalCount(), 2u);

    tbl.mrouteDel(r1);
    EXPECT_EQ(t.entry(*this, r3).version, tbl.mroute(r3)->version());
    EXPECT_EQ(w->pendingCount(), 0u);
    EXPECT_EQ(t.size(*this), 2u);
    tbl.mrouteDelAll();
  }
}

TEST_F(ShmemWritersTest, ARouteWaitsForItsSetWhileTheSetTableIsFull) {
  config->oifSetColl().capacityIs(1);
  auto const w = l3Writer();
  route(r1, setA);
  route(r2, setB);
  EXPECT_EQ(oifSetSm->refusalCount(), 1u);
  EXPECT_TRUE(w->pendingHas(r2));
  EXPECT_FALSE(vrfConfig->routeHas(r2));  // never an id the set table does not hold

  table->mrouteDel(r1);  // set A is released, withdrawn once the route tables are initialised
  withdrawNow();
  OifSetId const id = vrfConfig->route(r2).oifSetId;
  EXPECT_EQ(publishedSet(*config, id), setB);
  EXPECT_EQ(w->pendingCount(), 0u);
  EXPECT_EQ(config->oifSetCount(), 1u);
}

TEST_F(ShmemWritersTest, ANewWriterTakesUpWhatAnEarlierOneLeft) {
  route(r1, setA);
  route(r2, setB);
  auto w = l3Writer();
  OifSetId const idA = vrfConfig->route(r1).oifSetId;
  w = nullptr;  // its entries stay
  EXPECT_TRUE(vrfConfig->routeHas(r1));
  table->mrouteDel(r2);  // while nobody writes

  Publications writes(vrfConfig.get(), MrouteVrfConfig::attrRoute_);
  w = l3Writer();
  EXPECT_FALSE(vrfConfig->routeHas(r2));
  EXPECT_EQ(vrfConfig->route(r1).oifSetId, idA);
  EXPECT_EQ(writes.count, 1);  // the removal only: r1's entry was already right
  withdrawNow();
  EXPECT_EQ(publishedSet(*config, idA), setA);
  EXPECT_EQ(config->oifSetCount(), 1u);  // B went with r2
  EXPECT_EQ(oifSetSm->writeCount(), 2u);
}

TEST_F(ShmemWritersTest, SetsLeftByAnEarlierRunAreWithdrawnOnceRoutesAreInitialized) {
  auto const left = Vorn::make<Pelgar::Multicast::OifSetEntry>(1, setB);
  config->oifSetIs(1, left);
  auto const w = l3Writer();
  route(r1, setA);
  OifSetId const id = vrfConfig->route(r1).oifSetId;
  EXPECT_NE(id, 1u);  // its id is not taken over
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(config->oifSetHas(1));
  withdrawNow();
  EXPECT_FALSE(config->oifSetHas(1));
  EXPECT_EQ(publishedSet(*config, id), setA);
}

TEST_F(ShmemWritersTest, SetsWaitForTheOutputSetWriter) {
  oifSetSm->hasNotificationActiveIs(false);
  auto const w = l3Writer();
  route(r1, setA);
  EXPECT_FALSE(vrfConfig->routeHas(r1));
  EXPECT_EQ(backlog->toWrite().size(), 1u);
  oifSetSm->hasNotificationActiveIs(true);
  EXPECT_EQ(publishedSet(*config, vrfConfig->route(r1).oifSetId), setA);
  EXPECT_TRUE(backlog->toWrite().empty());

  // Published while the route's writer is off: taken up when the writer comes back.
  oifSetSm->hasNotificationActiveIs(false);
  route(r2, setB);
  w->hasNotificationActiveIs(false);
  oifSetSm->hasNotificationActiveIs(true);
  EXPECT_FALSE(vrfConfig->routeHas(r2));
  w->hasNotificationActiveIs(true);
  EXPECT_EQ(publishedSet(*config, vrfConfig->route(r2).oifSetId), setB);
}

TEST_F(ShmemWritersTest, AnUnreadableTargetIsRewrittenNotThrown) {
  vrfConfig->routeColl().corruptionInjectIs({.onLookup = true, .onIterStart = true});
  auto const w = l3Writer();
  route(r1, setA);
  vrfConfig->routeColl().corruptionInjectIs({});
  EXPECT_EQ(publishedSet(*config, vrfConfig->route(r1).oifSetId), setA);
  EXPECT_GT(vrfConfig->routeColl().corruptionCount(), 0u);
}

// A write counts only when it changes the target: the same route under a new object is left as
// it is (no count, no publication); an entry whose stored form cannot be read is written as if it
// were absent and counted, the corruption with it.
TEST_F(ShmemWritersTest, OnlyWritesThatChangeTheTargetAreCountedAndPublished) {
  Key const floodKey = Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10));
  for (auto const &t : targets()) {
    SCOPED_TRACE(t.name);
    auto &tbl = t.table(*this);
    Key const k = &tbl == table.get() ? r1 : floodKey;
    auto const w = t.make(*this);
    auto &c = t.coll(*this);
    Publications pubs(c.publisher(), c.attr());
    compute(*coll, tbl, k, setA);
    EXPECT_EQ(w->writeCount(), 1u);
    EXPECT_EQ(pubs.count, 1);

    auto fresh = Vorn::make<Fanorel::Mroute>(k);
    fresh->oifSetIs(coll->getOifSet(setA));
    fresh->versionInc();
    tbl.mrouteIs(fresh);
    EXPECT_EQ(w->writeCount(), 1u);
    EXPECT_EQ(pubs.count, 1);
    EXPECT_EQ(c.isCount(), 1u);

    c.corruptionInjectIs({.onLookup = true, .once = true});
    fresh->oifSetIs(coll->getOifSet(setB));
    EXPECT_EQ(w->writeCount(), 2u);
    EXPECT_EQ(pubs.count, 2);
    EXPECT_EQ(c.corruptionCount(), 1u);
    EXPECT_EQ(publishedSet(*config, t.entry(*this, k).oifSetId), setB);

    // Unreadable and equal: written as if absent. The VRF table compares by itself and publishes
    // nothing; the flood-set table stores and publishes what it is given.
    c.corruptionInjectIs({.onLookup = true, .once = true});
    auto same = Vorn::make<Fanorel::Mroute>(k);
    same->oifSetIs(coll->getOifSet(setB));
    same->versionInc();
    tbl.mrouteIs(same);
    EXPECT_EQ(w->writeCount(), 3u);
    EXPECT_EQ(c.corruptionCount(), 2u);
    EXPECT_EQ(pubs.count, &tbl == table.get() ? 2 : 3);
    EXPECT_EQ(w->pendingCount(), 0u);
    tbl.mrouteDelAll();
  }
}

// A writer that goes gives back its references route by route in key order, whatever order the
// routes came in and whichever routes the table lost while the writer was not listening: the
// sets it leaves unused reach the withdrawal list in that order.
TEST_F(ShmemWritersTest, AWriterThatGoesHandsItsSetsBackInKeyOrder) {
  struct Removals : Zel::NotifieeConst {
    explicit Removals(Pelgar::Multicast::OifSetBacklog const *b) : Zel::NotifieeConst(b) { notificationActiveIs(true); }
    void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
      auto const *b = static_cast<Pelgar::Multicast::OifSetBacklog const *>(notifier());
      if (a == Pelgar::Multicast::OifSetBacklog::attrToRemove_ && b->toRemoveHas(c.key<OifSetId>()))
        ids.push_back(c.key<OifSetId>());
    }
    std::vector<OifSetId> ids;
  };
  struct Case {
    char const *name;
    std::vector<Key> lostWhileOff;  // removed from the table while the writer is off
  };
  std::vector<Case> const cases{
      {"the table holds every route", {}},
      {"the middle key lost", {r2}},
      {"the first and the last key lost", {r1, r3}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    table->mrouteDelAll();
    auto w = l3Writer();
    route(r3, setA);
    route(r1, setB);
    route(r2, members({{"Ethernet4", 30}}));
    std::vector<OifSetId> const expected = {vrfConfig->route(r1).oifSetId, vrfConfig->route(r2).oifSetId,
                                            vrfConfig->route(r3).oifSetId};
    w->hasNotificationActiveIs(false);
    for (auto const &k : c.lostWhileOff) table->mrouteDel(k);
    auto const removals = Vorn::make<Removals>(backlog.get());
    w.reset();
    EXPECT_EQ(removals->ids, expected);
    EXPECT_EQ(vrfConfig->routeCount(), 3u);  // the entries stay
    removals->notificationActiveIs(false);
    vrfConfig->routeDelAll();
  }
}

TEST_F(ShmemWritersTest, NullInputsAreRefused) {
  Quorx::SmControl const control;
  EXPECT_THROW(Vorn::make<L3MrouteShmemCfgWriterSm>(L3::VrfName("default"), table, nullptr, control, dedup),
               Zel::NullArgumentException);
  EXPECT_THROW(Vorn::make<L2MrouteShmemCfgWriterSm>(nullptr, l2Config, control, dedup), Zel::NullArgumentException);
  EXPECT_THROW(Vorn::make<L2MrouteShmemCfgWriterSm>(floodsetTable, l2Config, control, nullptr),
               Zel::NullArgumentException);
  EXPECT_THROW(Vorn::make<Pelgar::Multicast::OifSetSm>(scheduler, nullptr), Zel::NullArgumentException);
}

}  // namespace
}  // namespace PublishTest
