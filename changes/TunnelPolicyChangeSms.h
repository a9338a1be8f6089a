#pragma once
// EVPN multicast state changes become VLAN marks in the process-wide change set.
//
// - Fanorel::McastTunnelPolicyChangeSm follows the multicast tunnel policy: every VLAN that enters
//   or leaves ingressVlanAllowed is marked (markVlanDirty), and at creation every VLAN it allows.
//   Without a policy it follows nothing; without a change set it marks nothing.
// - Fanorel::EvpnGatewayChangeSm follows the OISM gateway Ethernet-segment status: every extended
//   VLAN whose entry is added, changed or removed is marked (markExtendedVlanDirty), and at
//   creation every extended VLAN present. An extended VLAN outside 1 to 4094 carries no route:
//   it is dropped and counted. Changes made while its notifications are off are not replayed.
//
//   auto policySm = McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(policy, changeSet);

#include "pkg/irb/GatewayEsStatus.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/local/McastTunnelPolicy.h"
#include "trace/DropCounter.h"
#include "zel/Notifier.h"

namespace Fanorel {

class McastTunnelPolicyChangeSm : public Zel::NotifieeConst {
 public:
  McastTunnelPolicyChangeSm(Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> mcastTunnelPolicy,
                            Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  static Vorn::Ptr<McastTunnelPolicyChangeSm> McastTunnelPolicyChangeSmIs(
      Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> mcastTunnelPolicy, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);

  Irb::Multicast::McastTunnelPolicy const *mcastTunnelPolicy() const noexcept {
    return static_cast<Irb::Multicast::McastTunnelPolicy const *>(notifier());
  }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 private:
  void mark(Bridging::ExtendedVlanId member);

  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  Zel::DropCounter drops_;
};

class EvpnGatewayChangeSm : public Zel::NotifieeConst {
 public:
  EvpnGatewayChangeSm(Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> gatewayStatus, Vorn::Ptr<DirtyChangeSet> changeSet);
  static Vorn::Ptr<EvpnGatewayChangeSm> EvpnGatewayChangeSmIs(
      Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> gatewayStatus, Vorn::Ptr<DirtyChangeSet> changeSet);

  Irb::Multicast::GatewayEsStatus const *gatewayStatus() const noexcept {
    return static_cast<Irb::Multicast::GatewayEsStatus const *>(notifier());
  }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

  // Marks one extended VLAN; the entry itself is not looked up.
  void handleVlanStatus(Bridging::ExtendedVlanId vlanId);
  // Marks every extended VLAN of the table; a corrupted read ends the walk there.
  void handleVlanStatus();
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 private:
  Vorn::Ptr<DirtyChangeSet> const changeSet_;
  Zel::DropCounter drops_;
};

inline Vorn::Ptr<McastTunnelPolicyChangeSm> mcastTunnelPolicyChangeSmFactory(
    Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> policy, Vorn::Ptr<DirtyChangeSet> changeSet) {
  return McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(std::move(policy), std::move(changeSet));
}
inline Vorn::Ptr<EvpnGatewayChangeSm> evpnGatewayChangeSmFactory(
    Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> gatewayStatus, Vorn::Ptr<DirtyChangeSet> changeSet) {
  return EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(std::move(gatewayStatus), std::move(changeSet));
}

}  // namespace Fanorel
