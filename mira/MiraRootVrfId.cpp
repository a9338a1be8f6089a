// Fanorel::MiraRoot: VRF names and identifiers. The root follows the name-to-identifier map
// (through its wrapper) and the identifier-to-name table, hands each VRF's Mira the MVPN
// encapsulation status of its identifier, records the SBD VLANs learned from the MVPN interface
// status when it is handed another table, and answers which VRF and which Mira an interface or
// VLAN belongs to. The other MVPN inputs are in MiraRootMvpn.cpp and MiraRootSbd.cpp.

#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {
L3::VrfName const defaultVrf("default");
}

// --- The maps ---

void MiraRoot::vrfIdToNameStatusIs(Vorn::PtrConst<Vrf::VrfIdMap::Status> s) {
  // The same pointer again changes nothing, so the walk and the two follow-up calls run once per
  // table handed over.
  if (s == vrfIdToNameStatus_) return;
  vrfIdToNameStatus_ = std::move(s);
  handleVrfIdToNameStatus();
  maybeStartOrDeleteMvpnSms();
  sbdVlansOfMvpnIntfs(false);
}

void MiraRoot::vrfNameToIdMapWrapperIs(Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMapWrapper> w) {
  if (w == vrfNameToIdMapWrapper_) return;
  vrfNameToIdMapWrapper_ = std::move(w);
  // The reactor reports only later changes of the wrapper, so the map it holds right now has to be
  // fetched by hand on the next line. A null wrapper fetches nothing and leaves nameToIdMap_ as it
  // was.
  vrfNameToIdMapWrapperReactor_->notifierIs(vrfNameToIdMapWrapper_.get());
  if (vrfNameToIdMapWrapper_) nameToIdMapIs(vrfNameToIdMapWrapper_->nameToIdMap());
}

Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMapWrapper> MiraRoot::vrfNameToIdMapWrapperDel() {
  vrfNameToIdMapWrapperReactor_->notifierIs(nullptr);
  // The old pointer goes back to the caller, who then holds the reference this member gave up.
  return std::exchange(vrfNameToIdMapWrapper_, nullptr);
}

void MiraRoot::vrfNameToIdMapWrapperDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Vrf::VrfIdMap::NameToIdMapWrapper::attrNameToIdMap_ && vrfNameToIdMapWrapper_)
    nameToIdMapIs(vrfNameToIdMapWrapper_->nameToIdMap());
}

void MiraRoot::nameToIdMapIs(Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> m) {
  if (m == nameToIdMap_) return;
  nameToIdMap_ = std::move(m);
  // The member is replaced before the reactor moves and before handleVrfId() runs, because
  // handleVrfId() reads the names from the member.
  nameToIdMapReactor_->notifierIs(nameToIdMap_.get());
  handleVrfId();
}

Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> MiraRoot::nameToIdMapDel() {
  nameToIdMapReactor_->notifierIs(nullptr);
  auto old = std::exchange(nameToIdMap_, nullptr);
  handleVrfId();
  return old;
}

void MiraRoot::nameToIdMapDispatch(Zel::AttrId attr, Zel::Change const &change) {
  // A change that carries a VRF name re-evaluates that VRF alone; changes of other attributes, or
  // without such a key, are ignored.
  if (attr == Vrf::VrfIdMap::NameToIdMap::attrVrfNameToId_ && change.keyIs<L3::VrfName>())
    handleVrfId(change.key<L3::VrfName>());
}

Vrf::VrfIdMap::VrfId MiraRoot::vrfId(L3::VrfName const &vrf) const {
  // Without a map the answer is a default-constructed identifier, the same for every name.
  return nameToIdMap_ ? nameToIdMap_->vrfNameToId(vrf) : Vrf::VrfIdMap::VrfId();
}

// --- MVPN encapsulation status hand-over ---

void MiraRoot::handleVrfId(L3::VrfName const &vrf) {
  // Name-driven half of the hand-over: "red" is looked up in the name map, say to 7, and its Mira
  // gets vrfStatus(7). handleMvpnEncapStatus( 7 ) reaches the same Mira from the other side,
  // through the identifier-to-name table. Either event may come first, so both paths exist and
  // repeat the same assignment.
  DTRACE(MiraRootTrace::root(), 8, "handleVrfId( {} )", vrf);
  auto const m = mira(vrf);
  // Without an encapsulation status nothing is cleared here; mvpnTunnelEncapStatusDel() takes the
  // old entries away from the Miras itself.
  if (!m || !mvpnTunnelEncapStatus_) return;
  // Membership is tested before the lookup, so a name that has left the map clears its Mira's
  // status instead of using the identifier a failed lookup would give.
  if (nameToIdMap_ && nameToIdMap_->vrfNameToId().has(vrf))
    m->mvpnVrfTunnelEncapStatusIs(mvpnTunnelEncapStatus_->vrfStatus(nameToIdMap_->vrfNameToId(vrf)));
  else
    m->mvpnVrfTunnelEncapStatusIs(nullptr);
}

void MiraRoot::handleVrfId() {
  DTRACE(MiraRootTrace::root(), 8, "handleVrfId");
  if (!nameToIdMap_) return;
  // The names are copied first, so no iterator into the map is live while the Miras react.
  std::vector<L3::VrfName> names;
  for (auto const &[name, id] : nameToIdMap_->vrfNameToId()) names.push_back(name);
  for (auto const &name : names) handleVrfId(name);
}

void MiraRoot::handleMvpnEncapStatus(Vrf::VrfIdMap::VrfId id) {
  DTRACE(MiraRootTrace::root(), 8, "handleMvpnEncapStatus( {} )", id);
  if (!vrfIdToNameStatus_) return;
  auto const &table = vrfIdToNameStatus_->vrfEntryColl();
  // An identifier the table does not list has no name to find a Mira by, so the event ends here;
  // handleVrfId() hands the status over once the name map has the VRF.
  if (!ZelSharedMem::contains(table, id)) return;
  auto const vrf = vrfNameOf(ZelSharedMem::lookup(table, id).vrfName, "VRF id map name");
  if (!vrf) return;
  if (auto const m = mira(*vrf))
    m->mvpnVrfTunnelEncapStatusIs(mvpnTunnelEncapStatus_ ? mvpnTunnelEncapStatus_->vrfStatus(id) : nullptr);
}

void MiraRoot::mvpnTunnelEncapStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> s) {
  if (s == mvpnTunnelEncapStatus_) return;
  mvpnTunnelEncapStatus_ = std::move(s);
  mvpnTunnelEncapStatusReactor_->notifierIs(mvpnTunnelEncapStatus_.get());
  doCheckMvpnMiraUnderlaySm();
  maybeStartOrDeleteMvpnSms();
}

Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> MiraRoot::mvpnTunnelEncapStatusDel() {
  // The reactor is detached first, so no change of the outgoing status is dispatched while it is
  // being taken down.
  mvpnTunnelEncapStatusReactor_->notifierIs(nullptr);
  auto old = std::exchange(mvpnTunnelEncapStatus_, nullptr);
  doCheckMvpnMiraUnderlaySm();
  maybeStartOrDeleteMvpnSms();
  // The status going is every VRF's entry leaving: no route state keeps its VRF's part of it.
  if (!deleting_) {
    // The Miras are collected before any is changed: the loop that calls them does not iterate
    // mira_, and the copied pointers keep each Mira alive until its turn is over.
    std::vector<Vorn::Ptr<Mira>> holding;
    for (auto const &[vrf, m] : mira_)
      if (m->mvpnVrfTunnelEncapStatus()) holding.push_back(m);
    for (auto const &m : holding) m->mvpnVrfTunnelEncapStatusIs(nullptr);
  }
  return old;
}

void MiraRoot::mvpnTunnelEncapStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Routing::Multicast::MvpnTunnelEncapStatus::attrVrfStatus_ && change.keyIs<Vrf::VrfIdMap::VrfId>())
    handleMvpnEncapStatus(change.key<Vrf::VrfIdMap::VrfId>());
}

// The identifier-to-name table is walked when another table is handed over: the Miras of its VRFs
// re-evaluate their MVPN state and, for OISM over MPLS, each listed VRF takes its SBD VLAN from
// the MVPN interface status.
void MiraRoot::handleVrfIdToNameStatus() {
  if (!vrfIdToNameStatus_) return;
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleVrfIdToNameStatus");
  bool const oism = Toggle::enabled("OismMplsTunnel", "MvpnLib.json");
  // Entries are copied out during the walk and handled afterwards, so the handlers do not run
  // inside the shared-memory walk. An entry whose name cannot be read is left out.
  std::vector<std::pair<Vrf::VrfIdMap::VrfId, L3::VrfName>> entries;
  ZelSharedMem::walk(vrfIdToNameStatus_->vrfEntryColl(), [&](auto const &e) {
    if (auto const vrf = vrfNameOf(e.value.vrfName, "VRF id map name")) entries.emplace_back(e.key, *vrf);
  });
  for (auto const &[id, vrf] : entries) {
    // This comes before the OISM test on purpose of order: every listed VRF that has a Mira
    // re-evaluates its MVPN state, whether or not the toggle is on.
    if (auto const m = mira(vrf)) m->handleMvpn();
    auto const mpls = mplsVrfStatus();
    // SBD recording needs the toggle, an MPLS VRF status and an entry for this identifier in it;
    // if one is absent, only this VRF is passed over.
    if (!oism || !mpls || !ZelSharedMem::contains(mpls->vrfStatusColl(), id)) continue;
    Nivo::IntfId const intf =
        mvpnIntfStatus_ ? ZelSharedMem::lookup(mvpnIntfStatus_->vrfIntfIdColl(), id).intfId : Nivo::IntfId();
    if (!intf) continue;  // no MVPN interface yet: nothing to record
    // The interface kind is checked before vlanId() is asked for a VLAN number, which only a VLAN
    // interface carries. The others are counted as drops and the loop goes on.
    if (!Nivo::VlanIntfId::isVlanIntfId(intf)) {
      drops_.drop("SBD interface", fmt::format("{} of VRF {} is no VLAN interface", intf, vrf));
      continue;
    }
    auto const vlan = drops_.convert("SBD VLAN", [&] { return Bridging::VlanId(Nivo::VlanIntfId::vlanId(intf)); });
    if (!vlan) continue;
    // Both directions are written together so that vrfToSBDVlan() and sbdVlanToVrf() agree: VLAN
    // interface 100 for VRF "red" records "red" to 100 and 100 to "red".
    vrfToSBDVlanIs(vrf, Bridging::VlanIdOrNone(vlan->value()));
    sbdVlanToVrfIs(*vlan, vrf);
    // The Mira is looked up again rather than kept from above, since the calls in between may have
    // changed which Mira the VRF has.
    if (auto const m = mira(vrf)) m->doMarkAllVlansDirty();
  }
}

Bridging::VlanIdOrNone MiraRoot::vrfToSBDVlan(L3::VrfName const &vrf) const {
  auto const *v = vrfToSBDVlan_.find(vrf);
  // A VRF without a recorded SBD VLAN answers the none value, which callers must test before using
  // it as a VLAN.
  return v ? *v : Bridging::VlanIdOrNone();
}

L3::VrfName MiraRoot::sbdVlanToVrf(Bridging::VlanId vlan) const {
  auto const *v = sbdVlanToVrf_.find(vlan);
  // An empty name means that the VLAN is no VRF's SBD VLAN.
  return v ? *v : L3::VrfName();
}

// --- Lookups ---

L3::VrfName MiraRoot::doGetVrfNameFromIntfId(Nivo::IntfId intf) const {
  // The existence test decides between a real answer and the fallback. A caller cannot tell an
  // unknown interface from one in the default VRF; getMiraSm() does not fall back and returns null
  // instead.
  if (in_.ipGenStatus && in_.ipGenStatus->ipIntfStatusHas(intf)) return in_.ipGenStatus->vrfName(intf);
  DTRACE(MiraTrace::mira(), 1, "ERROR: Unable to find intfStatus for {} fallback to default vrf", intf);
  return defaultVrf;
}

L3::VrfName MiraRoot::doGetVrfNameFromVid(Bridging::VlanIdOrNone vlan) const {
  // A none VLAN or an absent table gives the empty interface, which the call below normally
  // resolves to the default VRF.
  Nivo::IntfId const intf = !vlan.isNone() && in_.intfVlanIdTable
                                ? in_.intfVlanIdTable->vlanIdToIntfId(Bridging::VlanId(vlan.value()))
                                : Nivo::IntfId();
  return doGetVrfNameFromIntfId(intf);
}

Vorn::Ptr<Mira> MiraRoot::getMiraSm(Bridging::VlanId vlan) {
  auto const *th = MiraRootTrace::root();
  Nivo::IntfId const intf = in_.intfVlanIdTable ? in_.intfVlanIdTable->vlanIdToIntfId(vlan) : Nivo::IntfId();
  if (in_.ipGenStatus && in_.ipGenStatus->ipIntfStatusHas(intf)) {
    DTRACE(th, 8, "getMiraSm GetMiraSm for vlanId {} interface : {}", vlan, intf);
    return mira(in_.ipGenStatus->vrfName(intf));
  }
  DTRACE(th, 8, "getMiraSm GetMiraSm for vlanId {} interface : {} failed in GenStatus", vlan, intf);
  return nullptr;
}

bool MiraRoot::validVrfMcastIntf(Nivo::IntfId intf, L3::VrfName const &vrf) const {
  // A VRF without a multicast interface machine has no valid multicast interface, so null is a
  // plain no.
  auto const sm = mcastIntfRoot_ ? mcastIntfRoot_->vrfSm(vrf) : nullptr;
  return sm && sm->multicastIntfHas(intf);
}

bool MiraRoot::mcastEnabledL3Vlan(Bridging::VlanId vlan) const {
  DTRACE(MiraRootTrace::root(), 8, "mcastEnabledL3Vlan, vlanId: {}", vlan);
  Nivo::IntfId const intf = in_.intfVlanIdTable ? in_.intfVlanIdTable->vlanIdToIntfId(vlan) : Nivo::IntfId();
  // There is no fallback to the default VRF here: an empty name ends the question with false, so a
  // VLAN without a known interface is not taken for a multicast one.
  L3::VrfName const vrf = in_.ipGenStatus ? in_.ipGenStatus->vrfName(intf) : L3::VrfName();
  if (vrf.empty()) return false;
  return validVrfMcastIntf(intf, vrf);
}

}  // namespace Fanorel
