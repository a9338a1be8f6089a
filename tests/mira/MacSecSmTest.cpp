// The root's MACsec reactor: the accepting VLANs of the flood-set routes that send to an
// interface entering or leaving the MACsec set are marked in the family's local change set.

#include "mira/MacSecSm.h"

#include "MiraRootFixture.h"

namespace MiraRootTest {
namespace {

struct VlanMarks : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { seen.push_back(v.value()); }
  std::vector<unsigned> take() { return std::exchange(seen, {}); }
  std::vector<unsigned> seen;
};

class MacSecSmTest : public MiraRootFixture {
 protected:
  // Flood-set route `n` of VLAN `vlan` sending to the given ports (each with VLAN `memberVlan`).
  void floodRoute(unsigned n, unsigned vlan, std::vector<char const *> ports, unsigned memberVlan = 0,
                  bool withOifSet = true) {
    auto coll = root->mrouteTableColl();
    auto table = coll->l2FloodsetTableIs("MiraL2");
    auto r = table->mrouteIs(Routing::Multicast::Fib::IpGenRouteKey(
        Nivo::IpGenAddr("0.0.0.0"), Nivo::IpGenAddr(fmt::format("239.0.0.{}", n).c_str())));
    r->acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan));
    if (!withOifSet) return;
    Fanorel::PortVlanSet pvs;
    for (auto const *p : ports)
      pvs.portVlanIs(Fanorel::PortVlan(intf(p), Bridging::VlanId(memberVlan ? memberVlan : (vlan ? vlan : 1))));
    r->oifSetIs(coll->getOifSet(pvs));
  }
  void SetUp() override {
    MiraRootFixture::SetUp();
    build();
    marks = Vorn::make<VlanMarks>(root->localChangeSet());
    marks->hasNotificationActiveIs(true);
    floodRoute(1, 10, {"Ethernet5", "Ethernet6"});
    floodRoute(2, 10, {"Ethernet5"});
    floodRoute(3, 10, {"Ethernet5"});
    floodRoute(4, 20, {"Ethernet5"}, 30);  // the route's VLAN is marked, not the member's
    floodRoute(5, 40, {"Ethernet7"});
    floodRoute(6, 50, {"Ethernet5"}, 0, false);  // no output set yet
  }
  Vorn::Ptr<VlanMarks> marks;
  Vorn::Ptr<Fanorel::MacSecEnabledIntf> set = Fanorel::MacSecEnabledIntf::MacSecEnabledIntfIs("macsec");
};

TEST_F(MacSecSmTest, AnInterfaceEnteringOrLeavingMarksTheVlanOfEveryFloodRouteSendingToIt) {
  root->macSecEnabledIntfIs(set);
  ASSERT_NE(root->miraMacSecSm(), nullptr);
  EXPECT_EQ(marks->take(), std::vector<unsigned>{});
  set->intfIdIs(intf("Ethernet5"));
  EXPECT_EQ(marks->take(), (std::vector<unsigned>{10, 10, 10, 20}));
  set->intfIdIs(intf("Ethernet5"));  // already there: no notification
  EXPECT_EQ(marks->take(), std::vector<unsigned>{});
  set->intfIdDel(intf("Ethernet5"));
  EXPECT_EQ(marks->take(), (std::vector<unsigned>{10, 10, 10, 20}));
  set->intfIdIs(intf("Ethernet9"));  // no route sends to it
  EXPECT_EQ(marks->take(), std::vector<unsigned>{});
}

TEST_F(MacSecSmTest, ANewReactorHandlesTheSetItFindsAndAFloodRouteWithoutVlanIsSkipped) {
  floodRoute(7, 0, {"Ethernet7"}, 40);  // an output set but no accepting VLAN
  set->intfIdIs(intf("Ethernet7"));
  EXPECT_NO_THROW(root->macSecEnabledIntfIs(set));
  EXPECT_EQ(marks->take(), std::vector<unsigned>{40});
  auto const sm = root->miraMacSecSm();
  root->macSecEnabledIntfIs(nullptr);
  EXPECT_EQ(root->miraMacSecSm(), nullptr);
  set->intfIdDel(intf("Ethernet7"));
  EXPECT_EQ(marks->take(), std::vector<unsigned>{});
  (void)sm;
}

// Detaching the root detaches its MACsec machine; a machine made later takes the root's state.
TEST_F(MacSecSmTest, ADetachedRootsMachineMarksNothingAndANewOneTakesTheRootsState) {
  root->macSecEnabledIntfIs(set);
  root->zelDoZombieReactors(true);
  set->intfIdIs(intf("Ethernet5"));
  EXPECT_EQ(marks->take(), std::vector<unsigned>{});
  EXPECT_TRUE(root->miraMacSecSm()->isZombie());
  root->zelDoZombieReactors(false);
  EXPECT_TRUE(root->miraMacSecSm()->notificationActive());
  set->intfIdDel(intf("Ethernet5"));
  EXPECT_EQ(marks->take(), (std::vector<unsigned>{10, 10, 10, 20}));

  root->zelDoZombieReactors(true);
  auto const other = Fanorel::MacSecEnabledIntf::MacSecEnabledIntfIs("other");
  root->macSecEnabledIntfIs(other);
  EXPECT_TRUE(root->miraMacSecSm()->isZombie());
  other->intfIdIs(intf("Ethernet5"));
  EXPECT_EQ(marks->take(), std::vector<unsigned>{});
  root->zelDoZombieReactors(false);

  root->hasNotificationActiveIs(false);
  root->macSecEnabledIntfIs(set);
  EXPECT_FALSE(root->miraMacSecSm()->notificationActive()) << "a root switched off";
  set->intfIdIs(intf("Ethernet5"));
  EXPECT_EQ(marks->take(), std::vector<unsigned>{});
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(root->miraMacSecSm()->notificationActive());
}

}  // namespace
}  // namespace MiraRootTest
