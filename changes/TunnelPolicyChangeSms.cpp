/*
 * Turns VLAN changes in the tunnel policy and in the EVPN gateway status into dirty VLANs in the
 * change set each machine is given. Both machines mark what their input already holds during
 * construction, then mark the key of each later notification through the same function. Only the
 * key is used, so an added and a removed VLAN are marked alike. VLANs that cannot be marked go to
 * drops_ and processing continues.
 */
#include "changes/TunnelPolicyChangeSms.h"

#include <fmt/format.h>

#include "trace/DuoTrace.h"

namespace Fanorel {

namespace {
// The handle is looked up on the first call and kept in the function's static for later ones.
Vorn::DebugHandle *gatewayTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira:Gateway");
  return h;
}
Vorn::DebugHandle *policyTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::McastTunnelPolicyChangeSm");
  return h;
}
}  // namespace

// ---- tunnel policy ----

McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSm(Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> mcastTunnelPolicy,
                                                     Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : Zel::NotifieeConst(mcastTunnelPolicy.get()), dirtyChangeSet_(std::move(dirtyChangeSet)), drops_(policyTrace()) {
  // Subscribed from the start, whatever the switch: every VLAN the policy allows now is marked.
  notificationActiveIs(true);
  // A null policy marks nothing, and the machine is still built.
  if (auto const *p = this->mcastTunnelPolicy())
    for (auto const &v : p->ingressVlanAllowed()) mark(v);
}

Vorn::Ptr<McastTunnelPolicyChangeSm> McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(
    Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> mcastTunnelPolicy, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto sm = Vorn::make<McastTunnelPolicyChangeSm>(std::move(mcastTunnelPolicy), std::move(dirtyChangeSet));
  sm->notificationActiveIs(true);
  return sm;
}

void McastTunnelPolicyChangeSm::mark(Bridging::ExtendedVlanId member) {
  // Without a change set, marking is a silent no-op.
  if (!dirtyChangeSet_) return;
  // The policy's writer keeps it to VLANs; anything else is bad input, not an invariant of ours.
  if (member.value() < Bridging::VlanId::min() || member.value() > Bridging::VlanId::max()) {
    drops_.drop("policy VLAN", fmt::format("extended VLAN {} is not a VLAN", member.value()));
    return;
  }
  // Reached only for values within the VLAN range, so the conversion from the extended number
  // keeps its meaning.
  dirtyChangeSet_->markVlanDirty(Bridging::VlanIdOrNone(member.value()));
}

void McastTunnelPolicyChangeSm::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  // Other attributes are ignored, and so is a change that arrives once the machine is a zombie.
  if (attr != Irb::Multicast::McastTunnelPolicy::attrIngressVlanAllowed_ || isZombie()) return;
  if (change.keyIs<Bridging::ExtendedVlanId>()) mark(change.key<Bridging::ExtendedVlanId>());
}

// ---- EVPN gateway ----

EvpnGatewayChangeSm::EvpnGatewayChangeSm(Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> gatewayStatus,
                                         Vorn::Ptr<DirtyChangeSet> changeSet)
    : Zel::NotifieeConst(gatewayStatus.get()), changeSet_(std::move(changeSet)), drops_(gatewayTrace()) {
  // Walks the table during construction; the factory switches notifications on afterwards.
  handleVlanStatus();
}

Vorn::Ptr<EvpnGatewayChangeSm> EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(
    Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> gatewayStatus, Vorn::Ptr<DirtyChangeSet> changeSet) {
  auto sm = Vorn::make<EvpnGatewayChangeSm>(std::move(gatewayStatus), std::move(changeSet));
  sm->notificationActiveIs(true);
  return sm;
}

void EvpnGatewayChangeSm::handleVlanStatus(Bridging::ExtendedVlanId vlanId) {
  DUOTRACE(gatewayTrace(), Flitlog::defaultHandle(), 9, "OISM Gateway changed {}", vlanId.value());
  if (!changeSet_) return;
  // No range test here, unlike the policy machine: the change set decides, and a false result is
  // reported as a drop.
  if (!changeSet_->markExtendedVlanDirty(vlanId))
    drops_.drop("gateway VLAN", fmt::format("extended VLAN {} carries no route", vlanId.value()));
}

void EvpnGatewayChangeSm::handleVlanStatus() {
  auto const *s = gatewayStatus();
  if (!s) return;
  auto const &table = s->vlanStatusColl();
  try {
    // Uses the same per-key function as notifications, so initial and later VLANs are traced and
    // dropped alike.
    for (auto it = table.begin(); !it.atEnd(); ++it) handleVlanStatus(it->key);
  } catch (Vorn::CorruptionDetectedException const &e) {
    // The keys already walked stay marked; later changes are still followed.
    table.reportCorruption(e.what());
  }
}

void EvpnGatewayChangeSm::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Irb::Multicast::GatewayEsStatus::attrVlanStatus_ || isZombie()) return;
  // The key type is tested before the key is read.
  if (change.keyIs<Bridging::ExtendedVlanId>()) handleVlanStatus(change.key<Bridging::ExtendedVlanId>());
}

}  // namespace Fanorel
