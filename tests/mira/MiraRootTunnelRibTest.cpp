// The routing root and the multicast tunnel RIB: a tree's entry that changes marks the PMSI VLAN of
// the tree's VRF in that VRF only, when the mapper maps the tree and the VRF has route state; the
// RIB's setter and remover re-evaluate the MVPN state of the VRFs and stop following the old RIB.

#include <functional>

#include "MiraRootFixture.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "state/dirty/DirtyInfo.h"
#include "state/tunnel/MvpnMapper.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::MulticastTreeId;
using Routing::Multicast::MvpnVrfIntfId;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

// Three VRFs differ in what a RIB entry needs to reach them. Red (7) has a Mira, a name in the
// identifier-to-name table, an MVPN interface and an encapsulation status, so it can be marked.
// Blue (8) has a Mira but no entry in that table, and green (9) has the entry but no Mira. Each
// lacks a different link of the path from tree to identifier to name to Mira.
class MiraRootTunnelRibTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), Bridging::VlanIdOrNone(101));
    nameToIdMap->vrfNameToIdIs(vrf("red"), VrfId(7));
    nameToIdMap->vrfNameToIdIs(vrf("blue"), VrfId(8));
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(7), "red"));
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(9), "green"));  // no route state
    intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(7), intf("Ethernet1")));
    encap->vrfStatusIs(VrfId(7));
    fullVrf("red");
    fullVrf("blue");
    buildInitialized();
    root->mvpnTunnelEncapStatusIs(encap);
    root->nameToIdMapIs(nameToIdMap);  // hands each VRF its encapsulation status
    root->vrfIdToNameStatusIs(names);
    root->mvpnIntfStatusIs(intfs);
    root->mcastTunnelRibIs(rib);
    root->mvpnMapperIs(mapper);
    settle();
  }
  // Running to idle first matters: work still pending could mark a VLAN after the clear and show
  // up in the next check.
  void settle() {
    runUntilIdle();
    for (auto const &[name, m] : root->miraColl()) m->mrouteTable()->dirtyInfoIs()->clear();
  }
  // Reads the mask without clearing it, so a test that checks several changes has to call settle()
  // between them.
  std::uint64_t vlans(char const *name) const {
    return root->mira(vrf(name))->mrouteTable()->dirtyInfoIs()->dirtyVlan();
  }

  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> nameToIdMap = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("nameToId");
  Vorn::Ptr<Vrf::VrfIdMap::Status> names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> intfs = Vorn::make<Routing::Multicast::MvpnIntfStatus>("intf");
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> encap =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("encap");
  Vorn::Ptr<::Tunnel::TunnelTable::MulticastTunnelRib> rib = Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib");
  Vorn::Ptr<Routing::Multicast::MvpnMapper> mapper = Vorn::make<Routing::Multicast::MvpnMapper>(nullptr, nullptr);
};

TEST_F(MiraRootTunnelRibTest, ARibEntryMarksThePmsiVlanOfItsTreesVrfInThatVrf) {
  ASSERT_TRUE(root->mira(vrf("red"))->mvpnEnabled());
  ASSERT_EQ(root->mira(vrf("red"))->pmsiVlan(), Bridging::VlanIdOrNone(101));
  mapper->treeIdToVrfIdIs(MulticastTreeId("T1"), VrfId(7));  // red
  mapper->treeIdToVrfIdIs(MulticastTreeId("T2"), VrfId(8));  // blue: not in the identifier-to-name table
  mapper->treeIdToVrfIdIs(MulticastTreeId("T3"), VrfId(9));  // green: no route state
  struct Case {
    char const *name;
    std::function<void()> change;
    bool redMarked;
  };
  // The order counts: T1 is added with table 10, moved to 11 and then removed, so the second and
  // third changes act on what the one before left.
  Case const cases[] = {
      {"an entry of red's tree added", [&] { rib->entryIs(MulticastTreeId("T1"), TableId(10)); }, true},
      {"changed", [&] { rib->entryIs(MulticastTreeId("T1"), TableId(11)); }, true},
      {"removed", [&] { rib->entryDel(MulticastTreeId("T1")); }, true},
      {"a tree the mapper does not map", [&] { rib->entryIs(MulticastTreeId("T0"), TableId(10)); }, false},
      {"a tree of a VRF without a name", [&] { rib->entryIs(MulticastTreeId("T2"), TableId(10)); }, false},
      {"a tree of a VRF without route state", [&] { rib->entryIs(MulticastTreeId("T3"), TableId(10)); }, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    // The whole mask is compared, so red must have the bit of VLAN 101 and no other, or 0 where
    // nothing leads to red.
    EXPECT_EQ(vlans("red"), c.redMarked ? Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(101)) : 0u);
    EXPECT_EQ(vlans("blue"), 0u);
    settle();
  }
  // Without the mapper nothing is found.
  root->mvpnMapperIs(nullptr);
  // The third case removed T1, so this is a real addition, and the mapper object still maps T1 to
  // red. Only the root's missing reference to the mapper keeps the mask at 0.
  rib->entryIs(MulticastTreeId("T1"), TableId(12));
  EXPECT_EQ(vlans("red"), 0u);
}

TEST_F(MiraRootTunnelRibTest, TheRibsRemoverReEvaluatesTheVrfsAndStopsFollowingIt) {
  mapper->treeIdToVrfIdIs(MulticastTreeId("T1"), VrfId(7));
  EXPECT_EQ(root->mcastTunnelRibDel(), rib);
  EXPECT_FALSE(root->mira(vrf("red"))->mvpnEnabled()) << "no RIB: MVPN off";
  // Clears whatever switching MVPN off may have marked, so that the 0 below speaks for the RIB
  // entry alone.
  settle();
  rib->entryIs(MulticastTreeId("T1"), TableId(10));
  EXPECT_EQ(vlans("red"), 0u);
  EXPECT_EQ(rib->notifieeCount(), 0u);
  // Setting the same RIB again brings MVPN back because the root's other inputs were left in
  // place. The last check then covers a root destroyed while it has a RIB, which the fixture keeps
  // alive.
  root->mcastTunnelRibIs(rib);
  EXPECT_TRUE(root->mira(vrf("red"))->mvpnEnabled());
  root = nullptr;
  EXPECT_EQ(rib->notifieeCount(), 0u) << "a root gone follows no RIB";
}

}  // namespace
}  // namespace MiraRootTest
