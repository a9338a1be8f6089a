#pragma once
// Irb::Multicast::McastTunnelPolicy: the extended VLANs on which multicast tunnels may be used at
// ingress (ingressVlanAllowed), kept in the local shared state. The tunnel policy machine writes
// it (VLANs 1 to 4094 only); every insertion and removal is published with the VLAN.

#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Irb::Multicast {

class McastTunnelPolicy : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrIngressVlanAllowed_, "ingressVlanAllowed");

  McastTunnelPolicy() = default;

  using IngressVlans = Zel::SetAttr<Bridging::ExtendedVlanId>;
  IngressVlans const &ingressVlanAllowed() const noexcept { return ingressVlanAllowed_; }
  bool ingressVlanAllowedHas(Bridging::ExtendedVlanId v) const { return ingressVlanAllowed_.has(v); }
  void ingressVlanAllowedIs(Bridging::ExtendedVlanId v) { ingressVlanAllowed_.insert(v); }
  void ingressVlanAllowedDel(Bridging::ExtendedVlanId v) { ingressVlanAllowed_.del(v); }

 private:
  IngressVlans ingressVlanAllowed_{this, attrIngressVlanAllowed_};
};

}  // namespace Irb::Multicast
