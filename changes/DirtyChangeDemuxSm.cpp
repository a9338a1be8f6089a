/*
 * Relays each change seen on one input change set to the output change sets it concerns. A handler
 * picks a list of outputs, either by resolving the change's VLAN to a VRF or by taking the whole
 * root, and hands it to forward with the counter to bump. The handler arguments serve mainly for
 * tracing, because the details travel in the info that forward copies from the input. The output
 * list is worked out again for each change, so table, status and leak configuration updates take
 * effect with the next change.
 */
#include "changes/DirtyChangeDemuxSm.h"

#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;

Vorn::DebugHandle *demuxTrace() {
  // The handle is looked up on the first call and kept in a function-local static, whose
  // initialization C++ makes thread-safe.
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("DirtyChangeDemuxSm");
  return h;
}

}  // namespace

DirtyChangeDemuxSm::DirtyChangeDemuxSm(Vorn::PtrConst<DirtyChangeSet> const &input,
                                       Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                       Vorn::PtrConst<L3::Intf::StatusDir> l3IntfStatusDir,
                                       Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> vrfLeakCtx,
                                       Vorn::Ptr<DirtyChangeSetRoot> outputChangeRoot)
    : DirtyChangeHandler(input),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      l3IntfStatusDir_(std::move(l3IntfStatusDir)),
      vrfLeakCtx_(std::move(vrfLeakCtx)),
      outputChangeRoot_(std::move(outputChangeRoot)) {
  // vrfLeakCtx_ is left out of the assertion because it may be null: outputSet then adds no leaked
  // VRFs. The other three are dereferenced without a check later on.
  ZEL_ASSERT(intfVlanIdTable_ && l3IntfStatusDir_ && outputChangeRoot_);
}

Vorn::Ptr<DirtyChangeDemuxSm> DirtyChangeDemuxSm::DirtyChangeDemuxSmIs(
    Vorn::PtrConst<DirtyChangeSet> const &input, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
    Vorn::PtrConst<L3::Intf::StatusDir> l3IntfStatusDir,
    Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig> vrfLeakCtx,
    Vorn::Ptr<DirtyChangeSetRoot> outputChangeRoot) {
  auto sm = Vorn::make<DirtyChangeDemuxSm>(input, std::move(intfVlanIdTable), std::move(l3IntfStatusDir),
                                           std::move(vrfLeakCtx), std::move(outputChangeRoot));
  // Notifications go on only after construction has finished, when the members that the handlers
  // read are set.
  sm->hasNotificationActiveIs(true);
  return sm;
}

L3::VrfName DirtyChangeDemuxSm::vrfFromVlan() const {
  // The VLAN of the change itself, not of a reaction's arguments; the type keeps it in range.
  Bridging::VlanIdOrNone const vlan = changeSet() ? changeSet()->info().vlan : Bridging::VlanIdOrNone();
  // Also taken when the input change set is gone, since vlan is then a default value.
  if (vlan.isNone()) return L3::VrfName();
  Nivo::IntfId const intf = intfVlanIdTable_->vlanIdToIntfId(Bridging::VlanId(vlan.value()));
  auto const status = l3IntfStatusDir_->intfStatus(intf);
  // An interface without status gives the empty name rather than an error, so callers must expect
  // an empty VRF.
  return status ? status->vrfName() : L3::VrfName();
}

// Builds the list in a fixed order. For example, with VLAN 10 in VRF red and a leak entry for red
// that names blue, the result is the L2 set, red's set and blue's set. A VRF that has no change
// set in the root is skipped.
DirtyChangeDemuxSm::ChangeSets DirtyChangeDemuxSm::outputSet() const {
  ChangeSets out;
  // Without a VLAN there is nothing to resolve, so the list stays empty and not even the L2 set is
  // told. Handlers whose changes may lack a VLAN choose broadcastSet themselves.
  if (!infoHasVlan()) return out;
  if (auto const &l2 = outputChangeRoot_->l2ChangeSet()) out.push_back(l2);
  L3::VrfName const vrf = vrfFromVlan();
  if (auto cs = outputChangeRoot_->l3ChangeSet(vrf)) out.push_back(std::move(cs));
  if (!vrfLeakCtx_) return out;
  auto const leak = vrfLeakCtx_->vrfConfig(vrf);
  if (!leak) return out;
  DTRACE(demuxTrace(), 8, "Finding leaked vrfs corresponding to vrf {}", vrf);
  // A leak entry naming the VLAN's own VRF sends it the change twice, as configured.
  for (auto const &leaked : leak->vrf())
    if (auto cs = outputChangeRoot_->l3ChangeSet(leaked)) out.push_back(std::move(cs));
  return out;
}

DirtyChangeDemuxSm::ChangeSets DirtyChangeDemuxSm::broadcastSet() const {
  ChangeSets out;
  // The extra one is room for the L2 change set.
  out.reserve(outputChangeRoot_->l3ChangeSetCount() + 1);
  if (auto const &l2 = outputChangeRoot_->l2ChangeSet()) out.push_back(l2);
  for (auto const &[vrf, cs] : outputChangeRoot_->l3ChangeSets()) out.push_back(cs);
  return out;
}

// The list is complete before the first output is touched, so handlers that add or remove change
// sets in the root do not disturb this loop.
void DirtyChangeDemuxSm::forward(ChangeSets const &outputs, CountInc inc) const {
  for (auto const &cs : outputs) {
    // Afresh per output: an output's handlers run inside the increment and may change things.
    DirtyChangeSet const *in = changeSet();
    // The input can disappear while an earlier output's handlers run; the remaining outputs are
    // then left alone.
    if (!in) return;
    // The info must be in place before the count moves, because the output's handlers run inside
    // the increment and would otherwise see the previous change's info.
    cs->infoIs(in->info());
    ((*cs).*inc)(1);
  }
}

void DirtyChangeDemuxSm::handleVlanDirty(Bridging::VlanIdOrNone vlan) {
  DTRACE(demuxTrace(), 8, "handleVlanDirty({})", vlan.value());
  forward(outputSet(), &DirtyChangeSet::dirtyVlanCountInc);
}

void DirtyChangeDemuxSm::handlePdVlanDirty(Bridging::VlanIdOrNone vlan) {
  DTRACE(demuxTrace(), 8, "handlePdVlanDirty({})", vlan.value());
  for (auto const &cs : outputSet()) {
    DTRACE(demuxTrace(), 8, "handlePdVlanDirty setting dirty PD vlan count ");
    // The braces make a list of one, so each output gets its own trace line before it is
    // forwarded.
    forward({cs}, &DirtyChangeSet::dirtyPdVlanCountInc);
  }
}

void DirtyChangeDemuxSm::handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  DTRACE(demuxTrace(), 8, "handleVlanPortDirty({}, {})", vlan.value(), intf);
  forward(outputSet(), &DirtyChangeSet::dirtyVlanPortCountInc);
}

void DirtyChangeDemuxSm::handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) {
  DTRACE(demuxTrace(), 8, "handleVlanGroupDirty({}, {})", vlan.value(), group);
  forward(outputSet(), &DirtyChangeSet::dirtyVlanGroupCountInc);
}

void DirtyChangeDemuxSm::handleLagDirty(Nivo::IntfId lag) {
  DTRACE(demuxTrace(), 8, "handleLagDirty({})", lag);
  forward(broadcastSet(), &DirtyChangeSet::dirtyLagCountInc);
}

// Does not use broadcastSet, which covers the same change sets but puts L2 first.
void DirtyChangeDemuxSm::handleAllVlansDirty() {
  DTRACE(demuxTrace(), 8, "handleAllVlansDirty");
  // Every VRF first and the L2 change set last.
  ChangeSets out;
  for (auto const &[vrf, cs] : outputChangeRoot_->l3ChangeSets()) out.push_back(cs);
  if (auto const &l2 = outputChangeRoot_->l2ChangeSet()) out.push_back(l2);
  forward(out, &DirtyChangeSet::allVlansDirtyCountInc);
}

void DirtyChangeDemuxSm::handleVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) {
  DTRACE(demuxTrace(), 8, "handleVlanDfDirty({}, {})", vlan.value(), intf);
  forward(outputSet(), &DirtyChangeSet::dirtyVlanDfCountInc);
}

void DirtyChangeDemuxSm::handleIpTunnelDirty(Nivo::IpGenAddr const &addr) {
  DTRACE(demuxTrace(), 8, "handleIpTunnelDirty: {}({})", changeSet() ? changeSet()->info().vlan.value() : 0, addr);
  // A tunnel change that carries a VLAN stays with that VLAN's outputs; one without a VLAN could
  // concern any VRF and goes to the whole root.
  forward(infoHasVlan() ? outputSet() : broadcastSet(), &DirtyChangeSet::dirtyIpTunnelCountInc);
}

void DirtyChangeDemuxSm::handleMcastTunnelDirty(L3::VrfName const &vrf, Multicast::Tunnel::TunnelId const &tunnel) {
  DTRACE(demuxTrace(), 8, "handleMcastTunnelDirty({}, {})", vrf, tunnel);
  // The VRF comes from the argument, not from the VLAN, so neither the L2 set nor leaked VRFs are
  // told. A VRF without a change set drops the change.
  if (auto cs = outputChangeRoot_->l3ChangeSet(vrf)) forward({cs}, &DirtyChangeSet::dirtyMcastTunnelCountInc);
}

void DirtyChangeDemuxSm::handleVlanGroupAddrDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &group) {
  DTRACE(demuxTrace(), 8, "handleVlanGroupAddrDirty({}, {})", vlan.value(), group);
  forward(outputSet(), &DirtyChangeSet::dirtyVlanGroupAddrCountInc);
}

void DirtyChangeDemuxSm::handleRouteDirty(IpGenRouteKey const &key) {
  DTRACE(demuxTrace(), 8, "handleRouteDirty({})", key);
  // Same choice as for IP tunnels: the VLAN narrows the outputs when there is one.
  forward(infoHasVlan() ? outputSet() : broadcastSet(), &DirtyChangeSet::dirtyRouteCountInc);
}

void DirtyChangeDemuxSm::handleL1PortDirty(Nivo::IntfId port) {
  DTRACE(demuxTrace(), 8, "handleL1PortDirty({})", port);
  forward(broadcastSet(), &DirtyChangeSet::dirtyL1PortCountInc);
}

}  // namespace Fanorel
