/*
 * Decides which VXLAN and EVPN machines exist, by watching configuration, group, route-table, EVPN
 * and snooping inputs. Each input setter moves a small reactor to the new object. The reactors and
 * setters call the handle and setup methods, which re-read the current inputs instead of trusting
 * the event, and then call a machine's creator or remover. Creators compare input object
 * identities, so repeating a decision on unchanged inputs keeps the running machine. Two-element
 * arrays hold the per-family state, index 0 for IPv4 and 1 for IPv6. The constructor sets the
 * inputs first and then runs every decision once through handleInitialized.
 */
#include "overlay/VxlanTunnelService.h"

#include <utility>

#include "log/Toggle.h"
#include "quorx/Root.h"
#include "trace/DebugHandle.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

using Nivo::AddressFamily;

Vorn::DebugHandle const *trace() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("McastService::Vxlan");
  return h;
}

// A function-local static is built at first use, so creators can be installed even from another
// source's static initialiser, before anything here has run.
VxlanTunnelService::Creators &creatorTable() {
  static VxlanTunnelService::Creators c;
  return c;
}

L3::VrfName const &defaultVrf() {
  static L3::VrfName const v("default");
  return v;
}

// Asked again on each call and not cached here, so a decision goes by what the toggle reports at
// that moment.
bool ipv6UnderlayToggle() { return Toggle::enabled("McastVpnUnderlayMulticastV6", "McastVpnLib.json"); }

// Inverse of the index expression `af == AddressFamily::ipv6` used below: 0 gives IPv4, 1 gives
// IPv6.
AddressFamily familyOf(unsigned i) { return i ? AddressFamily::ipv6 : AddressFamily::ipv4; }

}  // namespace

// Handing back the previous set lets a caller put it back later. Machines already built are not
// rebuilt, because the table is read only when a slot needs a new machine.
VxlanTunnelService::Creators VxlanTunnelService::creatorsIs(Creators c) { return std::exchange(creatorTable(), std::move(c)); }
VxlanTunnelService::Creators const &VxlanTunnelService::creators() { return creatorTable(); }

Quorx::SmControl VxlanTunnelService::defaultControl() {
  Quorx::SmControl control;
  control.priority = 3;
  return control;
}

template <class Make>
ErasedRef const &VxlanTunnelService::heldIs(Held &h, std::vector<void const *> inputs, Quorx::SmControl const *control,
                                            Make &&make) {
  // Only a present machine is kept. If an earlier `make` returned an empty reference, the same
  // inputs call `make` again, so a creator installed later takes effect at the next request. The
  // stored pointers are compared as identities and not dereferenced here.
  if (h.sm && h.inputs == inputs) {
    // The control is applied only when the caller passes one and the untyped machine turns out to
    // be a Quorx::Root; any other machine is kept unchanged.
    if (auto const root = control ? h.sm.get<Quorx::Root>() : nullptr) root->quorrControlIs(*control);
    return h.sm;
  }
  // The new machine is made while the old one is still in the slot and switched on; if `make`
  // throws, the slot stays as it was. If it returns an empty reference, the old machine is still
  // replaced and switched off, leaving the slot empty.
  ErasedRef fresh = make();
  Held old = std::exchange(h, Held{std::move(fresh), std::move(inputs)});
  old.sm.hasNotificationActiveIs(false);
  return h.sm;
}

// The slot is emptied before the machine is switched off, so code reached from the switch-off
// already sees no machine. The input list is cleared too.
ErasedRef VxlanTunnelService::heldDel(Held &h) {
  Held old = std::exchange(h, Held{});
  old.sm.hasNotificationActiveIs(false);
  // `old.sm` is a member of a local, which the language does not move from implicitly on return,
  // hence the explicit move.
  return std::move(old.sm);
}

template <class Sm, class T, class Handler>
bool VxlanTunnelService::followIs(Vorn::Ptr<Sm> &sm, Vorn::PtrConst<T> const &obj, Handler &&handler) {
  // A missing reactor counts as following null, so setting null on an empty slot returns false and
  // does nothing.
  Vorn::PtrConst<T> const current = sm ? sm->obj() : Vorn::PtrConst<T>();
  if (current == obj) return false;
  if (!obj) {
    if (auto old = std::exchange(sm, nullptr)) old->ownerDel();
  } else if (sm) {
    // The existing reactor keeps the handler it was created with and the one passed now is
    // dropped. Handlers given to this method must therefore not capture anything that differs
    // between calls for the same slot.
    sm->objIs(obj);
  } else {
    sm = Vorn::make<Sm>(obj, std::forward<Handler>(handler));
    // The reactor takes the service's present switch state; later switches reach it through
    // cascadeNotificationActive.
    sm->notificationActiveIs(notificationActive());
  }
  return true;
}

VxlanTunnelService::VxlanTunnelService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService("Vxlan", std::move(mount), std::move(localStatus)) {
  // The constructor parameters hide the accessors of the same names and have already been moved
  // from, so the accessors are reached through `this->`.
  auto const &m = this->mount();
  auto const &ls = this->localStatus();
  bridgingHwCapabilities_ = m ? m->bridgingHwCapabilities() : nullptr;
  // The setters from here on may run a decision while later inputs are still unset. That result is
  // provisional: handleInitialized at the end repeats the decisions with all inputs in place, and
  // a machine already built on the same objects is kept.
  configIs(ls ? ls->config() : nullptr);
  encapGroupStatusIs(ls ? ls->encapGroupStatus() : nullptr);
  for (unsigned i : {0u, 1u}) {
    auto const afStatus = ls ? ls->afStatus(familyOf(i)) : nullptr;
    tableCollIs(i, afStatus ? afStatus->mrouteTableColl() : nullptr);
  }
  auto const v4Mount = ipv4Mount();
  auto const v6Mount = ipv6Mount();
  vxlanSnoopingConfigIs(v4Mount ? v4Mount->vxlanSnoopingConfig() : nullptr);
  mcastEvpnStatusIs(v4Mount ? v4Mount->mcastEvpnStatus() : nullptr);
  mcastEvpnStatus6Is(v6Mount ? v6Mount->mcastEvpnStatus() : nullptr);
  handleInitialized();
}

VxlanTunnelService::~VxlanTunnelService() {
  // Switching off comes first, so that taking the inputs and machines apart below starts from a
  // quiet service.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  // Clearing the configuration or an EVPN status runs no decision, because those setters react
  // only to a present object. The machines are therefore not removed as a side effect and each
  // needs its own remover below.
  configDel();
  encapGroupStatusDel();
  mcastEvpnStatusDel();
  mcastEvpnStatus6Del();
  overlaySmDelAll();
  encapGroupResolverSmDel();
  pimTunnelConfigSmDel();
  pimTunnelConfigV6SmDel();
  mlagPeerDecapChangeSmDel();
  mlagPeerDecapChangeV6SmDel();
  vxlanStatusChangeSmDel();
  miraBumVtepSmDel();
  herTunnelConfigSmDel();
  gatewayChangeSmDel();
  for (unsigned i : {0u, 1u}) {
    // The handlers of these reactors capture `this`, so each reactor is released explicitly before
    // the members they use are destroyed.
    for (auto &[vrf, sm] : tableSms_[i]) sm->ownerDel();
    tableSms_[i].clear();
    if (auto old = std::exchange(tableCollSm_[i], nullptr)) old->ownerDel();
  }
  for (auto &[intf, sm] : vtiSms_) sm->ownerDel();
  vtiSms_.clear();
  if (auto old = std::exchange(snoopSm_, nullptr)) old->ownerDel();
}

// Passes the service's switch state to the watched-object reactors and to the machines. The
// route-table and snooping reactors are left out because they are switched on when created and
// stay on until released. A new machine slot has to be added here as well as to the destructor.
void VxlanTunnelService::cascadeNotificationActive(bool on) {
  if (config_) config_->notificationActiveIs(on);
  if (encapGroupStatus_) encapGroupStatus_->notificationActiveIs(on);
  for (auto const &c : overlaySm_)
    if (c) c->hasNotificationActiveIs(on);
  if (encapGroupResolverSm_) encapGroupResolverSm_->hasNotificationActiveIs(on);
  for (auto const &h : pimTunnelConfigSm_) h.sm.hasNotificationActiveIs(on);
  for (auto const &m : mlagPeerDecap_)
    if (m) m->hasNotificationActiveIs(on);
  vxlanStatusChangeSm_.sm.hasNotificationActiveIs(on);
  miraBumVtepSm_.sm.hasNotificationActiveIs(on);
  herTunnelConfigSm_.sm.hasNotificationActiveIs(on);
  if (gatewayChangeSm_) gatewayChangeSm_->hasNotificationActiveIs(on);
  for (auto const &r : mcastEvpnStatus_)
    if (r) r->notificationActiveIs(on);
}

// ---- inputs ----

void VxlanTunnelService::configIs(Vorn::PtrConst<MiraConfig> const &config) {
  // Only the core-side flood set attribute matters to this reactor, and the zombie test keeps a
  // late notification from building machines in a service that is being torn down.
  bool const changed = followIs(config_, config, [this](ConfigSm &, Zel::AttrId a, Zel::Change const &) {
    if (!isZombie() && a == MiraConfig::attrVxlanCoreSideFloodset_) handleVxlanCoresideFloodset();
  });
  // Clearing the configuration leaves the BUM tracker alone; running the decision with no
  // configuration would read the flag as off and delete it.
  if (changed && config) handleVxlanCoresideFloodset();
}

void VxlanTunnelService::encapGroupStatusIs(Vorn::PtrConst<EncapGroupStatus> const &groups) {
  // The result is ignored because groups already present are not replayed. During construction
  // they are still counted, when handleInitialized runs the PIM decisions through anyGroup.
  followIs(encapGroupStatus_, groups, [this](GroupSm &, Zel::AttrId a, Zel::Change const &c) {
    if (!isZombie() && a == EncapGroupStatus::attrGroup_) handleEncapGroup(c.key<Routing::Multicast::UnderlayAddr>());
  });
}

void VxlanTunnelService::evpnStatusIs(unsigned i, Vorn::PtrConst<Routing::Multicast::McastEvpnStatus> const &status) {
  bool const changed = followIs(mcastEvpnStatus_[i], status, [this](EvpnSm &, Zel::AttrId a, Zel::Change const &) {
    if (!isZombie() && a == Routing::Multicast::McastEvpnStatus::attrHerEnabled_) handleHerTunnelConfigSm();
  });
  // As with the configuration, a cleared status does not trigger the decision. It counts as not
  // enabled the next time another input triggers it.
  if (changed && status) handleHerTunnelConfigSm();
}

bool VxlanTunnelService::anyGroup() const {
  // No group status at all counts the same as an empty group set.
  auto const groups = encapGroupStatus();
  return groups && groups->groupCount() > 0;
}

// ---- the overlay containers and the machines ----

Vorn::Ptr<VxlanOverlayAfContainer> VxlanTunnelService::overlaySmIs(AddressFamily af, Vorn::Ptr<MiraMount> const &mount,
                                                                   Vorn::Ptr<LocalStatus> const &localStatus) {
  auto &c = overlaySm_[af == AddressFamily::ipv6];
  if (c) {
    if (c->mount() == mount && c->localStatus() == localStatus) return c;
    // A container is never silently rebuilt on other objects. The mount is compared first, so when
    // both differ the exception names "mount". To change the objects, remove the container with
    // overlaySmDel first.
    throw Zel::ReinstantiationException("Fanorel::VxlanTunnelService", "overlaySm",
                                        c->mount() != mount ? "mount" : "localStatus");
  }
  c = VxlanOverlayAfContainer::VxlanOverlayAfContainerIs(af, mount, localStatus);
  return c;
}

Vorn::Ptr<VxlanOverlayAfContainer> VxlanTunnelService::overlaySmDel(AddressFamily af) {
  return switchedOff(overlaySm_[af == AddressFamily::ipv6]);
}

void VxlanTunnelService::overlaySmDelAll() {
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) overlaySmDel(af);
}

Vorn::Ptr<EncapGroupResolverSm> const &VxlanTunnelService::encapGroupResolverSmIs(
    Vorn::PtrConst<EncapGroupStatus> const &ipv4OverlayUse, Vorn::PtrConst<EncapGroupStatus> const &ipv6OverlayUse,
    Vorn::Ptr<EncapGroupStatus> const &encap, Quorx::SmControl const &control) {
  auto &sm = encapGroupResolverSm_;
  // All three objects must be the same for the machine to be kept; the control is not part of the
  // comparison and is just applied to the kept machine.
  if (sm && sm->ipv4OverlayUse() == ipv4OverlayUse && sm->ipv6OverlayUse() == ipv6OverlayUse && sm->encap() == encap) {
    sm->quorrControlIs(control);
    return sm;
  }
  auto fresh = EncapGroupResolverSm::EncapGroupResolverSmIs(ipv4OverlayUse, ipv6OverlayUse, encap, control);
  // The replacement is complete before the old machine leaves the slot, so a throwing creator
  // leaves the present machine in use.
  if (auto old = std::exchange(sm, std::move(fresh))) old->hasNotificationActiveIs(false);
  return sm;
}

Vorn::Ptr<EncapGroupResolverSm> VxlanTunnelService::encapGroupResolverSmDel() {
  return switchedOff(encapGroupResolverSm_);
}

ErasedRef const &VxlanTunnelService::pimIs(unsigned i, Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                           Vorn::PtrConst<MrouteTable> const &mrouteTable,
                                           Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus,
                                           Vorn::PtrConst<EncapGroupStatus> const &encapGroupStatus,
                                           Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &tunnelConfig) {
  // The family is not among the compared inputs because the slot index already fixes it.
  std::vector<void const *> inputs{scheduler.get(), mrouteTable.get(), vxlanEnabledStatus.get(), encapGroupStatus.get(),
                                   tunnelConfig.get()};
  // No control block is passed, so a kept PIM machine is returned untouched.
  return heldIs(pimTunnelConfigSm_[i], std::move(inputs), nullptr, [&] {
    // An installed creator is called even when some inputs are null and has to cope with them; the
    // check for complete inputs below guards only the service's own machine.
    if (auto const &make = creators().pimTunnelConfigSm)
      return make(scheduler, mrouteTable, vxlanEnabledStatus, encapGroupStatus, tunnelConfig, familyOf(i));
    // Stays empty when an input is missing. The slot is then empty too, so the next decision tries
    // again and picks up inputs that have appeared since.
    ErasedRef r;
    // The machine requires every input: a catalogue without them leaves the family without one.
    if (scheduler && mrouteTable && vxlanEnabledStatus && encapGroupStatus && tunnelConfig)
      r.is(PimTunnelConfigSm::PimTunnelConfigSmIs(scheduler, mrouteTable, vxlanEnabledStatus, encapGroupStatus,
                                                  tunnelConfig));
    else
      DTRACE(trace(), 1, "pimTunnelConfigSmIs: no VXLAN status or tunnel configuration directory for {}", familyOf(i));
    return r;
  });
}

Vorn::Ptr<MlagPeerDecapChangeSm> const &VxlanTunnelService::mlagPeerDecapIs(
    unsigned i, AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const &decapConfig,
    Vorn::PtrConst<Vxlan::MlagStatus> const &vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> const &changeSet,
    Quorx::SmControl const &control) {
  auto &sm = mlagPeerDecap_[i];
  // The family is compared as well as the objects because the public creators take it as an
  // argument separate from the slot, so a caller could ask the same slot for another family.
  if (sm && sm->af() == af && sm->decapConfig() == decapConfig && sm->vxlanMlagStatus() == vxlanMlagStatus &&
      sm->changeSet() == changeSet) {
    sm->quorrControlIs(control);
    return sm;
  }
  auto fresh = MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(af, decapConfig, vxlanMlagStatus, changeSet, control);
  if (auto old = std::exchange(sm, std::move(fresh))) old->hasNotificationActiveIs(false);
  return sm;
}

ErasedRef const &VxlanTunnelService::vxlanStatusChangeSmIs(Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanStatus,
                                                           Vorn::Ptr<DirtyChangeSet> const &changeSet,
                                                           Quorx::SmControl const &control) {
  // The compared inputs are just the two objects. A request with a different control keeps the
  // machine and hands it the new control.
  return heldIs(vxlanStatusChangeSm_, {vxlanStatus.get(), changeSet.get()}, &control, [&] {
    auto const &make = creators().vxlanStatusChangeSm;
    if (!make) DTRACE(trace(), 1, "vxlanStatusChangeSmIs: no VXLAN status change tracker");
    // Without a creator the empty reference replaces whatever the slot held, so asking with other
    // inputs switches off a machine built by an earlier creator.
    return make ? make(vxlanStatus, changeSet, control) : ErasedRef{};
  });
}

ErasedRef const &VxlanTunnelService::miraBumVtepSmIs(
    Vorn::Ptr<DirtyChangeSet> const &changeSet, Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> const &configDir,
    Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> const &statusDir,
    Vorn::PtrConst<OismFloodSet> const &floodSet) {
  return heldIs(miraBumVtepSm_, {changeSet.get(), configDir.get(), statusDir.get(), floodSet.get()}, nullptr, [&] {
    auto const &make = creators().miraBumVtepSm;
    if (!make) DTRACE(trace(), 1, "miraBumVtepSmIs: no BUM VTEP tracker");
    return make ? make(changeSet, configDir, statusDir, floodSet) : ErasedRef{};
  });
}

ErasedRef const &VxlanTunnelService::herTunnelConfigSmIs(
    Vorn::PtrConst<OismFloodSet> const &floodSet,
    Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &configDir, Quorx::SmControl const &control) {
  return heldIs(herTunnelConfigSm_, {floodSet.get(), configDir.get()}, &control, [&] {
    auto const &make = creators().herTunnelConfigSm;
    if (!make) DTRACE(trace(), 1, "herTunnelConfigSmIs: no HER tunnel configuration machine");
    return make ? make(floodSet, configDir, control) : ErasedRef{};
  });
}

Vorn::Ptr<EvpnGatewayChangeSm> const &VxlanTunnelService::gatewayChangeSmIs(
    Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> const &status, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  auto &sm = gatewayChangeSm_;
  // The gateway machine takes no control block, so a kept one is returned without any update.
  if (sm && sm->gatewayStatus() == status.get() && sm->changeSet() == changeSet) return sm;
  auto fresh = EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(status, changeSet);
  if (auto old = std::exchange(sm, std::move(fresh))) old->hasNotificationActiveIs(false);
  return sm;
}

// ---- the decisions ----

void VxlanTunnelService::handleInitialized() {
  DTRACE(trace(), 8, "handleInitialized");
  auto const &m = mount();
  auto const &ls = localStatus();
  // Repeating this method is harmless to the containers as long as the mount and local status are
  // those they were built on, which holds for the service's own.
  overlaySmIs(AddressFamily::ipv4, m, ls);
  overlaySmIs(AddressFamily::ipv6, m, ls);
  auto const v4 = ipv4LocalStatus();
  auto const v6 = ipv6LocalStatus();
  // Merging needs the group use of both families, so a missing family status means no resolver for
  // either. It comes before the PIM decisions because it is given the same group status object
  // that the constructor watches and anyGroup counts.
  if (v4 && v6 && ls && ls->encapGroupStatus())
    encapGroupResolverSmIs(v4->overlayEncapGroupUseIs(), v6->overlayEncapGroupUseIs(), ls->encapGroupStatus(),
                           defaultControl());
  // The PIM decision depends on the default VRF alone, so one call per family covers it whatever
  // other VRFs exist.
  handleVrfMrouteTable(defaultVrf(), AddressFamily::ipv4);
  handleVrfMrouteTable(defaultVrf(), AddressFamily::ipv6);
  if (m && m->vxlanEnabledStatus() && ls && ls->dirtyChangeSet())
    vxlanStatusChangeSmIs(m->vxlanEnabledStatus(), ls->dirtyChangeSet(), defaultControl());
  if (Toggle::enabled("OismGateway", "McastVpnLib.json") && m && m->oismGatewayStatus() && ls)
    gatewayChangeSmIs(m->oismGatewayStatus(), ls->dirtyChangeSetIs());
  setupMlagPeerDecapChangeSm(AddressFamily::ipv4);
  setupMlagPeerDecapChangeSm(AddressFamily::ipv6);
  handleVxlanCoresideFloodset();
  handleHerTunnelConfigSm();
  initialized_ = true;
}

void VxlanTunnelService::setupMlagPeerDecapChangeSm(AddressFamily af) {
  auto const &m = mount();
  auto const afMount = m ? m->afMount(af) : nullptr;
  auto const afStatus = localStatus() ? localStatus()->afStatus(af) : nullptr;
  // The machine requires every input; a catalogue without them leaves the family without one.
  if (!afMount || !afMount->ipTunnelDecapConfig() || !m->vxlanMlagStatus() || !afStatus) return;
  if (af == AddressFamily::ipv4)
    mlagPeerDecapChangeSmIs(af, afMount->ipTunnelDecapConfig(), m->vxlanMlagStatus(), afStatus->afDirtySetIs(),
                            defaultControl());
  else
    mlagPeerDecapChangeV6SmIs(af, afMount->ipTunnelDecapConfig(), m->vxlanMlagStatus(), afStatus->afDirtySetIs(),
                              defaultControl());
}

void VxlanTunnelService::handleVrfMrouteTable(L3::VrfName const &vrf, AddressFamily af) {
  // Tables of all VRFs are followed, but a change in any other VRF ends here.
  if (vrf == defaultVrf()) setupPimTunnelConfigSm(af);
}

void VxlanTunnelService::setupPimTunnelConfigSm(AddressFamily af) {
  unsigned const i = af == AddressFamily::ipv6;
  auto const cfg = config();
  // IPv4 skips this gate. For IPv6 a missing configuration counts as unsupported, and a machine
  // left from an earlier decision is removed rather than kept.
  if (i && (!ipv6UnderlayToggle() || !cfg || !cfg->vxlanMcastIpv6UnderlaySupported())) {
    pimTunnelConfigV6SmDel();
    return;
  }
  auto const table = tableColl_[i] ? tableColl_[i]->vrfMrouteTable(defaultVrf()) : nullptr;
  // The table must exist and report its routes as initialised, and at least one group must be
  // present. For example, with one group but an uninitialised table nothing is built; when the
  // table's flag turns true, its reactor comes back here and the machine is made.
  bool const wanted = anyGroup() && table && table->mroutesInitialized();
  if (!wanted) {
    heldDel(pimTunnelConfigSm_[i]);
    return;
  }
  auto const &ls = localStatus();
  auto const &m = mount();
  // With unchanged objects this keeps the running machine. If the default VRF got a new table
  // object, its address differs and the machine is rebuilt on the new table.
  pimIs(i, ls ? ls->schedulerRoot() : nullptr, table, m ? m->vxlanEnabledStatus() : nullptr,
        ls ? ls->encapGroupStatus() : nullptr, m ? m->vxlanTunnelConfigDir() : nullptr);
}

void VxlanTunnelService::handleEncapGroup(Routing::Multicast::UnderlayAddr const &group) {
  DTRACE(trace(), 8, "handleEncapGroup: {}", group);
  bool const any = anyGroup();
  // A family is steady when a group exists, its default table exists and its machine is running;
  // another group then changes nothing. Going from 0 to 1 group finds no machine, so the decision
  // runs and may build one. Going from 1 to 2 is steady and is skipped. Going from 1 to 0 makes
  // `any` false, so the decision runs and removes the machine.
  auto const steady = [&](unsigned i) {
    return any && tableColl_[i] && tableColl_[i]->vrfMrouteTableHas(defaultVrf()) && pimTunnelConfigSm_[i].sm;
  };
  if (!steady(0)) setupPimTunnelConfigSm(AddressFamily::ipv4);
  if (ipv6UnderlayToggle() && !steady(1)) setupPimTunnelConfigSm(AddressFamily::ipv6);
}

void VxlanTunnelService::handleVxlanCoresideFloodset() {
  auto const cfg = config();
  // A missing configuration reads as off and removes the tracker.
  bool const on = cfg && cfg->vxlanCoreSideFloodset();
  DTRACE(trace(), 8, "handleVxlanCoresideFloodset:{}", on);
  if (!on) {
    miraBumVtepSmDel();
    return;
  }
  auto const &m = mount();
  auto const &ls = localStatus();
  // Absent mount or local status objects are passed as null, and the installed creator decides
  // what to do with them.
  miraBumVtepSmIs(ls ? ls->dirtyChangeSet() : nullptr, m ? m->vxlanBumTunnelConfigDir() : nullptr,
                  m ? m->vxlanBumTunnelStatusDir() : nullptr, m ? m->oismFloodSet() : nullptr);
}

void VxlanTunnelService::handleHerTunnelConfigSm() {
  DTRACE(trace(), 8, "handleHerTunnelConfigSm");
  if (!Toggle::enabled("HERRefactor", "Mroute.json")) return;
  // A hardware capability is fixed for the platform's life: with it clear the present machine stays as it is.
  if (!bridgingHwCapabilities_ || !bridgingHwCapabilities_->herSupported()) return;
  // An absent snooping configuration counts as one without a "Vxlan1" entry.
  auto const *vti = vxlanSnoopingConfig_ ? vxlanSnoopingConfig_->vtiConfig(Nivo::IntfId("Vxlan1")) : nullptr;
  // One source is enough: either family's EVPN flag or the "Vxlan1" entry's flag. With IPv4 off,
  // IPv6 on and no entry, the machine is wanted; it is removed only once all three are off.
  bool wanted = false;
  for (unsigned i : {0u, 1u}) wanted = wanted || (evpnStatus(i) && evpnStatus(i)->herEnabled());
  wanted = wanted || (vti && vti->herEnabled());
  if (!wanted) {
    herTunnelConfigSmDel();
    return;
  }
  auto const &m = mount();
  herTunnelConfigSmIs(m ? m->oismFloodSet() : nullptr, m ? m->vxlanHerTunnelConfigDir() : nullptr, defaultControl());
}

// ---- the table collections and the snooping configuration: followed from creation to destruction ----

void VxlanTunnelService::tableCollIs(unsigned i, Vorn::Ptr<MrouteTableColl> const &coll) {
  if (coll == tableColl_[i]) return;
  // The new collection is stored before any entry is handled, because tableIs looks tables up
  // through this field.
  auto const old = std::exchange(tableColl_[i], coll);
  if (auto sm = std::exchange(tableCollSm_[i], nullptr)) sm->ownerDel();
  // The names are copied first because tableIs inserts into and erases from `tableSms_`, which
  // must not happen while looping over it.
  std::vector<L3::VrfName> vrfs;
  for (auto const &[vrf, sm] : tableSms_[i]) vrfs.push_back(vrf);
  if (coll) {
    tableCollSm_[i] = Vorn::make<TableCollSm>(coll, [this, i](TableCollSm &, Zel::AttrId a, Zel::Change const &c) {
      if (a == MrouteTableColl::attrVrfMrouteTable_) tableIs(i, c.key<L3::VrfName>());
    });
    // Listening starts before the present tables are listed, so a table added afterwards is
    // reported through the handler.
    tableCollSm_[i]->notificationActiveIs(true);
    for (auto const &[vrf, t] : coll->vrfMrouteTable()) vrfs.push_back(vrf);
  }
  // Old names come first, then new ones, and a repeated name does no harm. If the old collection
  // had "a" and "default" and the new one has "b" and "default", then "a" loses its reactor,
  // "default" moves to its new table, "b" gets a reactor, and the second visit to "default" only
  // repeats the decision.
  for (auto const &vrf : vrfs) tableIs(i, vrf);
}

// Brings one VRF's reactor in line with the table the collection holds now. It looks at the
// current state rather than the kind of event, so adding, replacing and deleting a table all take
// this one path.
void VxlanTunnelService::tableIs(unsigned i, L3::VrfName const &vrf) {
  auto const table = tableColl_[i] ? tableColl_[i]->vrfMrouteTable(vrf) : nullptr;
  auto it = tableSms_[i].find(vrf);
  if (!table) {
    if (it != tableSms_[i].end()) {
      // Released before the erase, since erasing only drops the map's reference to the reactor.
      it->second->ownerDel();
      tableSms_[i].erase(it);
    }
  } else if (it == tableSms_[i].end()) {
    // `vrf` and `i` are captured by value because the handler outlives this call.
    auto sm = Vorn::make<TableSm>(table, [this, i, vrf](TableSm &, Zel::AttrId a, Zel::Change const &) {
      if (a == MrouteTable::attrMroutesInitialized_) handleVrfMrouteTable(vrf, familyOf(i));
    });
    sm->notificationActiveIs(true);
    tableSms_[i].emplace(vrf, std::move(sm));
  } else if (it->second->obj() != table) {
    // The reactor's handler stays valid for the new table, as it captured only the service, the
    // family index and the VRF name.
    it->second->objIs(table);
  }
  // Runs in every case, including removal: losing the default VRF's table makes the PIM machine
  // unwanted, and the decision deletes it.
  handleVrfMrouteTable(vrf, familyOf(i));
}

void VxlanTunnelService::vxlanSnoopingConfigIs(Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig> const &cfg) {
  if (cfg == vxlanSnoopingConfig_) return;
  // Stored before the entries are visited because both vtiIs and the HER decision read it.
  vxlanSnoopingConfig_ = cfg;
  if (auto sm = std::exchange(snoopSm_, nullptr)) sm->ownerDel();
  // Collects the old and new interface names before calling vtiIs, which changes `vtiSms_`. If
  // neither configuration has entries, nothing is called, and no entry's HER flag can have
  // changed.
  std::vector<Nivo::IntfId> intfs;
  for (auto const &[intf, sm] : vtiSms_) intfs.push_back(intf);
  if (cfg) {
    snoopSm_ = Vorn::make<SnoopSm>(cfg, [this](SnoopSm &, Zel::AttrId a, Zel::Change const &c) {
      if (a == Bridging::Gmp::VxlanGmpSnoopingConfig::attrVtiConfig_) vtiIs(c.key<Nivo::IntfId>());
    });
    snoopSm_->notificationActiveIs(true);
    for (auto const &[intf, e] : cfg->vtiConfig()) intfs.push_back(intf);
  }
  for (auto const &intf : intfs) vtiIs(intf);
}

void VxlanTunnelService::vtiIs(Nivo::IntfId intf) {
  auto const entry = vxlanSnoopingConfig_ ? vxlanSnoopingConfig_->vtiConfig().get(intf) : nullptr;
  auto it = vtiSms_.find(intf);
  if (!entry) {
    if (it != vtiSms_.end()) {
      it->second->ownerDel();
      vtiSms_.erase(it);
    }
  } else if (it == vtiSms_.end()) {
    // The handler does not need the interface: the HER decision looks up "Vxlan1" itself, so a
    // change on any other entry just repeats the decision with the same outcome.
    auto sm = Vorn::make<VtiSm>(entry, [this](VtiSm &, Zel::AttrId a, Zel::Change const &) {
      if (a == Bridging::Gmp::VtiGmpSnoopingConfig::attrHerEnabled_) handleHerTunnelConfigSm();
    });
    sm->notificationActiveIs(true);
    vtiSms_.emplace(intf, std::move(sm));
  } else if (it->second->obj() != entry) {
    it->second->objIs(entry);
  }
  // Also runs after a removal, so deleting the "Vxlan1" entry can remove the HER machine if
  // neither EVPN status still asks for it.
  handleHerTunnelConfigSm();
}

}  // namespace Fanorel
