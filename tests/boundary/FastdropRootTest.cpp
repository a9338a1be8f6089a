// The boundary fastdrop root: which VRFs are ready and get a machine, and what a re-decision
// keeps (the VRF's status and its records) and replaces (the machine and its endpoint).
#include "FastdropFixture.h"

namespace FastdropTest {
namespace {

// Here the machines come from the root and not from the fixture's own start(). A test changes the
// tables the root decides on, then asks machine() for the result, which is null for a VRF that has
// no machine.
class FastdropRoot : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    boundary("Vlan10", pfx("239.0.0.0", 8));
    // Takes away the default VRF's kernel status, so this VRF is not ready until mcast() puts one
    // back.
    kernel->statusDel(vrf);
  }
  void TearDown() override {
    // The root has to go first, so that its machines are deleted while the fixture's tables are
    // still in place.
    root = nullptr;
    Fixture::TearDown();
  }
  void startRoot() {
    root = boundaryFastdropRootSmFactory(vrfLocal, kernel, config, mfib, coll, hw, BoundarySmMode::system);
  }
  Vorn::Ptr<BoundaryFastdropSm> machine(char const *v) const { return root->boundaryFastdropSm(L3::VrfName(v)); }
  // Multicast routing on in the VRF, with the kernel's status of it.
  void mcast(char const *v, bool on = true) {
    config->configIs(v)->routingIs(on);
    // Index 1 is tied to Vlan10 here, which is why upcall(1, ...) is recorded on Vlan10. Turning
    // routing off leaves the kernel status as it is.
    if (on) kernel->statusIs(L3::VrfName(v))->vifIs(1, intf("Vlan10"));
  }

  Vorn::Ptr<BoundaryFastdropRootSm> root;
};

TEST_F(FastdropRoot, TheDefaultVrfNeedsNoLocalStatusAndRunsInTheDefaultNamespace) {
  mcast("default");
  startRoot();
  ASSERT_NE(machine("default"), nullptr);
  EXPECT_EQ(machine("default")->mrtPam()->netNs().value(), "default");
  // The pointers are compared: the machine writes into the collection's own status object, so its
  // records can outlive it there.
  EXPECT_EQ(machine("default")->status(), coll->vrfStatus(vrf));
  EXPECT_EQ(machine("default")->mode(), BoundarySmMode::system);
  EXPECT_TRUE(machine("default")->mrtPam()->pam()->enabled());
}

TEST_F(FastdropRoot, AVrfIsReadyWithANamespaceMulticastRoutingAndItsKernelStatus) {
  startRoot();
  // The conditions are met one at a time, and the machine appears with the last of them. After
  // that each table is changed in turn, routing, kernel status, local status and configuration, to
  // show that losing any one of them is enough to remove the machine.
  vrfLocal->vrfIs(L3::VrfName("red"));
  config->configIs("red")->routingIs(true);
  EXPECT_EQ(machine("red"), nullptr) << "no namespace, no kernel status";
  vrfLocal->vrf(L3::VrfName("red"))->networkNamespaceIs(Nivo::NamespaceName("ns-red"));
  EXPECT_EQ(machine("red"), nullptr) << "no kernel status";
  kernel->statusIs(L3::VrfName("red"));
  ASSERT_NE(machine("red"), nullptr);
  EXPECT_EQ(machine("red")->mrtPam()->netNs().value(), "ns-red");
  config->config("red")->routingIs(false);
  EXPECT_EQ(machine("red"), nullptr);
  config->config("red")->routingIs(true);
  EXPECT_NE(machine("red"), nullptr);
  kernel->statusDel(L3::VrfName("red"));
  EXPECT_EQ(machine("red"), nullptr);
  kernel->statusIs(L3::VrfName("red"));
  vrfLocal->vrfDel(L3::VrfName("red"));
  EXPECT_EQ(machine("red"), nullptr) << "its local status went";
  // The local status is a new one, so it needs its namespace set again before the VRF is ready.
  vrfLocal->vrfIs(L3::VrfName("red"))->networkNamespaceIs(Nivo::NamespaceName("ns-red"));
  EXPECT_NE(machine("red"), nullptr);
  config->configDel("red");
  EXPECT_EQ(machine("red"), nullptr) << "its configuration went";
  EXPECT_NE(coll->vrfStatus(L3::VrfName("red")), nullptr) << "the status stays";
}

TEST_F(FastdropRoot, AReDecisionReplacesTheMachineAndKeepsTheStatusAndItsRecords) {
  mcast("default");
  startRoot();
  // This pointer and firstPam are held across the replacement: the checks below still read both,
  // and the new machine cannot be given the old one's address while it is held.
  auto const first = machine("default");
  first->mrtPam()->pam()->inject(upcall(1, "10.0.0.1", "239.1.1.1"));
  EXPECT_TRUE(hasGroup("Vlan10", "239.1.1.1"));
  auto const firstPam = first->mrtPam()->pam();
  // A new kernel status of the VRF: decided again, ready again.
  kernel->statusIs(vrf, Vorn::make<Routing::KernelMfib::Status>("default"));
  auto const second = machine("default");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(firstPam->enabled()) << "the old endpoint no longer receives";
  EXPECT_EQ(second->status(), first->status());
  EXPECT_TRUE(hasGroup("Vlan10", "239.1.1.1"));
  EXPECT_TRUE(denied(status(), "Vlan10", "239.9.9.9"));
  // The new machine knows the record: its prefix going takes it.
  unboundary("Vlan10", pfx("239.0.0.0", 8));
  review();
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.1.1"));
}

TEST_F(FastdropRoot, EachMachineFollowsItsVrfsFastdropLimit) {
  mcast("default");
  config->config("default")->fastdropLimitIs(2);
  startRoot();
  EXPECT_EQ(machine("default")->fastdropLimit(), 2u);
  config->config("default")->fastdropLimitIs(70000);
  EXPECT_EQ(machine("default")->fastdropLimit(), 70000u);
  // The configured limit is kept as written, and the effective one is capped at 65535, so 70000
  // shows as 70000 above and 65535 here.
  EXPECT_EQ(machine("default")->fastdropLimitEffective(), 65535u);
}

TEST_F(FastdropRoot, AnOverLongVrfNameInTheConfigurationIsCountedNotThrown) {
  startRoot();
  // The root reacts while the configuration is being changed, so an exception thrown over the
  // 101-character name would come out of this call. The name is counted instead, and no machine is
  // made for it.
  EXPECT_NO_THROW(config->configIs(std::string(101, 'v'))->routingIs(true));
  EXPECT_EQ(root->badVrfNames(), 1u);
  EXPECT_EQ(root->boundaryFastdropSmCount(), 0u);
}

TEST_F(FastdropRoot, DestroyingTheRootDeletesItsMachinesAndLeavesTheStatuses) {
  mcast("default");
  startRoot();
  // The endpoint is held beyond the root's life, so the test can see that it was switched off and
  // not merely let go.
  auto const pam = machine("default")->mrtPam()->pam();
  root = nullptr;
  EXPECT_FALSE(pam->enabled());
  EXPECT_NE(coll->vrfStatus(vrf), nullptr);
}

}  // namespace
}  // namespace FastdropTest
