// The whole change road in one process: a producer marks the process-wide change set, the glue
// service's demultiplexer hands the mark to the VRF of the VLAN, the VRF's mark machine records it,
// and the review recomputes exactly the routes whose filters name the change.

#include <gtest/gtest.h>

#include "changes/MiraGlueService.h"
#include "tests/mira/MiraFixture.h"

namespace {

using Fanorel::DirtyInfo;
using Fanorel::Mroute;
using MiraTest::sgKey;

class ChangeRoadTest : public MiraTest::MiraFixture {
 protected:
  void SetUp() override {
    MiraFixture::SetUp();
    // VLANs 10 and 20 are routed in VRF "red".
    auto vlans = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
    auto l3 = Vorn::make<L3::Intf::StatusDir>("status");
    for (unsigned v : {10u, 20u}) {
      Nivo::IntfId const intf("Vlan" + std::to_string(v));
      vlans->internalVlanIdIs(intf, Bridging::VlanIdOrNone(v));
      l3->intfStatusIs(intf)->vrfNameIs(L3::VrfName("red"));
    }
    ls->config()->intfVlanIdTableIs(vlans);
    mount->l3IntfStatusDirIs(l3);
    glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
    // The VRF's change set, as its route state's creation registers it.
    ls->afStatus(Nivo::AddressFamily::ipv4)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName("red"), changeSet);

    onVlan10 = addRoute(sgKey(1), 10);
    onVlan20 = addRoute(sgKey(2), 20);
    onPort = addRoute(sgKey(3), 30);
    onPort->vlanPortFilterIs(DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(10), Nivo::IntfId("Ethernet1")));
    makeMira();
    runUntilIdle();  // the first review computes all three
    recomputed.clear();
  }
  void TearDown() override {
    glue = nullptr;
    MiraFixture::TearDown();
  }

  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Fanorel::MiraGlueService> glue;
  Vorn::Ptr<Mroute> onVlan10, onVlan20, onPort;
};

TEST_F(ChangeRoadTest, APortLeavingOneVlanRecomputesOnlyTheRoutesThatUseIt) {
  ls->dirtyChangeSet()->markVlanPortDirty(Bridging::VlanIdOrNone(10), Nivo::IntfId("Ethernet1"));
  runUntilIdle();
  EXPECT_EQ(recomputedCount(onPort->key()), 1u);
  EXPECT_EQ(recomputed.size(), 1u);
}

TEST_F(ChangeRoadTest, AVlanChangeRecomputesItsRoutesOnlyAndAnotherFamilysSetDoesNotReachThem) {
  ls->dirtyChangeSet()->markVlanDirty(Bridging::VlanIdOrNone(20));
  runUntilIdle();
  ASSERT_EQ(recomputed.size(), 1u);
  EXPECT_EQ(recomputed.front().key, onVlan20->key());

  recomputed.clear();
  ls->afStatus(Nivo::AddressFamily::ipv6)->afDirtySet()->markVlanDirty(Bridging::VlanIdOrNone(10));
  runUntilIdle();
  EXPECT_TRUE(recomputed.empty());
}

}  // namespace
