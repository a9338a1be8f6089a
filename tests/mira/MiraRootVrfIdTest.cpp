// VRF names and identifiers: the MVPN encapsulation status each VRF's Mira is handed through the
// name-to-identifier map, the walk of the identifier-to-name table with the SBD VLANs it
// records, and the look-ups from VLANs and interfaces to VRFs and Miras.

#include "MiraRootFixture.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::MvpnTunnelEncapStatus;
using Routing::Multicast::MvpnVrfIntfId;
using VrfId = Vrf::VrfIdMap::VrfId;

// The root is built first and gets its identifier sources afterwards, so the tests exercise the
// setters and later notifications. Encapsulation entries exist for 7, 8 and 9. The
// identifier-to-name table starts empty and is not given to the root here; a test that needs it
// sets it.
class VrfIdTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    idTable = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
    buildInitialized();
    map = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("map");
    wrapper = Vorn::make<Vrf::VrfIdMap::NameToIdMapWrapper>("wrapper");
    // The root gets the map through this wrapper, so a test can replace the whole map by setting
    // another one in the wrapper.
    wrapper->nameToIdMapIs(map);
    for (unsigned id : {7u, 8u, 9u}) encapStatus->vrfStatusIs(VrfId(id));
    root->mvpnTunnelEncapStatusIs(encapStatus);
    root->vrfNameToIdMapWrapperIs(wrapper);
  }
  // What the VRF's Mira holds now. The Mira must exist, as the pointer is used unchecked.
  Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> handed(char const *name) const {
    return root->mira(vrf(name))->mvpnVrfTunnelEncapStatus();
  }
  Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> entry(unsigned id) const {
    return encapStatus->vrfStatus(VrfId(id));
  }

  Vorn::Ptr<Vrf::VrfIdMap::Status> idTable;
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> map;
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMapWrapper> wrapper;
  Vorn::Ptr<MvpnTunnelEncapStatus> encapStatus = Vorn::make<MvpnTunnelEncapStatus>("encap");
};

TEST_F(VrfIdTest, EachMiraIsHandedTheEncapsulationStatusOfItsIdentifier) {
  map->vrfNameToIdIs(vrf("red"), VrfId(7));
  fullVrf("red");
  EXPECT_EQ(handed("red"), entry(7)) << "given at creation";
  // The identifier moves from 7 to 8 while the Mira exists, so the new entry has to be handed over
  // without creating the Mira again.
  map->vrfNameToIdIs(vrf("red"), VrfId(8));
  EXPECT_EQ(handed("red"), entry(8));

  fullVrf("blue");
  EXPECT_FALSE(handed("blue")) << "no identifier yet";
  map->vrfNameToIdIs(vrf("blue"), VrfId(7));
  EXPECT_EQ(handed("blue"), entry(7));
  map->vrfNameToIdDel(vrf("blue"));
  EXPECT_FALSE(handed("blue"));

  // A new entry of the family's status reaches the Mira of its identifier's VRF.
  idTable->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(8), "red"));
  // A change in the encapsulation status carries only the identifier. This table turns 8 back into
  // "red", which is how the removal and the new entry below find their Mira.
  root->vrfIdToNameStatusIs(idTable);
  encapStatus->vrfStatusDel(VrfId(8));
  EXPECT_FALSE(handed("red"));
  auto const fresh = encapStatus->vrfStatusIs(VrfId(8));
  EXPECT_EQ(handed("red"), fresh);

  // A replaced map hands over the names it holds; the others keep what they were last handed.
  auto const other = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("other");
  other->vrfNameToIdIs(vrf("blue"), VrfId(9));
  wrapper->nameToIdMapIs(other);
  EXPECT_EQ(root->nameToIdMap(), other);
  EXPECT_EQ(handed("blue"), entry(9));
  // The new map has no entry for red, and that absence is not treated like a removal: red keeps
  // the entry of identifier 8, whereas vrfNameToIdDel() above took blue's away.
  EXPECT_EQ(handed("red"), fresh);
}

// The status going is every VRF's entry leaving: no Mira keeps its part of it.
TEST_F(VrfIdTest, RemovingTheEncapsulationStatusTakesItsPartFromEveryMira) {
  map->vrfNameToIdIs(vrf("red"), VrfId(7));
  map->vrfNameToIdIs(vrf("blue"), VrfId(8));
  fullVrf("red");
  fullVrf("blue");
  ASSERT_EQ(handed("red"), entry(7));
  ASSERT_EQ(handed("blue"), entry(8));
  // The names and identifiers stay mapped, so the Miras lose their entries only because the status
  // itself goes.
  EXPECT_EQ(root->mvpnTunnelEncapStatusDel(), encapStatus);
  EXPECT_FALSE(handed("red"));
  EXPECT_FALSE(handed("blue"));
  EXPECT_EQ(encapStatus->notifieeCount(), 0u);
}

TEST_F(VrfIdTest, AnEncapsulationEntryWithoutItsMiraWaitsForTheMira) {
  idTable->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(10), "green"));
  root->vrfIdToNameStatusIs(idTable);
  map->vrfNameToIdIs(vrf("green"), VrfId(10));
  // Identifier 10 is outside the 7 to 9 of the set-up, so this entry is new. Its name is already
  // known, but there is no Mira to take it until fullVrf() creates one, and that creation must
  // look the entry up.
  auto const green = encapStatus->vrfStatusIs(VrfId(10));
  EXPECT_FALSE(root->mira(vrf("green")));
  fullVrf("green");
  EXPECT_EQ(handed("green"), green);
}

TEST_F(VrfIdTest, WalkingTheIdTableRecordsTheSbdVlansOfMplsVrfsAndDropsWhatIsNoVlan) {
  using Entry = Vrf::VrfIdMap::VrfEntry;
  auto const mpls = Vorn::make<Routing::Multicast::MvpnVrfStatus>("mplsVrf");
  auto const intfs = Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntf");
  info->mplsVrfStatusIs(mpls);
  root->mvpnIntfStatusIs(intfs);
  std::string const longName(101, 'x');
  struct Row {
    unsigned id;
    std::string name;
    char const *intf;  // null: none
    bool mplsVrf;
  };
  // Each row changes one condition of the recording. Rows 8, 9 and 10 hold unusable values and are
  // counted as drops, three in all. Rows 11 and 12 only lack something, so they are skipped
  // without being counted.
  Row const rows[] = {
      {7, "red", "Vlan100", true},       // recorded
      {8, "blue", "Ethernet1", true},    // no VLAN interface: dropped
      {9, "green", "Vlan4095", true},    // no VLAN 1 to 4094: dropped
      {10, longName, "Vlan300", true},   // no VRF name: dropped
      {11, "yellow", nullptr, true},     // no MVPN interface yet: nothing
      {12, "purple", "Vlan400", false},  // no MPLS VRF: nothing
  };
  for (auto const &r : rows) {
    idTable->vrfEntryIs(Entry(VrfId(r.id), r.name));
    if (r.intf) intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(r.id), intf(r.intf)));
    if (r.mplsVrf) mpls->vrfStatusIs(Routing::Multicast::MvpnVrfStatusEntry(VrfId(r.id)));
  }
  fullVrf("red");
  auto const table = root->mira(vrf("red"))->mrouteTable();
  runUntilIdle();
  // Cleared just before the walk, so that the full mask checked below can only come from it.
  table->dirtyInfoIs()->clear();

  // The table is filled before the root gets it, so this one call walks all six rows.
  root->vrfIdToNameStatusIs(idTable);
  EXPECT_EQ(root->vrfToSBDVlan().size(), 1u);
  EXPECT_EQ(root->vrfToSBDVlan(vrf("red")), Bridging::VlanIdOrNone(100));
  EXPECT_EQ(root->sbdVlanToVrf().size(), 1u);
  EXPECT_EQ(root->sbdVlanToVrf(Bridging::VlanId(100)), vrf("red"));
  EXPECT_EQ(root->drops(), 3u);
  EXPECT_EQ(table->dirtyInfoIs()->dirtyVlan(), ~std::uint64_t(0)) << "red's VLANs are all marked";

  // With "OismMplsTunnel" off the walk only re-evaluates the VRFs' MVPN state.
  Toggle::overrideIs("OismMplsTunnel", false);
  // The rebuilt root has recorded nothing yet and needs its statuses set again. The tables still
  // hold red's row, which was recorded before, so only the toggle keeps both maps empty.
  buildInitialized();
  info->mplsVrfStatusIs(mpls);
  root->mvpnIntfStatusIs(intfs);
  root->vrfIdToNameStatusIs(idTable);
  EXPECT_TRUE(root->vrfToSBDVlan().empty());
  EXPECT_TRUE(root->sbdVlanToVrf().empty());
}

TEST_F(MiraRootFixture, VlansLeadToTheirInterfacesVrfsAndMiras) {
  intfIs("Vlan10", "red", 10);
  intfIs("Vlan20", "blue", 20);
  // VLAN 30 has an interface but no IP status to name its VRF, and VLAN 40 has no interface at
  // all. Both end in the default VRF.
  intfVlanIdTable->internalVlanIdIs(intf("Vlan30"), Bridging::VlanIdOrNone(30));  // no IP status
  buildInitialized();
  fullVrf("red");
  auto const red = root->mira(vrf("red"));
  // Multicast is enabled on Vlan10 only, which is why row 10 alone expects mcastEnabled.
  root->mcastIntfRoot()->vrfSm(vrf("red"))->multicastIntfIs(intf("Vlan10"));
  Vorn::Platform::traceLevelIs("Mira*", 8);
  struct Row {
    std::uint16_t vlan;
    char const *vrfName;
    bool mira;
    bool mcastEnabled;
    char const *trace;
  };
  // Row 20 separates the look-ups: its VRF name is found, but blue has no Mira, so getMiraSm()
  // gives null and the VLAN is not multicast enabled.
  for (Row const r : {Row{10, "red", true, true, nullptr}, Row{20, "blue", false, false, nullptr},
                      Row{30, "default", false, false, " failed in GenStatus"},
                      Row{40, "default", false, false, " failed in GenStatus"}}) {
    SCOPED_TRACE(r.vlan);
    traces.clear();
    EXPECT_EQ(root->doGetVrfNameFromVid(Bridging::VlanIdOrNone(r.vlan)), vrf(r.vrfName));
    EXPECT_EQ(root->getMiraSm(Bridging::VlanId(r.vlan)), r.mira ? red : nullptr);
    EXPECT_EQ(root->mcastEnabledL3Vlan(Bridging::VlanId(r.vlan)), r.mcastEnabled);
    if (r.trace) {
      EXPECT_EQ(traced("fallback to default vrf"), 1u);
      EXPECT_EQ(traced(r.trace), 1u);
    }
  }
  traces.clear();
  EXPECT_EQ(root->doGetVrfNameFromVid(Bridging::VlanIdOrNone()), vrf("default"));
  // Without a VLAN there is no interface name to print, which leaves the two spaces in a row in
  // the expected text.
  EXPECT_EQ(traced("ERROR: Unable to find intfStatus for  fallback to default vrf"), 1u);
  // Having multicast enabled is not enough: the interface must be enabled in the VRF asked about.
  EXPECT_FALSE(root->validVrfMcastIntf(intf("Vlan10"), vrf("blue")));
  EXPECT_TRUE(root->validVrfMcastIntf(intf("Vlan10"), vrf("red")));
}

}  // namespace
}  // namespace MiraRootTest
