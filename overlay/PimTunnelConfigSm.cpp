/*
 * Keeps one VXLAN tunnel configuration entry per group in step with the multicast routes of one
 * table. The followers of the table, the VTEP addresses and the encapsulation groups, together
 * with one reactor per route, write no configuration; they put route keys into backlog_ and
 * schedule a walk. walk() drains the backlog through reviewMroute(), which reads the inputs
 * afresh, so the order and number of earlier changes do not matter. tunnelActive() decides for
 * each key. The destructor silences the inputs before it empties and marks the entries.
 */
#include "overlay/PimTunnelConfigSm.h"

#include <utility>

#include "trace/DebugHandle.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle const *trace() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("PimTunnelConfigSm");
  return h;
}

}  // namespace

// ---- the per-route reactor ----

PimTunnelConfigSm::NestedSm_Mroute::NestedSm_Mroute(Vorn::PtrConst<Mroute> const &route, PimTunnelConfigSm *owner)
    : NotifieeConst(route.get()), owner_(owner) {
  // Runs during construction, so a new route's key is queued before mrouteIs() sets the reactor's
  // notifications.
  queue();
}

void PimTunnelConfigSm::NestedSm_Mroute::routeIs(Vorn::PtrConst<Mroute> const &route) {
  // Only a different object under the same key needs rebinding; its contents may differ from the
  // old one's without a version notification, hence the queue().
  if (route.get() == this->route()) return;
  notifierIs(route.get());
  queue();
}

void PimTunnelConfigSm::NestedSm_Mroute::zombieIs(bool z) {
  if (z == isZombie()) return;
  // Both directions end in queue(): a reactor coming back from zombie had its notifications off
  // and may have missed version changes.
  notificationActiveIs(!z);
  // A route leaving is reviewed once more, as a missing route.
  queue();
  zelDoZombieReactors(z);
}

void PimTunnelConfigSm::NestedSm_Mroute::queue() {
  if (owner_) owner_->addToBacklog(route() ? route()->key() : Key());
}

void PimTunnelConfigSm::NestedSm_Mroute::onAttribute(Zel::AttrId a, Zel::Change const &) {
  if (!isZombie() && a == Mroute::attrVersion_) queue();
}

// ---- the machine ----

PimTunnelConfigSm::PimTunnelConfigSm(Vorn::Ptr<Tumo::TaskScheduler> scheduler, Vorn::PtrConst<MrouteTable> mrouteTable,
                                     Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
                                     Vorn::PtrConst<EncapGroupStatus> encapGroupStatus,
                                     Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfig)
    : Tumo::WalkSmBase(std::move(scheduler), 3, "PimTunnelConfigSm"),
      mrouteTable_(std::move(mrouteTable)),
      vxlanEnabledStatus_(std::move(vxlanEnabledStatus)),
      encapGroupStatus_(std::move(encapGroupStatus)),
      tunnelConfig_(std::move(tunnelConfig)) {
  // Checked before the followers are built, because their callbacks and the calls below use these
  // pointers.
  if (!mrouteTable_) throw Zel::NullArgumentException("Fanorel::PimTunnelConfigSm", "mrouteTable");
  if (!vxlanEnabledStatus_) throw Zel::NullArgumentException("Fanorel::PimTunnelConfigSm", "vxlanEnabledStatus");
  if (!encapGroupStatus_) throw Zel::NullArgumentException("Fanorel::PimTunnelConfigSm", "encapGroupStatus");
  if (!tunnelConfig_) throw Zel::NullArgumentException("Fanorel::PimTunnelConfigSm", "tunnelConfig");
  tableSm_ = Vorn::make<Zel::Follow<MrouteTable>>(
      mrouteTable_, [this](auto &, Zel::AttrId a, Zel::Change const &c) { onTable(a, c); });
  enabledSm_ = Vorn::make<Zel::Follow<Vxlan::EnabledStatus>>(
      vxlanEnabledStatus_, [this](auto &, Zel::AttrId a, Zel::Change const &) {
        if (isZombie()) return;
        if (a == Vxlan::EnabledStatus::attrVtepAddrV4_) handleLocalVtepAddr(Nivo::AddressFamily::ipv4);
        if (a == Vxlan::EnabledStatus::attrVtepAddrV6_) handleLocalVtepAddr(Nivo::AddressFamily::ipv6);
      });
  groupSm_ = Vorn::make<Zel::Follow<EncapGroupStatus>>(
      encapGroupStatus_, [this](auto &, Zel::AttrId a, Zel::Change const &c) {
        if (!isZombie() && a == EncapGroupStatus::attrGroup_) handleGroup(c.key<Routing::Multicast::UnderlayAddr>());
      });
  // Only the call whose family equals the table's does anything. It also queues the keys of
  // entries already in tunnelConfig_, so leftovers without a route are reviewed too.
  handleLocalVtepAddr(Nivo::AddressFamily::ipv4);
  handleLocalVtepAddr(Nivo::AddressFamily::ipv6);
  for (auto const &[key, route] : mrouteTable_->mroute()) mrouteIs(route);
}

PimTunnelConfigSm::~PimTunnelConfigSm() {
  // Off first, so that no input change queues new work while handleCleanup() marks the entries; a
  // later review could unmark one.
  hasNotificationActiveIs(false);
  handleCleanup();
  WalkSmBase::zelDoZombieReactors(true);
  tableSm_ = nullptr;
  enabledSm_ = nullptr;
  groupSm_ = nullptr;
  // Should a reactor outlive the map through another reference, queue() then does nothing instead
  // of reaching into a destroyed machine.
  for (auto &[key, sm] : mroute_) sm->ownerDel();
  mroute_.clear();
  backlog_.clear();
}

Vorn::Ptr<PimTunnelConfigSm> PimTunnelConfigSm::PimTunnelConfigSmIs(
    Vorn::Ptr<Tumo::TaskScheduler> scheduler, Vorn::PtrConst<MrouteTable> mrouteTable,
    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus, Vorn::PtrConst<EncapGroupStatus> encapGroupStatus,
    Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfig) {
  auto sm = Vorn::make<PimTunnelConfigSm>(std::move(scheduler), std::move(mrouteTable), std::move(vxlanEnabledStatus),
                                          std::move(encapGroupStatus), std::move(tunnelConfig));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void PimTunnelConfigSm::hasNotificationActiveIs(bool on) {
  if (on == notificationActive()) return;
  WalkSmBase::hasNotificationActiveIs(on);
  for (auto *r : {static_cast<Zel::NotifieeConst *>(tableSm_.get()), static_cast<Zel::NotifieeConst *>(enabledSm_.get()),
                  static_cast<Zel::NotifieeConst *>(groupSm_.get())})
    if (r) r->notificationActiveIs(on);
  // Zombie reactors stay silent even when the machine is switched on.
  for (auto const &[key, sm] : mroute_) sm->notificationActiveIs(on && !sm->isZombie());
}

void PimTunnelConfigSm::handleZombieChange(bool z) {
  for (auto const &[key, sm] : mroute_) sm->zombieIs(z);
  if (z) backlog_.clear();  // keys queued while going zombie go with the backlog
}

void PimTunnelConfigSm::onTable(Zel::AttrId a, Zel::Change const &c) {
  if (a == MrouteTable::attrMroute_) {
    if (isZombie()) return;
    auto const &key = c.key<Key>();
    // The table's present state decides, not the kind of change: a key found there is added or
    // rebound, a missing one removed.
    if (auto route = mrouteTable_->mroute(key))
      mrouteIs(route);
    else
      mrouteDel(key);
  } else if (a == MrouteTable::attrMroutesInitialized_) {
    // walk() does nothing before this point, so the keys gathered so far need a new walk.
    scheduleWalk();
  }
}

void PimTunnelConfigSm::mrouteIs(Vorn::PtrConst<Mroute> const &route) {
  if (!route) throw Zel::NullArgumentException("Fanorel::PimTunnelConfigSm", "mroute");
  auto &slot = mroute_[route->key()];
  if (slot) {
    slot->routeIs(route);
  } else {
    slot = Vorn::make<NestedSm_Mroute>(route, this);
    slot->notificationActiveIs(notificationActive());
  }
  slot->zombieIs(isZombie());
}

Vorn::PtrConst<Mroute> PimTunnelConfigSm::mrouteDel(Key const &key) {
  auto it = mroute_.find(key);
  if (it == mroute_.end()) return nullptr;
  // key may refer to the map node itself, as when mrouteDelAll() passes begin()->first, so it must
  // not be read after the erase.
  auto sm = std::move(it->second);
  mroute_.erase(it);
  Vorn::PtrConst<Mroute> route(sm->route());
  // Has to precede ownerDel(): going zombie queues the key through owner_, and that last review is
  // what empties the tunnel entry.
  sm->zombieIs(true);
  sm->ownerDel();
  sm->notificationActiveIs(false);
  return route;
}

void PimTunnelConfigSm::mrouteDelAll() {
  while (!mroute_.empty()) mrouteDel(mroute_.begin()->first);
}

void PimTunnelConfigSm::addToBacklog(Key const &key) {
  DTRACE(trace(), 8, "addToBacklog({})", key);
  if (key.kind() != Routing::Multicast::Fib::RouteKeyType::mroute || !key.groupAddr().isMulticast()) return;
  // A set, so a key queued many times before the walk is reviewed once.
  backlog_.insert(key);
  scheduleWalk();
}

Tumo::WalkSmBase::WalkResult PimTunnelConfigSm::walk() {
  DTRACE(trace(), 8, "walk");
  WalkResult r;
  // The backlog stays as it is; onTable() schedules the next walk once the table is initialised.
  if (!mrouteTable_->mroutesInitialized()) return r;
  while (!backlog_.empty()) {
    Key const key = *backlog_.begin();
    reviewMroute(key);
    ++r.processed;
    backlog_.erase(backlog_.begin());
    // Tested after a key is done, so a slice with work makes progress even when it must yield at
    // once.
    if (mustYield()) break;
  }
  r.more = !backlog_.empty();
  return r;
}

// A null route, one gone from the table, is simply inactive. With the VTEP at S1, a computed route
// (S2,G) fails on its source even when G is in use.
bool PimTunnelConfigSm::tunnelActive(Mroute const *route) const {
  if (!route || route->version() == 0) return false;
  if (route->key().sourceAddr() != vxlanEnabledStatus_->vtepAddr(af())) return false;
  if (!encapGroupStatus_->groupHas(route->key().groupAddr())) return false;
  return route->oifSet() != nullptr;
}

void PimTunnelConfigSm::reviewMroute(Key const &key) {
  auto const route = mrouteTable_->mroute(key);
  // The id comes from the group only, so srcIp tells whose entry it is. Say the VTEP moves from S1
  // to S2: if (S2,G) is reviewed first it claims the entry, and (S1,G) then finds a foreign
  // source; the other way round the entry is marked, then claimed and unmarked.
  auto const id = Multicast::Tunnel::TunnelId::fromVxlanMcast(key.groupAddr());
  bool const active = tunnelActive(route.get());
  DTRACE(trace(), 8, "reviewMroute({}) : active {}", key, active);
  if (!active) {
    // Only the entry this route's source wrote: (S1,G) going inactive leaves (S2,G)'s entry alone.
    auto const entry = tunnelConfig_->vxlanMcastTunnelConfig(id);
    if (entry && entry->srcIp() == key.sourceAddr()) {
      entry->underlayPvSetIs(PortVlanSet());
      entry->markedForDeletionIs(true);
    }
    return;
  }
  auto const entry = tunnelConfig_->vxlanMcastTunnelConfigIs(id);
  entry->srcIpIs(key.sourceAddr());
  // tunnelActive() has established that oifSet() is not null and that the group has a domain,
  // which the last line of this method needs.
  entry->underlayPvSetIs(route->oifSet()->pvSet());
  entry->markedForDeletionIs(false);
  entry->domainIs(encapGroupStatus_->group(key.groupAddr()));
}

void PimTunnelConfigSm::handleLocalVtepAddr(Nivo::AddressFamily a) {
  DTRACE(trace(), 8, "handleLocalVtepAddr(): {}", a);
  if (a != af()) return;
  // Any route may start or stop matching the new address. The entries are added because the route
  // behind an old one may have left the table.
  for (auto const &[key, route] : mrouteTable_->mroute()) addToBacklog(key);
  for (auto const &[id, cfg] : tunnelConfig_->config()) {
    auto const entry = Vorn::ptrCast<Multicast::Vxlan::VxlanMcastTunnelConfig>(cfg);
    if (entry && entry->srcIp().af() == af()) addToBacklog(Key(entry->srcIp(), id.vxlan()));
  }
}

void PimTunnelConfigSm::handleGroup(Routing::Multicast::UnderlayAddr const &g) {
  DTRACE(trace(), 8, "handleGroup({})", g);
  if (g.af() != af()) return;
  // One key is enough: tunnelActive() accepts no source but the local VTEP.
  addToBacklog(Key(vxlanEnabledStatus_->vtepAddr(af()), g));
}

void PimTunnelConfigSm::handleCleanup() {
  DTRACE(trace(), 8, "handleCleanup");
  for (auto const &[id, cfg] : tunnelConfig_->config()) {
    auto const entry = Vorn::ptrCast<Multicast::Vxlan::VxlanMcastTunnelConfig>(cfg);
    // Takes in every entry of the family, whichever route it came from; the other family's entries
    // are left alone.
    if (!entry || entry->srcIp().af() != af()) continue;
    entry->underlayPvSetIs(PortVlanSet());
    entry->markedForDeletionIs(true);
  }
}

void PimTunnelConfigSm::traceEvent(TraceEvent e) const {
  DTRACE(trace(), 7, "virtual void Fanorel::PimTunnelConfigSm::traceEvent(Tumo::WalkSmBase::TraceEvent) const: traceEvent {}",
         traceEventName(e));
}

}  // namespace Fanorel
