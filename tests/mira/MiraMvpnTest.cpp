// MVPN of a VRF: enabled while the encapsulation status, the MVPN interface status (with an
// interface for the VRF's id) and the tunnel RIB are all present; the root's PMSI VLAN set follows
// every enabled VRF's PMSI VLAN, and each transition leaves exactly its marks.

#include "MiraFixture.h"
#include "vesk/CollectionBase.h"

namespace MiraTest {
namespace {

using Routing::Multicast::MvpnVrfIntfId;
using Routing::Multicast::MvpnVrfTunnelEncapStatus;
using VrfId = Vrf::VrfIdMap::VrfId;

Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }
Bridging::VlanIdOrNone vlan(std::uint16_t v) { return Bridging::VlanIdOrNone(v); }

struct Marks {
  std::uint64_t vlans = 0;
  bool allMvpnTunnels = false;
  bool operator==(Marks const &) const = default;
  friend std::ostream &operator<<(std::ostream &os, Marks const &m) {
    return os << "vlans 0x" << std::hex << m.vlans << std::dec << " mvpn " << m.allMvpnTunnels;
  }
};
Marks vlanMark(std::uint16_t v) { return {Fanorel::DirtyInfo::vlanBit(vlan(v)), false}; }
Marks const allTunnels{0, true};
Marks const allTunnelsAndVlan101{Fanorel::DirtyInfo::vlanBit(vlan(101)), true};

class MiraMvpnTest : public MiraFixture {
 protected:
  void SetUp() override {
    MiraFixture::SetUp();
    intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlanId");
    intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), vlan(101));
    intfVlanIdTable->internalVlanIdIs(intf("Ethernet2"), vlan(102));
    intfVlanIdTable->internalVlanIdIs(intf("Ethernet3"), vlan(103));
    nameToIdMap = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("nameToId");
    nameToIdMap->vrfNameToIdIs(L3::VrfName("red"), red);
    intfStatus = Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntfStatus");
    rib = Vorn::make<Tunnel::TunnelTable::MulticastTunnelRib>("rib");
    encapStatus = Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("encapStatus");
    encap = encapStatus->vrfStatusIs(red);
  }

  // Every input present (the family's encapsulation status too, through which the root hands
  // VRFs theirs) and the VRF's interface Ethernet1; the Mira created and settled.
  void enableRed() {
    root->mvpnTunnelEncapStatusIs(encapStatus);
    root->nameToIdMapIs(nameToIdMap);
    root->mvpnIntfStatusIs(intfStatus);
    root->mcastTunnelRibIs(rib);
    intfStatus->vrfIntfIdIs(MvpnVrfIntfId(red, intf("Ethernet1")));
    if (!mira) makeMira();
    mira->mvpnVrfTunnelEncapStatusIs(encap);
    settle();
  }
  void settle() {
    runUntilIdle();
    table->dirtyInfoIs()->clear();
  }
  Marks marks(Vorn::Ptr<Fanorel::MrouteTable> const &t) const {
    auto const di = t->dirtyInfoIs();
    return {di->dirtyVlan(), di->dirtyMvpnTunnel() != 0};
  }
  Marks marks() const { return marks(table); }
  std::vector<std::uint16_t> pmsiVlans() const {
    std::vector<std::uint16_t> v;
    for (auto const &vid : root->pmsiVlans()) v.push_back(vid.value());
    return v;
  }
  void expectDisabled() const {
    EXPECT_FALSE(mira->mvpnEnabled());
    EXPECT_FALSE(mira->pmsiIntfId());
    EXPECT_TRUE(mira->pmsiVlan().isNone());
    EXPECT_TRUE(root->pmsiVlans().empty());
  }
  void expectEnabledOn(char const *i, std::uint16_t v) const {
    EXPECT_TRUE(mira->mvpnEnabled());
    EXPECT_EQ(mira->pmsiIntfId(), intf(i));
    EXPECT_EQ(mira->pmsiVlan(), vlan(v));
    EXPECT_TRUE(root->pmsiVlansHas(vlan(v)));
  }
  void touchEncapStatus(char const *tree = "tree1") {
    encap->encapTunnelIs(Routing::Multicast::MvpnRouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("232.1.1.1")),
                         Routing::Multicast::MvpnEncapTunnel(Routing::Multicast::MulticastTreeId(tree)));
  }

  VrfId const red{7};
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> nameToIdMap;
  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> intfStatus;
  Vorn::Ptr<Tunnel::TunnelTable::MulticastTunnelRib> rib;
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> encapStatus;
  Vorn::Ptr<MvpnVrfTunnelEncapStatus> encap;
};

TEST_F(MiraMvpnTest, EnablingTakesThePmsiInterfaceAndMarksEveryMvpnTunnelAndItsVlan) {
  root->nameToIdMapIs(nameToIdMap);
  root->mvpnIntfStatusIs(intfStatus);
  root->mcastTunnelRibIs(rib);
  intfStatus->vrfIntfIdIs(MvpnVrfIntfId(red, intf("Ethernet1")));
  makeMira();
  settle();
  EXPECT_FALSE(mira->mvpnEnabled()) << "no encapsulation status yet";

  traceOn("Mira", 2);
  mira->mvpnVrfTunnelEncapStatusIs(encap);
  expectEnabledOn("Ethernet1", 101);
  EXPECT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{101}));
  EXPECT_EQ(marks(), allTunnelsAndVlan101);
  EXPECT_EQ(traced("handleMvpn PMSI IntfId: Ethernet1, PMSI Vlan: 101"), 1u);
  EXPECT_TRUE(mira->task()->taskScheduled());
  settle();

  // The same status again is no change at all.
  mira->mvpnVrfTunnelEncapStatusIs(encap);
  EXPECT_EQ(marks(), Marks{});

  // The same interface reported again (an encapsulation tunnel added) re-marks only the PMSI VLAN.
  touchEncapStatus();
  expectEnabledOn("Ethernet1", 101);
  EXPECT_EQ(marks(), vlanMark(101));
  settle();
  rib = Vorn::make<Tunnel::TunnelTable::MulticastTunnelRib>("rib2");
  root->mcastTunnelRibIs(rib);
  EXPECT_EQ(marks(), vlanMark(101));
  EXPECT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{101}));
}

TEST_F(MiraMvpnTest, LosingAnyInputDisablesAndMarksEveryMvpnTunnelButNotThePmsiVlan) {
  struct Case {
    char const *name;
    std::function<void()> lose;
  };
  Case const cases[] = {
      {"encapsulation status removed", [this] { EXPECT_EQ(mira->mvpnVrfTunnelEncapStatusDel(), encap); }},
      {"interface entry removed", [this] { intfStatus->vrfIntfIdDel(red); }},
      {"interface status gone", [this] { root->mvpnIntfStatusIs(nullptr); }},
      {"tunnel RIB gone", [this] { root->mcastTunnelRibIs(nullptr); }},
      {"VRF dropped from the name map", [this] { nameToIdMap->vrfNameToIdDel(L3::VrfName("red")); }},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    nameToIdMap->vrfNameToIdIs(L3::VrfName("red"), red);
    enableRed();
    expectEnabledOn("Ethernet1", 101);
    c.lose();
    expectDisabled();
    EXPECT_EQ(marks(), allTunnels);
    settle();
    // Disabled stays quiet: another re-evaluation marks nothing.
    mira->handleMvpn();
    EXPECT_EQ(marks(), Marks{});
  }
}

// A replaced map hands over only the names it holds; a VRF that only the old one knew keeps what
// it was last handed until its MVPN state is next re-evaluated, which finds no id for it.
TEST_F(MiraMvpnTest, AVrfOnlyTheOldNameMapKnewKeepsItsStateUntilReEvaluated) {
  enableRed();
  auto const other = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("other");
  other->vrfNameToIdIs(L3::VrfName("blue"), VrfId(8));
  for (auto const &map : {other, Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap>()}) {
    root->nameToIdMapIs(map);
    expectEnabledOn("Ethernet1", 101);
    EXPECT_EQ(mira->mvpnVrfTunnelEncapStatus(), encap);
    EXPECT_EQ(marks(), Marks{});
  }
  mira->handleMvpn();
  expectDisabled();
  EXPECT_EQ(marks(), allTunnels);
}

TEST_F(MiraMvpnTest, AMovedPmsiInterfaceSwapsItsVlanAndMarksOnlyTheOldOne) {
  // A second enabled VRF whose VLAN must stay in the root's set and whose MVPN state is left alone.
  nameToIdMap->vrfNameToIdIs(L3::VrfName("blue"), VrfId(8));
  auto blueTable = coll->vrfMrouteTableIs(L3::VrfName("blue"));
  auto blue = makeMira(blueTable);
  intfStatus->vrfIntfIdIs(MvpnVrfIntfId(VrfId(8), intf("Ethernet3")));
  enableRed();
  blue->mvpnVrfTunnelEncapStatusIs(Vorn::make<MvpnVrfTunnelEncapStatus>("blue"));
  runUntilIdle();
  blueTable->dirtyInfoIs()->clear();
  table->dirtyInfoIs()->clear();
  EXPECT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{101, 103}));

  traceOn("Mira", 7);
  intfStatus->vrfIntfIdIs(MvpnVrfIntfId(red, intf("Ethernet2")));
  expectEnabledOn("Ethernet2", 102);
  EXPECT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{102, 103}));
  EXPECT_EQ(marks(), vlanMark(101));
  // The VLAN mark reaches blue through the shared change set; its MVPN tunnels are not marked.
  EXPECT_FALSE(marks(blueTable).allMvpnTunnels);
  EXPECT_EQ(blue->pmsiVlan(), vlan(103));
  EXPECT_EQ(traced("handleMvpn PMSI vlan updated to : Ethernet2"), 1u);

  // Disabling the moved VRF takes out the new VLAN, not the other VRF's.
  intfStatus->vrfIntfIdDel(red);
  EXPECT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{103}));
  EXPECT_TRUE(blue->mvpnEnabled());
}

TEST_F(MiraMvpnTest, ADeletedVrfTakesItsPmsiVlanOutOfTheRootsSet) {
  nameToIdMap->vrfNameToIdIs(L3::VrfName("blue"), VrfId(8));
  auto blueTable = coll->vrfMrouteTableIs(L3::VrfName("blue"));
  auto blue = makeMira(blueTable);
  intfStatus->vrfIntfIdIs(MvpnVrfIntfId(VrfId(8), intf("Ethernet3")));
  enableRed();
  blue->mvpnVrfTunnelEncapStatusIs(Vorn::make<MvpnVrfTunnelEncapStatus>("blue"));
  auto r = addRoute(sgKey(1));
  ASSERT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{101, 103}));
  initializeRoot();

  // Red goes once its review has emptied its table; blue, whose table is empty, at once.
  root->doDeleteMira(L3::VrfName("red"));
  EXPECT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{101, 103}));
  mira = nullptr;
  runUntilIdle();
  ASSERT_FALSE(root->mira(L3::VrfName("red")));
  EXPECT_EQ(pmsiVlans(), (std::vector<std::uint16_t>{103}));
  root->doDeleteMira(L3::VrfName("blue"));
  ASSERT_FALSE(root->mira(L3::VrfName("blue")));
  EXPECT_TRUE(root->pmsiVlans().empty());
}

TEST_F(MiraMvpnTest, AVrfOutsideTheNameMapIsLookedUpAsVrfIdNone) {
  nameToIdMap->vrfNameToIdDel(L3::VrfName("red"));
  root->nameToIdMapIs(nameToIdMap);
  root->mvpnIntfStatusIs(intfStatus);
  root->mcastTunnelRibIs(rib);
  intfStatus->vrfIntfIdIs(MvpnVrfIntfId(red, intf("Ethernet1")));  // red's former id
  makeMira();
  mira->mvpnVrfTunnelEncapStatusIs(encap);
  expectDisabled();
  intfStatus->vrfIntfIdIs(MvpnVrfIntfId(VrfId(), intf("Ethernet2")));
  expectEnabledOn("Ethernet2", 102);
  intfStatus->vrfIntfIdDel(VrfId());
  expectDisabled();
}

TEST_F(MiraMvpnTest, ACorruptInterfaceTableCountsAsNoInterface) {
  enableRed();
  intfStatus->vrfIntfIdColl().corruptionInjectIs({.onLookup = true, .once = true});
  touchEncapStatus();
  expectDisabled();
  EXPECT_EQ(marks(), allTunnels);
  EXPECT_EQ(intfStatus->vrfIntfIdColl().corruptionCount(), 1u);
  // Readable again: the next re-evaluation enables once more.
  touchEncapStatus("tree2");
  expectEnabledOn("Ethernet1", 101);
}

TEST_F(MiraMvpnTest, ASwitchedOffMiraIgnoresEncapsulationChanges) {
  enableRed();
  mira->hasNotificationActiveIs(false);
  touchEncapStatus();
  EXPECT_EQ(marks(), Marks{});
  mira->hasNotificationActiveIs(true);
  mira->zelDoZombieReactors(true);
  touchEncapStatus("tree2");
  EXPECT_EQ(marks(), Marks{});
  mira->zelDoZombieReactors(false);
  touchEncapStatus("tree3");
  EXPECT_EQ(marks(), vlanMark(101));
}

}  // namespace
}  // namespace MiraTest
