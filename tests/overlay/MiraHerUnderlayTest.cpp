// The HER underlay tracker over a real routing root: HER status versions mark the VTEP's underlay
// tunnel in every VRF with route state (and L2 when enabled); VXLAN VLAN flood-set membership
// marks the VTEP in the VRFs only; a flood set going marks its VLAN; a replaced flood-set object
// marks the VTEPs of both objects; ids of another kind are dropped.

#include "overlay/MiraHerUnderlaySm.h"
#include "pkg/vxlan/VtiStatusDir.h"
#include "state/dirty/DirtyInfo.h"
#include "tests/mira/RootReactionsFixture.h"

namespace {

using namespace MiraRootTest;
using Fanorel::DirtyInfo;
using Fanorel::MiraHerUnderlaySm;
using Multicast::Tunnel::TunnelId;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }
Nivo::IpGenAddr ip(char const *a) { return Nivo::IpGenAddr(a); }

class MiraHerUnderlayTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    // The creators are static and so outlive the test; they are saved here and put back in
    // TearDown, since later tests would otherwise build roots without their overlay machines.
    saved = MiraRoot::overlayMachineCreators();
    MiraRoot::overlayMachineCreatorsIs({});  // the test makes the machine itself
    marks = Vorn::make<RootChangeMarks>(localStatus->afStatusIs(AddressFamily::ipv4)->afDirtySetIs());
    // VLAN 10 is a VXLAN VLAN, VLAN 20 is not.
    auto const vti = vtiDir->vtiStatusIs(intf("Vxlan1"));
    vti->vlanToVniMapIs(vid(10), Vxlan::VniSourcePair(10010u));
    vti->operStatusIs(Vxlan::VtiOperStatus::up);
    // Tunnel marks are bits of one 64-bit word picked from the address. If both VTEPs fell on the
    // same bit, the tests could not tell which one was marked.
    ASSERT_NE(DirtyInfo::ulTunnelBit(vtepA), DirtyInfo::ulTunnelBit(vtepB));
  }
  void TearDown() override {
    // The machine was given a plain pointer to the root, so it goes first, before the base fixture
    // tears down.
    sm = nullptr;
    marks->notificationActiveIs(false);
    MiraRoot::overlayMachineCreatorsIs(saved);
    MiraRootFixture::TearDown();
  }

  // VRFs "default" and "red" with route state, "blue" with a route table only.
  void buildRoot(bool l2Enabled) {
    auto in = inputs();
    // Has to be set before the root is made from these inputs.
    in.l2Enabled = l2Enabled;
    info->vtiStatusDirIs(vtiDir);
    root = MiraRoot::MiraRootIs(in);
    root->entityManagerIs(em);
    fullVrf("default");
    fullVrf("red");
    // This VRF stays without route state, so a machine walking the route tables instead of the
    // VRFs with state would run into it.
    in.mrouteTableColl->vrfMrouteTableIs(vrf("blue"));
    runUntilIdle();
    ASSERT_TRUE(root->mira(vrf("default")) && root->mira(vrf("red")));
    ASSERT_FALSE(root->mira(vrf("blue")));
  }
  // The root must exist by now and outlive the machine, which gets it as a raw pointer.
  void start() { sm = MiraHerUnderlaySm::MiraHerUnderlaySmIs(root.get(), herDir, oism); }
  void settle() {
    // Pending work runs first, so that anything it marks is wiped along with the rest and the next
    // expectation starts from zero.
    runUntilIdle();
    marks->clear();
    for (auto const &[name, m] : root->miraColl()) m->mrouteTable()->dirtyInfoIs()->clear();
    // The flood-set table may be absent, so it is cleared only if present.
    if (auto const &l2 = root->mrouteTableColl()->floodsetTable()) l2->dirtyInfoIs()->clear();
  }
  std::uint64_t vrfBits(char const *name) const {
    // Usable for "default" and "red"; "blue" has no route state and would give a null pointer
    // here.
    return root->mira(vrf(name))->mrouteTable()->dirtyInfoIs()->dirtyUlTunnel();
  }
  std::uint64_t l2Bits() const {
    auto const &l2 = root->mrouteTableColl()->floodsetTable();
    // Without a flood-set table this reads as 0, so L2 expectations can be written the same way
    // whether L2 is on or off.
    return l2 ? l2->dirtyInfoIs()->dirtyUlTunnel() : 0;
  }
  static std::uint64_t bits(std::initializer_list<Nivo::IpGenAddr> vteps) {
    std::uint64_t b = 0;
    // Combined with OR, so order and repeats do not matter and an empty list gives 0.
    for (auto const &v : vteps) b |= DirtyInfo::ulTunnelBit(v);
    return b;
  }
  // Every VRF with route state holds exactly these tunnel bits.
  void expectVrfs(std::uint64_t expected) {
    EXPECT_EQ(vrfBits("default"), expected);
    EXPECT_EQ(vrfBits("red"), expected);
  }

  MiraRoot::OverlayMachineCreators saved;
  Nivo::IpGenAddr const vtepA = ip("10.0.0.1");
  Nivo::IpGenAddr const vtepB = ip("10.0.0.2");
  Vorn::Ptr<RootChangeMarks> marks;
  Vorn::Ptr<Vxlan::VtiStatusDir> vtiDir = Vorn::make<Vxlan::VtiStatusDir>("vxlan");
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herDir =
      Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>("herStatus");
  Vorn::Ptr<Routing::Multicast::Evpn::OismFloodSet> oism = Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oism");
  Vorn::Ptr<MiraHerUnderlaySm> sm;
};

TEST_F(MiraHerUnderlayTest, AHerStatusMarksItsVtepInEveryVrfWithRouteStateAndInL2OnlyWhenEnabled) {
  for (bool l2 : {false, true}) {
    SCOPED_TRACE(l2 ? "L2 enabled" : "L2 disabled");
    buildRoot(l2);
    herDir->tunnelStatusIs(TunnelId::fromVxlanIR(vtepA));  // present at start
    start();
    // Nothing has run since the start, so the marks must have been made synchronously.
    expectVrfs(bits({vtepA}));
    EXPECT_EQ(l2Bits(), l2 ? bits({vtepA}) : 0u);
    settle();

    auto const b = herDir->tunnelStatusIs(TunnelId::fromVxlanIR(vtepB));  // new
    expectVrfs(bits({vtepB}));
    settle();
    // The status object stays the same; its version moving is enough to mark the tunnel again.
    b->versionIs(7);  // moves on
    expectVrfs(bits({vtepB}));
    EXPECT_EQ(l2Bits(), l2 ? bits({vtepB}) : 0u);
    settle();
    herDir->tunnelStatusDel(TunnelId::fromVxlanIR(vtepB));  // removal marks nothing
    expectVrfs(0);
    EXPECT_EQ(l2Bits(), 0u);
    EXPECT_EQ(marks->takeVlans(), std::vector<std::uint16_t>{});
    // Released in this order because the machine refers to the root. The last status is removed
    // after both are gone, which leaves the directory empty for the second round.
    sm = nullptr;
    root = nullptr;
    herDir->tunnelStatusDel(TunnelId::fromVxlanIR(vtepA));
  }
}

TEST_F(MiraHerUnderlayTest, RepeatedVersionChangesBeforeTheReviewScheduleOneReview) {
  buildRoot(false);
  auto const a = herDir->tunnelStatusIs(TunnelId::fromVxlanIR(vtepA));
  start();
  settle();
  Vorn::Platform::traceLevelIs("Mira::MrouteTableReview", 1);
  // Drops the review traces of the start, so the counts below belong to the three version changes.
  traces.clear();
  // No work runs between these changes. The first one schedules the review in each VRF and the
  // next two find it pending, so each VRF traces one kick and not three.
  a->versionIs(1);
  a->versionIs(2);
  a->versionIs(3);
  EXPECT_EQ(traced(" Kicking review in VRF default"), 1u);
  EXPECT_EQ(traced(" Kicking review in VRF red"), 1u);
}

TEST_F(MiraHerUnderlayTest, StatusIdsOfAnotherKindAreDroppedCountedAndTraced) {
  buildRoot(true);
  Vorn::Platform::traceLevelIs("MiraHerUnderlaySm", 1);
  // An id that carries an interface and no VTEP address, so there is no underlay tunnel to mark.
  herDir->tunnelStatusIs(TunnelId::fromGreIntf(intf("Tunnel3")));  // present at start
  start();
  EXPECT_EQ(sm->dropCount(), 1u);
  // This id does carry a VTEP address, but its kind is still not the one accepted. Arrival and
  // version change are dropped separately, which takes the count from 1 to 3.
  EXPECT_NO_THROW(herDir->tunnelStatusIs(TunnelId::fromVxlanBum(vtepB))->versionIs(4));
  EXPECT_EQ(sm->dropCount(), 3u);  // its arrival and its version
  expectVrfs(0);
  EXPECT_EQ(l2Bits(), 0u);
  EXPECT_EQ(traced("dropped HER tunnel status"), 3u);
}

TEST_F(MiraHerUnderlayTest, VtepMembershipOfAVxlanVlanMarksTheVrfsButNotL2) {
  buildRoot(true);
  oism->floodSetIs(vid(10))->vtepIs(vtepA);  // present at start
  // VLAN 20 has no VNI mapping, so vtepB must be missing from the bits expected after the start.
  oism->floodSetIs(vid(20))->vtepIs(vtepB);  // not a VXLAN VLAN
  start();
  expectVrfs(bits({vtepA}));
  settle();

  struct Case {
    char const *name;
    std::function<void()> change;
    std::uint64_t marked;
  };
  // The cases build on each other: VLAN 10 starts with vtepA, gains vtepB and then loses vtepA,
  // and VLAN 20 starts with vtepB. Reordering them can turn a join or a leave into no change.
  std::vector<Case> const cases{
      {"VTEP joins VLAN 10", [&] { oism->floodSetIs(vid(10))->vtepIs(vtepB); }, bits({vtepB})},
      {"VTEP leaves VLAN 10", [&] { oism->floodSetIs(vid(10))->vtepDel(vtepA); }, bits({vtepA})},
      {"VTEP joins VLAN 20", [&] { oism->floodSetIs(vid(20))->vtepIs(vtepA); }, 0},
      {"VTEP leaves VLAN 20", [&] { oism->floodSetIs(vid(20))->vtepDel(vtepB); }, 0},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    expectVrfs(c.marked);
    EXPECT_EQ(l2Bits(), 0u);
    EXPECT_EQ(marks->takeVlans(), std::vector<std::uint16_t>{});
    // Clears the bits of this case, which would otherwise still be set when the next one expects
    // 0.
    settle();
  }
}

TEST_F(MiraHerUnderlayTest, AVxlanVlansFloodSetGoingMarksTheVlanAndNoTunnelAsDoesTheMachinesEnd) {
  buildRoot(true);
  oism->floodSetIs(vid(10))->vtepIs(vtepA);
  oism->floodSetIs(vid(20))->vtepIs(vtepB);
  start();
  settle();
  // Done while VLAN 10 is still tracked, so an empty result shows that the VXLAN mapping decides
  // and not the mere removal.
  oism->floodSetDel(vid(20));
  EXPECT_EQ(marks->takeVlans(), std::vector<std::uint16_t>{});  // not a VXLAN VLAN
  oism->floodSetDel(vid(10));
  EXPECT_EQ(marks->takeVlans(), std::vector<std::uint16_t>{10});
  expectVrfs(0);

  // The flood set comes back so that the machine has a VXLAN VLAN to track when it ends; settling
  // then wipes the join's own tunnel mark.
  oism->floodSetIs(vid(10))->vtepIs(vtepB);
  settle();
  sm = nullptr;  // destroyed: every VXLAN VLAN it still tracks
  EXPECT_EQ(marks->takeVlans(), std::vector<std::uint16_t>{10});
  expectVrfs(0);
}

TEST_F(MiraHerUnderlayTest, AReplacedFloodSetObjectMarksTheVtepsOfTheOldAndTheNewObject) {
  buildRoot(true);
  oism->floodSetIs(vid(10))->vtepIs(vtepA);
  start();
  settle();
  auto replacement = Vorn::make<Routing::Multicast::Evpn::OismVlanFloodSet>(vid(10));
  // Filled before it is stored, so vtepB can be marked only by the replacement itself.
  replacement->vtepIs(vtepB);
  oism->floodSetIs(vid(10), replacement);
  ASSERT_EQ(sm->floodSet(vid(10))->floodSet(), replacement.get());
  // vtepA may have left the VLAN and vtepB may have joined it, so both tunnels need another look.
  expectVrfs(bits({vtepA, vtepB}));
  EXPECT_EQ(marks->takeVlans(), std::vector<std::uint16_t>{});  // the VLAN's flood set did not go
  settle();
  // vtepA was a member of the old object but is new to this one, so its bit shows that the machine
  // listens to the replacement.
  replacement->vtepIs(vtepA);  // the new object is followed
  expectVrfs(bits({vtepA}));
}

TEST_F(MiraHerUnderlayTest, WithoutInputsTheMachineWatchesNothingAndNullObjectsAreRefused) {
  buildRoot(true);
  // Both directories are optional, unlike the single status and flood-set objects below, where
  // null throws.
  sm = MiraHerUnderlaySm::MiraHerUnderlaySmIs(root.get(), nullptr, nullptr);
  EXPECT_EQ(sm->tunnelStatusCount(), 0u);
  EXPECT_EQ(sm->floodSetCount(), 0u);
  EXPECT_THROW(sm->tunnelStatusIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(sm->floodSetIs(nullptr), Zel::NullArgumentException);
}

}  // namespace
