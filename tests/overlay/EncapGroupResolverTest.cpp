/*
 * Runs the resolver machine that combines an IPv4 and an IPv6 group set into one merged set, and
 * compares the merged content after each step. The fixture owns all three sets. A test fills the
 * inputs, creates the machine, lets the event loop drain so its scans finish, then edits the
 * inputs and reads the result as text. In that text local prints as 1 and remote as 2.
 */
#include "overlay/EncapGroupResolverSm.h"

#include "OverlayFixture.h"

namespace {

using Fanorel::EncapGroupResolverSm;
using Fanorel::EncapGroupStatus;
using Irb::Multicast::Domain;
using OverlayTest::addr;

// Counts the merged set's changes per group.
struct GroupChanges : Zel::NotifieeConst {
  explicit GroupChanges(EncapGroupStatus const *s) : NotifieeConst(s) { notificationActiveIs(true); }
  // One total over all keys, so a count of zero means that no group at all was published in the
  // merged set.
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    if (a == EncapGroupStatus::attrGroup_) ++count;
  }
  int count = 0;
};

class EncapGroupResolverTest : public OverlayTest::OverlayTest {
 protected:
  Vorn::Ptr<EncapGroupStatus> v4 = EncapGroupStatus::EncapGroupStatusIs();
  Vorn::Ptr<EncapGroupStatus> v6 = EncapGroupStatus::EncapGroupStatusIs();
  Vorn::Ptr<EncapGroupStatus> merged = EncapGroupStatus::EncapGroupStatusIs();
  Vorn::Ptr<EncapGroupResolverSm> make() {
    auto sm = EncapGroupResolverSm::EncapGroupResolverSmIs(v4, v6, merged, async());
    runLoop();
    return sm;
  }
  void runLoop() { Tumo::eventLoop().runUntilIdle(); }
  std::string merge() const {
    std::string s;
    for (auto const &[g, d] : merged->groupColl()) s += g.stringValue() + "=" + std::to_string(int(d)) + " ";
    return s;
  }
};

TEST_F(EncapGroupResolverTest, Ipv4DomainWinsAndRemovalsMoveOrKeepTheEntry) {
  auto const g = addr("239.1.1.1");
  v4->groupIs(g, Domain::local);
  v6->groupIs(g, Domain::remote);
  v6->groupIs(addr("239.2.2.2"), Domain::remote);
  auto sm = make();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(merge(), "239.1.1.1=1 239.2.2.2=2 ");

  GroupChanges changes(merged.get());
  v6->groupIs(g, Domain::local);  // IPv4 holds it: nothing moves
  v6->groupDel(g);
  EXPECT_EQ(changes.count, 0);
  v6->groupIs(g, Domain::remote);
  // The entry goes from 1 to 2 in a single notification. A removal followed by an insertion would
  // count two and briefly show readers no entry.
  v4->groupDel(g);  // only IPv6 holds it now
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(merge(), "239.1.1.1=2 239.2.2.2=2 ");
  v6->groupDel(g);
  EXPECT_EQ(merge(), "239.2.2.2=2 ");
}

TEST_F(EncapGroupResolverTest, LeftoversOfAnEarlierResolverAreReconciledAndReleaseWritesNothing) {
  merged->groupIs(addr("239.9.9.9"), Domain::local);   // in neither set
  merged->groupIs(addr("239.1.1.1"), Domain::remote);  // wrong domain
  v4->groupIs(addr("239.1.1.1"), Domain::local);
  v6->groupIs(addr("ff0e::1"), Domain::remote);
  auto sm = make();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(merge(), "239.1.1.1=1 ff0e::1=2 ");

  sm->hasNotificationActiveIs(false);
  sm = nullptr;
  v4->groupDel(addr("239.1.1.1"));
  EXPECT_EQ(merge(), "239.1.1.1=1 ff0e::1=2 ");
  sm = make();  // a later resolver reconciles what the released one left
  EXPECT_EQ(merge(), "ff0e::1=2 ");
}

TEST_F(EncapGroupResolverTest, EmptyMergedSetNeedsNoDeletionScanAndNoChangeArrivesBeforeTheSecondPass) {
  // Created directly, because make() would drain the loop and leave no moment before the scans.
  auto sm = EncapGroupResolverSm::EncapGroupResolverSmIs(v4, v6, merged, async());
  v4->groupIs(addr("239.1.1.1"), Domain::local);  // before the scans ran
  EXPECT_EQ(merge(), "");
  runLoop();
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(merge(), "239.1.1.1=1 ");
}

TEST_F(EncapGroupResolverTest, NullSetIsRefused) {
  EXPECT_ANY_THROW(EncapGroupResolverSm::EncapGroupResolverSmIs(v4, nullptr, merged, async()));
  EXPECT_ANY_THROW(EncapGroupResolverSm::EncapGroupResolverSmIs(v4, v6, nullptr, async()));
}

}  // namespace
