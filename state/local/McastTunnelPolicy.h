#pragma once
// Irb::Multicast::McastTunnelPolicy: the extended VLANs on which multicast tunnels may be used at
// ingress (ingressVlanAllowed), one policy for the whole life of the route-computation side, kept
// in the local shared state. The tunnel policy machine (overlay/) is its only writer and inserts
// VLANs 1 to 4094 only; the multicast tunnel port builder tests membership, and the policy change
// tracker marks every VLAN that enters or leaves. Every real insertion and removal is published
// with the VLAN as key; repeating one publishes nothing.
//
//   auto policy = Irb::Multicast::McastTunnelPolicy::McastTunnelPolicyIs();
//   policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(10));
//   if (policy->ingressVlanAllowed(Bridging::ExtendedVlanId(10))) addTunnelPorts();
//
// Never: insert from anywhere but the tunnel policy machine, which reconciles the set at its start.

#include <cstddef>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Irb::Multicast {

class McastTunnelPolicy : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrIngressVlanAllowed_, "ingressVlanAllowed");

  McastTunnelPolicy() = default;
  static Vorn::Ptr<McastTunnelPolicy> McastTunnelPolicyIs() { return Vorn::make<McastTunnelPolicy>(); }

  using IngressVlans = Zel::SetAttr<Bridging::ExtendedVlanId>;
  // The set, in VLAN order.
  IngressVlans const &ingressVlanAllowed() const noexcept { return ingressVlanAllowed_; }
  // Membership: multicast tunnels may be used at ingress on the VLAN.
  bool ingressVlanAllowed(Bridging::ExtendedVlanId v) const { return ingressVlanAllowed_.has(v); }
  bool ingressVlanAllowedHas(Bridging::ExtendedVlanId v) const { return ingressVlanAllowed_.has(v); }
  std::size_t ingressVlanAllowedCount() const noexcept { return ingressVlanAllowed_.size(); }
  // Publishes only when the VLAN was absent; true then.
  bool ingressVlanAllowedIs(Bridging::ExtendedVlanId v) { return ingressVlanAllowed_.insert(v); }
  // Publishes only when the VLAN was present; true then.
  bool ingressVlanAllowedDel(Bridging::ExtendedVlanId v) { return ingressVlanAllowed_.del(v); }
  // One published removal per VLAN while somebody subscribes; a silent clear otherwise.
  void ingressVlanAllowedDelAll() { ingressVlanAllowed_.delAll(); }

  // The VXLAN tunnel interface whose VTEP-to-VTEP bridging flag the machine reads, "Vxlan1".
  static Nivo::IntfId vxlan1Intf() { return Nivo::IntfId("Vxlan1"); }

  std::string describe() const override { return "Irb::Multicast::McastTunnelPolicy"; }

 private:
  IngressVlans ingressVlanAllowed_{this, attrIngressVlanAllowed_};
};

inline Vorn::Ptr<McastTunnelPolicy> mcastTunnelPolicyFactory() { return McastTunnelPolicy::McastTunnelPolicyIs(); }

}  // namespace Irb::Multicast
