// Interface configuration reactors: an interface's noFastdrop reaches the noFastdropVlan set of
// its VRF's Mira on its VLAN, flushing the VRF's fastdrops when it turns on; the reactor follows
// the interface's configuration, VRF and VLAN, and goes with the Mira it serves.

#include "MiraRootFixture.h"

namespace MiraRootTest {
namespace {

using Bridging::VlanId;

class IntfConfigTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    intfIs("Vlan10", "red", 10);
    buildInitialized();
    fullVrf("red");
    red = root->mira(vrf("red"));
    ASSERT_TRUE(red);
  }
  void TearDown() override {
    red = nullptr;
    MiraRootFixture::TearDown();
  }

  Vorn::Ptr<Routing::Multicast::Fib::IntfConfig> config(char const *name, bool noFastdrop) {
    auto c = mfibVrfConfig->intfConfigIs(name);
    c->noFastdropIs(noFastdrop);
    return c;
  }
  // A route of the VRF with one fastdrop entry.
  Vorn::Ptr<Fanorel::Mroute> fastdropRoute(Vorn::Ptr<Fanorel::Mira> const &m) {
    auto r = m->mrouteTable()->mrouteIs(
        Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1")));
    r->fastdropIs(VlanId(20), nullptr);
    return r;
  }
  static std::vector<std::uint16_t> noFastdropVlans(Fanorel::Mira const &m) {
    std::vector<std::uint16_t> out;
    for (auto const &[vlan, on] : m.noFastdropVlan())
      if (on) out.push_back(vlan.value());
    return out;
  }

  Vorn::Ptr<Fanorel::Mira> red;
};

TEST_F(IntfConfigTest, SwitchingNoFastdropOnFlushesOnceAndOffOnlyReleasesTheVlan) {
  auto const c = config("Vlan10", false);
  ASSERT_TRUE(root->intfConfigSm("Vlan10"));
  EXPECT_TRUE(noFastdropVlans(*red).empty());
  auto const r = fastdropRoute(red);

  c->noFastdropIs(true);
  EXPECT_EQ(noFastdropVlans(*red), (std::vector<std::uint16_t>{10}));
  EXPECT_EQ(r->fastdropCount(), 0u) << "the VRF's fastdrops are flushed";

  r->fastdropIs(VlanId(20), nullptr);
  root->intfConfigSm("Vlan10")->handleNoFastdrop();  // told again while on
  EXPECT_EQ(r->fastdropCount(), 1u) << "no second flush";

  c->noFastdropIs(false);
  EXPECT_TRUE(noFastdropVlans(*red).empty());
  EXPECT_EQ(r->fastdropCount(), 1u);
}

TEST_F(IntfConfigTest, ACreatedConfigurationAppliesAtOnceAndItsRemovalUndoesIt) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "noFastdrop on" : "noFastdrop off");
    auto const r = fastdropRoute(red);
    config("Vlan10", on);
    EXPECT_EQ(noFastdropVlans(*red), on ? std::vector<std::uint16_t>{10} : std::vector<std::uint16_t>{});
    EXPECT_EQ(r->fastdropCount(), on ? 0u : 1u);
    r->fastdropIs(VlanId(20), nullptr);
    mfibVrfConfig->intfConfigDel("Vlan10");
    EXPECT_FALSE(root->intfConfigSm("Vlan10"));
    EXPECT_TRUE(noFastdropVlans(*red).empty());
    EXPECT_EQ(r->fastdropCount(), on ? 0u : 1u) << "removed while on, the fastdrops are flushed";
  }
}

TEST_F(IntfConfigTest, AnInterfaceGetsAReactorOnlyWithConfigurationVlanAndAVrfWithAMira) {
  intfIs("Vlan11", "blue", 11);     // a VRF without a Mira
  intfIs("Ethernet5", "red", 0);    // no VLAN
  intfIs("Vlan4095", "red", 4000);  // a VLAN interface outside 1 to 4094
  ipStatus->ipIntfStatusIs(intf("Vlan12"), vrf("red"));
  intfVlanIdTable->internalVlanIdIs(intf("Vlan12"), Bridging::VlanIdOrNone(12));  // no configuration
  for (char const *name : {"Vlan11", "Ethernet5", "Vlan4095"}) config(name, true);
  EXPECT_TRUE(root->intfConfigSm().empty());
  EXPECT_TRUE(noFastdropVlans(*red).empty());
  config("Vlan10", true);
  EXPECT_EQ(root->intfConfigSm().size(), 1u);
}

TEST_F(IntfConfigTest, TheReactorFollowsTheInterfaceToAnotherVrfAndVlan) {
  fullVrf("blue");
  auto const blue = root->mira(vrf("blue"));
  ASSERT_TRUE(blue);
  config("Vlan10", true);
  auto const redRoute = fastdropRoute(red);
  auto const blueRoute = fastdropRoute(blue);

  ipStatus->ipIntfStatusIs(intf("Vlan10"), vrf("blue"));
  EXPECT_TRUE(noFastdropVlans(*red).empty());
  EXPECT_EQ(redRoute->fastdropCount(), 0u) << "the old reactor's clean-up flushes the VRF it leaves";
  EXPECT_EQ(noFastdropVlans(*blue), (std::vector<std::uint16_t>{10}));
  EXPECT_EQ(blueRoute->fastdropCount(), 0u);
  EXPECT_EQ(root->intfConfigSm("Vlan10")->mira(), blue.get());

  // A new internal VLAN moves the entry within the VRF.
  intfVlanIdTable->internalVlanIdIs(intf("Vlan10"), Bridging::VlanIdOrNone(30));
  EXPECT_EQ(noFastdropVlans(*blue), (std::vector<std::uint16_t>{30}));
  EXPECT_EQ(root->intfConfigSm("Vlan10")->vid(), VlanId(30));
}

TEST_F(IntfConfigTest, AnExistingReactorOfAnotherVlanOrMiraIsRefused) {
  auto const c = config("Vlan10", false);
  EXPECT_EQ(root->intfConfigSmIs(c, VlanId(10), red.get()), root->intfConfigSm("Vlan10"));
  EXPECT_THROW(root->intfConfigSmIs(c, VlanId(11), red.get()), Zel::ReinstantiationException);
  EXPECT_THROW(root->intfConfigSmIs(c, VlanId(10), nullptr), Zel::ReinstantiationException);
  EXPECT_THROW(root->intfConfigSmIs(nullptr, VlanId(10), red.get()), Zel::NullArgumentException);
}

// The reactors serve only a Mira that exists: its final removal takes them, and what follows
// touches neither them nor the removed Mira (under AddressSanitizer a stale pointer would show).
TEST_F(IntfConfigTest, RemovingAMiraRemovesItsReactors) {
  auto const c = config("Vlan10", true);
  ASSERT_TRUE(root->intfConfigSm("Vlan10"));
  red = nullptr;
  allVrfStatusLocal->vrfDel(vrf("red"));
  ASSERT_FALSE(root->mira(vrf("red")));
  EXPECT_TRUE(root->intfConfigSm().empty());
  c->noFastdropIs(false);
  c->noFastdropIs(true);
  mfibVrfConfig->intfConfigDel("Vlan10");
  EXPECT_TRUE(root->intfConfigSm().empty());
  // The VRF comes back: a new Mira, and the interface is configured again in it.
  fullVrf("red");
  config("Vlan10", true);
  auto const back = root->mira(vrf("red"));
  ASSERT_TRUE(back);
  EXPECT_EQ(root->intfConfigSm("Vlan10")->mira(), back.get());
}

TEST_F(MiraRootFixture, InterfaceConfigurationsWaitForTheInitialisation) {
  intfIs("Vlan10", "default", 10);
  mfibConfigIs("default");
  routingInfoIs("default");
  mfibVrfConfig->intfConfigIs("Vlan10")->noFastdropIs(true);
  build();
  EXPECT_TRUE(root->intfConfigSm().empty());
  root->entityManagerIs(em);
  ASSERT_TRUE(root->intfConfigSm("Vlan10"));
  EXPECT_TRUE(root->mira(vrf("default"))->noFastdropVlan(VlanId(10)));
}

}  // namespace
}  // namespace MiraRootTest
