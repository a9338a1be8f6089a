/*
 * Pins down the contracts of the tunnel directories, the collections that hold one directory per
 * kind, and the iterator over a configuration directory. Entries are looked up by tunnel kind
 * first and by tunnel id within the kind's directory, and a miss at either step gives null.
 * Several tests attach a Changes recorder to a collection, so they verify how many notifications
 * an operation publishes as well as the state it leaves.
 */
#include <gtest/gtest.h>

#include "TunnelFixture.h"
#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/TunnelDirColl.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "zel/Exception.h"

using namespace TunnelTest;
using Multicast::Tunnel::ConfigDir;
using Multicast::Tunnel::ConfigDirColl;
using Multicast::Tunnel::StatusDirColl;
using Multicast::Tunnel::TunnelVersionListDirColl;

TEST(TunnelDirColl, EnteringTheSameDirectoryTwicePublishesOnceAndAnotherOfTheKindReplacesIt) {
  auto coll = Vorn::make<ConfigDirColl>();
  auto const changes = Vorn::make<Changes>(coll.get(), ConfigDirColl::attrTunnelConfigDir_);
  auto first = Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("a");
  coll->tunnelConfigDirIs(first);
  // Entering the directory that is already there is no change, so subscribers hear of it once.
  coll->tunnelConfigDirIs(first);
  EXPECT_EQ(changes->count, 1);
  auto second = Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("b");
  coll->tunnelConfigDirIs(second);
  EXPECT_EQ(changes->count, 2);
  EXPECT_EQ(coll->tunnelConfigDir(TunnelType::vxlanMcast), second);
  // The local pointer is the single reference left, which shows that replacing an entry drops the
  // collection's hold on the old directory.
  EXPECT_EQ(first->refCount(), 1u);  // released by the collection
  EXPECT_THROW(coll->tunnelConfigDirIs(nullptr), Zel::NullArgumentException);
  // Neither the refused null nor the removal of an absent kind publishes anything, so the count
  // stays at 2.
  EXPECT_EQ(coll->tunnelConfigDirDel(TunnelType::mpls), nullptr);
  EXPECT_EQ(changes->count, 2);
}

TEST(TunnelDirColl, ClearingWithSubscribersPublishesOneChangePerEntry) {
  auto coll = Vorn::make<StatusDirColl>();
  coll->tunnelStatusDirIs(Vorn::make<Fanorel::GreEncapStatusInfo>("g"));
  coll->tunnelStatusDirIs(Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("m"));
  // The recorder is attached after both directories were entered, so the 2 counted below come from
  // the clearing alone, one for gre and one for mpls.
  auto const changes = Vorn::make<Changes>(coll.get(), StatusDirColl::attrTunnelStatusDir_);
  coll->tunnelStatusDirDelAll();
  EXPECT_EQ(changes->count, 2);
  EXPECT_EQ(coll->tunnelStatusDirCount(), 0u);
}

TEST(TunnelDirColl, ANullVersionListCollectionRemovesOnlyAPresentEntry) {
  auto coll = Vorn::make<TunnelVersionListDirColl>();
  auto const changes = Vorn::make<Changes>(coll.get(), TunnelVersionListDirColl::attrTunnelVersionListColl_);
  coll->tunnelVersionListCollIs(TunnelType::gre, nullptr);
  // A null for an absent kind is no change. Entering a collection and then setting null publish
  // one change each, which gives the 2 below.
  EXPECT_EQ(changes->count, 0);
  coll->tunnelVersionListCollIs(TunnelType::gre, Vorn::make<Fanorel::TunnelVersionListColl>());
  coll->tunnelVersionListCollIs(TunnelType::gre, nullptr);
  EXPECT_EQ(changes->count, 2);
  EXPECT_EQ(coll->tunnelVersionListColl(TunnelType::gre), nullptr);
}

TEST(TunnelDirColl, TunnelConfigIsNullWithoutTheKindsDirectoryOrTheTunnel) {
  auto coll = Vorn::make<ConfigDirColl>();
  EXPECT_EQ(coll->tunnelConfig(gre("Tunnel1")), nullptr);
  auto dir = Vorn::make<Fanorel::GreEncapActiveConfigInfo>("gre");
  coll->tunnelConfigDirIs(dir);
  EXPECT_EQ(coll->tunnelConfig(gre("Tunnel1")), nullptr);
  auto const c = dir->tunnelConfigIs(gre("Tunnel1"));
  EXPECT_EQ(coll->tunnelConfig(gre("Tunnel1")), c);
  // The interface name is the same, but the id is of the vpls kind, for which the collection has
  // no directory.
  EXPECT_EQ(coll->tunnelConfig(vpls("Tunnel1")), nullptr);
}

TEST(TunnelConfigDir, RefusesATunnelOfAnotherKindAndCreatesItsOwnClass) {
  auto dir = Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
  EXPECT_THROW(dir->tunnelConfigIs(gre("Tunnel1")), Zel::Exception);
  // The refused tunnel must leave no half-made entry behind.
  EXPECT_EQ(dir->tunnelConfigCount(), 0u);
  auto const c = dir->vxlanMcastHerTunnelConfigIs(her("10.0.0.1"));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->smetPresent());
  // Asking again for an existing tunnel returns the same object, so callers can use the creator as
  // a lookup without losing state.
  EXPECT_EQ(dir->vxlanMcastHerTunnelConfigIs(her("10.0.0.1")), c);
  EXPECT_EQ(dir->tunnelConfigDel(her("10.0.0.2")), nullptr);  // absent: no-op
}

// The default matters to whoever removes unused configurations: a directory that waits keeps them
// until they are marked. Other directories have to be switched to this with waitForDeletionIs.
TEST(TunnelConfigDir, OnlyTheMplsDirectoryWaitsForDeletionByItself) {
  EXPECT_TRUE(Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("m")->waitForDeletion());
  EXPECT_FALSE(Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("h")->waitForDeletion());
  EXPECT_FALSE(Vorn::make<Fanorel::VplsPwEncapConfigDir>("v")->waitForDeletion());
}

TEST(TunnelConfigIterator, GoesOnWithTheNextConfigurationWhenTheCurrentOneIsRemoved) {
  auto dir = Vorn::make<Fanorel::GreEncapActiveConfigInfo>("gre");
  for (auto const *n : {"Tunnel1", "Tunnel2", "Tunnel3", "Tunnel4"}) dir->tunnelConfigIs(gre(n));
  std::vector<std::string> seen;
  Multicast::Tunnel::TunnelConfigIteratorConst it(*dir);
  // The first call places the iterator on the first configuration and the later ones move it on,
  // so the same call serves as start and step.
  for (it.updateConfigIterator(); !it.done(); it.updateConfigIterator()) {
    seen.push_back(it.tunnelId().stringValue());
    dir->tunnelConfigDel(it.tunnelId());
    // Tunnel3 is removed while the iterator still stands at Tunnel1, so it must not turn up later.
    // The current entry is removed in each round too, and Tunnel1, Tunnel2 and Tunnel4 are still
    // visited once each.
    if (seen.size() == 1) dir->tunnelConfigDel(gre("Tunnel3"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{gre("Tunnel1").stringValue(), gre("Tunnel2").stringValue(),
                                            gre("Tunnel4").stringValue()}));
}
