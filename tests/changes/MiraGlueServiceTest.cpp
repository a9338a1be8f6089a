// The glue service: which change-tracking machines it builds and how the change sets are joined.

#include "changes/MiraGlueService.h"

#include <gtest/gtest.h>

#include "tumo/EventLoop.h"

namespace {

using Fanorel::DirtyChangeSet;
using Nivo::AddressFamily;

// Counts the VLAN changes that reach one change set.
struct Counter : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  int vlans = 0;
  void handleVlanDirty(Bridging::VlanIdOrNone) override { ++vlans; }
};

class MiraGlueServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    auto table = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
    // With the status entry below, VLAN 10 resolves to Vlan10 and from there to VRF red, the name
    // under which both families register their change sets.
    table->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
    ls->config()->intfVlanIdTableIs(table);
    auto l3 = Vorn::make<L3::Intf::StatusDir>("status");
    l3->intfStatusIs(Nivo::IntfId("Vlan10"))->vrfNameIs(L3::VrfName("red"));
    mount->l3IntfStatusDirIs(l3);
    // One VRF change set per family, as the families' route states register them.
    for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
      // Each family gets its own change set and counter under the same VRF name, so a test can
      // tell which family a mark has reached.
      auto cs = Vorn::make<DirtyChangeSet>();
      ls->afStatus(af)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName("red"), cs);
      auto c = Vorn::make<Counter>(cs);
      c->hasNotificationActiveIs(true);
      (af == AddressFamily::ipv4 ? v4 : v6) = c;
    }
  }
  void TearDown() override {
    // Dropped before the event loop is reset, so the service is not left attached to a loop that
    // has been cleared.
    glue = nullptr;
    Tumo::eventLoop().resetForTest();
  }

  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Counter> v4, v6;
  Vorn::Ptr<Fanorel::MiraGlueService> glue;
};

TEST_F(MiraGlueServiceTest, BuildsTheDemultiplexersAndTheTableInitialisationMachineSwitchedOn) {
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_EQ(glue->name(), "Glue");
  EXPECT_TRUE(glue->initialized());
  // The loop walks pointers to the service's own slots; the assertion stops the test before an
  // empty slot would be dereferenced.
  for (auto const *d : {&glue->globalDirtyIpv4DemuxSm(), &glue->globalDirtyIpv6DemuxSm(), &glue->ipv4DirtyDemuxSm(),
                        &glue->ipv6DirtyDemuxSm()}) {
    ASSERT_NE(*d, nullptr);
    EXPECT_TRUE((*d)->notificationActive());
  }
  // The global machines listen to the process-wide set, the family machines to their family's set,
  // and the latter write to that family's root.
  EXPECT_EQ(glue->globalDirtyIpv4DemuxSm()->changeSet(), ls->dirtyChangeSet().get());
  EXPECT_EQ(glue->ipv6DirtyDemuxSm()->changeSet(), ls->afStatus(AddressFamily::ipv6)->afDirtySet().get());
  EXPECT_EQ(glue->ipv6DirtyDemuxSm()->outputChangeRoot(), ls->afStatus(AddressFamily::ipv6)->dirtyChangeSetRoot());
  ASSERT_NE(glue->mrouteTableInitSm(), nullptr);
  EXPECT_EQ(glue->mrouteTableInitSm()->priority(), 4u);
}

TEST_F(MiraGlueServiceTest, ProcessWideMarksReachBothFamiliesAndAFamilysMarksOnlyItself) {
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  ls->dirtyChangeSet()->markVlanDirty(Bridging::VlanIdOrNone(10));
  EXPECT_EQ(v4->vlans, 1);
  EXPECT_EQ(v6->vlans, 1);
  // The IPv6 count goes from 1 to 2 while IPv4 stays at 1, so a family's mark neither crosses over
  // nor climbs back to the process-wide set.
  ls->afStatus(AddressFamily::ipv6)->afDirtySet()->markVlanDirty(Bridging::VlanIdOrNone(10));
  EXPECT_EQ(v4->vlans, 1);
  EXPECT_EQ(v6->vlans, 2);
}

TEST_F(MiraGlueServiceTest, UnchangedInputsKeepTheMachinesAndTheGoneServiceLeavesThemOff) {
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  // These copies serve two checks: the slots can be compared after the second initialisation, and
  // the demultiplexer outlives the service, so that its switched-off state can be read.
  auto const demux = glue->globalDirtyIpv4DemuxSm();
  auto const init = glue->mrouteTableInitSm();
  // Runs the initialisation a second time on the same inputs; a rebuilt machine would show up as a
  // different pointer.
  glue->handleInitialized();
  EXPECT_EQ(glue->globalDirtyIpv4DemuxSm(), demux);
  EXPECT_EQ(glue->mrouteTableInitSm(), init);

  glue = nullptr;
  EXPECT_FALSE(demux->notificationActive());
  ls->dirtyChangeSet()->markVlanDirty(Bridging::VlanIdOrNone(10));
  EXPECT_EQ(v4->vlans, 0);
}

TEST_F(MiraGlueServiceTest, WithoutTheInterfaceTablesNoDemultiplexerIsBuilt) {
  // SetUp has installed the table, so it has to be taken away before the service is built.
  ls->config()->intfVlanIdTableIs(nullptr);
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_EQ(glue->globalDirtyIpv4DemuxSm(), nullptr);
  ls->dirtyChangeSet()->markVlanDirty(Bridging::VlanIdOrNone(10));  // no crash, nobody hears it
  EXPECT_EQ(v4->vlans, 0);
  // The table initialisation machine does not depend on the interface VLAN table, so it is built
  // all the same.
  EXPECT_NE(glue->mrouteTableInitSm(), nullptr);
}

}  // namespace
