// Fanorel::MiraRoot: the VLAN dirty marks. Ordinary marks go to the family's local change set,
// whose demultiplexer copies them to the VLAN's VRF and the VRFs leaking from it; the DF mark
// goes straight to the L2 review object and the Mira of the VLAN's own VRF.

#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"

namespace Fanorel {

void MiraRoot::markVlanDirtyInChangeSet(Bridging::VlanId vlanId) {
  FLTRACE(MiraTrace::miraRing(), 8, "Mark Vlan: %s dirty in localChangeSet for af %s", vlanId.value(), af());
  DTRACE(MiraTrace::mira(), 8,
         "void Fanorel::MiraRoot::markVlanDirtyInChangeSet(Bridging::VlanId): Mark Vlan: {} dirty in localChangeSet "
         "for af {}",
         vlanId, af());
  // The trace above is written in either case; without a local change set there is no mark.
  if (auto const cs = localChangeSet()) cs->markVlanDirty(vlanId);
}

// The narrower mark: it names one group MAC address within the VLAN, where
// markVlanDirtyInChangeSet names the VLAN as a whole.
void MiraRoot::markVlanGroupDirtyInChangeSet(Bridging::VlanId vid, Nivo::EthAddr const &group) {
  FLTRACE(MiraTrace::miraRing(), 8, "Mark Vlan: %s Group: %s dirty in localChangeSet for af %s", vid.value(), group,
          af());
  DTRACE(MiraTrace::mira(), 8,
         "void Fanorel::MiraRoot::markVlanGroupDirtyInChangeSet(Bridging::VlanId, Nivo::EthAddr): Mark Vlan: {} "
         "Group: {} dirty in localChangeSet for af {}",
         vid, group, af());
  if (auto const cs = localChangeSet()) cs->markVlanGroupDirty(vid, group);
}

void MiraRoot::markVlanDirty(Bridging::VlanId vid) { markVlanDirtyInChangeSet(vid); }

void MiraRoot::doMarkVlanDirty(Bridging::VlanId vlanId) {
  DTRACE(MiraRootTrace::root(), 8, "doMarkVlanDirty, vlanId: {}", vlanId);
  markVlanDirtyInChangeSet(vlanId);
}

void MiraRoot::doMarkL3IntfVlanDirty(Bridging::VlanId vlanId) {
  DTRACE(MiraRootTrace::root(), 8, "doMarkL3IntfVlanDirty, vlanId: {}", vlanId);
  markVlanDirtyInChangeSet(vlanId);
}

void MiraRoot::doMaybeMarkVlanDirty(Bridging::VlanId vlanId) {
  // Until the root is initialised the request is dropped, not kept for later. doMarkVlanDirty has
  // no such test and marks at any time.
  if (!initialized_) return;
  DTRACE(MiraRootTrace::root(), 8, "doMaybeMarkVlanDirty ( {} ) af: {}", vlanId, af());
  markVlanDirtyInChangeSet(vlanId);
}

void MiraRoot::doMarkDfVlanDirty(Bridging::VlanId vlanId) {
  DTRACE(MiraRootTrace::root(), 8, "doMarkDfVlanDirty, vlanId: {}", vlanId);
  // The L2 mark comes before the interface lookup, so a VLAN without an IP interface still gets
  // it.
  if (miraL2_) miraL2_->doMarkDfVlanDirty(vlanId);
  // Without the table the interface is a default-constructed id, which then has to pass the same
  // IP status test as a real one.
  Nivo::IntfId const intf = in_.intfVlanIdTable ? in_.intfVlanIdTable->vlanIdToIntfId(vlanId) : Nivo::IntfId();
  // Unlike the VRF lookups, no fall-back to the default VRF: an unknown interface marks no Mira.
  if (!in_.ipGenStatus || !in_.ipGenStatus->ipIntfStatusHas(intf)) return;
  L3::VrfName const vrf = in_.ipGenStatus->vrfName(intf);
  // The VRF may be known while its Mira does not exist, for instance because an input is still
  // missing. Then the L2 mark is the only one made.
  auto const m = mira(vrf);
  if (!m) return;
  FLTRACE(MiraTrace::miraRing(), 8, "Mark Vlan: %s dirty for VRF: %s", vlanId.value(), vrf);
  DTRACE(MiraTrace::mira(), 8, "Mark Vlan: {} dirty for VRF: {}", vlanId, vrf);
  m->doMarkDfVlanDirty(vlanId);
}

void MiraRoot::handleFastFailover(Nivo::IntfId intf) {
  if (!initialized_) return;
  // The state is read for the traces only. An interface entering fast failover and one leaving it
  // both get their VLAN marked, because the routes through it have to be looked at again in either
  // case.
  bool const failover = in_.sparseModeStatus && in_.sparseModeStatus->fastFailoverIntf(intf);
  DTRACE(MiraTrace::mira(), 7, "handleFastFailover for intf {} failover: {}", intf, MiraRootTrace::tf(failover));
  FLTRACE(MiraTrace::miraRing(), 7, "handleFastFailover for intf %s failover: %s", intf.shortName(), failover);
  // This takes the VLAN the table maps the interface to, while the GRE tunnel update asks for the
  // internal VLAN. An interface without a VLAN marks nothing.
  Bridging::VlanIdOrNone const vlan =
      in_.intfVlanIdTable ? in_.intfVlanIdTable->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  if (!vlan.isNone()) markVlanDirtyInChangeSet(Bridging::VlanId(vlan.value()));
}

void MiraRoot::sparseModeStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  // Only changes keyed by an interface count; the handler reads the new failover state itself, so
  // an interface added to the attribute and one removed from it take the same path.
  if (attr != Routing::Multicast::Fib::SparseModeStatus::attrFastFailoverIntf_ || !change.keyIs<Nivo::IntfId>()) return;
  handleFastFailover(change.key<Nivo::IntfId>());
}

}  // namespace Fanorel
