/*
 * Checks how TunConfigReviewSm keeps tunnel configurations in step with the version lists of the
 * tunnels in use. A Family supplies one address family's route tables and lists, while the fixture
 * owns a single set of configuration directories that the reviewers of both families share. A test
 * changes a list, a mark or a table's initialised flag and reads the configuration straight
 * afterwards, since the reviewer reacts within the call and no event loop runs. What changed
 * before the reviewer existed is settled by its full pass, which waits until no table is left
 * uninitialised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TunnelFixture.h"
#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"
#include "tunnel/TunConfigReviewSm.h"
#include "zel/Exception.h"

using namespace TunnelTest;
using Fanorel::TunConfigReviewSm;
using Fanorel::TunnelVersionListColl;
using Multicast::Tunnel::ConfigDir;
using Multicast::Tunnel::ConfigDirColl;
using Multicast::Tunnel::TunnelVersionListDirColl;

namespace {

// One family's route tables and version lists over the configuration directories of every kind.
struct Family {
  // Each kind's collection is reachable twice: the test changes it through lists, and the reviewer
  // finds the same object through versionLists. TunnelType::none gets no collection.
  explicit Family(Nivo::AddressFamily af) : tables(Vorn::make<Fanorel::MrouteTableColl>(af)) {
    for (auto t : {TunnelType::vxlanMcast, TunnelType::vxlanIR, TunnelType::vpls, TunnelType::mpls,
                   TunnelType::vxlanBum, TunnelType::gre, TunnelType::l2SubIntf}) {
      lists[static_cast<int>(t)] = Vorn::make<TunnelVersionListColl>();
      versionLists->tunnelVersionListCollIs(t, lists[static_cast<int>(t)]);
    }
  }
  // The kind's number is the index, so it must stay below the eight slots, and a kind the
  // constructor left out has no object to return.
  TunnelVersionListColl &list(TunnelType t) { return *lists[static_cast<int>(t)]; }
  // Versions go in one at a time, so a running reviewer can react to each intermediate state. With
  // no versions the tunnel still gets an empty list.
  void use(TunnelId const &id, std::initializer_list<std::uint64_t> versions) {
    auto l = list(id.tunnelType()).tunnelIs(id);
    for (auto v : versions) l->versionIs(v);
  }
  void unuse(TunnelId const &id) { list(id.tunnelType()).tunnelDel(id); }

  Vorn::Ptr<Fanorel::MrouteTableColl> tables;
  Vorn::Ptr<TunnelVersionListDirColl> versionLists = Vorn::make<TunnelVersionListDirColl>();
  Vorn::Ptr<TunnelVersionListColl> lists[8];
};

class TunConfigReview : public ::testing::Test {
 protected:
  TunConfigReview() {
    for (auto const &d :
         {Vorn::Ptr<ConfigDir>(vxlanDir), Vorn::Ptr<ConfigDir>(herDir), Vorn::Ptr<ConfigDir>(vplsDir),
          Vorn::Ptr<ConfigDir>(mplsDir), Vorn::Ptr<ConfigDir>(bumDir), Vorn::Ptr<ConfigDir>(greDir), l2Dir})
      configs->tunnelConfigDirIs(d);
  }
  void TearDown() override {
    // Trace levels and the ring buffer are reached through static calls and outlive a test; left
    // as they are, they would reach into the next test's counts.
    Vorn::Platform::traceReset();
    Flitlog::clear();
  }
  // The reviewer's ring-buffer lines that hold `part`.
  static std::size_t ringTraced(std::string const &part) {
    auto const lines = Flitlog::lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](Flitlog::Line const &l) {
      return l.handle == "TunnelConfigReview" && l.text.find(part) != std::string::npos;
    }));
  }
  Vorn::Ptr<TunConfigReviewSm> reviewer(Family &f) {
    return TunConfigReviewSm::TunConfigReviewSmIs(f.tables, f.versionLists, configs);
  }
  Vorn::Ptr<Multicast::Tunnel::Config> config(TunnelId const &id) { return configs->tunnelConfig(id); }
  Vorn::Ptr<Multicast::Tunnel::Config> configIs(TunnelId const &id) {
    return configs->tunnelConfigDir(id.tunnelType())->tunnelConfigIs(id);
  }

  Vorn::Ptr<ConfigDirColl> configs = Vorn::make<ConfigDirColl>();
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> vxlanDir =
      Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlan");
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> herDir =
      Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
  Vorn::Ptr<Fanorel::VplsPwEncapConfigDir> vplsDir = Vorn::make<Fanorel::VplsPwEncapConfigDir>("vpls");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mplsDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn");
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> bumDir =
      Vorn::make<Multicast::Vxlan::VxlanBumTunnelConfigDir>("bum");
  Vorn::Ptr<Fanorel::GreEncapActiveConfigInfo> greDir = Vorn::make<Fanorel::GreEncapActiveConfigInfo>("gre");
  Vorn::Ptr<ConfigDir> l2Dir = Vorn::make<ConfigDir>("l2sub", TunnelType::l2SubIntf);
  Family v4{Nivo::AddressFamily::ipv4};
};

}  // namespace

TEST_F(TunConfigReview, TheHighestVersionInUseBecomesActiveWhateverTheOrder) {
  auto sm = reviewer(v4);
  // In the third order 7 comes first and neither 0 nor 3 may lower it; deleting 7 leaves {0, 3},
  // so 3 becomes active. A round ends with the list and configuration gone, which lets the next
  // one reuse the tunnel.
  for (auto const &order : std::vector<std::vector<std::uint64_t>>{{3, 7}, {7, 3}, {7, 0, 3}}) {
    auto const id = gre("Tunnel1");
    configIs(id)->activeVersionIs(1);
    for (auto v : order) v4.use(id, {v});
    EXPECT_EQ(config(id)->activeVersion(), 7u);
    v4.list(TunnelType::gre).tunnel(id)->versionDel(7);
    EXPECT_EQ(config(id)->activeVersion(), 3u);
    v4.unuse(id);
    EXPECT_EQ(config(id), nullptr);
  }
}

// Whichever family's list changes, the other's versions count as much as its own.
TEST_F(TunConfigReview, TheActiveVersionIsTheHighestOverBothFamiliesWhicheverChangesLast) {
  Family v6{Nivo::AddressFamily::ipv6};
  auto sm4 = reviewer(v4);
  auto sm6 = reviewer(v6);
  struct Case {
    std::uint64_t v4, v6;
    bool v4Last;
  };
  int n = 0;
  // In Case{8, 2, false} the IPv6 list changes last and holds just 2, so its reviewer has to count
  // the IPv4 list's 8 as well. A new tunnel per case keeps lists left by earlier cases out of the
  // result.
  for (auto const &c : {Case{8, 2, true}, Case{8, 2, false}, Case{2, 8, true}, Case{2, 8, false}}) {
    auto const id = gre(("Tunnel" + std::to_string(++n)).c_str());
    SCOPED_TRACE(id.stringValue());
    configIs(id);
    if (c.v4Last) {
      v6.use(id, {c.v6});
      v4.use(id, {c.v4});
    } else {
      v4.use(id, {c.v4});
      v6.use(id, {c.v6});
    }
    EXPECT_EQ(config(id)->activeVersion(), 8u);
  }
}

TEST_F(TunConfigReview, AListOfOnlyZeroOrAnEmptyListLeavesTheConfigurationAndNoneIsCreated) {
  auto sm = reviewer(v4);
  configIs(vpls("Pseudowire1"))->activeVersionIs(4);
  v4.use(vpls("Pseudowire1"), {0});
  EXPECT_EQ(config(vpls("Pseudowire1"))->activeVersion(), 4u);
  v4.list(TunnelType::vpls).tunnel(vpls("Pseudowire1"))->versionDel(0);  // empty list
  // The list is empty but still entered, and for this reviewer that counts as use. The
  // configuration would go if the list itself were deleted.
  ASSERT_NE(config(vpls("Pseudowire1")), nullptr);
  EXPECT_EQ(config(vpls("Pseudowire1"))->activeVersion(), 4u);
  v4.use(gre("Tunnel8"), {5});
  EXPECT_EQ(config(gre("Tunnel8")), nullptr);
}

TEST_F(TunConfigReview, AnUnusedTunnelLosesItsConfigurationExceptKindsOneAndFourUntilMarked) {
  struct Case {
    TunnelId id;
    bool waitsForMark;
  };
  auto sm = reviewer(v4);
  // For five of the seven kinds, deleting the list removes the configuration at once. The
  // vxlanMcast and mpls ones must be both unused and marked.
  for (auto const &c : {Case{her("10.0.0.2"), false}, Case{vpls("Pseudowire2"), false}, Case{bum("10.0.0.5"), false},
                        Case{gre("Tunnel2"), false}, Case{l2sub("Ethernet1.7"), false}, Case{vxlan("10.0.0.1"), true},
                        Case{mpls(44), true}}) {
    SCOPED_TRACE(c.id.stringValue());
    configIs(c.id);
    v4.use(c.id, {2});
    EXPECT_EQ(config(c.id)->activeVersion(), 2u);
    v4.unuse(c.id);
    EXPECT_EQ(config(c.id) != nullptr, c.waitsForMark);
  }
  // Kind 1 goes the moment its owner marks it; a marked one still in use is only updated.
  config(vxlan("10.0.0.1"))->markedForDeletionIs(true);
  EXPECT_EQ(config(vxlan("10.0.0.1")), nullptr);
  configIs(vxlan("10.0.0.3"));
  v4.use(vxlan("10.0.0.3"), {6});
  config(vxlan("10.0.0.3"))->markedForDeletionIs(true);
  ASSERT_NE(config(vxlan("10.0.0.3")), nullptr);
  EXPECT_EQ(config(vxlan("10.0.0.3"))->activeVersion(), 6u);
  // The mark set earlier still holds, so the end of use completes the removal.
  v4.unuse(vxlan("10.0.0.3"));
  EXPECT_EQ(config(vxlan("10.0.0.3")), nullptr);
  // A marked MPLS configuration goes at its next review.
  config(mpls(44))->markedForDeletionIs(true);
  // The loop already deleted tunnel 44's list, so an empty one is entered and taken out again to
  // give the reviewer a change to react to.
  v4.use(mpls(44), {});
  v4.unuse(mpls(44));
  EXPECT_EQ(config(mpls(44)), nullptr);
}

TEST_F(TunConfigReview, TheFullPassWaitsForEveryTableIncludingTheL2FloodsetTable) {
  auto vrf = v4.tables->vrfMrouteTableIs(L3::VrfName("default"));
  auto red = v4.tables->vrfMrouteTableIs(L3::VrfName("red"));
  auto l2 = v4.tables->l2FloodsetTableIs("MiraL2");
  configIs(gre("Tunnel1"));
  configIs(gre("Tunnel2"))->activeVersionIs(1);
  v4.list(TunnelType::gre).tunnelIs(gre("Tunnel2"))->versionIs(9);  // before the reviewer: not reviewed
  auto sm = reviewer(v4);
  vrf->mroutesInitializedIs(true);
  red->mroutesInitializedIs(true);
  // Two of three tables are ready, which is not enough: a pass over half-filled lists would remove
  // tunnels whose use has yet to be entered.
  EXPECT_EQ(sm->reconcilePasses(), 0u);
  EXPECT_NE(config(gre("Tunnel1")), nullptr);
  l2->mroutesInitializedIs(true);
  // The last table starts the pass inside the call above. It removes Tunnel1, which no list names,
  // and raises Tunnel2 from 1 to 9.
  EXPECT_EQ(sm->reconcilePasses(), 1u);
  EXPECT_EQ(config(gre("Tunnel1")), nullptr);
  EXPECT_EQ(config(gre("Tunnel2"))->activeVersion(), 9u);
  // A new table alone starts no pass; a configuration added is not reviewed by itself.
  v4.tables->vrfMrouteTableIs(L3::VrfName("blue"))->mroutesInitializedIs(false);
  configIs(gre("Tunnel3"));
  EXPECT_EQ(sm->reconcilePasses(), 1u);
  EXPECT_NE(config(gre("Tunnel3")), nullptr);
}

TEST_F(TunConfigReview, WithoutTablesThePassRunsAtConstructionAndRemovalsMidPassSkipNothing) {
  for (int i = 0; i < 20; ++i) {
    auto const id = gre(("Tunnel" + std::to_string(i)).c_str());
    configIs(id);
    // Seven tunnels are in use (0, 3, 6, 9, 12, 15 and 18), and i + 1 keeps tunnel 0's version
    // above zero. The other 13 configurations are removed while the pass is going through their
    // directory.
    if (i % 3 == 0) v4.list(TunnelType::gre).tunnelIs(id)->versionIs(i + 1);
  }
  auto sm = reviewer(v4);
  EXPECT_EQ(sm->reconcilePasses(), 1u);
  EXPECT_EQ(greDir->tunnelConfigCount(), 7u);
  for (auto const &[id, c] : greDir->config()) EXPECT_NE(c->activeVersion(), 0u) << id.stringValue();
}

TEST_F(TunConfigReview, AKindZeroDirectoryWithAConfigurationFailsThePass) {
  auto none = Vorn::make<ConfigDir>("none", TunnelType::none);
  none->tunnelConfigIs(TunnelId());
  configs->tunnelConfigDirIs(none);
  // The family has no tables, so the pass runs during creation and its exception comes out of
  // reviewer().
  EXPECT_THROW(reviewer(v4), Zel::NoImplementationException);
}

TEST_F(TunConfigReview, SwitchedOffItReviewsNothing) {
  auto sm = reviewer(v4);
  configIs(gre("Tunnel1"));
  v4.use(gre("Tunnel1"), {3});
  sm->hasNotificationActiveIs(false);
  v4.unuse(gre("Tunnel1"));
  EXPECT_NE(config(gre("Tunnel1")), nullptr);
}

// Both families review the same directories: a tunnel one family uses stays for the other's reviewer.
TEST_F(TunConfigReview, AReviewerNeverRemovesOrLowersWhatTheOtherFamilyUses) {
  Family v6{Nivo::AddressFamily::ipv6};
  auto sm4 = reviewer(v4);
  auto sm6 = reviewer(v6);
  configIs(gre("Tunnel1"));
  configIs(vpls("Pseudowire1"));
  v4.use(gre("Tunnel1"), {8});
  v6.use(gre("Tunnel1"), {2});
  // The IPv6 reviewer reacts to the loss of its 2, but must find the IPv4 list's 8 and leave both
  // the configuration and its version alone.
  v6.unuse(gre("Tunnel1"));
  ASSERT_NE(config(gre("Tunnel1")), nullptr);
  EXPECT_EQ(config(gre("Tunnel1"))->activeVersion(), 8u);
  v6.use(vpls("Pseudowire1"), {5});
  // A full pass of the IPv4 reviewer over a tunnel only IPv6 uses.
  v4.tables->vrfMrouteTableIs(L3::VrfName("default"))->mroutesInitializedIs(true);
  // One pass ran at construction, when the family had no tables, and one when its first table
  // became initialised.
  EXPECT_EQ(sm4->reconcilePasses(), 2u);
  EXPECT_NE(config(vpls("Pseudowire1")), nullptr);
  EXPECT_NE(config(gre("Tunnel1")), nullptr);
  // Once the last family lets go, the configuration goes.
  v4.unuse(gre("Tunnel1"));
  EXPECT_EQ(config(gre("Tunnel1")), nullptr);
  sm6 = nullptr;  // a reviewer that goes no longer counts
  // The flag is already true, so it has to drop and rise again to start another pass. The IPv6
  // list still names Pseudowire1, but without its reviewer the IPv4 pass sees no use and removes
  // the configuration.
  v4.tables->vrfMrouteTableIs(L3::VrfName("default"))->mroutesInitializedIs(false);
  v4.tables->vrfMrouteTableIs(L3::VrfName("default"))->mroutesInitializedIs(true);
  EXPECT_EQ(config(vpls("Pseudowire1")), nullptr);
}

// The removals, and the full pass's directories or its missing directory collection, also reach the ring buffer.
TEST_F(TunConfigReview, RemovalsAndThePassOverTheDirectoriesReachTheRingBuffer) {
  // The level is set before the reviewer is made, because the pass whose lines are counted runs
  // during its creation.
  Vorn::Platform::traceLevelIs("TunnelConfigReview", 8);
  Flitlog::clear();
  configIs(gre("Tunnel1"));
  auto sm = reviewer(v4);
  EXPECT_EQ(ringTraced("doMaybeReconcileTunnelConfig TunnelConfigDir is "), 7u);
  EXPECT_EQ(ringTraced("updateTunnelConfig, delete tunnelConfig entry for greIntf, Tunnel1"), 1u);
  configIs(vpls("Pseudowire1"));
  v4.use(vpls("Pseudowire1"), {1});
  v4.unuse(vpls("Pseudowire1"));
  EXPECT_EQ(ringTraced("updateTunnelConfig, delete tunnelConfig entry for pwIntf, Pseudowire1"), 1u);

  // A null directory collection is accepted: the pass has nothing to go through and leaves this
  // one line.
  auto none = TunConfigReviewSm::TunConfigReviewSmIs(v4.tables, v4.versionLists, nullptr);
  EXPECT_EQ(ringTraced("doMaybeReconcileTunnelConfig TunnelConfigDirColl is Null "), 1u);
}
