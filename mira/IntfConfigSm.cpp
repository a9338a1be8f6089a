// Fanorel::IntfConfigSm, and the root's handling of the MFIB interface configurations: a reactor
// per interface that has a configuration, a VLAN and a VRF with a Mira, always removed first and
// built again when its interface is handled, so a change of configuration, VRF or VLAN moves the
// interface's noFastdropVlan entry from the old Mira and VLAN to the new ones.

#include "mira/IntfConfigSm.h"

#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "zel/Exception.h"

namespace Fanorel {

// --- The reactor ---

IntfConfigSm::IntfConfigSm(Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &intfConfig, Bridging::VlanId vid,
                           Mira *mira)
    : Zel::NotifieeConst(intfConfig.get()),
      name_(intfConfig ? intfConfig->name() : std::string()),
      vid_(vid),
      mira_(mira) {}

// Stops notifications while the members that onAttribute() uses still exist.
IntfConfigSm::~IntfConfigSm() { notificationActiveIs(false); }

Vorn::Ptr<IntfConfigSm> IntfConfigSm::IntfConfigSmIs(
    Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &intfConfig, Bridging::VlanId vid, Mira *mira) {
  auto sm = Vorn::make<IntfConfigSm>(intfConfig, vid, mira);
  // Applied before notifications go on. oldNoFastdrop_ starts false, so a configuration that
  // already has noFastdrop set flushes the fastdrops on every build.
  if (intfConfig) sm->handleNoFastdrop();
  sm->notificationActiveIs(true);
  return sm;
}

// Only moves the watch; postRepoint() applies the new object's setting. oldNoFastdrop_ survives
// the move, so going from one object with the flag set to another does not flush again.
void IntfConfigSm::intfConfigIs(Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &intfConfig) {
  notifierIs(intfConfig.get());
}

void IntfConfigSm::postRepoint() {
  if (intfConfig()) handleNoFastdrop();
}

void IntfConfigSm::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Routing::Multicast::Fib::IntfConfig::attrNoFastdrop_ && !isZombie()) handleNoFastdrop();
}

// Brings the Mira in line with the present flag and can be repeated. Going from false to true
// flushes and adds the VLAN, true again only adds it, and false removes it without a flush. After
// miraDel() it does nothing.
void IntfConfigSm::handleNoFastdrop() {
  auto const *config = intfConfig();
  if (!config || !mira_) return;
  bool const noFastdrop = config->noFastdrop();
  DTRACE(MiraTrace::mira(), 9, "handleNoFastdrop({},{})", name_, noFastdrop);
  if (noFastdrop) {
    // Fastdrops made before the switch went on are flushed once.
    if (!oldNoFastdrop_) mira_->handleClearFastdrop();
    oldNoFastdrop_ = true;
    mira_->noFastdropVlanIs(vid_, true);
  } else {
    // Rearms the flush for the next time the flag goes on.
    oldNoFastdrop_ = false;
    mira_->noFastdropVlanDel(vid_);
  }
}

// Decides by the configuration's present flag, not by oldNoFastdrop_, so it needs the
// configuration and the Mira still attached; without either, nothing is undone.
void IntfConfigSm::handleDel() {
  DTRACE(MiraTrace::mira(), 9, "IntfConfigSm::handleDel({})", name_);
  auto const *config = intfConfig();
  if (!config || !mira_ || !config->noFastdrop()) return;
  mira_->handleClearFastdrop();
  mira_->noFastdropVlanDel(vid_);
}

// --- The root's collection ---

Vorn::Ptr<IntfConfigSm> MiraRoot::intfConfigSm(std::string const &intf) const {
  auto const *sm = intfConfigSm_.find(intf);
  return sm ? *sm : nullptr;
}

// An existing reactor is re-pointed only if VLAN and Mira match, since both are fixed for its
// lifetime; a mismatch throws. handleIntfConfig() removes the old reactor first and so takes the
// building path.
Vorn::Ptr<IntfConfigSm> MiraRoot::intfConfigSmIs(Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &config,
                                                 Bridging::VlanId vid, Mira *m) {
  if (!config) throw Zel::NullArgumentException("Fanorel::MiraRoot", "intfConfig");
  if (auto const sm = intfConfigSm(config->name())) {
    if (sm->vid() != vid) throw Zel::ReinstantiationException("Fanorel::MiraRoot", "intfConfigSm", "vid");
    if (sm->mira() != m) throw Zel::ReinstantiationException("Fanorel::MiraRoot", "intfConfigSm", "mira");
    sm->intfConfigIs(config);
    return sm;
  }
  auto const sm = IntfConfigSm::IntfConfigSmIs(config, vid, m);
  // The factory leaves the reactor switched on; this brings it to the root's own state.
  sm->notificationActiveIs(active_);
  intfConfigSm_.put(config->name(), sm);
  return sm;
}

// Does not take the VLAN out of the Mira; a caller that needs that runs handleDel() first. The
// returned reference keeps the reactor alive, already switched off.
Vorn::Ptr<IntfConfigSm> MiraRoot::intfConfigSmDel(std::string const &intf) {
  Vorn::Ptr<IntfConfigSm> gone;
  if (!intfConfigSm_.take(intf, &gone)) return nullptr;
  gone->notificationActiveIs(false);
  return gone;
}

// Takes the first entry each time, because a removal would invalidate a running iterator. No
// handleDel() runs here.
void MiraRoot::intfConfigSmDelAll() {
  while (!intfConfigSm_.empty()) intfConfigSmDel(intfConfigSm_.begin()->first);
}

// --- Handling ---

void MiraRoot::handleIntfConfig(Nivo::IntfId intf) {
  DTRACE(MiraRootTrace::root(), 8, "handleIntfConfig ( {} ) af: {}", intf, af());
  if (!initialized_) return;
  std::string const name = intf.stringValue();
  // Comes before the lookups and the early returns below, so an interface that lost its VLAN, VRF
  // or configuration also loses its entry. handleDel() uses the reactor's stored VLAN: on a move
  // from VLAN 10 to 20 it removes 10, and the new reactor adds 20.
  if (auto const sm = intfConfigSm(name)) {
    sm->handleDel();
    intfConfigSmDel(name);
  }
  // Only VLAN interfaces carry a number to check; one outside the range ends up with no reactor.
  if (Nivo::VlanIntfId::isVlanIntfId(intf)) {
    auto const number = Nivo::VlanIntfId::vlanId(intf);
    if (number < Bridging::VlanId::min() || number > Bridging::VlanId::max()) return;
  }
  // A missing table gives no VLAN, a default VRF name or no configuration, rather than an error.
  auto const vlan = in_.intfVlanIdTable ? in_.intfVlanIdTable->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  L3::VrfName const vrf = in_.ipGenStatus ? in_.ipGenStatus->vrfName(intf) : L3::VrfName();
  auto const config = in_.mfibVrfConfig ? in_.mfibVrfConfig->intfConfig(name) : nullptr;
  if (!config || vlan.isNone()) return;
  if (auto const m = mira(vrf)) intfConfigSmIs(config, Bridging::VlanId(vlan.value()), m.get());
}

void MiraRoot::handleIntfConfig() {
  DTRACE(MiraRootTrace::root(), 8, "handleIntfConfig af: {}", af());
  if (!initialized_ || !in_.mfibVrfConfig) return;
  // Names are copied so that no interface is handled during iteration over the configuration's
  // collection. Interfaces without a configuration are not visited.
  std::vector<std::string> names;
  for (auto const &[name, c] : in_.mfibVrfConfig->intfConfig()) names.push_back(name);
  for (auto const &name : names) handleIntfConfig(Nivo::IntfId(name));
}

// The VRF is only traced; handleIntfConfig() reads the interface's VRF again from the status.
void MiraRoot::handleVrfChange(L3::VrfName const &vrf, Nivo::IntfId intf) {
  DTRACE(MiraRootTrace::root(), 8, "handleVrfChange af: {} vrf: {} intfId: {}", af(), vrf, intf);
  handleIntfConfig(intf);
}

void MiraRoot::doCreateIntfConfigSm(L3::VrfName const &vrf) {
  DTRACE(MiraRootTrace::root(), 8, "doCreateIntfConfigSm ( {} ) af: {}", vrf, af());
  if (!in_.ipGenStatus || !in_.ipGenStatus->vrfHas(vrf)) return;
  // Interfaces of the VRF that have no configuration or VLAN simply end without a reactor.
  for (auto const intf : IpGen::IpIntfStatusIntfIteratorConst(*in_.ipGenStatus, vrf)) handleIntfConfig(intf);
}

void MiraRoot::zel_handleIpGenStatus_intfInVrfChanged() {
  if (!in_.ipGenStatus) return;
  // One attribute carries VRF and interface together, so the notice is read from the status and
  // not from the change.
  auto const notice = in_.ipGenStatus->intfInVrfChanged();
  handleVrfChange(notice.vrfName, notice.intfId);
}

void MiraRoot::ipGenStatusDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == IpGen::Status::attrIntfInVrfChanged_) zel_handleIpGenStatus_intfInVrfChanged();
}

}  // namespace Fanorel
