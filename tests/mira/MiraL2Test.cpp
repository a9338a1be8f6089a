// The L2 review object: its marks (what they record in the flood-set table's dirty information
// and when they kick the review), its review (routes marked for deletion go, dirty ones are taken
// in, the table is initialised), its EVPN filtered flood-set reactors (one multihome flood-set key
// per peer TEP that has completed its initial sync), and its switching.

#include "MiraRootFixture.h"
#include "mira/MiraL2MarkSm.h"
#include "state/dirty/DirtyInfo.h"
#include "state/tunnel/McastTunnel.h"

namespace MiraRootTest {
namespace {

using Fanorel::MiraL2;
using Routing::Multicast::Fib::IpGenRouteKey;
namespace Fib = Routing::Multicast::Fib;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }
Bridging::VlanIdOrNone vlan(std::uint16_t v) { return Bridging::VlanIdOrNone(v); }
Nivo::IpGenAddr tep(char const *a) { return Nivo::IpGenAddr(a); }
IpGenRouteKey evpnKey(std::uint16_t v, char const *a) { return Fib::makeRouteKeyEvpnMultihomeFloodset(vid(v), tep(a)); }

class MiraL2Test : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    // The tests count trace lines through traced(), so every Mira facility has to trace at the
    // detailed level before a root is built.
    Vorn::Platform::traceLevelIs("Mira*", 9);
  }

  // An initialised root with L2 enabled, and its review object.
  void buildL2(bool l2Enabled = true) {
    auto in = inputs();
    in.l2Enabled = l2Enabled;
    // The key types are set on the collection before the root is created from it; the tests below
    // add VLAN and EVPN multihome routes to the resulting flood-set table.
    for (auto k : {Fib::vlanFloodset_, Fib::multicastFloodset_, Fib::evpnMultihomeFloodset_})
      in.mrouteTableColl->supportedRouteKeyTypesIs(k);
    root = MiraRoot::MiraRootIs(in);
    // The review object is fetched after the entity manager is set, since that step initialises
    // the root and creates the object when L2 is enabled.
    root->entityManagerIs(em);
    l2 = root->miraL2();
    // The first review takes in the marks of the object's start (every VLAN).
    runUntilIdle();
  }
  Vorn::Ptr<Fanorel::MrouteTable> table() const { return root->mrouteTableColl()->floodsetTable(); }
  // Hands out the writable record, because the review test sets walkAllMroutes through it as well
  // as reading marks.
  Fanorel::DirtyInfo &dirt() const { return *table()->dirtyInfoIs(); }
  // A running total that already includes the kicks of buildL2(), so tests compare it with a value
  // taken just before the step under test.
  std::uint64_t kicks() const { return l2->task()->scheduleCount(); }
  // A peer of VLAN v at TEP a, synced or not.
  Vorn::Ptr<Evpn::EvpnPeerVlanFloodStatus> peer(std::uint16_t v, char const *a, bool synced) {
    // Both calls reuse an entry that exists: two peers added to VLAN 10 end up in one flood set
    // with two TEP filters.
    auto p = dir->vlanFloodSetIs(vid(v))->tepFilterIs(tep(a));
    p->initialSyncCompleteIs(synced);
    return p;
  }

  Vorn::Ptr<MiraL2> l2;
  Vorn::Ptr<Evpn::EvpnVlanFilteredFloodSetDir> dir = Vorn::make<Evpn::EvpnVlanFilteredFloodSetDir>("filtered");
};

// --- Marks ---

TEST_F(MiraL2Test, VlanMarksKickTheReviewOnlyWhenABitChanges) {
  buildL2();
  ASSERT_TRUE(l2);
  // Traces are cleared at the same point where the kick count is taken, so the last check can
  // equate the number of kick traces with the difference in kicks.
  traces.clear();
  auto const before = kicks();
  l2->doMarkVlanDirty(vlan(10));
  l2->doMarkVlanDirty(vlan(10));
  EXPECT_TRUE(dirt().dirtyVlanBitSet().vlan(vlan(10)));
  EXPECT_EQ(kicks(), before + 1);

  // DF VLANs have a bit set of their own. VLAN 10 is already in the plain set, yet the first DF
  // mark still changes a bit and kicks; the second does not.
  l2->doMarkDfVlanDirty(vlan(10));
  l2->doMarkDfVlanDirty(vlan(10));
  EXPECT_TRUE(dirt().dirtyDfVlanBitSet().vlan(vlan(10)));
  EXPECT_EQ(kicks(), before + 2);

  // VLAN 10 is already marked, but the other bits still change, so this is one more kick. VLAN
  // 4094, the highest usable id, stands for the rest of the range.
  l2->doMarkAllVlansDirty();
  EXPECT_TRUE(dirt().dirtyVlanBitSet().vlan(vlan(4094)));
  EXPECT_EQ(kicks(), before + 3);
  l2->doMarkAllVlansDirty();
  EXPECT_EQ(kicks(), before + 3);
  EXPECT_EQ(traced("doMarkAllVlansDirty() : changed "), 1u);
  EXPECT_EQ(traced("doMarkAllVlansDirty() : no change"), 1u);
  EXPECT_EQ(traced("doKickReview"), kicks() - before) << "every kick traces";
}

TEST_F(MiraL2Test, TunnelMarksRecordPseudowiresAndMplsTunnelsOnly) {
  using Multicast::Tunnel::TunnelId;
  buildL2();
  auto const before = kicks();
  TunnelId const pw = TunnelId::fromVpls(intf("Pseudowire7"));
  l2->doMarkTunnelDirty(pw);
  l2->doMarkTunnelDirty(pw);
  EXPECT_NE(dirt().dirtyVplsTunnel(), 0u);
  EXPECT_EQ(kicks(), before + 1);
  l2->doMarkTunnelDirty(TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(8)));
  EXPECT_NE(dirt().dirtyMvpnTunnel(), 0u);
  EXPECT_EQ(kicks(), before + 2);
  // A GRE tunnel is neither recorded nor a reason to kick, so the count stays at the two kicks of
  // the pseudowire and MPLS marks.
  l2->doMarkTunnelDirty(TunnelId::fromGreIntf(intf("Tunnel9")));
  EXPECT_EQ(dirt().dirtyGreTunnel(), 0u);
  EXPECT_EQ(kicks(), before + 2);
}

TEST_F(MiraL2Test, WithoutAFloodSetTableMarksDoNothing) {
  // Unlike buildL2(), this enables no route key type in the collection and passes null for the
  // other inputs; the object must still accept every mark.
  auto const l2NoTable =
      MiraL2::MiraL2Is(Vorn::make<Fanorel::MrouteTableColl>(AddressFamily::ipv4), nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(l2NoTable->markSm());
  l2NoTable->doMarkVlanDirty(vlan(10));
  l2NoTable->doMarkDfVlanDirty(vlan(10));
  l2NoTable->doMarkAllVlansDirty();
  l2NoTable->doMarkTunnelDirty(Multicast::Tunnel::TunnelId::fromVpls(intf("Pseudowire1")));
  EXPECT_EQ(l2NoTable->task()->scheduleCount(), 0u);
  // The review is called directly because no mark has scheduled one.
  EXPECT_NO_THROW(l2NoTable->doReview());
}

TEST_F(MiraL2Test, TheL2ChangeSetReachesTheTableThroughTheMarkMachine) {
  buildL2();
  ASSERT_TRUE(l2->markSm());
  auto const before = kicks();
  // The mark goes to the change set and not to the review object, so the bit can reach the table
  // only if the mark machine passes it on.
  l2->dirtyChangeSet()->markVlanDirty(vlan(30));
  EXPECT_TRUE(dirt().dirtyVlanBitSet().vlan(vlan(30)));
  EXPECT_GT(kicks(), before);
}

// --- Review ---

TEST_F(MiraL2Test, TheReviewDeletesMarkedRoutesAndTakesTheDirtyOnesIn) {
  buildL2();
  auto const keep = table()->mrouteIs(Fib::makeRouteKeyVlanFloodset(vid(10)));
  auto const gone = table()->mrouteIs(Fib::makeRouteKeyVlanFloodset(vid(20)));
  auto const idle = table()->mrouteIs(Fib::makeRouteKeyVlanFloodset(vid(30)));
  keep->dirtyIs(true);
  gone->dirtyIs(true);
  // This route is both dirty and marked for deletion, and deletion wins: it is removed and not
  // taken in.
  gone->markedForDeletionIs(true);
  dirt().walkAllMroutesIs(true);  // as the root signals a route it marked
  l2->doMarkVlanDirty(vlan(10));
  // Reset by hand so that the check after the review proves that the review itself sets it again.
  table()->mroutesInitializedIs(false);
  runUntilIdle();
  // The local pointer keeps the deleted route alive, so its key can still be read once the table
  // has dropped it.
  EXPECT_FALSE(table()->mrouteHas(gone->key()));
  EXPECT_TRUE(table()->mrouteHas(keep->key()));
  EXPECT_TRUE(table()->mrouteHas(idle->key()));
  EXPECT_FALSE(keep->dirty());
  EXPECT_FALSE(dirt().isDirty()) << "the marks are consumed";
  EXPECT_TRUE(table()->mroutesInitialized());
  EXPECT_EQ(traced("Delete floodset " + gone->key().pretty() + " Reason: Floodset marked for deletion"), 1u);
}

// --- EVPN filtered flood sets ---

TEST_F(MiraL2Test, APeerGetsItsKeyOnceItsInitialSyncCompletes) {
  buildL2();
  auto const p = peer(10, "10.0.0.1", false);
  root->vlanFilteredFloodSetDirIs(dir);
  EXPECT_EQ(l2->vlanFilteredFloodSetDir(), dir);
  EXPECT_FALSE(root->l2RouteHas(evpnKey(10, "10.0.0.1")));
  // At least one, since the test does not fix how many times the unsynced peer is looked at.
  EXPECT_GE(traced("Skipping EvpnMultihomeFilteredFloodset creation."), 1u);
  EXPECT_GE(traced(" Checking for existing EVPN Filtered floodsets."), 1u);

  p->initialSyncCompleteIs(true);
  EXPECT_TRUE(root->l2Route(evpnKey(10, "10.0.0.1")));
  auto const route = table()->mroute(evpnKey(10, "10.0.0.1"));
  ASSERT_TRUE(route);
  // The new route must be clean before the peer changes; otherwise the dirty check further down
  // would pass without the change having done anything.
  runUntilIdle();
  EXPECT_FALSE(route->dirty());

  // A change of an existing peer has its route recomputed.
  auto const before = kicks();
  p->floodFilterIs(intf("Ethernet1"), true);
  EXPECT_TRUE(route->dirty());
  EXPECT_TRUE(dirt().walkAllMroutes());
  EXPECT_EQ(kicks(), before + 1);
  EXPECT_EQ(traced("Existing l2 route key " + evpnKey(10, "10.0.0.1").pretty()), 1u);
}

TEST_F(MiraL2Test, APeerOrFloodSetThatGoesTakesItsKeysAlong) {
  buildL2();
  peer(10, "10.0.0.1", true);
  peer(10, "10.0.0.2", true);
  peer(20, "10.0.0.1", true);
  peer(20, "10.0.0.3", false);
  root->vlanFilteredFloodSetDirIs(dir);
  EXPECT_EQ(root->l2Routes(), 3u);
  ASSERT_TRUE(l2->vlanFilteredFloodSet(vid(10)));
  EXPECT_EQ(l2->vlanFilteredFloodSet(vid(10))->peerFloodStatus().size(), 2u);

  dir->vlanFloodSet(vid(10))->tepFilterDel(tep("10.0.0.2"));
  EXPECT_FALSE(root->l2RouteHas(evpnKey(10, "10.0.0.2")));
  // The key leaves the root at once, but the route stays in the table, marked, until a review
  // removes it.
  EXPECT_TRUE(table()->mroute(evpnKey(10, "10.0.0.2"))->markedForDeletion());
  EXPECT_TRUE(root->l2RouteHas(evpnKey(10, "10.0.0.1")));

  traces.clear();
  dir->vlanFloodSet(vid(20))->tepFilterDel(tep("10.0.0.3"));
  EXPECT_EQ(traced("Deleting l2 route key"), 0u) << "never synced, nothing to delete";

  dir->vlanFloodSetDel(vid(20));
  EXPECT_FALSE(root->l2RouteHas(evpnKey(20, "10.0.0.1")));
  EXPECT_FALSE(l2->vlanFilteredFloodSet(vid(20)));
  EXPECT_EQ(root->l2Routes(), 1u);
}

TEST_F(MiraL2Test, AnotherDirectoryBringsTheReactorsInLine) {
  buildL2();
  peer(10, "10.0.0.1", true);
  root->vlanFilteredFloodSetDirIs(dir);
  auto other = Vorn::make<Evpn::EvpnVlanFilteredFloodSetDir>("other");
  other->vlanFloodSetIs(vid(30))->tepFilterIs(tep("10.0.0.9"))->initialSyncCompleteIs(true);
  root->vlanFilteredFloodSetDirIs(other);
  EXPECT_FALSE(root->l2RouteHas(evpnKey(10, "10.0.0.1")));
  EXPECT_TRUE(root->l2RouteHas(evpnKey(30, "10.0.0.9")));
  EXPECT_FALSE(l2->vlanFilteredFloodSet(vid(10)));

  // The old directory is no longer followed.
  peer(11, "10.0.0.1", true);
  EXPECT_FALSE(root->l2RouteHas(evpnKey(11, "10.0.0.1")));

  // A removed directory is not withdrawn from the review object.
  root->vlanFilteredFloodSetDirIs(nullptr);
  EXPECT_EQ(l2->vlanFilteredFloodSetDir(), other);
}

TEST_F(MiraL2Test, TheDirectoryReachesTheReviewObjectOnlyWithL2Enabled) {
  build();
  root->vlanFilteredFloodSetDirIs(dir);
  EXPECT_EQ(traced("handleVlanFilteredFloodset"), 0u) << "nothing before the initialisation";

  peer(10, "10.0.0.1", true);
  buildL2();
  // buildL2() replaces the root, and the directory given to the earlier root does not carry over
  // to the new one.
  EXPECT_EQ(l2->vlanFilteredFloodSetDir(), nullptr);
  root->vlanFilteredFloodSetDirIs(dir);
  EXPECT_TRUE(root->l2RouteHas(evpnKey(10, "10.0.0.1")));

  // Handed over by the creation of the review object when set before it.
  auto in = inputs();
  in.l2Enabled = true;
  auto second = MiraRoot::MiraRootIs(in);
  second->vlanFilteredFloodSetDirIs(dir);
  // The directory is set before the entity manager here, the reverse of the order above, so it has
  // to be handed over when the review object is created.
  second->entityManagerIs(Vorn::make<Kordex::EntityManager>("rootTestEm2", rootPath + "/2"));
  ASSERT_TRUE(second->miraL2());
  EXPECT_EQ(second->miraL2()->vlanFilteredFloodSetDir(), dir);

  traces.clear();
  auto disabled = MiraRoot::MiraRootIs(inputs());
  disabled->entityManagerIs(Vorn::make<Kordex::EntityManager>("rootTestEm3", rootPath + "/3"));
  disabled->vlanFilteredFloodSetDirIs(dir);
  EXPECT_EQ(traced("L2 Disabled. Doing nothing."), 1u);
  EXPECT_FALSE(disabled->miraL2());
}

// --- Switching ---

TEST_F(MiraL2Test, SwitchedOffTheReactorsIgnoreChanges) {
  buildL2();
  auto const p = peer(10, "10.0.0.1", false);
  root->vlanFilteredFloodSetDirIs(dir);
  root->hasNotificationActiveIs(false);
  EXPECT_FALSE(l2->notificationActive());
  p->initialSyncCompleteIs(true);
  peer(20, "10.0.0.2", true);
  EXPECT_EQ(root->l2Routes(), 0u);
  // Switching off also silences the mark machine, so a mark in the change set leaves no bit in the
  // table.
  l2->dirtyChangeSet()->markVlanDirty(vlan(30));
  EXPECT_FALSE(dirt().dirtyVlanBitSet().vlan(vlan(30)));

  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(l2->notificationActive());
  // Changes missed while switched off are not replayed on switching on; this explicit walk picks
  // up the peer that synced meanwhile.
  l2->handleFilteredFloodSet();
  EXPECT_TRUE(root->l2RouteHas(evpnKey(10, "10.0.0.1"))) << "the walk of the whole directory catches up";
}

TEST_F(MiraL2Test, TheReviewObjectOutlivesItsRootSafely) {
  buildL2();
  peer(10, "10.0.0.1", true);
  root->vlanFilteredFloodSetDirIs(dir);
  // The fixture lets go of the root while still holding the review object, whose miraRoot() then
  // reads null instead of keeping the root alive.
  root = nullptr;
  EXPECT_EQ(l2->miraRoot(), nullptr);
  EXPECT_FALSE(l2->notificationActive());
  // The directory outlives the root too, so its changes can still arrive and must cope with a null
  // root.
  EXPECT_NO_THROW(dir->vlanFloodSetDel(vid(10)));
  EXPECT_NO_THROW(l2->handleFilteredFloodSet());
  l2 = nullptr;
}

}  // namespace
}  // namespace MiraRootTest
