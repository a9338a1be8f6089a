#include "overlay/VxlanTunnelService.h"

#include <utility>

#include "log/Toggle.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {

using Nivo::AddressFamily;

Vorn::DebugHandle const *trace() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("McastService::Vxlan");
  return h;
}

VxlanTunnelService::Creators &creatorTable() {
  static VxlanTunnelService::Creators c;
  return c;
}

L3::VrfName const &defaultVrf() {
  static L3::VrfName const v("default");
  return v;
}

bool ipv6UnderlayToggle() { return Toggle::enabled("McastVpnUnderlayMulticastV6", "McastVpnLib.json"); }

AddressFamily familyOf(unsigned i) { return i ? AddressFamily::ipv6 : AddressFamily::ipv4; }

}  // namespace

VxlanTunnelService::Creators VxlanTunnelService::creatorsIs(Creators c) { return std::exchange(creatorTable(), std::move(c)); }
VxlanTunnelService::Creators const &VxlanTunnelService::creators() { return creatorTable(); }

Quorx::SmControl VxlanTunnelService::defaultControl() {
  Quorx::SmControl control;
  control.priority = 3;
  return control;
}

template <class Make>
void VxlanTunnelService::heldIs(Held &h, std::vector<void const *> inputs, Make &&make) {
  if (h.sm && h.inputs == inputs) return;
  ErasedRef fresh = make();
  Held old = std::exchange(h, Held{std::move(fresh), std::move(inputs)});
  old.sm.hasNotificationActiveIs(false);
}

void VxlanTunnelService::heldDel(Held &h) {
  Held old = std::exchange(h, Held{});
  old.sm.hasNotificationActiveIs(false);
}

VxlanTunnelService::VxlanTunnelService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService("Vxlan", std::move(mount), std::move(localStatus)) {
  auto const &m = this->mount();
  auto const &ls = this->localStatus();
  bridgingHwCapabilities_ = m ? m->bridgingHwCapabilities() : nullptr;
  if (ls && ls->config()) {
    config_ = Vorn::make<ConfigSm>(ls->config(), [this](ConfigSm &, Zel::AttrId a, Zel::Change const &) {
      if (!isZombie() && a == MiraConfig::attrVxlanCoreSideFloodset_) handleVxlanCoresideFloodset();
    });
    handleVxlanCoresideFloodset();
  }
  if (ls && ls->encapGroupStatus())
    encapGroupStatus_ =
        Vorn::make<GroupSm>(ls->encapGroupStatus(), [this](GroupSm &, Zel::AttrId a, Zel::Change const &c) {
          if (!isZombie() && a == EncapGroupStatus::attrGroup_) handleEncapGroup(c.key<Routing::Multicast::UnderlayAddr>());
        });
  for (unsigned i : {0u, 1u}) {
    auto const afStatus = ls ? ls->afStatus(familyOf(i)) : nullptr;
    tableCollIs(i, afStatus ? afStatus->mrouteTableColl() : nullptr);
  }
  auto const v4Mount = ipv4Mount();
  vxlanSnoopingConfigIs(v4Mount ? v4Mount->vxlanSnoopingConfig() : nullptr);
  for (unsigned i : {0u, 1u}) {
    auto const afMount = i ? ipv6Mount() : ipv4Mount();
    if (!afMount || !afMount->mcastEvpnStatus()) continue;
    mcastEvpnStatus_[i] =
        Vorn::make<EvpnSm>(afMount->mcastEvpnStatus(), [this](EvpnSm &, Zel::AttrId a, Zel::Change const &) {
          if (!isZombie() && a == Routing::Multicast::McastEvpnStatus::attrHerEnabled_) handleHerTunnelConfigSm();
        });
    handleHerTunnelConfigSm();
  }
  handleInitialized();
}

VxlanTunnelService::~VxlanTunnelService() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  for (auto *r : {&config_}) std::exchange(*r, nullptr);
  encapGroupStatus_ = nullptr;
  for (auto &r : mcastEvpnStatus_) r = nullptr;
  for (auto &c : overlaySm_)
    if (auto old = std::exchange(c, nullptr)) old->hasNotificationActiveIs(false);
  if (auto old = std::exchange(encapGroupResolverSm_, nullptr)) old->hasNotificationActiveIs(false);
  for (auto &h : pimTunnelConfigSm_) heldDel(h);
  for (auto *m : {&mlagPeerDecap4_, &mlagPeerDecap6_})
    if (auto old = std::exchange(*m, nullptr)) old->hasNotificationActiveIs(false);
  heldDel(vxlanStatusChangeSm_);
  heldDel(miraBumVtepSm_);
  heldDel(herTunnelConfigSm_);
  if (auto old = std::exchange(evpnGatewayChangeSm_, nullptr)) old->hasNotificationActiveIs(false);
  for (unsigned i : {0u, 1u}) {
    for (auto &[vrf, sm] : tableSms_[i]) sm->ownerDel();
    tableSms_[i].clear();
    if (auto old = std::exchange(tableCollSm_[i], nullptr)) old->ownerDel();
  }
  for (auto &[intf, sm] : vtiSms_) sm->ownerDel();
  vtiSms_.clear();
  if (auto old = std::exchange(snoopSm_, nullptr)) old->ownerDel();
}

void VxlanTunnelService::cascadeNotificationActive(bool on) {
  if (config_) config_->notificationActiveIs(on);
  if (encapGroupStatus_) encapGroupStatus_->notificationActiveIs(on);
  for (auto const &c : overlaySm_)
    if (c) c->hasNotificationActiveIs(on);
  if (encapGroupResolverSm_) encapGroupResolverSm_->hasNotificationActiveIs(on);
  for (auto const &h : pimTunnelConfigSm_) h.sm.hasNotificationActiveIs(on);
  for (auto const *m : {&mlagPeerDecap4_, &mlagPeerDecap6_})
    if (*m) (*m)->hasNotificationActiveIs(on);
  vxlanStatusChangeSm_.sm.hasNotificationActiveIs(on);
  miraBumVtepSm_.sm.hasNotificationActiveIs(on);
  herTunnelConfigSm_.sm.hasNotificationActiveIs(on);
  if (evpnGatewayChangeSm_) evpnGatewayChangeSm_->hasNotificationActiveIs(on);
  for (auto const &r : mcastEvpnStatus_)
    if (r) r->notificationActiveIs(on);
}

void VxlanTunnelService::handleInitialized() {
  DTRACE(trace(), 8, "handleInitialized");
  auto const &m = mount();
  auto const &ls = localStatus();
  for (unsigned i : {0u, 1u}) {
    if (overlaySm_[i] && overlaySm_[i]->mount() == m && overlaySm_[i]->localStatus() == ls) continue;
    overlaySm_[i] = VxlanOverlayAfContainer::VxlanOverlayAfContainerIs(familyOf(i), m, ls);
  }
  auto const v4 = ipv4LocalStatus();
  auto const v6 = ipv6LocalStatus();
  if (v4 && v6 && ls && ls->encapGroupStatus()) {
    if (!encapGroupResolverSm_ || encapGroupResolverSm_->ipv4OverlayUse() != v4->overlayEncapGroupUse() ||
        encapGroupResolverSm_->ipv6OverlayUse() != v6->overlayEncapGroupUse() ||
        encapGroupResolverSm_->encap() != ls->encapGroupStatus()) {
      auto fresh = EncapGroupResolverSm::EncapGroupResolverSmIs(v4->overlayEncapGroupUseIs(),
                                                                v6->overlayEncapGroupUseIs(), ls->encapGroupStatus(),
                                                                defaultControl());
      if (auto old = std::exchange(encapGroupResolverSm_, fresh)) old->hasNotificationActiveIs(false);
    }
  }
  handleVrfMrouteTable(defaultVrf(), AddressFamily::ipv4);
  handleVrfMrouteTable(defaultVrf(), AddressFamily::ipv6);
  if (m && m->vxlanEnabledStatus() && ls && ls->dirtyChangeSet()) {
    heldIs(vxlanStatusChangeSm_, {m->vxlanEnabledStatus().get(), ls->dirtyChangeSet().get()}, [&] {
      auto const &make = creators().vxlanStatusChangeSm;
      if (!make) DTRACE(trace(), 1, "handleInitialized: no VXLAN status change tracker");
      return make ? make(m->vxlanEnabledStatus(), ls->dirtyChangeSet(), defaultControl()) : ErasedRef{};
    });
  }
  if (Toggle::enabled("OismGateway", "McastVpnLib.json") && m && m->oismGatewayStatus() && ls)
    evpnGatewayChangeSmIs(m->oismGatewayStatus(), ls->dirtyChangeSetIs());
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
  if (!afMount || !afMount->ipTunnelDecapConfig() || !m->vxlanMlagStatus() || !afStatus) return;
  auto &slot = af == AddressFamily::ipv6 ? mlagPeerDecap6_ : mlagPeerDecap4_;
  if (slot) return;  // built once, on the family's fixed inputs
  slot = MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(af, afMount->ipTunnelDecapConfig(), m->vxlanMlagStatus(),
                                                        afStatus->afDirtySetIs(), defaultControl());
}

void VxlanTunnelService::handleVrfMrouteTable(L3::VrfName const &vrf, AddressFamily af) {
  if (vrf == defaultVrf()) setupPimTunnelConfigSm(af);
}

void VxlanTunnelService::setupPimTunnelConfigSm(AddressFamily af) {
  unsigned const i = af == AddressFamily::ipv6;
  auto const &ls = localStatus();
  if (i && (!ipv6UnderlayToggle() || !ls || !ls->config() || !ls->config()->vxlanMcastIpv6UnderlaySupported())) {
    heldDel(pimTunnelConfigSm_[1]);
    return;
  }
  auto const table = tableColl_[i] ? tableColl_[i]->vrfMrouteTable(defaultVrf()) : nullptr;
  auto const &groups = ls ? ls->encapGroupStatus() : nullptr;
  bool const wanted = groups && groups->groupCount() > 0 && table && table->mroutesInitialized();
  if (!wanted) {
    heldDel(pimTunnelConfigSm_[i]);
    return;
  }
  auto const &m = mount();
  auto const enabled = m ? m->vxlanEnabledStatus() : nullptr;
  auto const dir = m ? m->vxlanTunnelConfigDir() : nullptr;
  heldIs(pimTunnelConfigSm_[i], {ls->schedulerRoot().get(), table.get(), enabled.get(), groups.get(), dir.get()}, [&] {
    if (auto const &make = creators().pimTunnelConfigSm) return make(ls->schedulerRoot(), table, enabled, groups, dir, af);
    ErasedRef r;
    if (enabled && dir)
      r.is(PimTunnelConfigSm::PimTunnelConfigSmIs(ls->schedulerRoot(), table, enabled, groups, dir));
    else
      DTRACE(trace(), 1, "setupPimTunnelConfigSm: no VXLAN status or tunnel configuration directory for {}", af);
    return r;
  });
}

void VxlanTunnelService::handleEncapGroup(Routing::Multicast::UnderlayAddr const &group) {
  DTRACE(trace(), 8, "handleEncapGroup: {}", group);
  auto const &groups = localStatus()->encapGroupStatus();
  bool const any = groups && groups->groupCount() > 0;
  auto const steady = [&](unsigned i) {
    return any && tableColl_[i] && tableColl_[i]->vrfMrouteTableHas(defaultVrf()) && pimTunnelConfigSm_[i].sm;
  };
  if (!steady(0)) setupPimTunnelConfigSm(AddressFamily::ipv4);
  if (ipv6UnderlayToggle() && !steady(1)) setupPimTunnelConfigSm(AddressFamily::ipv6);
}

void VxlanTunnelService::handleVxlanCoresideFloodset() {
  auto const &ls = localStatus();
  bool const on = ls && ls->config() && ls->config()->vxlanCoreSideFloodset();
  DTRACE(trace(), 8, "handleVxlanCoresideFloodset:{}", on);
  if (!on) {
    heldDel(miraBumVtepSm_);
    return;
  }
  auto const &m = mount();
  auto const changeSet = ls->dirtyChangeSet();
  auto const cfg = m ? m->vxlanBumTunnelConfigDir() : nullptr;
  auto const status = m ? m->vxlanBumTunnelStatusDir() : nullptr;
  auto const flood = m ? m->oismFloodSet() : nullptr;
  heldIs(miraBumVtepSm_, {changeSet.get(), cfg.get(), status.get(), flood.get()}, [&] {
    auto const &make = creators().miraBumVtepSm;
    if (!make) DTRACE(trace(), 1, "handleVxlanCoresideFloodset: no BUM VTEP tracker");
    return make ? make(changeSet, cfg, status, flood) : ErasedRef{};
  });
}

void VxlanTunnelService::handleHerTunnelConfigSm() {
  DTRACE(trace(), 8, "handleHerTunnelConfigSm");
  if (!Toggle::enabled("HERRefactor", "Mroute.json")) return;
  // A hardware capability is fixed for the platform's life: with it clear the present machine stays as it is.
  if (!bridgingHwCapabilities_ || !bridgingHwCapabilities_->herSupported()) return;
  // An absent snooping configuration counts as one without a "Vxlan1" entry.
  auto const *vti = vxlanSnoopingConfig_ ? vxlanSnoopingConfig_->vtiConfig(Nivo::IntfId("Vxlan1")) : nullptr;
  bool wanted = false;
  for (auto const &r : mcastEvpnStatus_) wanted = wanted || (r && r->obj() && r->obj()->herEnabled());
  wanted = wanted || (vti && vti->herEnabled());
  if (!wanted) {
    heldDel(herTunnelConfigSm_);
    return;
  }
  auto const &m = mount();
  auto const flood = m ? m->oismFloodSet() : nullptr;
  auto const dir = m ? m->vxlanHerTunnelConfigDir() : nullptr;
  heldIs(herTunnelConfigSm_, {flood.get(), dir.get()}, [&] {
    auto const &make = creators().herTunnelConfigSm;
    if (!make) DTRACE(trace(), 1, "handleHerTunnelConfigSm: no HER tunnel configuration machine");
    return make ? make(flood, dir, defaultControl()) : ErasedRef{};
  });
}

// ---- the table collections and the snooping configuration: followed from creation to destruction ----

void VxlanTunnelService::tableCollIs(unsigned i, Vorn::Ptr<MrouteTableColl> const &coll) {
  if (coll == tableColl_[i]) return;
  auto const old = std::exchange(tableColl_[i], coll);
  if (auto sm = std::exchange(tableCollSm_[i], nullptr)) sm->ownerDel();
  std::vector<L3::VrfName> vrfs;
  for (auto const &[vrf, sm] : tableSms_[i]) vrfs.push_back(vrf);
  if (coll) {
    tableCollSm_[i] = Vorn::make<TableCollSm>(coll, [this, i](TableCollSm &, Zel::AttrId a, Zel::Change const &c) {
      if (a == MrouteTableColl::attrVrfMrouteTable_) tableIs(i, c.key<L3::VrfName>());
    });
    tableCollSm_[i]->notificationActiveIs(true);
    for (auto const &[vrf, t] : coll->vrfMrouteTable()) vrfs.push_back(vrf);
  }
  for (auto const &vrf : vrfs) tableIs(i, vrf);
}

void VxlanTunnelService::tableIs(unsigned i, L3::VrfName const &vrf) {
  auto const table = tableColl_[i] ? tableColl_[i]->vrfMrouteTable(vrf) : nullptr;
  auto it = tableSms_[i].find(vrf);
  if (!table) {
    if (it != tableSms_[i].end()) {
      it->second->ownerDel();
      tableSms_[i].erase(it);
    }
  } else if (it == tableSms_[i].end()) {
    auto sm = Vorn::make<TableSm>(table, [this, i, vrf](TableSm &, Zel::AttrId a, Zel::Change const &) {
      if (a == MrouteTable::attrMroutesInitialized_) handleVrfMrouteTable(vrf, familyOf(i));
    });
    sm->notificationActiveIs(true);
    tableSms_[i].emplace(vrf, std::move(sm));
  } else if (it->second->obj() != table) {
    it->second->objIs(table);
  }
  handleVrfMrouteTable(vrf, familyOf(i));
}

void VxlanTunnelService::vxlanSnoopingConfigIs(Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig> const &cfg) {
  if (cfg == vxlanSnoopingConfig_) return;
  vxlanSnoopingConfig_ = cfg;
  if (auto sm = std::exchange(snoopSm_, nullptr)) sm->ownerDel();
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
    auto sm = Vorn::make<VtiSm>(entry, [this](VtiSm &, Zel::AttrId a, Zel::Change const &) {
      if (a == Bridging::Gmp::VtiGmpSnoopingConfig::attrHerEnabled_) handleHerTunnelConfigSm();
    });
    sm->notificationActiveIs(true);
    vtiSms_.emplace(intf, std::move(sm));
  } else if (it->second->obj() != entry) {
    it->second->objIs(entry);
  }
  handleHerTunnelConfigSm();
}

Vorn::Ptr<EvpnGatewayChangeSm> VxlanTunnelService::evpnGatewayChangeSmIs(
    Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> const &status, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  if (evpnGatewayChangeSm_ && evpnGatewayChangeSm_->gatewayStatus() == status.get() &&
      evpnGatewayChangeSm_->changeSet() == changeSet)
    return evpnGatewayChangeSm_;
  auto fresh = EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(status, changeSet);
  if (auto old = std::exchange(evpnGatewayChangeSm_, fresh)) old->hasNotificationActiveIs(false);
  return fresh;
}

}  // namespace Fanorel
