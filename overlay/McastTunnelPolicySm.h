#pragma once
// Irb::Multicast::McastTunnelPolicySm: keeps the multicast tunnel policy equal, VLAN by VLAN, to
// one rule over four read-only inputs. A VLAN is allowed when it has a VLAN status and
//   - it has an edge port (McastTunnelPolicySmHelper::vlanHasEdgePorts, with the MLAG peer link),
//   - or the gateway Ethernet-segment status lists it,
//   - or VTEP-to-VTEP bridging is on for "Vxlan1".
// The program:
//
//   vlanStatusStream = from( vlanStatusDir.vlanStatus[].vlanPortStatus[] )   a VLAN's port changed
//   gatewayStream    = from( gatewayStatus.vlanStatus[] )                    a gateway entry changed
//   quorx_stream0    = from( vtiStatusDir.vtiStatus[].vtepToVtepBridging )   any VTI's flag changed
//   quorx_stream1    = from( mlagStatus.peerLinkIntf )                       the peer link changed
//   vlanReviewStream = merge( quorx_stream0, quorx_stream1 ), foreach( vlanStatusDir.vlanStatus )
//   merge( vlanStatusStream, gatewayStream, vlanReviewStream ) into( policy.ingressVlanAllowed[ eVlanId ] )
//
// An event only names a VLAN; the decision reads the current inputs, so it is idempotent. A VLAN
// status added or removed also runs the decision for its VLAN, so a VLAN status without ports
// cannot leave a stale entry. Gateway ids outside 1 to 4094 are dropped and counted. At start the
// policy is reconciled: entries no event of the second pass named are removed before the machine
// reports ready (the policy outlives the machine).
//
//   auto sm = McastTunnelPolicySm::McastTunnelPolicySmIs(vlanStatusDir, gatewayStatus, mlagStatus,
//                                                        vtiStatusDir, policy, control);
//
// Six input machines feed the streams (nested classes, full names under
// Irb::Multicast::QuorrCode::McastTunnelPolicySm): VlanStatusDirSm0 (scan 0) with one
// VlanStatusSm1 per VLAN status, GatewayStatusSm2 (scan 1, shared memory), VtiStatusDirSm3 (scan 2)
// with one VtiStatusSm4 per VTI status, and MlagStatusSm5 (scan 3).

#include <memory>

#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/irb/GatewayEsStatus.h"
#include "pkg/mlag/MlagStatus.h"
#include "pkg/vxlan/VtiStatusDir.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/KeyedOutput.h"
#include "quorx/Root.h"
#include "quorx/ValueScan.h"
#include "state/local/McastTunnelPolicy.h"
#include "zel/Optional.h"
#include "zel/ValueFields.h"

namespace Irb::Multicast {

// The edge-port rule of one VLAN.
class McastTunnelPolicySmHelper : public Vorn::Node {
 public:
  // True when the VLAN status lists a member port that is not the CPU, a VXLAN tunnel interface,
  // an MPLS trunk or (when given) the MLAG peer link; false for a null status.
  static bool vlanHasEdgePorts(Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                               Zel::Optional<Nivo::IntfId> peerLink);
};

class McastTunnelPolicySm : public Quorx::Root {
 public:
  struct PolicyIngressVlanAllowedOutputKeyType {
    Bridging::ExtendedVlanId k0;
    bool k0Valid = false;
    void validate() { k0Valid = true; }
    PolicyIngressVlanAllowedOutputKeyType() = default;
    ZEL_VALUE_FIELDS(PolicyIngressVlanAllowedOutputKeyType,
                     "Irb::Multicast::McastTunnelPolicySm::PolicyIngressVlanAllowedOutputKeyType", k0, k0Valid);
  };
  using Output = Quorx::FlatKeyedOutput<PolicyIngressVlanAllowedOutputKeyType>;

  // One VLAN status: its member ports (scan 0, through the parent's task).
  class VlanStatusSm1 : public Quorx::InputSmOf<Bridging::VlanStatus> {
   public:
    static Vorn::Ptr<VlanStatusSm1> VlanStatusSm1Is(Vorn::PtrConst<Bridging::VlanStatus> en, Quorx::InputSm *parent,
                                                    Bridging::VlanId key);
    VlanStatusSm1(Vorn::PtrConst<Bridging::VlanStatus> en, Quorx::InputSm *parent, Bridging::VlanId key);
    McastTunnelPolicySm *machine() const { return static_cast<McastTunnelPolicySm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }
    void handleVlanPortStatus0(Nivo::IntfId port);

    Bridging::VlanId const smKey;
    Quorx::ValueScan<Nivo::IntfId> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  class VlanStatusDirSm0 : public Quorx::InputSmOf<Bridging::VlanStatusDir> {
   public:
    static Vorn::Ptr<VlanStatusDirSm0> VlanStatusDirSm0Is(Vorn::PtrConst<Bridging::VlanStatusDir> en,
                                                          McastTunnelPolicySm *root);
    VlanStatusDirSm0(Vorn::PtrConst<Bridging::VlanStatusDir> en, McastTunnelPolicySm *root);
    McastTunnelPolicySm *machine() const { return static_cast<McastTunnelPolicySm *>(root()); }
    void handleVlanStatus0(Bridging::VlanId k);

    Quorx::Children<Bridging::VlanId, VlanStatusSm1> childSmVlanStatusBridgingVlanStatusPtrConst;
    Quorx::CollectionScan<Bridging::VlanId> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override { childSmVlanStatusBridgingVlanStatusPtrConst.activeIs(on); }
    void deleteChildren() override { childSmVlanStatusBridgingVlanStatusPtrConst.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
      childSmVlanStatusBridgingVlanStatusPtrConst.forEach(fn);
    }
  };

  // The gateway's shared-memory table (scan 1).
  class GatewayStatusSm2 : public Quorx::InputSmOf<GatewayEsStatus> {
   public:
    static Vorn::Ptr<GatewayStatusSm2> GatewayStatusSm2Is(Vorn::PtrConst<GatewayEsStatus> en,
                                                          McastTunnelPolicySm *root);
    GatewayStatusSm2(Vorn::PtrConst<GatewayEsStatus> en, McastTunnelPolicySm *root);
    McastTunnelPolicySm *machine() const { return static_cast<McastTunnelPolicySm *>(root()); }
    void handleVlanStatus1(Bridging::ExtendedVlanId k);

    Quorx::CollectionScan<Bridging::ExtendedVlanId> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  // One VTI status: its VTEP-to-VTEP bridging flag (scan 2, through the parent's task).
  class VtiStatusSm4 : public Quorx::InputSmOf<Vxlan::VtiStatus> {
   public:
    static Vorn::Ptr<VtiStatusSm4> VtiStatusSm4Is(Vorn::PtrConst<Vxlan::VtiStatus> en, Quorx::InputSm *parent,
                                                  Nivo::IntfId key);
    VtiStatusSm4(Vorn::PtrConst<Vxlan::VtiStatus> en, Quorx::InputSm *parent, Nivo::IntfId key);
    McastTunnelPolicySm *machine() const { return static_cast<McastTunnelPolicySm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }
    void handleVtepToVtepBridging2();

    Nivo::IntfId const smKey;
    Quorx::ScalarScan scan2;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  class VtiStatusDirSm3 : public Quorx::InputSmOf<Vxlan::VtiStatusDir> {
   public:
    static Vorn::Ptr<VtiStatusDirSm3> VtiStatusDirSm3Is(Vorn::PtrConst<Vxlan::VtiStatusDir> en,
                                                        McastTunnelPolicySm *root);
    VtiStatusDirSm3(Vorn::PtrConst<Vxlan::VtiStatusDir> en, McastTunnelPolicySm *root);
    McastTunnelPolicySm *machine() const { return static_cast<McastTunnelPolicySm *>(root()); }
    void handleVtiStatus2(Nivo::IntfId k);

    Quorx::Children<Nivo::IntfId, VtiStatusSm4> childSmVtiStatusVxlanVtiStatusPtrConst;
    Quorx::CollectionScan<Nivo::IntfId> scan2;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override { childSmVtiStatusVxlanVtiStatusPtrConst.activeIs(on); }
    void deleteChildren() override { childSmVtiStatusVxlanVtiStatusPtrConst.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
      childSmVtiStatusVxlanVtiStatusPtrConst.forEach(fn);
    }
  };

  // The MLAG peer link (scan 3).
  class MlagStatusSm5 : public Quorx::InputSmOf<Mlag::Status> {
   public:
    static Vorn::Ptr<MlagStatusSm5> MlagStatusSm5Is(Vorn::PtrConst<Mlag::Status> en, McastTunnelPolicySm *root);
    MlagStatusSm5(Vorn::PtrConst<Mlag::Status> en, McastTunnelPolicySm *root);
    McastTunnelPolicySm *machine() const { return static_cast<McastTunnelPolicySm *>(root()); }
    void handlePeerLinkIntf3();

    Quorx::ScalarScan scan3;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  McastTunnelPolicySm(Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir, Vorn::PtrConst<GatewayEsStatus> gatewayStatus,
                      Vorn::PtrConst<Mlag::Status> mlagStatus, Vorn::PtrConst<Vxlan::VtiStatusDir> vtiStatusDir,
                      Vorn::Ptr<McastTunnelPolicy> policy, Quorx::SmControl const &quorrControl);
  ~McastTunnelPolicySm() override;
  static Vorn::Ptr<McastTunnelPolicySm> McastTunnelPolicySmIs(
      Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir, Vorn::PtrConst<GatewayEsStatus> gatewayStatus,
      Vorn::PtrConst<Mlag::Status> mlagStatus, Vorn::PtrConst<Vxlan::VtiStatusDir> vtiStatusDir,
      Vorn::Ptr<McastTunnelPolicy> policy, Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Bridging::VlanStatusDir> const &vlanStatusDir() const noexcept { return vlanStatusDir_; }
  Vorn::PtrConst<GatewayEsStatus> const &gatewayStatus() const noexcept { return gatewayStatus_; }
  Vorn::PtrConst<Mlag::Status> const &mlagStatus() const noexcept { return mlagStatus_; }
  Vorn::PtrConst<Vxlan::VtiStatusDir> const &vtiStatusDir() const noexcept { return vtiStatusDir_; }
  Vorn::Ptr<McastTunnelPolicy> const &policy() const noexcept { return policy_; }
  Output *policyIngressVlanAllowedOutput() const noexcept { return output_; }

  MlagStatusSm5 *mlagStatusSm5() const { return static_cast<MlagStatusSm5 *>(inputSm(0)); }
  GatewayStatusSm2 *gatewayStatusSm2() const { return static_cast<GatewayStatusSm2 *>(inputSm(1)); }
  VtiStatusDirSm3 *vtiStatusDirSm3() const { return static_cast<VtiStatusDirSm3 *>(inputSm(2)); }
  VlanStatusDirSm0 *vlanStatusDirSm0() const { return static_cast<VlanStatusDirSm0 *>(inputSm(3)); }

  // The stream entries; each does nothing until the first pass is over.
  void eventToVlanStatusStream(Bridging::VlanId vlanId, Zel::Optional<Nivo::IntfId> const &port,
                               Zel::Optional<Bridging::VlanPortStatus> const &portStatus);
  void eventToGatewayStream(Bridging::ExtendedVlanId eVlanId, Zel::Optional<GatewayEsVlanStatus> const &entry);
  void eventToQuorx_stream0(Nivo::IntfId vti, Zel::Optional<bool> const &vtepToVtepBridging);
  void eventToQuorx_stream1(Zel::Optional<Nivo::IntfId> const &peerLink);
  void eventToVlanReviewStream(::QuorrCode::Unit);
  // The per-VLAN decision, into the policy.
  void eventToQuorx_pipeline0(Bridging::ExtendedVlanId eVlanId);

  // The inputs as the decision reads them.
  Zel::Optional<Nivo::IntfId> peerLink() const;
  bool vtepToVtepBridging() const;

 protected:
  void checkArgs() override;

 private:
  Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir_;
  Vorn::PtrConst<GatewayEsStatus> gatewayStatus_;
  Vorn::PtrConst<Mlag::Status> mlagStatus_;
  Vorn::PtrConst<Vxlan::VtiStatusDir> vtiStatusDir_;
  Vorn::Ptr<McastTunnelPolicy> policy_;
  Output *output_;
};

inline Vorn::Ptr<McastTunnelPolicySm> mcastTunnelPolicySmFactory(
    Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir, Vorn::PtrConst<GatewayEsStatus> gatewayStatus,
    Vorn::PtrConst<Mlag::Status> mlagStatus, Vorn::PtrConst<Vxlan::VtiStatusDir> vtiStatusDir,
    Vorn::Ptr<McastTunnelPolicy> policy, Quorx::SmControl const &quorrControl) {
  return McastTunnelPolicySm::McastTunnelPolicySmIs(std::move(vlanStatusDir), std::move(gatewayStatus),
                                                    std::move(mlagStatus), std::move(vtiStatusDir), std::move(policy),
                                                    quorrControl);
}

// Makes the glue service create the policy machine over the mounted inputs at its start
// (changes/ cannot name overlay/): called by the glue configlet before it builds the service.
void installTunnelPolicySm();

}  // namespace Irb::Multicast
