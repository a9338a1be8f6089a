// The multicast tunnel policy and its machine: the policy's publishing, the edge-port rule, the
// decision per input, the start over a policy an earlier life left, the machine run synchronously
// and under a scheduler that yields at every chance, and corruption of the gateway table.

#include <set>
#include <string>
#include <vector>

#include "overlay/McastTunnelPolicySm.h"
#include "tests/overlay/OverlayFixture.h"

namespace {

using Bridging::ExtendedVlanId;
using Bridging::VlanId;
using Irb::Multicast::McastTunnelPolicy;
using Irb::Multicast::McastTunnelPolicySm;
using Irb::Multicast::McastTunnelPolicySmHelper;
using OverlayTest::KeyRecorder;

Nivo::IntfId intf(std::string const &n) { return Nivo::IntfId(n); }
ExtendedVlanId ev(unsigned v) { return ExtendedVlanId(static_cast<std::uint16_t>(v)); }

std::set<unsigned> allowed(McastTunnelPolicy const &p) {
  std::set<unsigned> out;
  for (auto const &v : p.ingressVlanAllowed()) out.insert(v.value());
  return out;
}

// ---- the policy ----

TEST(McastTunnelPolicyTest, PublishesOnlyRealChangesAndClearsSilentlyWithoutSubscribers) {
  auto policy = McastTunnelPolicy::McastTunnelPolicyIs();
  policy->ingressVlanAllowedIs(ev(10));  // nobody listens yet
  KeyRecorder<ExtendedVlanId> rec(policy.get(), McastTunnelPolicy::attrIngressVlanAllowed_);
  EXPECT_FALSE(policy->ingressVlanAllowedIs(ev(10)));
  EXPECT_TRUE(policy->ingressVlanAllowedIs(ev(20)));
  EXPECT_FALSE(policy->ingressVlanAllowedDel(ev(30)));
  EXPECT_TRUE(policy->ingressVlanAllowed(ev(20)));
  EXPECT_FALSE(policy->ingressVlanAllowed(ev(30)));
  EXPECT_EQ(rec.take(), std::vector<ExtendedVlanId>{ev(20)});
  policy->ingressVlanAllowedDelAll();
  EXPECT_EQ(rec.take(), (std::vector<ExtendedVlanId>{ev(10), ev(20)}));

  rec.notificationActiveIs(false);
  policy->ingressVlanAllowedIs(ev(40));
  policy->ingressVlanAllowedDelAll();
  EXPECT_EQ(policy->ingressVlanAllowedCount(), 0u);
  EXPECT_EQ(McastTunnelPolicy::vxlan1Intf(), intf("Vxlan1"));
}

// ---- the edge-port rule ----

TEST(EdgePortRuleTest, OnlyPortsOtherThanCpuTunnelsTrunksAndThePeerLinkCount) {
  struct Case {
    char const *what;
    std::vector<char const *> members;
    char const *peerLink;  // null: none given
    bool edge;
  };
  std::vector<Case> const cases = {
      {"no member", {}, nullptr, false},
      {"CPU and a VXLAN tunnel", {"Cpu", "Vxlan1"}, nullptr, false},
      {"CPU, a VXLAN tunnel and an Ethernet port", {"Cpu", "Vxlan1", "Ethernet3"}, nullptr, true},
      {"MPLS trunk and the peer link", {"Cpu", "MplsTrunk1", "Port-Channel10"}, "Port-Channel10", false},
      {"the same without a peer link given", {"Cpu", "MplsTrunk1", "Port-Channel10"}, nullptr, true},
      {"a peer link that is no member", {"Cpu", "Ethernet1"}, "Port-Channel10", true},
      {"a port-channel besides the peer link", {"Port-Channel10", "Port-Channel11"}, "Port-Channel10", true},
  };
  auto dir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  for (auto const &c : cases) {
    dir->vlanStatusDel(VlanId(10));
    auto status = dir->vlanStatusIs(VlanId(10));
    for (auto const *m : c.members) status->vlanPortStatusIs(intf(m), Bridging::VlanPortStatus(2));
    Zel::Optional<Nivo::IntfId> const peer = c.peerLink ? Zel::Optional<Nivo::IntfId>(intf(c.peerLink))
                                                        : Zel::Optional<Nivo::IntfId>();
    EXPECT_EQ(McastTunnelPolicySmHelper::vlanHasEdgePorts(status, peer), c.edge) << c.what;
  }
  EXPECT_FALSE(McastTunnelPolicySmHelper::vlanHasEdgePorts(nullptr, intf("Ethernet1")));
}

// ---- the machine ----

class TunnelPolicySmTest : public OverlayTest::OverlayTest {
 protected:
  void TearDown() override {
    if (sm) sm->hasNotificationActiveIs(false);
    sm = nullptr;
    OverlayTest::OverlayTest::TearDown();
  }
  Vorn::Ptr<McastTunnelPolicySm> start(Quorx::SmControl const &c) {
    return McastTunnelPolicySm::McastTunnelPolicySmIs(vlans, gateway, mlag, vti, policy, c);
  }
  void member(unsigned vlan, char const *port) {
    vlans->vlanStatusIs(VlanId(vlan))->vlanPortStatusIs(intf(port), Bridging::VlanPortStatus(2));
  }
  void gatewayIs(unsigned vlan) { gateway->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(ev(vlan))); }
  // What the rule gives for the current inputs.
  std::set<unsigned> expected() const {
    std::set<unsigned> out;
    Nivo::IntfId const link = mlag->peerLink();
    auto const *vxlan1 = vti->vtiStatus(intf("Vxlan1"));
    bool const bridging = vxlan1 && vxlan1->vtepToVtepBridging();
    for (auto const &[v, status] : vlans->vlanStatus()) {
      Zel::Optional<Nivo::IntfId> const peer = link ? Zel::Optional<Nivo::IntfId>(link) : Zel::Optional<Nivo::IntfId>();
      if (McastTunnelPolicySmHelper::vlanHasEdgePorts(status, peer) || gateway->vlanStatusHas(ev(v.value())) ||
          bridging)
        out.insert(v.value());
    }
    return out;
  }

  Vorn::Ptr<Bridging::VlanStatusDir> vlans = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Irb::Multicast::GatewayEsStatus> gateway = Vorn::make<Irb::Multicast::GatewayEsStatus>("gateway");
  Vorn::Ptr<Mlag::Status> mlag = Vorn::make<Mlag::Status>("mlag");
  Vorn::Ptr<Vxlan::VtiStatusDir> vti = Vorn::make<Vxlan::VtiStatusDir>("vti");
  Vorn::Ptr<McastTunnelPolicy> policy = McastTunnelPolicy::McastTunnelPolicyIs();
  Vorn::Ptr<McastTunnelPolicySm> sm;
};

TEST_F(TunnelPolicySmTest, WithTheGlueControlBlockTheMachineIsReadyAtOnceAndHoldsNoTask) {
  member(10, "Ethernet1");
  member(20, "Cpu");
  Quorx::SmControl glue;
  glue.priority = 3;
  sm = start(glue);
  EXPECT_TRUE(sm->synchronous());
  EXPECT_TRUE(sm->ready());
  EXPECT_TRUE(sm->idle());
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10}));
  EXPECT_EQ(Tumo::TaskSchedulerRoot::findOrCreateScheduler()->taskCount(), 0u);
}

TEST_F(TunnelPolicySmTest, EachInputDecidesAsTheRuleSays) {
  // VLAN 10: only CPU, a VXLAN tunnel, an MPLS trunk and Port-Channel10 (the peer link).
  for (auto const *p : {"Cpu", "Vxlan1", "MplsTrunk1", "Port-Channel10"}) member(10, p);
  member(20, "Ethernet2");
  mlag->peerLinkIs(intf("Port-Channel10"));
  auto vxlan1 = vti->vtiStatusIs(intf("Vxlan1"));
  auto vxlan2 = vti->vtiStatusIs(intf("Vxlan2"));
  sm = start(sync());
  KeyRecorder<ExtendedVlanId> rec(policy.get(), McastTunnelPolicy::attrIngressVlanAllowed_);
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));

  gatewayIs(10);  // the gateway entry keeps VLAN 10
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10, 20}));
  gateway->vlanStatusDel(ev(10));
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));

  vxlan2->vtepToVtepBridgingIs(true);  // another VTI's flag is never read
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));
  vxlan1->vtepToVtepBridgingIs(true);  // every VLAN with a status
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10, 20}));
  vxlan1->vtepToVtepBridgingIs(false);
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));
  vxlan1->vtepToVtepBridgingIs(true);
  vti->vtiStatusDel(intf("Vxlan1"));  // no status for Vxlan1: no bridging
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));

  mlag->peerLinkIs(Nivo::IntfId());  // without a peer link Port-Channel10 is an edge port
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10, 20}));
  mlag->peerLinkIs(intf("Port-Channel10"));
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));

  gatewayIs(30);  // a gateway entry without a VLAN status gives nothing
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));
  EXPECT_EQ(rec.take(), std::vector<ExtendedVlanId>(8, ev(10)));

  vlans->vlanStatusDel(VlanId(20));  // a VLAN status removed with its ports
  EXPECT_EQ(allowed(*policy), std::set<unsigned>{});
  EXPECT_EQ(rec.take(), std::vector<ExtendedVlanId>{ev(20)});
}

TEST_F(TunnelPolicySmTest, APortlessVlanStatusComingOrGoingRunsTheDecision) {
  gatewayIs(10);
  sm = start(sync());
  EXPECT_EQ(allowed(*policy), std::set<unsigned>{});
  vlans->vlanStatusIs(VlanId(10));  // no port: the status alone decides
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10}));
  vlans->vlanStatusDel(VlanId(10));
  EXPECT_EQ(allowed(*policy), std::set<unsigned>{});
}

TEST_F(TunnelPolicySmTest, GatewayIdsThatAreNoVlanAreDroppedAndCounted) {
  member(10, "Cpu");
  gatewayIs(0);
  gatewayIs(10);
  gatewayIs(4095);
  sm = start(sync());
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10}));
  EXPECT_EQ(sm->dropCount(), 2u);
  gatewayIs(5000);
  EXPECT_EQ(sm->dropCount(), 3u);
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10}));
}

TEST_F(TunnelPolicySmTest, AStartOverAnEarlierPolicyRemovesExactlyTheStaleEntries) {
  member(10, "Ethernet1");
  member(20, "Cpu");
  for (unsigned v : {10u, 20u, 999u}) policy->ingressVlanAllowedIs(ev(v));
  KeyRecorder<ExtendedVlanId> rec(policy.get(), McastTunnelPolicy::attrIngressVlanAllowed_);
  sm = start(sync());
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10}));
  // 20 is removed by its own decision, 999 (named by no input) by the reconciliation; 10 stays
  // without a notification.
  EXPECT_EQ(rec.take(), (std::vector<ExtendedVlanId>{ev(20), ev(999)}));
}

TEST_F(TunnelPolicySmTest, NothingIsWrittenBeforeTheFirstPassHasEnded) {
  member(10, "Ethernet1");
  policy->ingressVlanAllowedIs(ev(77));
  sm = start(async());
  for (auto const *task : {"Irb::Multicast::McastTunnelPolicySm-VlanStatusDirSm0InputScanTask0",
                           "Irb::Multicast::McastTunnelPolicySm-GatewayStatusSm2InputScanTask1",
                           "Irb::Multicast::McastTunnelPolicySm-VtiStatusDirSm3InputScanTask2",
                           "Irb::Multicast::McastTunnelPolicySm-MlagStatusSm5InputScanTask3",
                           "McastTunnelPolicySm-policyIngressVlanAllowedOutputTask"})
    EXPECT_EQ(scheduler->tasksNamed(task).size(), 1u) << task;
  member(20, "Ethernet2");  // the tasks have not run: no decision yet
  vlans->vlanStatusDel(VlanId(10));
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{77}));
  EXPECT_FALSE(sm->ready());
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{20}));
  EXPECT_EQ(scheduler->taskCount(), 0u);  // a ready machine holds no task
}

// The same start synchronously and in slices that yield at every chance, with input changes
// between the slices, the bookmarked VLAN among them: both end with what the inputs give.
TEST_F(TunnelPolicySmTest, SlicedStartWithChangesBetweenSlicesEndsWithTheRuleOfTheInputs) {
  for (unsigned v = 1; v <= 40; ++v) {
    member(v, v % 3 == 0 ? "Cpu" : "Ethernet1");
    if (v % 4 == 0) member(v, "Port-Channel10");
  }
  for (unsigned v : {3u, 6u, 50u, 0u}) gatewayIs(v);
  for (unsigned v : {5u, 9u, 12u, 500u}) policy->ingressVlanAllowedIs(ev(v));
  vti->vtiStatusIs(intf("Vxlan1"));
  yieldAlways();
  sm = start(async());
  int removedAtBookmark = 0, turns = 0;
  auto change = [&](int turn) {
    turns = turn + 1;
    auto const &bookmark = sm->vlanStatusDirSm0()->scan0.inputScanBookmark();
    if (bookmark && vlans->vlanStatus(*bookmark) && removedAtBookmark < 3) {
      vlans->vlanStatusDel(*bookmark);
      ++removedAtBookmark;
    }
    switch (turn) {
      case 2: mlag->peerLinkIs(intf("Port-Channel10")); break;
      case 4: gatewayIs(12); break;
      case 6: member(41, "Ethernet4"); break;
      case 8: gateway->vlanStatusDel(ev(3)); break;
      case 10: vlans->vlanStatusIs(VlanId(9))->vlanPortStatusDel(intf("Ethernet1")); break;
      case 30: vti->vtiStatusIs(intf("Vxlan1"))->vtepToVtepBridgingIs(true); break;
      case 31: vti->vtiStatusIs(intf("Vxlan1"))->vtepToVtepBridgingIs(false); break;
      default: break;
    }
  };
  ASSERT_TRUE(runSlices([&] { return sm->ready(); }, change));
  EXPECT_GT(removedAtBookmark, 0);
  EXPECT_GT(turns, 40);  // one VLAN or port per slice
  EXPECT_EQ(allowed(*policy), expected());

  auto fresh = McastTunnelPolicy::McastTunnelPolicyIs();
  auto syncSm = McastTunnelPolicySm::McastTunnelPolicySmIs(vlans, gateway, mlag, vti, fresh, sync());
  EXPECT_EQ(allowed(*fresh), allowed(*policy));
  syncSm->hasNotificationActiveIs(false);

  member(12, "Ethernet7");  // the ready machine follows every change at once
  mlag->peerLinkIs(Nivo::IntfId());
  EXPECT_EQ(allowed(*policy), expected());
}

// A corrupted gateway read during the start keeps the gateway scan incomplete: the stale entry is
// not reconciled away until a clean scan, which the scan retries on its own.
TEST_F(TunnelPolicySmTest, ACorruptedGatewayScanHoldsTheReconciliationBackUntilACleanScan) {
  member(10, "Cpu");
  gatewayIs(10);
  gatewayIs(20);
  policy->ingressVlanAllowedIs(ev(10));
  policy->ingressVlanAllowedIs(ev(99));
  ZelSharedMem::CorruptionInjection inj;
  inj.onAdvanceAfter = 0;
  gateway->vlanStatusColl().corruptionInjectIs(inj);
  sm = start(sync());
  EXPECT_FALSE(sm->ready());
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10, 99}));
  EXPECT_GT(gateway->vlanStatusColl().corruptionCount(), 0u);

  gateway->vlanStatusColl().corruptionInjectIs({});
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(allowed(*policy), (std::set<unsigned>{10}));
}

}  // namespace
