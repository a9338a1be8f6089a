// The glue service's tunnel policy machine: made through the creator overlay/ installs, over the
// mounted inputs and the local status's policy, after the policy change reactor (so the VLANs the
// first policy allows are marked), kept for the same inputs, switched with the service.

#include <string>
#include <vector>

#include "changes/MiraGlueService.h"
#include "overlay/McastTunnelPolicySm.h"
#include "tests/overlay/OverlayFixture.h"

namespace {

using Irb::Multicast::McastTunnelPolicySm;

struct VlanMarks : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  // Keeps arrival order and repeats, so comparing with {10} also shows that VLAN 10 was handled
  // once and VLAN 20 not at all.
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { vlans.push_back(v.value()); }
  std::vector<unsigned> vlans;
};

class GlueTunnelPolicyTest : public OverlayTest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::OverlayTest::SetUp();
    // The creator is static state of the service class, so it has to be in place before a test
    // creates the service, and it outlives the fixture unless TearDown clears it.
    Irb::Multicast::installTunnelPolicySm();
    vlans->vlanStatusIs(Bridging::VlanId(10))->vlanPortStatusIs(Nivo::IntfId("Ethernet1"), Bridging::VlanPortStatus(2));
    // VLAN 20 has only the Cpu port, in contrast to VLAN 10 with Ethernet1; the first test expects
    // a mark for VLAN 10 alone.
    vlans->vlanStatusIs(Bridging::VlanId(20))->vlanPortStatusIs(Nivo::IntfId("Cpu"), Bridging::VlanPortStatus(2));
    mount->vlanStatusDirIs(vlans);
    mount->oismGatewayStatusIs(Vorn::make<Irb::Multicast::GatewayEsStatus>("gateway"));
    mount->mlagStatusIs(Vorn::make<Mlag::Status>("mlag"));
    mount->vtiStatusDirIs(Vorn::make<Vxlan::VtiStatusDir>("vti"));
    // Switched on before any service exists, so marks made while the service is being created are
    // recorded too.
    vlanMarks->hasNotificationActiveIs(true);
  }
  void TearDown() override {
    // The service goes first, while the fixture's inputs still exist, and then the creator is
    // reset so that later tests start without one.
    glue = nullptr;
    Fanorel::MiraGlueService::tunnelPolicySmCreatorIs(nullptr);
    OverlayTest::OverlayTest::TearDown();
  }

  Vorn::Ptr<Bridging::VlanStatusDir> vlans = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  // Initialized from ls, so it must stay declared after it: members are constructed in declaration
  // order.
  Vorn::Ptr<VlanMarks> vlanMarks = Vorn::make<VlanMarks>(ls->dirtyChangeSet());
  Vorn::Ptr<Fanorel::MiraGlueService> glue;
};

TEST_F(GlueTunnelPolicyTest, TheServiceMakesTheMachineAfterTheChangeReactorAndKeepsItForTheSameInputs) {
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  auto const sm = glue->tunnelPolicySm<McastTunnelPolicySm>();
  ASSERT_NE(sm, nullptr);
  EXPECT_TRUE(sm->ready());
  EXPECT_TRUE(sm->synchronous());
  EXPECT_EQ(sm->priority(), 3);
  EXPECT_EQ(sm->policy(), ls->mcastTunnelPolicy());
  EXPECT_TRUE(ls->mcastTunnelPolicy()->ingressVlanAllowed(Bridging::ExtendedVlanId(10)));
  EXPECT_EQ(vlanMarks->vlans, std::vector<unsigned>{10});  // the first policy reached the change set

  // Asking again with a default control does not rebuild the machine; the same node comes back.
  EXPECT_EQ(glue->tunnelPolicySmIs(Quorx::SmControl()).node(), sm);  // same inputs: kept

  glue->hasNotificationActiveIs(false);
  EXPECT_FALSE(sm->notificationActive());
  glue->hasNotificationActiveIs(true);
  EXPECT_TRUE(sm->notificationActive());

  // Mounting another object is not enough by itself here: the next tunnelPolicySmIs call compares
  // the inputs, makes a new machine and switches the old one off.
  mount->vtiStatusDirIs(Vorn::make<Vxlan::VtiStatusDir>("vti2"));  // another input object: replaced
  glue->tunnelPolicySmIs(Quorx::SmControl());
  auto const fresh = glue->tunnelPolicySm<McastTunnelPolicySm>();
  EXPECT_NE(fresh, sm);
  EXPECT_FALSE(sm->notificationActive());

  glue = nullptr;  // the service's end switches the machine off
  EXPECT_FALSE(fresh->notificationActive());
}

TEST_F(GlueTunnelPolicyTest, WithoutAnInputOrWithoutTheCreatorThereIsNoMachine) {
  // Takes away one input that SetUp mounted; the service is still created, only without this
  // machine.
  mount->mlagStatusIs(nullptr);
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_FALSE(glue->tunnelPolicySmRef());
  glue = nullptr;

  mount->mlagStatusIs(Vorn::make<Mlag::Status>("mlag"));
  Fanorel::MiraGlueService::tunnelPolicySmCreatorIs(nullptr);
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_FALSE(glue->tunnelPolicySmRef());
  // The change reactor does not depend on the creator, so it exists even when no policy machine is
  // made.
  EXPECT_NE(glue->tunnelPolicyChangeSm(), nullptr);
}

}  // namespace
