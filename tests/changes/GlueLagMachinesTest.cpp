// The glue service's LAG machines: which exist for configuredLagMembersInOifSet, in which order
// they come and go, and the marks of a LAG member change that reach the VRF change sets.

#include <gtest/gtest.h>

#include "changes/BridgingService.h"
#include "changes/MiraGlueService.h"
#include "log/Toggle.h"
#include "tumo/EventLoop.h"

namespace {

using Fanorel::DirtyChangeSet;
using Nivo::AddressFamily;
Nivo::IntfId intf(char const *n) { return Nivo::IntfId(n); }

// Counts the marks that arrive at one change set, by kind. The counts are not reset during a test,
// so later steps compare with a value saved before the change.
struct Counter : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  int lags = 0, vlans = 0, allVlans = 0, ports = 0;
  void handleLagDirty(Nivo::IntfId) override { ++lags; }
  void handleVlanDirty(Bridging::VlanIdOrNone) override { ++vlans; }
  void handleAllVlansDirty() override { ++allVlans; }
  void handleL1PortDirty(Nivo::IntfId) override { ++ports; }
};

// Holds the inputs of the glue service and one Counter per address family at the far end of the
// road, on the change set of VRF "red". Each test creates the service itself, after any toggles or
// extra state it needs.
class GlueLagMachinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    ls->config()->intfVlanIdTableIs(Vorn::make<IntfVlanId::Table>("intfVlanIdTable"));
    mount->l3IntfStatusDirIs(Vorn::make<L3::Intf::StatusDir>("status"));
    mount->lagConfigDirIs(lagConfig);
    mount->ethIntfStatusDirIs(ethStatus);
    mount->lagStatusDirIs(lagStatus);
    mount->vlanStatusDirIs(vlanStatus);
    mount->redundancyConfigIs(Vorn::make<Redundancy::RedundancyConfig>("redundancy"));
    // Each family has a root of its own, so a process-wide mark has to pass both to be counted in
    // v4 and v6.
    for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
      auto cs = Vorn::make<DirtyChangeSet>();
      ls->afStatus(af)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName("red"), cs);
      auto c = Vorn::make<Counter>(cs);
      c->hasNotificationActiveIs(true);
      (af == AddressFamily::ipv4 ? v4 : v6) = c;
    }
    // Ethernet1 configured in Port-Channel1, up; the LAG's status lists it.
    lagConfig->phyIntfIs(intf("Ethernet1"))->lagIs(lagConfig->lagIntfConfigIs(intf("Port-Channel1")));
    // Both flags are set because a configured port counts as a LAG member only when it is active
    // and hardware-active.
    auto s = ethStatus->intfStatusIs(intf("Ethernet1"));
    s->macActiveIs(true);
    s->activeIs(true);
    lagStatus->intfStatusIs(intf("Port-Channel1"))->memberIs(intf("Ethernet1"));
  }
  void TearDown() override {
    // The service is released before the toggles and the event loop are reset, so its machines end
    // in the surroundings they ran in.
    glue = nullptr;
    // An override would otherwise stay in force for the next test in the process.
    Toggle::reset();
    Tumo::eventLoop().resetForTest();
  }
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Lag::Config> lagConfig = Vorn::make<Lag::Config>("lagConfig");
  Vorn::Ptr<Interface::EthIntfStatusDir> ethStatus = Vorn::make<Interface::EthIntfStatusDir>("eth");
  Vorn::Ptr<Interface::EthLagIntfStatusDir> lagStatus = Vorn::make<Interface::EthLagIntfStatusDir>("lag");
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatus = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Counter> v4, v6;
  Vorn::Ptr<Fanorel::MiraGlueService> glue;
};

// Follows the switch off, on and off again. With it off the published LAG status is watched; with
// it on the configured members and their expansion take over, and the two roads are not active
// together.
TEST_F(GlueLagMachinesTest, TheSwitchChoosesTheLagMachinesAndUnchangedInputsKeepThem) {
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_EQ(glue->configuredLagMembersSm(), nullptr);
  EXPECT_EQ(glue->lagExpansionChangeSm(), nullptr);
  ASSERT_NE(glue->ethLagIntfStatusDirChangeSm(), nullptr);
  EXPECT_TRUE(glue->ethLagIntfStatusDirChangeSm()->ready());
  ASSERT_NE(glue->lagHandleRedundancyChangeSm(), nullptr);
  ASSERT_NE(glue->tunnelPolicyChangeSm(), nullptr);
  // Holding a reference keeps the machine alive after the service lets go of it, so the test can
  // see that it was switched off and not merely released.
  auto const statusSm = glue->ethLagIntfStatusDirChangeSm();
  // Running the handler again with the same inputs must keep the same object; a new one would walk
  // its input and could mark it again.
  glue->handleConfiguredLagMembers();
  EXPECT_EQ(glue->ethLagIntfStatusDirChangeSm(), statusSm);

  ls->config()->configuredLagMembersInOifSetIs(true);
  EXPECT_EQ(glue->ethLagIntfStatusDirChangeSm(), nullptr);
  EXPECT_FALSE(statusSm->notificationActive());
  ASSERT_NE(glue->configuredLagMembersSm(), nullptr);
  ASSERT_NE(glue->lagExpansionChangeSm(), nullptr);
  // Ethernet1 was configured and up before the switch, so the member machine must pick up existing
  // state when it is created and not only later changes.
  EXPECT_TRUE(ls->lagExpansion()->lag(intf("Port-Channel1"))->memberHas(intf("Ethernet1")));
  auto const members = glue->configuredLagMembersSm();
  glue->handleConfiguredLagMembers();
  EXPECT_EQ(glue->configuredLagMembersSm(), members);

  ls->config()->configuredLagMembersInOifSetIs(false);
  EXPECT_EQ(glue->configuredLagMembersSm(), nullptr);
  EXPECT_FALSE(members->notificationActive());
  EXPECT_NE(glue->ethLagIntfStatusDirChangeSm(), nullptr);

  auto const last = glue->ethLagIntfStatusDirChangeSm();
  // The same check for the end of the service: its release must switch off a machine that someone
  // else still references.
  glue = nullptr;
  EXPECT_FALSE(last->notificationActive());
}

TEST_F(GlueLagMachinesTest, WithTheTogglesOffNoLagStatusMachineAndNoRedundancyReactor) {
  // Both overrides are in place before the service is created, so the choice of machines at
  // creation already sees them.
  Toggle::overrideIs("McastGroupProgrammerReview", false);
  Toggle::overrideIs("GorvaneLagSso", false);
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_EQ(glue->ethLagIntfStatusDirChangeSm(), nullptr);
  EXPECT_EQ(glue->configuredLagMembersSm(), nullptr);
  EXPECT_EQ(glue->lagHandleRedundancyChangeSm(), nullptr);
  lagStatus->intfStatus(intf("Port-Channel1"))->memberIs(intf("Ethernet2"));
  // Counts cannot be negative, so a sum of zero means neither kind arrived: no LAG mark from the
  // new member and no mark of all VLANs from the redundancy reactor.
  EXPECT_EQ(v4->lags + v4->allVlans, 0);
}

TEST_F(GlueLagMachinesTest, ALagMemberChangeReachesBothFamiliesThroughEitherRoad) {
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  // Switch off: the published LAG status.
  lagStatus->intfStatus(intf("Port-Channel1"))->memberIs(intf("Ethernet2"));
  EXPECT_EQ(v4->lags, 1);
  EXPECT_EQ(v6->lags, 1);
  // Switch on: the configured members; the expansion reactor marks the LAG once at creation.
  ls->config()->configuredLagMembersInOifSetIs(true);
  // Saved after the switch, so marks made by creating the new machines do not count. It is read
  // from v4 but also compared with v6, which works because both families have received the same
  // marks so far.
  int const afterSwitch = v4->lags;
  // Ethernet2 is configured while it has no status yet, and then becomes active. Neither step
  // makes it a member, so the three changes together give one mark.
  lagConfig->phyIntfIs(intf("Ethernet2"))->lagIs(lagConfig->lagIntfConfigIs(intf("Port-Channel1")));
  auto s = ethStatus->intfStatusIs(intf("Ethernet2"));
  s->activeIs(true);
  s->macActiveIs(true);  // now hardware-active: a member
  EXPECT_EQ(v4->lags, afterSwitch + 1);
  EXPECT_EQ(v6->lags, afterSwitch + 1);
  lagStatus->intfStatus(intf("Port-Channel1"))->memberDel(intf("Ethernet2"));  // not followed now
  EXPECT_EQ(v4->lags, afterSwitch + 1);
  // Switch off again: the root does not bring its LAG status reactor back, but the published
  // status is followed here once more, so member changes are still marked.
  ls->config()->configuredLagMembersInOifSetIs(false);
  // Taken again after the switch back, which may mark by itself. Ethernet3 is new to the LAG, so
  // adding it is a real change and gives exactly one more mark.
  int const afterOff = v4->lags;
  lagStatus->intfStatus(intf("Port-Channel1"))->memberIs(intf("Ethernet3"));
  EXPECT_EQ(v4->lags, afterOff + 1);
  EXPECT_EQ(v6->lags, afterOff + 1);
}

// The single mark of all VLANs comes from the redundancy reactor's creation, and the service must
// already be forwarding by then or the VRFs would miss it. The later change of the switchover
// setting adds one more, from 1 to 2.
TEST_F(GlueLagMachinesTest, TheRedundancyMarksOfTheCreationReachTheVrfs) {
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_EQ(v4->allVlans, 1);
  EXPECT_EQ(v6->allVlans, 1);
  mount->redundancyConfig();
  // The mount hands out a const pointer and SetUp keeps no other, so the test casts const away to
  // change the configuration the service watches.
  const_cast<Redundancy::RedundancyConfig &>(*mount->redundancyConfig()).switchoverHotswapBumIs(true);
  EXPECT_EQ(v4->allVlans, 2);
}

// VLAN 10 and Ethernet1 have state before the service starts, yet both counts stay at zero: here
// existing state is taken over without marks, unlike the redundancy reactor above.
TEST_F(GlueLagMachinesTest, BridgingServiceStartMarksNothingAndLaterChangesMarkTheProcessWideSet) {
  auto v10 = vlanStatus->vlanStatusIs(Bridging::VlanId(10));
  v10->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(2));
  // Listens on the process-wide set itself, since no glue service runs in this test to carry marks
  // on to the VRFs.
  auto global = Vorn::make<Counter>(ls->dirtyChangeSet());
  global->hasNotificationActiveIs(true);
  auto br = Fanorel::BridgingService::BridgingServiceIs(mount, ls);
  ASSERT_NE(br->vlanStatusChangeSm(), nullptr);
  ASSERT_NE(br->ethIntfStatusDirChangeSm(), nullptr);
  EXPECT_EQ(global->vlans + global->ports, 0);
  // One change per machine: the new port in VLAN 10 gives one VLAN mark, and Ethernet1 going down
  // gives one port mark.
  v10->vlanPortStatusIs(intf("Ethernet2"), Bridging::VlanPortStatus(2));
  ethStatus->intfStatus(intf("Ethernet1"))->macActiveIs(false);
  EXPECT_EQ(global->vlans, 1);
  EXPECT_EQ(global->ports, 1);
  auto const same = br->vlanStatusChangeSm();
  // A repeated initialization must keep the existing machine.
  br->handleInitialized();
  EXPECT_EQ(br->vlanStatusChangeSm(), same);
  // Once the service is switched off, removing Ethernet2 goes unmarked, and its release afterwards
  // adds no mark either, so the count stays at 1.
  br->hasNotificationActiveIs(false);
  v10->vlanPortStatusDel(intf("Ethernet2"));
  EXPECT_EQ(global->vlans, 1);
  br = nullptr;
  EXPECT_EQ(global->vlans, 1);
}

}  // namespace
