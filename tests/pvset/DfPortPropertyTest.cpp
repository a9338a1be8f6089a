// The DF port property update: unchanged marks keep the route as it is; a changed mark gives the
// route a new shared output set with the mark, out-LIF and overlay VLAN of the entry, and moves
// the DF version or the version; out-LIF entries are not edge ports.

#include <gtest/gtest.h>

#include <set>

#include "PvSetFixture.h"
#include "pvset/DfPortProperty.h"
#include "state/local/MiraKespHelper.h"
#include "state/route/MrouteTableColl.h"

namespace PvSetTest {
namespace {

// A root whose non-DF ports the test names.
class DfRoot : public Fanorel::PvSetRoot {
 public:
  bool checkEvpnDfPorts(Bridging::VlanId, Nivo::IntfId port) const override { return !nonDf.count(port); }
  std::set<Nivo::IntfId> nonDf;
};

// Answers out-LIF VLAN + 4096 and overlay VLAN + 100.
class DfHook : public Fanorel::MiraHelper {
 public:
  std::uint32_t doGetOutLifValue(Bridging::VlanId vlan, Nivo::IntfId, RouteKeyType) const override {
    return vlan.value() + 4096u;
  }
  Bridging::VlanIdOrNone doGetOverlayVlanId(Bridging::VlanId vlan, Nivo::IntfId, RouteKeyType, Bridging::VlanIdOrNone,
                                            Nivo::IntfId) const override {
    return Bridging::VlanIdOrNone(vlan.value() + 100u);
  }
};

class DfPortPropertyTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    root.mrouteTableCollIs(coll);
    root.miraHelperIs(hook);
    root.configIs(config);
    table = coll->vrfMrouteTableIs(L3::VrfName("red"));
    route = table->mrouteIs(sgKey());
    route->oifSetIs(coll->getOifSet(pvSet({pv("Ethernet1", 10), pv("Ethernet2", 10), pv("Ethernet3", 70000)})));
    route->versionIs(5);
  }

  DfRoot root;
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<DfHook> hook = Vorn::make<DfHook>();
  Vorn::Ptr<Fanorel::MrouteTable> table;
  Vorn::Ptr<Fanorel::Mroute> route;
};

TEST_F(DfPortPropertyTest, CurrentMarksChangeNothing) {
  auto const before = route->oifSet();
  EXPECT_FALSE(Fanorel::doUpdateDfPortProperty(root, route));
  EXPECT_EQ(route->oifSet(), before);
  EXPECT_EQ(route->version(), 5u);
  EXPECT_EQ(route->dfVersion(), 0u);
}

TEST_F(DfPortPropertyTest, APortThatStopsBeingDfIsMarkedAndTheVersionMoves) {
  root.nonDf.insert(intf("Ethernet2"));
  root.nonDf.insert(intf("Ethernet3"));  // an out-LIF entry: not an edge port, never marked
  EXPECT_TRUE(Fanorel::doUpdateDfPortProperty(root, route));
  EXPECT_EQ(route->oifSet()->pvSet(),
            pvSet({pv("Ethernet1", 10), pv("Ethernet2", 4106, PortVlan::nonDfFlag, 110), pv("Ethernet3", 70000)}));
  EXPECT_EQ(route->oifSet(), coll->getOifSet(route->oifSet()->pvSet()));  // the shared set
  EXPECT_EQ(route->version(), 6u);
  EXPECT_EQ(route->dfVersion(), 0u);

  // Back to DF, with the published-filtered-set configuration: the DF version moves instead.
  config->hwProgrammerPublishVxlanFilteredOifSetIs(true);
  auto kesp = Fanorel::miraKespHelperFactory(nullptr);  // reads the VLAN back from a non-DF out-LIF
  root.miraHelperIs(kesp);
  root.nonDf.clear();
  EXPECT_TRUE(Fanorel::doUpdateDfPortProperty(root, route));
  EXPECT_EQ(route->oifSet()->pvSet(), pvSet({pv("Ethernet1", 10), pv("Ethernet2", 10), pv("Ethernet3", 70000)}));
  EXPECT_EQ(route->version(), 6u);
  EXPECT_EQ(route->dfVersion(), 1u);
}

TEST_F(DfPortPropertyTest, AnL2RouteWithoutVlansGetsOutLifZeroAndTheVersion) {
  config->hwProgrammerPublishVxlanFilteredOifSetIs(true);
  root.ignoreVlanForL2GroupsIs(true);
  auto const floodset = table->mrouteIs(RouteKey::makeRouteKeyVlanFloodset(vid(10)));
  floodset->oifSetIs(coll->getOifSet(pvSet({pv("Ethernet1", 10)})));
  root.nonDf.insert(intf("Ethernet1"));
  EXPECT_TRUE(Fanorel::doUpdateDfPortProperty(root, floodset));
  EXPECT_EQ(floodset->oifSet()->pvSet(), pvSet({pv("Ethernet1", 0, PortVlan::nonDfFlag, 110)}));
  EXPECT_EQ(floodset->version(), 1u);
  EXPECT_EQ(floodset->dfVersion(), 0u);
}

TEST_F(DfPortPropertyTest, VersionWrapsToOne) {
  route->versionIs(0xFFFFFFFFu);
  root.nonDf.insert(intf("Ethernet1"));
  EXPECT_TRUE(Fanorel::doUpdateDfPortProperty(root, route));
  EXPECT_EQ(route->version(), 1u);
}

TEST_F(DfPortPropertyTest, NothingWithoutOutputSetHookOrTable) {
  root.nonDf.insert(intf("Ethernet1"));
  auto const fresh = table->mrouteIs(sgKey("10.0.0.2"));
  EXPECT_FALSE(Fanorel::doUpdateDfPortProperty(root, fresh));
  EXPECT_EQ(fresh->oifSet(), nullptr);

  root.miraHelperIs(nullptr);
  auto const before = route->oifSet();
  EXPECT_FALSE(Fanorel::doUpdateDfPortProperty(root, route));
  EXPECT_EQ(route->oifSet(), before);

  // Without a table collection the updated set cannot be shared: the route keeps its set.
  root.miraHelperIs(hook);
  root.mrouteTableCollIs(nullptr);
  EXPECT_FALSE(Fanorel::doUpdateDfPortProperty(root, route));
  EXPECT_EQ(route->oifSet(), before);
  EXPECT_EQ(route->version(), 5u);
}

}  // namespace
}  // namespace PvSetTest
