// Fanorel::MiraRoot: the SBD VLAN maps. Three sources name a VRF's SBD VLAN: the VXLAN enabled
// status, and for SBDs over MPLS (only while "OismMplsTunnel" is on) the GMP proxy status and the
// MVPN interface status of the VRFs with MPLS MVPN. A VLAN that one source drops stays in
// sbdVlanToVrf while its VRF still names it in another; a VRF without an entry names none.

#include <utility>
#include <vector>

#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "nivo/IntfIdKinds.h"
#include "trace/DuoTrace.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {

Bridging::VlanIdOrNone orNone(Bridging::VlanId const *v) { return v ? Bridging::VlanIdOrNone(*v) : Bridging::VlanIdOrNone(); }

// A plain VLAN number as a VLAN; none for 0 and above 4094.
std::optional<Bridging::VlanId> vlanOf(std::uint16_t raw) {
  if (raw < Bridging::VlanId::min() || raw > Bridging::VlanId::max()) return std::nullopt;
  return Bridging::VlanId(raw);
}

}  // namespace

bool MiraRoot::oismMplsTunnel() {
  static Toggle::Cached const oism("OismMplsTunnel", "MvpnLib.json");
  return oism();
}

// --- The maps ---

Bridging::VlanIdOrNone MiraRoot::vrfToSBDVlanDel(L3::VrfName const &vrf) {
  Bridging::VlanIdOrNone old;
  vrfToSBDVlan_.take(vrf, &old);
  return old;
}

void MiraRoot::sbdVlanToVrfIs(Bridging::VlanId vlan, L3::VrfName const &vrf) {
  if (auto const *cur = sbdVlanToVrf_.find(vlan); cur && *cur == vrf) return;
  sbdVlanToVrf_.put(vlan, vrf);
  handleSBDVlan(vlan);
}

L3::VrfName MiraRoot::sbdVlanToVrfDel(Bridging::VlanId vlan) {
  L3::VrfName old;
  if (!sbdVlanToVrf_.take(vlan, &old)) return old;
  handleSBDVlan(vlan);
  return old;
}

void MiraRoot::sbdVlanIs(L3::VrfName const &vrf, Bridging::VlanId vlan) {
  vrfToSBDVlanIs(vrf, Bridging::VlanIdOrNone(vlan));
  sbdVlanToVrfIs(vlan, vrf);
}

void MiraRoot::sbdVlanToVrfDelAll() {
  while (!sbdVlanToVrf_.empty()) sbdVlanToVrfDel(sbdVlanToVrf_.firstKey());
}

void MiraRoot::handleSBDVlan(Bridging::VlanId vlan) {
  DTRACE(MiraRootTrace::root(), 8, "handleSBDVlan sbdVlan: {} to vrf map: {} af: {}", vlan, sbdVlanToVrf(vlan), af());
  if (!initialized_ || !l2EnabledVlan(vlan)) return;
  doMarkMulticastFloodsetDirty(vlan);
  doEnableDisableVlanEthGroup(vlan);
}

// --- Reading the sources ---

std::optional<Bridging::VlanId> MiraRoot::sbdVlanOf(std::uint16_t raw, L3::VrfName const &vrf) {
  auto const vlan = vlanOf(raw);
  if (!vlan) drops_.drop("SBD VLAN", fmt::format("{} of VRF {} is no VLAN", raw, vrf));
  return vlan;
}

bool MiraRoot::sbdVlanClaimed(L3::VrfName const &vrf, Bridging::VlanId vlan) const {
  if (enabledStatus_)
    if (auto const *raw = enabledStatus_->vrfToSBDVlan(vrf); raw && *raw == vlan.value()) return true;
  if (gmpProxyStatus_ && oismMplsTunnel())
    if (auto const *gmp = gmpProxyStatus_->vrfToSbdVlan(vrf); gmp && *gmp == vlan) return true;
  return false;
}

std::optional<Bridging::VlanId> MiraRoot::mvpnIntfVlan(Nivo::IntfId intf, L3::VrfName const &vrf, bool count) {
  if (Nivo::VlanIntfId::isVlanIntfId(intf))
    if (auto const vlan = vlanOf(static_cast<std::uint16_t>(Nivo::VlanIntfId::vlanId(intf)))) return vlan;
  if (count) drops_.drop("SBD interface", fmt::format("{} of VRF {} is no VLAN interface", intf, vrf));
  return std::nullopt;
}

L3::VrfName MiraRoot::vrfNameOfId(Vrf::VrfIdMap::VrfId id, bool count) {
  if (!vrfIdToNameStatus_) return {};
  auto const &table = vrfIdToNameStatus_->vrfEntryColl();
  if (!ZelSharedMem::contains(table, id)) return {};
  std::string const name = ZelSharedMem::lookup(table, id).vrfName;
  if (count) {
    auto const vrf = vrfNameOf(name, "VRF id map name");
    return vrf ? *vrf : L3::VrfName();
  }
  return name.size() <= L3::VrfName::maxLength() ? L3::VrfName(name) : L3::VrfName();
}

// --- The initialisation pass ---

void MiraRoot::handleVrfToSBDVlan() {
  DTRACE(MiraRootTrace::root(), 8, "handleVrfToSBDVlan af: {}", af());
  if (!enabledStatus_ || !initialized_) return;
  // Copies: the re-marks may reach code that changes the sources. A number that is no VLAN was
  // dropped and counted when it arrived.
  std::vector<std::pair<L3::VrfName, Bridging::VlanId>> entries;
  for (auto const &[vrf, raw] : enabledStatus_->vrfToSBDVlan())
    if (auto const vlan = vlanOf(raw)) entries.emplace_back(vrf, *vlan);
  // The GMP proxy entries only while "OismMplsTunnel" is on, as every other path reads them.
  if (gmpProxyStatus_ && oismMplsTunnel())
    for (auto const &[vrf, vlan] : gmpProxyStatus_->vrfToSbdVlan()) entries.emplace_back(vrf, vlan);
  for (auto const &[vrf, vlan] : entries) sbdVlanIs(vrf, vlan);
}

// --- Source 1: the VXLAN enabled status ---

void MiraRoot::handleVxlanVrfToSBDVlan(L3::VrfName const &vrf, std::optional<std::uint16_t> oldVlan,
                                       std::optional<std::uint16_t> newVlan) {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleVxlanVrfToSBDVlan af: {} vrfName: {}", af(), vrf);
  if (oldVlan == newVlan) return;
  // An old number that is no VLAN never entered the maps.
  if (auto const old = oldVlan ? vlanOf(*oldVlan) : std::nullopt) {
    if (!sbdVlanClaimed(sbdVlanToVrf(*old), *old)) {
      DTRACE(th, 8, "handleVxlanVrfToSBDVlan af: {} deleting {}", af(), *old);
      sbdVlanToVrfDel(*old);
    }
  }
  auto const *gmp = oismMplsTunnel() && gmpProxyStatus_ ? gmpProxyStatus_->vrfToSbdVlan(vrf) : nullptr;
  if (auto const fresh = newVlan ? sbdVlanOf(*newVlan, vrf) : std::nullopt) {
    sbdVlanIs(vrf, *fresh);
  } else if (gmp) {
    sbdVlanIs(vrf, *gmp);  // the VLAN the GMP proxy status still names
  } else {
    DTRACE(th, 8, "handleVxlanVrfToSBDVlan af: {} deleting{}", af(), vrf);
    vrfToSBDVlanDel(vrf);
  }
  if (auto const m = mira(vrf)) m->doMarkAllVlansDirty();
}

void MiraRoot::enabledStatusSbdIs(Vxlan::EnabledStatus const *oldStatus, Vxlan::EnabledStatus const *newStatus) {
  using Entries = std::vector<std::pair<L3::VrfName, std::uint16_t>>;
  Entries olds;
  Entries newOnly;
  if (oldStatus)
    for (auto const &[vrf, raw] : oldStatus->vrfToSBDVlan()) olds.emplace_back(vrf, raw);
  if (newStatus)
    for (auto const &[vrf, raw] : newStatus->vrfToSBDVlan())
      if (!oldStatus || !oldStatus->vrfToSBDVlan(vrf)) newOnly.emplace_back(vrf, raw);
  for (auto const &[vrf, raw] : olds) {
    auto const *now = newStatus ? newStatus->vrfToSBDVlan(vrf) : nullptr;
    handleVxlanVrfToSBDVlan(vrf, raw, now ? std::optional<std::uint16_t>(*now) : std::nullopt);
  }
  for (auto const &[vrf, raw] : newOnly) handleVxlanVrfToSBDVlan(vrf, std::nullopt, raw);
}

// --- Source 2: the GMP proxy status ---

void MiraRoot::handleMplsVrfToSbdVlan(L3::VrfName const &vrf, Bridging::VlanIdOrNone oldVlan,
                                      Bridging::VlanIdOrNone newVlan) {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleMplsVrfToSbdVlan af: {} vrfName: {}", af(), vrf);
  if (!oismMplsTunnel() || oldVlan == newVlan) return;
  if (oldVlan) {
    Bridging::VlanId const old(oldVlan.value());
    if (!sbdVlanClaimed(sbdVlanToVrf(old), old)) {
      DTRACE(th, 8, "handleMplsVrfToSbdVlan af: {} deleting {}", af(), old);
      sbdVlanToVrfDel(old);
    }
  }
  auto const *raw = enabledStatus_ ? enabledStatus_->vrfToSBDVlan(vrf) : nullptr;
  std::optional<Bridging::VlanId> const vxlan = raw ? vlanOf(*raw) : std::nullopt;
  if (newVlan) {
    sbdVlanIs(vrf, Bridging::VlanId(newVlan.value()));
  } else if (vxlan) {
    sbdVlanIs(vrf, *vxlan);  // the VLAN the enabled status still names
  } else {
    DTRACE(th, 8, "handleMplsVrfToSbdVlan af: {} deleting{}", af(), vrf);
    vrfToSBDVlanDel(vrf);
  }
  if (auto const m = mira(vrf)) m->doMarkAllVlansDirty();
}

void MiraRoot::gmpProxyStatusIs(Vorn::PtrConst<Irb::Multicast::GmpProxyStatus> s) {
  if (s == gmpProxyStatus_) return;
  Vorn::PtrConst<Irb::Multicast::GmpProxyStatus> const old = std::exchange(gmpProxyStatus_, std::move(s));
  gmpProxyStatusSbdIs(old.get(), gmpProxyStatus_.get());
}

void MiraRoot::gmpProxyStatusSbdIs(Irb::Multicast::GmpProxyStatus const *oldStatus,
                                   Irb::Multicast::GmpProxyStatus const *newStatus) {
  Vorn::Hold const keepOld(oldStatus);
  gmpProxyStatusReactor_->notifierIs(newStatus);
  using Entries = std::vector<std::pair<L3::VrfName, Bridging::VlanId>>;
  Entries olds;
  Entries newOnly;
  if (oldStatus)
    for (auto const &[vrf, vlan] : oldStatus->vrfToSbdVlan()) olds.emplace_back(vrf, vlan);
  if (newStatus)
    for (auto const &[vrf, vlan] : newStatus->vrfToSbdVlan())
      if (!oldStatus || !oldStatus->vrfToSbdVlan(vrf)) newOnly.emplace_back(vrf, vlan);
  for (auto const &[vrf, vlan] : olds)
    handleMplsVrfToSbdVlan(vrf, Bridging::VlanIdOrNone(vlan),
                           newStatus ? orNone(newStatus->vrfToSbdVlan(vrf)) : Bridging::VlanIdOrNone());
  for (auto const &[vrf, vlan] : newOnly) handleMplsVrfToSbdVlan(vrf, Bridging::VlanIdOrNone(), Bridging::VlanIdOrNone(vlan));
}

void MiraRoot::gmpProxyStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Irb::Multicast::GmpProxyStatus::attrVrfToSbdVlan_ || !change.keyIs<L3::VrfName>() || deleting_ ||
      !gmpProxyStatus_)
    return;
  L3::VrfName const vrf = change.key<L3::VrfName>();
  handleMplsVrfToSbdVlan(vrf, orNone(change.previous<Bridging::VlanId>()), orNone(gmpProxyStatus_->vrfToSbdVlan(vrf)));
}

// --- Source 3: the MVPN interface status ---

void MiraRoot::mvpnIntfStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> s) {
  if (s == mvpnIntfStatus_) return;
  mvpnIntfStatus_ = std::move(s);
  mvpnIntfStatusReactor_->notifierIs(mvpnIntfStatus_.get());
  // Every Mira, not only those named in nameToIdMap: a Mira dropped from the map must still be
  // able to lose its MVPN state.
  std::vector<Vorn::Ptr<Mira>> all;
  for (auto const &[vrf, m] : mira_) all.push_back(m);
  for (auto const &m : all) m->handleMvpn();
  maybeStartOrDeleteMvpnSms();
  handleMvpnIntfStatus();
}

Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> MiraRoot::mvpnIntfStatusDel() {
  mvpnIntfStatusReactor_->notifierIs(nullptr);
  auto old = std::exchange(mvpnIntfStatus_, nullptr);
  std::vector<Vorn::Ptr<Mira>> all;
  for (auto const &[vrf, m] : mira_) all.push_back(m);
  for (auto const &m : all) m->handleMvpn();
  maybeStartOrDeleteMvpnSms();
  handleMvpnIntfStatus();
  // The status going is every entry of it leaving: the SBD VLANs it named are released.
  if (old && !deleting_) {
    std::vector<std::pair<Vrf::VrfIdMap::VrfId, Nivo::IntfId>> entries;
    ZelSharedMem::walk(old->vrfIntfIdColl(), [&](auto const &e) { entries.emplace_back(e.key, e.value.intfId); });
    for (auto const &[id, intf] : entries) handleMvpnIntfStatus(id, intf);
  }
  return old;
}

void MiraRoot::mvpnIntfStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Routing::Multicast::MvpnIntfStatus::attrVrfIntfId_ || !change.keyIs<Vrf::VrfIdMap::VrfId>() || deleting_)
    return;
  auto const *previous = change.previous<Routing::Multicast::MvpnVrfIntfId>();
  handleMvpnIntfStatus(change.key<Vrf::VrfIdMap::VrfId>(),
                       previous ? std::optional<Nivo::IntfId>(previous->intfId) : std::nullopt);
}

void MiraRoot::handleMvpnIntfStatus(Vrf::VrfIdMap::VrfId id, std::optional<Nivo::IntfId> oldIntf) {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleMvpnIntfStatus( {} )", id);
  L3::VrfName const name = vrfNameOfId(id, true);
  if (vrfIdToNameStatus_) FLTRACE(MiraRootTrace::rootRing(), 8, "handleMvpnIntfStatusVrf ID: %sVRF%s", id.value(), name);
  // The MVPN state of the VRF the id-to-name status names, and of every VRF whose identifier in
  // nameToIdMap is this one: that is the identifier a Mira reads its interface by. A snapshot:
  // handleMvpn may reach back into the root.
  std::vector<Vorn::Ptr<Mira>> concerned;
  if (auto const m = name.empty() ? nullptr : mira(name)) concerned.push_back(m);
  for (auto const &[vrf, m] : mira_)
    if (vrf != name && vrfId(vrf) == id) concerned.push_back(m);
  for (auto const &m : concerned) m->handleMvpn();

  auto const mpls = mplsVrfStatus();
  if (!vrfIdToNameStatus_ || !oismMplsTunnel() || !mpls || !ZelSharedMem::contains(mpls->vrfStatusColl(), id)) return;
  // An identifier without a name names no VRF that could own an SBD VLAN.
  if (name.empty()) return;
  Nivo::IntfId const newIntf = mvpnIntfStatus_ && ZelSharedMem::contains(mvpnIntfStatus_->vrfIntfIdColl(), id)
                                   ? ZelSharedMem::lookup(mvpnIntfStatus_->vrfIntfIdColl(), id).intfId
                                   : Nivo::IntfId();
  auto const *raw = enabledStatus_ ? enabledStatus_->vrfToSBDVlan(name) : nullptr;
  std::optional<Bridging::VlanId> const vxlan = raw ? vlanOf(*raw) : std::nullopt;
  // An old interface that was no VLAN interface never entered the maps.
  if (auto const old = oldIntf && *oldIntf ? mvpnIntfVlan(*oldIntf, name, false) : std::nullopt)
    if (vxlan != old) sbdVlanToVrfDel(*old);
  if (auto const fresh = newIntf ? mvpnIntfVlan(newIntf, name, true) : std::nullopt)
    sbdVlanIs(name, *fresh);
  else if (vxlan)
    sbdVlanIs(name, *vxlan);  // the VLAN the enabled status still names
  else
    vrfToSBDVlanDel(name);
  if (miraL2_) miraL2_->doMarkAllVlansDirty();
  if (auto const m = mira(name)) m->doMarkAllVlansDirty();
}

void MiraRoot::handleMvpnIntfStatus() { sbdVlansOfMvpnIntfs(true); }

void MiraRoot::sbdVlansOfMvpnIntfs(bool countDrops) {
  DTRACE(MiraRootTrace::root(), 8, "handleMvpnIntfStatus");
  if (!mvpnIntfStatus_ || !vrfIdToNameStatus_ || !oismMplsTunnel()) return;
  auto const mpls = mplsVrfStatus();
  std::vector<std::pair<Vrf::VrfIdMap::VrfId, Nivo::IntfId>> entries;
  ZelSharedMem::walk(mvpnIntfStatus_->vrfIntfIdColl(),
                     [&](auto const &e) { entries.emplace_back(e.key, e.value.intfId); });
  for (auto const &[id, intf] : entries) {
    if (!mpls || !ZelSharedMem::contains(mpls->vrfStatusColl(), id)) continue;
    L3::VrfName const name = vrfNameOfId(id, countDrops);
    if (name.empty() || !intf) continue;
    auto const vlan = mvpnIntfVlan(intf, name, countDrops);
    if (!vlan) continue;
    sbdVlanIs(name, *vlan);
  }
}

}  // namespace Fanorel
