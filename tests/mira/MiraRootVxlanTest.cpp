// The routing root's VXLAN VLANs: which VLANs are VXLAN VLANs (mapped by "Vxlan1" while it is
// up), how the VLAN and core-side flood-set keys of the VLANs of "Vxlan1" follow the VTI status,
// the build mode, the hook object and the PIM-over-VXLAN interfaces, how their VRFs' Miras are
// flagged, the enabled status's decapsulation switch, and when the reactors react at all.

#include <string>
#include <utility>
#include <vector>

#include "MiraRootFixture.h"
#include "pkg/iptunnel/VxlanStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pkg/vxlan/VtiStatusDir.h"
#include "state/local/MiraKespHelper.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::Fib::makeRouteKeyVlanFloodset;
using Routing::Multicast::Fib::makeRouteKeyVxlanCoreSideFloodset;
using Routing::Multicast::Fib::RouteKeyType;
using Vxlan::VtiOperStatus;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }

class MiraRootVxlanTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    auto const coll = localStatus->afStatusIs(AddressFamily::ipv4)->mrouteTableCollIs();
    for (auto k : {RouteKeyType::vlanFloodset, RouteKeyType::multicastFloodset, RouteKeyType::vxlanCoreSideFloodset})
      coll->supportedRouteKeyTypesIs(k);
    // VLANs 10 and 20 are in VRF "red", which has a Mira; VLAN 30 is in "blue", which has none.
    intfIs("Vlan10", "red", 10);
    intfIs("Vlan20", "red", 20);
    intfIs("Vlan30", "blue", 30);
    fullVrf("red");
    vti1 = vtiDir->vtiStatusIs(intf("Vxlan1"));
    for (std::uint16_t v : {10, 20, 30}) map(*vti1, v);
    vti1->operStatusIs(VtiOperStatus::up);
  }

  // An L2-enabled root over the fixture's VXLAN state.
  void buildVxlan(bool initialize = true) {
    auto in = inputs();
    in.l2Enabled = true;
    info->vtiStatusDirIs(vtiDir);
    info->enabledStatusIs(enabled);
    root = MiraRoot::MiraRootIs(in);
    if (initialize) root->entityManagerIs(em);
  }
  static void map(Vxlan::VtiStatus &vti, std::uint16_t v) {
    vti.vlanToVniMapIs(vid(v), Vxlan::VniSourcePair(10000u + v));
  }
  void vxlanOnlyMode() {
    localStatus->config()->vlanFloodsetBuildModeIs(Fanorel::VlanFloodsetBuildMode::vxlanVlansOnly);
  }

  bool floodset(std::uint16_t v) const { return root->l2Route(makeRouteKeyVlanFloodset(vid(v))); }
  bool coreSide(std::uint16_t v) const { return root->l2Route(makeRouteKeyVxlanCoreSideFloodset(vid(v))); }
  // The VLANs among 10, 20, 30 that have the key.
  std::vector<std::uint16_t> floodsets() const { return which(&MiraRootVxlanTest::floodset); }
  std::vector<std::uint16_t> coreSides() const { return which(&MiraRootVxlanTest::coreSide); }
  std::vector<std::uint16_t> which(bool (MiraRootVxlanTest::*has)(std::uint16_t) const) const {
    std::vector<std::uint16_t> out;
    for (std::uint16_t v : {10, 20, 30})
      if ((this->*has)(v)) out.push_back(v);
    return out;
  }

  Vorn::Ptr<Fanorel::Mira> red() const { return root->mira(vrf("red")); }
  // Clears the flag so that the next reaction shows whether it flags the VRF.
  void clearFlag() const { red()->vxlanIntfDirtyIs(false); }
  bool redFlagged() const { return red()->vxlanIntfDirty(); }

  using Vlans = std::vector<std::uint16_t>;

  Vorn::Ptr<Vxlan::VtiStatusDir> vtiDir = Vorn::make<Vxlan::VtiStatusDir>("vxlan");
  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
  Vorn::Ptr<Vxlan::VtiStatus> vti1;
};

// --- The questions ---

TEST_F(MiraRootVxlanTest, AVxlanVlanIsAVlanThatVxlan1MapsWhileItIsUp) {
  auto const vti2 = vtiDir->vtiStatusIs(intf("Vxlan2"));
  map(*vti2, 40);
  vti2->operStatusIs(VtiOperStatus::up);
  vti1->operStatusIs(VtiOperStatus::down);
  build(/*not initialised: the answer does not depend on it*/);
  EXPECT_FALSE(root->isVxlanVlan(vid(10)));  // no VTI status directory yet
  root->vtiStatusDirIs(vtiDir);
  EXPECT_FALSE(root->isVxlanVlan(vid(10)));  // "Vxlan1" down
  vti1->operStatusIs(VtiOperStatus::up);
  EXPECT_TRUE(root->isVxlanVlan(vid(10)));
  EXPECT_FALSE(root->isVxlanVlan(vid(40)));  // mapped by "Vxlan2" only
  EXPECT_FALSE(root->isVxlanVlan(vid(50)));  // mapped by none
  vtiDir->vtiStatusDel(intf("Vxlan1"));
  EXPECT_FALSE(root->isVxlanVlan(vid(10)));
}

TEST_F(MiraRootVxlanTest, AVxlanPimVlanAlsoHasATruePimVxlanInterface) {
  build();
  root->vtiStatusDirIs(vtiDir);
  auto const pim = Vorn::make<Routing::Multicast::Vxlan::Status>("pimVxlan");
  EXPECT_FALSE(root->isVxlanPimVlan(vid(10)));  // no PIM-VXLAN status
  root->pimVxlanStatusIs(pim);
  pim->vxlanIntfIs(intf("Vlan10"), true);
  pim->vxlanIntfIs(intf("Vlan20"), false);
  pim->vxlanIntfIs(intf("Vlan50"), true);
  EXPECT_TRUE(root->isVxlanPimVlan(vid(10)));
  EXPECT_FALSE(root->isVxlanPimVlan(vid(20)));  // entry false
  EXPECT_FALSE(root->isVxlanPimVlan(vid(30)));  // no entry
  EXPECT_FALSE(root->isVxlanPimVlan(vid(50)));  // not a VXLAN VLAN
  vti1->operStatusIs(VtiOperStatus::down);
  EXPECT_FALSE(root->isVxlanPimVlan(vid(10)));
}

// --- The VLAN flood set ---

TEST_F(MiraRootVxlanTest, VxlanOnlyBuildModeRemovesTheVlanFloodsetsWhileVxlan1IsDown) {
  vxlanOnlyMode();
  buildVxlan();
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 3);
  vti1->operStatusIs(VtiOperStatus::down);
  EXPECT_EQ(floodsets(), Vlans{});
  EXPECT_EQ(traced("handleVxlanVlan Delete vlanFloodset for vlan : 20"), 1u);
  vti1->operStatusIs(VtiOperStatus::up);
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));
}

TEST_F(MiraRootVxlanTest, OtherBuildModesKeepTheVlanFloodsetsWhetherVxlan1IsUpOrNot) {
  vti1->operStatusIs(VtiOperStatus::down);
  buildVxlan();
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));
  vti1->operStatusIs(VtiOperStatus::up);
  vti1->operStatusIs(VtiOperStatus::down);
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));
}

TEST_F(MiraRootVxlanTest, AVlanToVniEntryReevaluatesThatVlanOnly) {
  vxlanOnlyMode();
  buildVxlan();
  vti1->vlanToVniMapDel(vid(20));
  EXPECT_EQ(floodsets(), (Vlans{10, 30}));
  map(*vti1, 20);
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));
}

TEST_F(MiraRootVxlanTest, RemovingTheVtiStatusReevaluatesItsFormerVlansThenFindsItUnconfigured) {
  vxlanOnlyMode();
  buildVxlan();
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 3);
  traces.clear();
  vtiDir->vtiStatusDel(intf("Vxlan1"));
  EXPECT_EQ(floodsets(), Vlans{});
  ASSERT_FALSE(traces.empty());
  EXPECT_EQ(traces.back(), "handleVxlanOperStatus Interface Vxlan1 not configured");
  EXPECT_EQ(traced("Delete vlanFloodset"), 3u);
  // The removed status is no longer followed.
  vti1->operStatusIs(VtiOperStatus::down);
  vti1->operStatusIs(VtiOperStatus::up);
  EXPECT_EQ(floodsets(), Vlans{});
}

TEST_F(MiraRootVxlanTest, AReplacedStatusOrDirectoryReevaluatesTheOldVlansAndTheNewOnes) {
  vxlanOnlyMode();
  buildVxlan();
  // Another status object for "Vxlan1": VLAN 10 stays, 20 and 30 go, 40 comes.
  auto const other = Vorn::make<Vxlan::VtiStatus>("Vxlan1", intf("Vxlan1"));
  map(*other, 10);
  map(*other, 40);
  other->operStatusIs(VtiOperStatus::up);
  vtiDir->vtiStatusIs(other);
  EXPECT_EQ(floodsets(), Vlans{10});
  EXPECT_TRUE(floodset(40));
  // The old object is no longer followed, the new one is.
  vti1->vlanToVniMapDel(vid(10));
  EXPECT_TRUE(floodset(10));
  other->vlanToVniMapDel(vid(10));
  EXPECT_FALSE(floodset(10));

  // A whole new directory without "Vxlan1": its VLANs go; the old directory is not followed.
  auto const emptyDir = Vorn::make<Vxlan::VtiStatusDir>("vxlan2");
  root->vtiStatusDirIs(emptyDir);
  EXPECT_FALSE(floodset(40));
  vtiDir->vtiStatusIs(vti1);
  EXPECT_EQ(floodsets(), Vlans{});
  root->vtiStatusDirIs(vtiDir);
  EXPECT_EQ(floodsets(), (Vlans{20, 30}));  // vti1 lost VLAN 10 above
}

// --- The core-side flood set ---

// A hook object whose core-side flood-set answer the test sets.
Vorn::Ptr<Fanorel::MiraKespHelper> coreSideHook(MiraRoot *root, bool coreSide) {
  auto hook = Fanorel::MiraKespHelper::MiraKespHelperIs(root);
  hook->vxlanCoreSideFloodsetIs(coreSide);
  return hook;
}

TEST_F(MiraRootVxlanTest, TheHookAsksForCoreSideFloodsetsOfVxlanVlansOnly) {
  buildVxlan();
  EXPECT_EQ(coreSides(), Vlans{});  // no hook object
  root->miraHelperIs(coreSideHook(root.get(), true));
  root->handleDecapFloodsetExcludeCpu();
  EXPECT_EQ(coreSides(), (Vlans{10, 20, 30}));
  vti1->operStatusIs(VtiOperStatus::down);
  EXPECT_EQ(coreSides(), Vlans{});
  vti1->operStatusIs(VtiOperStatus::up);
  root->miraHelperIs(coreSideHook(root.get(), false));
  root->handleDecapFloodsetExcludeCpu();
  EXPECT_EQ(coreSides(), Vlans{});
}

TEST_F(MiraRootVxlanTest, CoreSideFloodsetsStayFromTheFirstToTheLastPimVxlanInterface) {
  vti1->operStatusIs(VtiOperStatus::down);  // so no VLAN is a VXLAN VLAN
  buildVxlan();
  root->miraHelperIs(coreSideHook(root.get(), false));
  auto const pim = Vorn::make<Routing::Multicast::Vxlan::Status>("pimVxlan");
  root->pimVxlanStatusIs(pim);
  // The reaction on the PIM-VXLAN status comes later: each step re-evaluates VLAN 10 itself.
  auto const reevaluate = [&] { root->handleVxlanVlan(intf("Vxlan1"), vid(10)); };
  reevaluate();
  EXPECT_FALSE(coreSide(10));  // zero interfaces
  pim->vxlanIntfIs(intf("Vlan99"), false);
  reevaluate();
  EXPECT_TRUE(coreSide(10));  // one interface, whatever its value and VLAN
  pim->vxlanIntfDel(intf("Vlan99"));
  reevaluate();
  EXPECT_FALSE(coreSide(10));  // zero again
}

// --- Flagging the VRFs ---

TEST_F(MiraRootVxlanTest, AVlanFlagsTheMiraOfItsVrfAndAVrfWithoutMiraFlagsNothing) {
  buildVxlan();
  ASSERT_TRUE(red());
  EXPECT_TRUE(redFlagged());  // the initialisation evaluated every VLAN
  runUntilIdle();
  clearFlag();
  Vorn::Platform::traceLevelIs("Mira", 3);
  vti1->vlanToVniMapDel(vid(30));  // VRF "blue" has no Mira
  EXPECT_FALSE(redFlagged());
  EXPECT_EQ(traced("Mark vxLan dirty"), 0u);
  vti1->vlanToVniMapDel(vid(20));
  EXPECT_TRUE(redFlagged());
  EXPECT_EQ(traced("Mark vxLan dirty for vlan: 20, vrfName: red"), 1u);
  // The flag is left for the VRF's next review, which this does not start.
  EXPECT_FALSE(red()->reviewPending());
}

TEST_F(MiraRootVxlanTest, TheDecapSwitchReevaluatesEveryVlanOfVxlan1AndFlagsTheirVrfs) {
  vxlanOnlyMode();
  buildVxlan();
  clearFlag();
  Vorn::Platform::traceLevelIs("Mira", 8);
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 8);
  enabled->decapUcastMcastFloodsetExcludeCpuIs(true);
  EXPECT_TRUE(redFlagged());
  EXPECT_EQ(traced("handleDecapFloodsetExcludeCpuvxlanDecapFloodsetExcludeCpu: true"), 1u);
  EXPECT_EQ(ringTraced("handleDecapFloodsetExcludeCpuvxlanDecapFloodsetExcludeCpu: true"), 1u);
  for (char const *vlan : {"( 10 )", "( 20 )", "( 30 )"}) EXPECT_EQ(traced(vlan), 1u) << vlan;

  // Without the enabled status the switch is not followed.
  clearFlag();
  EXPECT_EQ(root->enabledStatusDel(), enabled);
  enabled->decapUcastMcastFloodsetExcludeCpuIs(false);
  EXPECT_FALSE(redFlagged());
  root->handleDecapFloodsetExcludeCpu();
  EXPECT_FALSE(redFlagged());
  root->enabledStatusIs(enabled);  // a new enabled status re-evaluates at once
  EXPECT_TRUE(redFlagged());
}

// --- When nothing reacts ---

TEST_F(MiraRootVxlanTest, AVlanOfAnotherVxlanInterfaceChangesNothing) {
  vxlanOnlyMode();
  vtiDir->vtiStatusDel(intf("Vxlan1"));
  buildVxlan();
  clearFlag();
  auto const vti2 = vtiDir->vtiStatusIs(intf("Vxlan2"));
  map(*vti2, 10);
  vti2->operStatusIs(VtiOperStatus::up);
  root->handleVxlanVlan(intf("Vxlan2"), vid(10));
  root->handleVxlanOperStatus(intf("Vxlan2"));
  vti2->vlanToVniMapDel(vid(10));
  EXPECT_EQ(root->l2Routes(), 0u);
  EXPECT_FALSE(redFlagged());
}

TEST_F(MiraRootVxlanTest, BeforeInitialisationNothingChanges) {
  buildVxlan(/*initialize=*/false);
  root->vtiStatusDirIs(vtiDir);
  root->enabledStatusIs(enabled);
  vti1->operStatusIs(VtiOperStatus::down);
  vti1->operStatusIs(VtiOperStatus::up);
  map(*vti1, 40);
  enabled->decapUcastMcastFloodsetExcludeCpuIs(true);
  root->handleVxlanVlan(intf("Vxlan1"), vid(10));
  EXPECT_EQ(root->l2Routes(), 0u);
  root->entityManagerIs(em);
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));
  EXPECT_TRUE(floodset(40));
}

TEST_F(MiraRootVxlanTest, ASwitchedOffOrZombieRootIgnoresVtiChangesAndADeadOneIsLeftAlone) {
  vxlanOnlyMode();
  buildVxlan();
  root->hasNotificationActiveIs(false);
  vti1->operStatusIs(VtiOperStatus::down);
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));
  enabled->decapUcastMcastFloodsetExcludeCpuIs(true);
  root->hasNotificationActiveIs(true);
  EXPECT_EQ(floodsets(), (Vlans{10, 20, 30}));  // nothing is replayed
  vti1->vlanToVniMapDel(vid(20));
  EXPECT_FALSE(floodset(20));  // reacting again

  root->zelDoZombieReactors(true);
  vti1->vlanToVniMapDel(vid(10));
  EXPECT_TRUE(floodset(10));
  root->zelDoZombieReactors(false);
  vti1->vlanToVniMapDel(vid(30));
  EXPECT_FALSE(floodset(30));

  // Once the root is gone its reactors are detached: changes reach nothing (ASan checks).
  root = nullptr;
  vti1->operStatusIs(VtiOperStatus::up);
  map(*vti1, 50);
  vtiDir->vtiStatusDel(intf("Vxlan1"));
  enabled->decapUcastMcastFloodsetExcludeCpuIs(false);
}

}  // namespace
}  // namespace MiraRootTest
