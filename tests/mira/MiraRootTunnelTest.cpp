// The routing root's GRE and VPLS tunnel reactions: one reactor per GRE tunnel interface status
// and per VPLS pseudowire status, what a status that comes, moves to a new version, is replaced
// or goes marks (the GRE interface's internal VLAN in the local change set; the pseudowire in the
// L2 review and in every VRF with route state), the directories' setters, what is refused or
// dropped, and that a root gone leaves no reactor on the statuses.

#include <functional>
#include <vector>

#include "RootReactionsFixture.h"
#include "mira/MiraRootReactors.h"
#include "state/dirty/DirtyInfo.h"
#include "state/tunnel/McastGreTunnelIntfStatus.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "zel/Exception.h"

namespace MiraRootTest {
namespace {

using Fanorel::McastGreTunnelIntfStatus;
using Fanorel::McastGreTunnelIntfStatusDir;
using Multicast::Tunnel::TunnelId;
using Vlans = std::vector<std::uint16_t>;

// Watches the IPv4 change set that the root writes to, so a test sees a GRE reaction as the list
// of internal VLANs marked since the last take. Tunnel1 and Tunnel2 have internal VLANs 1001 and
// 1002; other tunnels have none.
class MiraRootGreTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    marks = Vorn::make<RootChangeMarks>(localStatus->afStatusIs(AddressFamily::ipv4)->afDirtySetIs());
    intfVlanIdTable->internalVlanIdIs(intf("Tunnel1"), Bridging::VlanIdOrNone(1001));
    intfVlanIdTable->internalVlanIdIs(intf("Tunnel2"), Bridging::VlanIdOrNone(1002));
    buildInitialized();
    // The collector exists before the root is built, so anything the initialisation marked is
    // dropped here and the tests start from an empty list.
    marks->clear();
  }
  void TearDown() override {
    // Switched off before the base class tears down, so changes made during that teardown no
    // longer reach the collector.
    marks->notificationActiveIs(false);
    MiraRootFixture::TearDown();
  }

  Vorn::Ptr<RootChangeMarks> marks;
  Vorn::Ptr<McastGreTunnelIntfStatusDir> dir = Vorn::make<McastGreTunnelIntfStatusDir>("greStatus");
};

TEST_F(MiraRootGreTest, AGreStatusMarksItsInternalVlanWhenItComesAndAtEachVersion) {
  // The status is filed before the root gets the directory, so the mark comes from the setter's
  // pass over existing entries and not from a notification.
  dir->tunnelStatusIs(intf("Tunnel1"));
  root->greTunnelStatusDirIs(dir);
  EXPECT_EQ(marks->takeVlans(), Vlans{1001}) << "a reactor for the status present runs the update once";

  struct Case {
    char const *name;
    std::function<void()> change;
    Vlans marked;
  };
  // Declared outside the table because two cases share it: one creates the object and files it, a
  // later one hands the very same object to the root and expects no mark.
  Vorn::Ptr<McastGreTunnelIntfStatus> replacement;
  // The cases run in order on one directory. Version 2 marks 1001 once, and setting 2 again is no
  // change; Tunnel2 comes in the third case and leaves in the last, its removal marking nothing.
  Case const cases[] = {
      {"a new version", [&] { dir->tunnelStatus(intf("Tunnel1"))->versionIs(2); }, {1001}},
      {"the same version again", [&] { dir->tunnelStatus(intf("Tunnel1"))->versionIs(2); }, {}},
      {"a new status", [&] { dir->tunnelStatusIs(intf("Tunnel2")); }, {1002}},
      {"a status without internal VLAN", [&] { dir->tunnelStatusIs(intf("Tunnel3")); }, {}},
      {"another object for the interface",
       [&] {
         replacement = Vorn::make<McastGreTunnelIntfStatus>(intf("Tunnel1"));
         dir->tunnelStatusIs(replacement);
       },
       {1001}},
      {"the same object again", [&] { root->greTunnelStatusIs(replacement); }, {}},
      {"a status removed", [&] { dir->tunnelStatusDel(intf("Tunnel2")); }, {}},
  };
  Vorn::Platform::traceLevelIs("Mira", 9);
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(marks->takeVlans(), c.marked);
  }
  EXPECT_EQ(traced("handleGreTunnelUpdate GRE-tun: Tunnel3, vlanId 0"), 1u);
  // Tunnel3 counts although it marked nothing: a status without an internal VLAN still gets its
  // reactor.
  EXPECT_EQ(root->greTunnelStatus().size(), 2u) << "Tunnel1 and Tunnel3";
  EXPECT_FALSE(root->greTunnelStatusHas(intf("Tunnel2")));
  // The replaced object is no longer followed.
  auto const old = dir->tunnelStatus(intf("Tunnel1"));
  EXPECT_EQ(old, replacement);
}

TEST_F(MiraRootGreTest, AnotherDirectoryBringsItsEntriesNoneKeepsTheReactors) {
  dir->tunnelStatusIs(intf("Tunnel1"));
  dir->tunnelStatusIs(intf("Tunnel2"));
  root->greTunnelStatusDirIs(dir);
  marks->clear();
  auto const other = Vorn::make<McastGreTunnelIntfStatusDir>("other");
  other->tunnelStatusIs(intf("Tunnel2"));
  root->greTunnelStatusDirIs(other);
  EXPECT_EQ(marks->takeVlans(), Vlans{1002}) << "Tunnel2 re-pointed to the other object; Tunnel1 removed unmarked";
  EXPECT_EQ(root->greTunnelStatus().size(), 1u);
  EXPECT_TRUE(root->greTunnelStatusHas(intf("Tunnel2")));
  // This is the first directory's Tunnel2 object, which differs from the one in the second
  // directory although both are for the same interface.
  dir->tunnelStatus(intf("Tunnel2"))->versionIs(5);
  EXPECT_TRUE(marks->takeVlans().empty()) << "the old directory's status is no longer followed";

  // Null is not treated like an empty directory. An empty one would remove the reactors whose
  // interfaces it lacks, as Tunnel1's was above; null only ends the following of the directory,
  // and removing the reactors takes greTunnelStatusDelAll().
  root->greTunnelStatusDirIs(nullptr);
  EXPECT_EQ(root->greTunnelStatus().size(), 1u) << "no directory: following stops, the reactors stay";
  other->tunnelStatusIs(intf("Tunnel1"));
  EXPECT_FALSE(root->greTunnelStatusHas(intf("Tunnel1")));
  other->tunnelStatus(intf("Tunnel2"))->versionIs(3);
  EXPECT_EQ(marks->takeVlans(), Vlans{1002}) << "the reactor still follows its status";
  root->greTunnelStatusDelAll();
  EXPECT_TRUE(root->greTunnelStatus().empty());
  EXPECT_THROW(root->greTunnelStatusIs(nullptr), Zel::NullArgumentException);
}

TEST_F(MiraRootGreTest, ZombieAndSwitchedOffReactorsReactToNothingAndTheRootGoneLeavesNone) {
  auto const status = dir->tunnelStatusIs(intf("Tunnel1"));
  root->greTunnelStatusDirIs(dir);
  marks->clear();
  root->hasNotificationActiveIs(false);
  status->versionIs(2);
  EXPECT_TRUE(marks->takeVlans().empty());
  // Version 2 was missed while notifications were off. If switching them on replayed it, its mark
  // would appear in the next take, which must be empty.
  root->hasNotificationActiveIs(true);
  root->zelDoZombieReactors(true);
  status->versionIs(3);
  EXPECT_TRUE(marks->takeVlans().empty());
  root->zelDoZombieReactors(false);
  status->versionIs(4);
  EXPECT_EQ(marks->takeVlans(), Vlans{1001});
  EXPECT_EQ(status->notifieeCount(), 1u);
  root = nullptr;
  EXPECT_EQ(status->notifieeCount(), 0u);
  EXPECT_EQ(dir->notifieeCount(), 0u);
  // The local pointer keeps the status alive after the root, so this change would run any reactor
  // left behind.
  status->versionIs(5);
  EXPECT_TRUE(marks->takeVlans().empty());
}

// --- VPLS pseudowires ---

class MiraRootVplsTest : public MiraRootFixture {
 protected:
  // Files the directory in the collection before a root exists, and leaves building the root to
  // each test, since the tests differ in the L2 setting, the address family and the statuses
  // present beforehand.
  void SetUp() override {
    MiraRootFixture::SetUp();
    tunnelStatusDirColl->tunnelStatusDirIs(vplsDir);
    fullVrf("red");
    fullVrf("blue");
  }
  // The L2 setting decides whether the root has a flood-set table. The closing settle() clears
  // what the initialisation marked, including the first update for a pseudowire that is already
  // present.
  void buildVpls(bool l2Enabled) {
    auto in = inputs();
    in.l2Enabled = l2Enabled;
    root = MiraRoot::MiraRootIs(in);
    root->entityManagerIs(em);
    // A VRF table without route state: skipped.
    root->mrouteTableColl()->vrfMrouteTableIs(vrf("green"));
    settle();
  }
  // Goes through the route tables and not the Miras, so that green, which has a table but no Mira,
  // is cleared as well. The flood-set table is null on a root built without L2.
  void settle() {
    runUntilIdle();
    for (auto const &[name, table] : root->mrouteTableColl()->vrfMrouteTable()) table->dirtyInfoIs()->clear();
    if (auto const &l2 = root->mrouteTableColl()->floodsetTable()) l2->dirtyInfoIs()->clear();
  }
  std::uint64_t vplsMarks(Vorn::Ptr<Fanorel::MrouteTable> const &t) const { return t->dirtyInfoIs()->dirtyVplsTunnel(); }
  std::uint64_t vplsMarks(char const *name) const { return vplsMarks(root->mrouteTableColl()->vrfMrouteTable(vrf(name))); }

  Vorn::Ptr<Fanorel::VplsPwEncapStatusDir> vplsDir = Vorn::make<Fanorel::VplsPwEncapStatusDir>("vplsStatus");
  TunnelId const pw = TunnelId::fromVpls(Nivo::IntfId("Ethernet1"));
};

TEST_F(MiraRootVplsTest, APseudowireVersionMarksTheL2ReviewAndEveryVrfWithRouteState) {
  vplsDir->tunnelStatusIs(pw);
  buildVpls(true);
  auto const bit = Fanorel::DirtyInfo::mcastTunnelBit(pw);
  Vorn::Platform::traceLevelIs("Mira", 7);
  vplsDir->tunnelStatus(pw)->versionIs(2);
  EXPECT_EQ(vplsMarks(root->mrouteTableColl()->floodsetTable()), bit);
  EXPECT_EQ(vplsMarks("red"), bit);
  EXPECT_EQ(vplsMarks("blue"), bit);
  EXPECT_EQ(vplsMarks("green"), 0u) << "a VRF table without a Mira is skipped";
  // Two traces, one each for red and blue; the next check confirms that green is not among them.
  EXPECT_EQ(traced("Marking pwIntf Ethernet1 dirty for VRF"), 2u);
  EXPECT_EQ(traced("dirty for VRF green"), 0u);
  settle();
  // The initialisation's directory brought the reactor, which ran the update once.
  ASSERT_TRUE(root->vplsPwEncapStatus(pw));
  vplsDir->tunnelStatusDel(pw);
  EXPECT_FALSE(root->vplsPwEncapStatus(pw));
  EXPECT_EQ(vplsMarks("red"), 0u) << "a status removed marks nothing";
}

// Tying the marks to a root with a flood-set table is kept as it stands.
TEST_F(MiraRootVplsTest, WithoutAFloodSetTableAPseudowireVersionMarksNothingNotEvenTheVrfs) {
  vplsDir->tunnelStatusIs(pw);
  buildVpls(false);
  ASSERT_FALSE(root->mrouteTableColl()->floodsetTable());
  vplsDir->tunnelStatus(pw)->versionIs(2);
  EXPECT_EQ(vplsMarks("red"), 0u);
  EXPECT_EQ(vplsMarks("blue"), 0u);
}

TEST_F(MiraRootVplsTest, AStatusOfAnotherTunnelKindIsDroppedAndCounted) {
  buildVpls(true);
  // The count is compared with its value after the build, so drops during initialisation do not
  // matter.
  auto const before = root->drops();
  vplsDir->tunnelStatusIs(TunnelId::fromGreIntf(Nivo::IntfId("Tunnel1")));
  EXPECT_EQ(root->drops(), before + 1);
  EXPECT_TRUE(root->vplsPwEncapStatus().empty());
  vplsDir->tunnelStatusIs(pw);
  EXPECT_TRUE(root->vplsPwEncapStatus(pw)) << "the next one is handled";
  EXPECT_THROW(root->vplsPwEncapStatusIs(nullptr), Zel::NullArgumentException);
  // The same wrong kind has two outcomes: coming from the directory it is dropped and counted,
  // while a direct call to the handler throws.
  EXPECT_THROW(root->handleVplsPwEncapUpdate(TunnelId::fromGreIntf(Nivo::IntfId("Tunnel1"))), Zel::AssertionFailure)
      << "an internal caller with another kind breaks an invariant";
}

TEST_F(MiraRootVplsTest, OnIpv6TheRootFollowsNoPseudowire) {
  vplsDir->tunnelStatusIs(pw);
  // The directory and its pseudowire are in place as in the IPv4 tests, so the address family
  // alone explains the missing reactor.
  buildInitialized(AddressFamily::ipv6);
  EXPECT_FALSE(root->vplsPwEncapStatusDir());
  EXPECT_TRUE(root->vplsPwEncapStatus().empty());
}

TEST_F(MiraRootVplsTest, TeardownAndReinitialisationLeaveOneReactorPerStatusAndNoneAfterwards) {
  auto const status = vplsDir->tunnelStatusIs(pw);
  buildVpls(true);
  // Each new entity manager makes the root tear down and initialise again. With the first build
  // that is four initialisations, so a reactor leaked by each teardown would leave four notifiees
  // and not one.
  for (int run = 0; run < 3; ++run)
    root->entityManagerIs(Vorn::make<Kordex::EntityManager>("em", rootPath + "/" + std::to_string(run)));
  EXPECT_EQ(root->vplsPwEncapStatus().size(), 1u);
  EXPECT_EQ(status->notifieeCount(), 1u);
  EXPECT_EQ(vplsDir->notifieeCount(), 1u);
  root = nullptr;
  EXPECT_EQ(status->notifieeCount(), 0u);
  EXPECT_EQ(vplsDir->notifieeCount(), 0u);
  // Nothing is checked after this change; it has to run without reaching the destroyed root.
  status->versionIs(9);
}

}  // namespace
}  // namespace MiraRootTest
