/*
 * Turns changes in the egress VLAN translation maps of switch interfaces into dirty marks on
 * VLANs. A nested reactor per interface passes each changed key to its owner, which validates the
 * key's VLAN and marks it in the change set. The owner also handles configuration objects that
 * appear, are replaced or go. The root's methods at the end create, replace or drop the owner as
 * the required flag and its inputs change. A mark can change the collections being read, so keys
 * and configurations are copied before the loops that mark.
 */
#include "mira/EgrVlanXlateSm.h"

#include <vector>

#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "trace/Flitlog.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle *xlateTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("EgrVlanXlateSm");
  return h;
}
Flitlog::TraceHandle *xlateRing() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("EgrVlanXlateSm");
  return h;
}

#define EGR_SIG "void Fanorel::EgrVlanXlateSm::NestedSm_BrSwitchIntfConfig::handleEgrVlanXlate"

// The keys of a map, taken before marking: a mark runs the change road, which may change it.
std::vector<Bridging::VlanXlateKey> keysOf(Bridging::SwitchIntfConfig const *config) {
  std::vector<Bridging::VlanXlateKey> keys;
  // A null configuration gives an empty list, so callers need no check for an absent old or new
  // object.
  if (config)
    for (auto const &[key, mapping] : config->egressVlanXlate()) keys.push_back(key);
  return keys;
}

}  // namespace

// ---- one switch interface ----

void EgrVlanXlateSm::NestedSm_BrSwitchIntfConfig::handleEgrVlanXlate() {
  FLTRACE(xlateRing(), 8, EGR_SIG "() initialize");
  DTRACE(xlateTrace(), 8, EGR_SIG "() initialize");
  for (auto const &key : keysOf(config())) handleEgrVlanXlate(key);
}

// The owner is null once ownerDel() has run; a reactor that somebody still holds then marks
// nothing.
void EgrVlanXlateSm::NestedSm_BrSwitchIntfConfig::handleEgrVlanXlate(Bridging::VlanXlateKey const &key) {
  if (owner_) owner_->markPdVlanDirty(key);
}

// Uses the key carried by the change and does not look it up in the map, so an entry just removed
// is marked like one added or changed.
void EgrVlanXlateSm::NestedSm_BrSwitchIntfConfig::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Bridging::SwitchIntfConfig::attrEgressVlanXlate_ || isZombie() ||
      !change.keyIs<Bridging::VlanXlateKey>())
    return;
  handleEgrVlanXlate(change.key<Bridging::VlanXlateKey>());
}

// ---- the reactor ----

EgrVlanXlateSm::EgrVlanXlateSm(Vorn::PtrConst<Bridging::Config> bridgingConfig,
                               Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : Zel::NotifieeConst(bridgingConfig.get()), dirtyChangeSet_(std::move(dirtyChangeSet)), drops_(xlateTrace()) {
  // markPdVlanDirty() dereferences the change set without a check, so a null one must be stopped
  // here.
  ZEL_ASSERT_TEXT(dirtyChangeSet_ != nullptr, "dirtyChangeSet()");
  // Counted references are collected first, because brSwitchIntfConfigIs() marks while it walks a
  // new map, and that may change the collection iterated here.
  std::vector<Vorn::Ptr<Bridging::SwitchIntfConfig>> configs;
  if (auto const *c = this->bridgingConfig())
    for (auto const &[intf, config] : c->switchIntfConfig())
      if (config) configs.push_back(config);
  for (auto const &config : configs) brSwitchIntfConfigIs(config);
}

EgrVlanXlateSm::~EgrVlanXlateSm() {
  // Switched off here because a virtual call made from the base destructor would no longer reach
  // this class's cascade to the nested reactors.
  notificationActiveIs(false);
  brSwitchIntfConfig_.ownerGone();
}

Vorn::Ptr<EgrVlanXlateSm> EgrVlanXlateSm::EgrVlanXlateSmIs(Vorn::PtrConst<Bridging::Config> bridgingConfig,
                                                           Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto sm = Vorn::make<EgrVlanXlateSm>(std::move(bridgingConfig), std::move(dirtyChangeSet));
  // Switched on only after the constructor has handled the interfaces already present.
  sm->notificationActiveIs(true);
  return sm;
}

EgrVlanXlateSm::NestedSm_BrSwitchIntfConfig *EgrVlanXlateSm::brSwitchIntfConfigIs(
    Vorn::PtrConst<Bridging::SwitchIntfConfig> const &config) {
  if (!config) throw Zel::NullArgumentException("Fanorel::EgrVlanXlateSm", "brSwitchIntfConfig");
  // Must be read before is() runs, since afterwards the interface is found either way. Only a new
  // reactor walks its map; for a re-pointed one handleSwitchIntfConfig() marks the old and new
  // keys.
  bool const fresh = brSwitchIntfConfig_.find(config->intfId()) == nullptr;
  auto *r = brSwitchIntfConfig_.is(config->intfId(), config.get(),
                                   [&] { return Vorn::make<NestedSm_BrSwitchIntfConfig>(this, config.get()); });
  if (fresh && r && !r->isZombie()) r->handleEgrVlanXlate();
  return r;
}

void EgrVlanXlateSm::handleSwitchIntfConfig(Nivo::IntfId intf) {
  auto const *c = bridgingConfig();
  if (!c) return;
  auto const config = c->switchIntfConfig(intf);
  auto *const cur = brSwitchIntfConfig_.find(intf);
  // The counted reference keeps the old object readable after its reactor is removed or
  // re-pointed; the last loop still looks keys up in it.
  Vorn::PtrConst<Bridging::SwitchIntfConfig> const old = cur ? cur->config() : nullptr;
  // The same object needs no work here: changes of its entries arrive through the nested reactor.
  if (config && config == old) return;
  std::vector<Bridging::VlanXlateKey> const oldKeys = keysOf(old.get());
  if (!config) {
    brSwitchIntfConfigDel(intf);
    for (auto const &key : oldKeys) markPdVlanDirty(key);
    return;
  }
  brSwitchIntfConfigIs(config);  // a new reactor walks the new map itself
  if (!old) return;
  for (auto const &key : oldKeys) markPdVlanDirty(key);
  // Adds only the keys the old map lacked. With old keys for VLANs 10 and 20 and new ones for 20
  // and 30, the loop above marks 10 and 20 and this one marks 30.
  for (auto const &key : keysOf(config.get()))
    if (!old->egressVlanXlate(key)) markPdVlanDirty(key);
}

void EgrVlanXlateSm::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Bridging::Config::attrSwitchIntfConfig_ || isZombie() || !change.keyIs<Nivo::IntfId>()) return;
  handleSwitchIntfConfig(change.key<Nivo::IntfId>());
}

void EgrVlanXlateSm::markPdVlanDirty(Bridging::VlanXlateKey const &key) {
  FLTRACE(xlateRing(), 8, EGR_SIG "(Bridging::VlanXlateKey) vlan: %s", key.vlan);
  DTRACE(xlateTrace(), 8, EGR_SIG "(Bridging::VlanXlateKey) vlan: {}", key.vlan);
  // The raw key value becomes a checked VLAN id here; a key of 4095, for example, is counted as a
  // drop, gives no value and marks nothing.
  auto const vlan = drops_.convert("egress translation key", [&] { return key.vlanId(); });
  if (!vlan) return;
  dirtyChangeSet_->markPdVlanDirty(*vlan);
}

// ---- the root's egress translation reactor ----

EgrVlanXlateSm *MiraRoot::vlanXlateHelperSm() const noexcept {
  return static_cast<EgrVlanXlateSm *>(vlanXlateHelperSm_.get());
}

void MiraRoot::egrVlanXlateWithL3McastRequiredIs(bool required) {
  if (required == egrVlanXlateWithL3McastRequired_) return;
  egrVlanXlateWithL3McastRequired_ = required;
  handleVlanXlateL3McastInit();
}

void MiraRoot::handleVlanXlateL3McastInit() {
  auto *const th = MiraRootTrace::root();
  if (!egrVlanXlateWithL3McastRequired_) {
    DTRACE(th, 8, "handleVlanXlateL3McastInit Delete vlanXlateHelperSm");
    vlanXlateHelperSmDel();
    return;
  }
  DTRACE(th, 8, "handleVlanXlateL3McastInit Enable vlanXlateHelperSm");
  auto const changeSet = localChangeSet();
  // Leaves the flag set and a present reactor in place. Setting the flag to true again returns
  // early in the setter, so creation needs another call of this method.
  if (!changeSet) {
    DTRACE(th, 1, "handleVlanXlateL3McastInit: no local change set, vlanXlateHelperSm not created");
    return;
  }
  vlanXlateHelperSmIs(in_.brConfig, changeSet);
}

EgrVlanXlateSm *MiraRoot::vlanXlateHelperSmIs(Vorn::PtrConst<Bridging::Config> const &brConfig,
                                              Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  // Reused only when both inputs are the same objects, because the reactor's change set is const
  // and cannot be exchanged.
  if (auto *cur = vlanXlateHelperSm();
      cur && cur->bridgingConfig() == brConfig.get() && cur->dirtyChangeSet() == changeSet)
    return cur;
  auto fresh = EgrVlanXlateSm::EgrVlanXlateSmIs(brConfig, changeSet);
  // It takes the root's state: a root that is off or detached does not mark through it.
  fresh->zelDoZombieReactors(zombie_);
  fresh->notificationActiveIs(reacting());
  // The new reactor is stored before the old one goes quiet. The old one is switched off
  // explicitly, as another holder may keep it alive.
  if (auto old = std::exchange(vlanXlateHelperSm_, fresh)) old->notificationActiveIs(false);
  return fresh.get();
}

void MiraRoot::vlanXlateHelperSmDel() {
  if (auto old = std::exchange(vlanXlateHelperSm_, nullptr)) old->notificationActiveIs(false);
}

}  // namespace Fanorel
