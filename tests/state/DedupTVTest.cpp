/*
 * Checks a table that hands out one shared list for equal sets of tunnel and version pairs, and
 * the collection that records which versions are in use. A list records its pairs when it is made
 * and withdraws them when its last holder lets go, even after the table is gone. The tests
 * therefore follow the reference counts closely: which pointer is dropped, and when, decides what
 * the collection still shows.
 */
#include <gtest/gtest.h>

#include "state/tunnel/DedupTV.h"

namespace {

using Fanorel::DedupTVList;
using Fanorel::DedupTVListTable;
using Fanorel::TunnelVersionListColl;
using Multicast::Tunnel::TunnelId;

TunnelId pw(char const *intf) { return TunnelId::fromVpls(Nivo::IntfId(intf)); }

class DedupTVTest : public ::testing::Test {
 protected:
  // Declared before the table, which takes it in its own initialiser; members are initialised in
  // this order.
  Vorn::Ptr<TunnelVersionListColl> use = Vorn::make<TunnelVersionListColl>();
  Vorn::Ptr<DedupTVListTable> table = Vorn::make<DedupTVListTable>(use);
  TunnelId const a = pw("Pseudowire1");
  TunnelId const b = pw("Pseudowire2");
};

TEST_F(DedupTVTest, EqualListsShareOneAndRecordTheirVersions) {
  auto l1 = table->dedup({{a, 1}, {b, 7}});
  // The pairs come in another order but make the same list, so the table stays at one entry.
  auto l2 = table->dedup({{b, 7}, {a, 1}});
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(table->size(), 1u);
  EXPECT_TRUE(l1->has(a, 1));
  // Another version of the same tunnel makes another list, and versions 1 and 2 of it are then
  // recorded side by side.
  auto l3 = table->dedup({{a, 2}});
  EXPECT_NE(l1, l3);
  ASSERT_TRUE(use->tunnel(a));
  EXPECT_TRUE(use->tunnel(a)->versionHas(1));
  EXPECT_TRUE(use->tunnel(a)->versionHas(2));
  EXPECT_TRUE(use->tunnel(b)->versionHas(7));
  EXPECT_EQ(table->useStatus(), use);
}

TEST_F(DedupTVTest, ARunFindsTheListOfItsPairsAndMakesOneOnlyForNewPairs) {
  auto const shared = table->dedup({{a, 1}, {b, 7}});
  Fanorel::detail::TunnelVersionRun run;
  run.insert({b, 7});
  run.insert({a, 1});
  // A repeated pair is dropped: three inserts leave two pairs.
  run.insert({b, 7});
  EXPECT_EQ(run.size(), 2u);
  EXPECT_EQ(table->dedup(run), shared);
  EXPECT_EQ(table->size(), 1u);
  // The run is still usable after the lookup and may grow; its third pair matches no list, so a
  // new one is made.
  run.insert({a, 2});
  auto const made = table->dedup(run);
  EXPECT_NE(made, shared);
  // The entries come out ordered by tunnel and then version, whatever the order of insertion.
  EXPECT_EQ(made->entries(), (DedupTVList::Entries{{a, 1}, {a, 2}, {b, 7}}));
  EXPECT_TRUE(use->tunnel(a)->versionHas(2));
  EXPECT_EQ(table->dedup({{a, 1}, {a, 2}, {b, 7}}), made);
  run.clear();
  EXPECT_TRUE(run.empty());
}

TEST_F(DedupTVTest, TheLastHolderWithdrawsItsVersions) {
  auto l1 = table->dedup({{a, 1}, {b, 7}});
  auto l2 = table->dedup({{a, 1}});  // shares (a, 1)
  // (a, 1) has two users and stays, while (b, 7) had only this one and goes together with its
  // tunnel entry.
  l1.reset();
  EXPECT_EQ(table->size(), 1u);
  EXPECT_TRUE(use->tunnel(a)->versionHas(1)) << "still used by the other list";
  EXPECT_FALSE(use->tunnel(b)) << "an unused tunnel loses its list";
  l2.reset();
  EXPECT_EQ(table->size(), 0u);
  EXPECT_EQ(use->tunnelCount(), 0u);
  // A new equal list is a new object and records again.
  auto l3 = table->dedup({{a, 1}});
  EXPECT_TRUE(use->tunnel(a)->versionHas(1));
}

TEST_F(DedupTVTest, ListsOutlivingTheTableStillWithdraw) {
  auto l = table->dedup({{a, 3}});
  // The list is cut loose from the table but keeps its hold on the use collection, where version 3
  // stays recorded until the list goes.
  table.reset();
  EXPECT_FALSE(l->inTable());
  EXPECT_TRUE(use->tunnel(a)->versionHas(3));
  l.reset();
  EXPECT_EQ(use->tunnelCount(), 0u);
}

TEST_F(DedupTVTest, PrettyAndNullCollection) {
  auto l = table->dedup({{a, 3}});
  EXPECT_EQ(l->pretty(), "[ " + a.stringValue() + ":3 ]");
  // With no collection the table still shares lists and simply records nothing, as the missing
  // version 9 shows.
  DedupTVListTable silent(nullptr);
  auto s = silent.dedup({{a, 9}});
  EXPECT_FALSE(use->tunnel(a)->versionHas(9));
  // Two empty lists are equal as well and share one object.
  EXPECT_EQ(silent.dedup(DedupTVList::Entries{}), silent.dedup(DedupTVList::Entries{}));
}

}  // namespace
