// The whole change road in one process: a producer marks the process-wide change set, the glue
// service's demultiplexer hands the mark to the VRF of the VLAN, the VRF's mark machine records it,
// and the review recomputes exactly the routes whose filters name the change.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "changes/MiraGlueService.h"
#include "mira/EgrVlanXlateSm.h"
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

// Egress VLAN translations reach the routes through the family's own change set. Each change, in
// one sequence over the fixture, recomputes the routes of the VLANs it concerns and no others; the
// same sequence under a review that yields at every chance recomputes the same routes.
TEST_F(ChangeRoadTest, EgressTranslationChangesRecomputeTheRoutesOfTheirVlansOnly) {
  using Bridging::VlanXlateKey;
  using Bridging::VlanXlateMapping;
  using Keys = std::set<std::string>;
  auto const brConfig = Vorn::make<Bridging::Config>("brConfig");
  auto const object = [](std::vector<std::uint16_t> const &vlans) {
    auto c = Vorn::make<Bridging::SwitchIntfConfig>("Ethernet1", Nivo::IntfId("Ethernet1"));
    for (auto v : vlans) c->egressVlanXlateIs(VlanXlateKey(v), VlanXlateMapping(100));
    return c;
  };
  auto const e1 = [&] { return brConfig->switchIntfConfigIs(Nivo::IntfId("Ethernet1")); };
  struct Case {
    char const *what;
    std::function<void()> change;
    std::vector<Mroute const *> routes;
  };
  std::vector<Case> const cases{
      {"VLAN 10 translated", [&] { e1()->egressVlanXlateIs(VlanXlateKey(10), VlanXlateMapping(110)); }, {onVlan10.get()}},
      {"its mapping changed", [&] { e1()->egressVlanXlateIs(VlanXlateKey(10), VlanXlateMapping(111)); }, {onVlan10.get()}},
      {"a VLAN no route uses translated to VLAN 20",
       [&] { e1()->egressVlanXlateIs(VlanXlateKey(40), VlanXlateMapping(20)); }, {}},
      {"the object replaced by one translating VLAN 20",
       [&] { brConfig->switchIntfConfigIs(Nivo::IntfId("Ethernet1"), object({20})); },
       {onVlan10.get(), onVlan20.get()}},
      {"a key that is no VLAN", [&] { e1()->egressVlanXlateIs(VlanXlateKey(4095), VlanXlateMapping(10)); }, {}},
      {"the configuration removed", [&] { brConfig->switchIntfConfigDel(Nivo::IntfId("Ethernet1")); }, {onVlan20.get()}},
      {"flooding of another port", [&] { brConfig->switchIntfConfigIs(Nivo::IntfId("Ethernet2"))->floodingEnabledIs(false); },
       {}},
  };
  auto const run = [&](bool yielding) {
    std::vector<Keys> got;
    if (yielding) yieldAlways();
    auto const sm = Fanorel::EgrVlanXlateSm::EgrVlanXlateSmIs(brConfig, ls->afStatus(Nivo::AddressFamily::ipv4)->afDirtySet());
    for (auto const &c : cases) {
      recomputed.clear();
      c.change();
      runUntilIdle();
      Keys keys;
      for (auto const &r : recomputed) keys.insert(r.key.pretty());
      got.push_back(keys);
    }
    EXPECT_EQ(sm->dropCount(), 2u);  // the key that is no VLAN, added and removed with its map
    return got;
  };
  auto const synchronous = run(false);
  ASSERT_EQ(synchronous.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Keys want;
    for (auto const *r : cases[i].routes) want.insert(r->key().pretty());
    EXPECT_EQ(synchronous[i], want) << cases[i].what;
  }
  brConfig->switchIntfConfigDel(Nivo::IntfId("Ethernet2"));
  EXPECT_EQ(run(true), synchronous);
}

}  // namespace
