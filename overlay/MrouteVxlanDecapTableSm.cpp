#include "overlay/MrouteVxlanDecapTableSm.h"

#include <fmt/format.h>

#include <vector>

#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"
#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::UnderlayRoute;

namespace {

Nivo::IpGenPrefix hostPrefix(Nivo::IpGenAddr const &a) {
  return Nivo::IpGenPrefix(a, a.af() == Nivo::AddressFamily::ipv6 ? 128u : 32u);
}

}  // namespace

// ---- one route ----

void MrouteVxlanDecapTableSm::ZelMroute::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Mroute::attrVersion_ && owner_ && !isZombie()) owner_->handleMroute(key_);
}

void MrouteVxlanDecapTableSm::ZelMroute::postRepoint() {
  if (owner_ && !isZombie() && notifier()) owner_->handleMroute(key_);
}

// ---- the machine ----

MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSm(Vorn::PtrConst<MrouteTable> table,
                                                 Vorn::PtrConst<DecapConfig> decapConfig,
                                                 Vorn::Ptr<MrouteVxlanDecapTable> decapTable)
    : mrouteTable_(std::move(table)),
      ipTunnelDecapConfig_(std::move(decapConfig)),
      mrouteVxlanDecapTable_(std::move(decapTable)),
      trace_(Vorn::Platform::getDebugHandler("MrouteVxlanDecapTableSm", false)),
      drops_(trace_) {
  if (!mrouteTable_)
    throw Zel::NullArgumentException("Fanorel::MrouteVxlanDecapTableSm", "MrouteVxlanDecapTableSm", "mrouteTable");
  if (!mrouteVxlanDecapTable_)
    throw Zel::NullArgumentException("Fanorel::MrouteVxlanDecapTableSm", "MrouteVxlanDecapTableSm",
                                     "mrouteVxlanDecapTable");
  tableSub_ = Vorn::make<Zel::Subscription<MrouteVxlanDecapTableSm>>(this, &MrouteVxlanDecapTableSm::onTable,
                                                                     mrouteTable_.get());
  if (ipTunnelDecapConfig_)
    configSub_ = Vorn::make<Zel::Subscription<MrouteVxlanDecapTableSm>>(this, &MrouteVxlanDecapTableSm::onDecapConfig,
                                                                        ipTunnelDecapConfig_.get());
  zelMroute_.reserve(mrouteTable_->mroute().size());
  for (auto const &[key, route] : mrouteTable_->mroute())
    if (route) mrouteIs(route);
  handleInitialized();
}

MrouteVxlanDecapTableSm::~MrouteVxlanDecapTableSm() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  for (auto const *sub : {&tableSub_, &configSub_}) {
    if (!*sub) continue;
    (*sub)->notificationActiveIs(false);
    (*sub)->ownerDel();
  }
  for (auto const &[key, r] : zelMroute_) {
    r->ownerDel();
    r->notifierIs(nullptr);
  }
  // The output table keeps its entries.
}

Vorn::Ptr<MrouteVxlanDecapTableSm> MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(
    Vorn::PtrConst<MrouteTable> table, Vorn::PtrConst<DecapConfig> decapConfig,
    Vorn::Ptr<MrouteVxlanDecapTable> decapTable) {
  auto sm = Vorn::make<MrouteVxlanDecapTableSm>(std::move(table), std::move(decapConfig), std::move(decapTable));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MrouteVxlanDecapTableSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  for (auto const *sub : {&tableSub_, &configSub_})
    if (*sub) (*sub)->notificationActiveIs(on);
  for (auto const &[key, r] : zelMroute_)
    if (!r->isZombie()) r->notificationActiveIs(on);
}

void MrouteVxlanDecapTableSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  zombie_ = z;
  for (auto const &[key, r] : zelMroute_) r->zelDoZombieReactors(z);
}

void MrouteVxlanDecapTableSm::handleInitialized() {
  // Every route, which also fills the reverse index ...
  std::vector<Key> keys;
  keys.reserve(mrouteTable_->mroute().size());
  for (auto const &[key, route] : mrouteTable_->mroute()) keys.push_back(key);
  for (auto const &k : keys) checkDecapRoute(k);
  // ... then what an earlier life left in the table: gone or no longer qualifying routes lose
  // their entries.
  std::vector<Key> left;
  ZelSharedMem::walk(mrouteVxlanDecapTable_->mrouteVxlanDecapColl(), [&](auto const &e) { left.push_back(e.key); });
  for (auto const &k : left)
    if (!mrouteTable_->mroute().has(k)) checkDecapRoute(k);
  initialized_ = true;
}

// ---- the rule ----

std::optional<bool> MrouteVxlanDecapTableSm::decapRouteCovers(Key const &key) {
  if (!ipTunnelDecapConfig_) return false;
  auto const &coll = ipTunnelDecapConfig_->decapRouteColl();
  std::uint64_t const corruptions = coll.corruptionCount();
  UnderlayRoute const sg(key.sourceAddr(), key.groupAddr());
  bool const covered = ZelSharedMem::contains(coll, sg) || ZelSharedMem::contains(coll, sg.wcRoute());
  if (coll.corruptionCount() != corruptions) return std::nullopt;
  return covered;
}

void MrouteVxlanDecapTableSm::checkDecapRoute(Key const &key) {
  Vorn::PtrConst<Mroute> const route = mrouteTable_->mroute(key);
  Nivo::IpGenPrefix const group = key.group();
  Nivo::IpGenPrefix const source = key.source();
  auto &out = *mrouteVxlanDecapTable_;
  if (!route) {
    if (GroupSourceMap *m = groupSourceColl(group)) {
      m->sourceDel(source);
      if (m->source().empty()) groupSourceCollDel(group);
    }
    out.mrouteVxlanDecapDel(key);
    return;
  }
  groupSourceCollIs(group)->sourceIs(source);
  Bridging::VlanIdOrNone const vlan = route->acceptingVlanId();
  auto const &oifSet = route->oifSet();
  if (vlan.isNone() || (oifSet && oifSet->toCpu())) {
    out.mrouteVxlanDecapDel(key);
    return;
  }
  std::optional<bool> const covered = decapRouteCovers(key);
  if (!covered) {
    // The configuration could not be read (its handler has the report): the entry stays as it
    // is until the decap route's next change.
    drops_.drop("decap route", fmt::format("the decapsulation configuration could not be read for {}", key));
    return;
  }
  if (!*covered) {
    out.mrouteVxlanDecapDel(key);
    return;
  }
  bool const bud = oifSet && oifSet->memberCount() > 0;
  if (bud) DTRACE(trace_, 8, "checkDecapRoute( {} ) set to BudRole", key);
  out.mrouteVxlanDecapIs(MrouteVxlanDecap(key, vlan.value(), bud));
}

void MrouteVxlanDecapTableSm::handleMroute(Key const &key) {
  DTRACE(trace_, 8, "handleMroute( {} )", key);
  checkDecapRoute(key);
}

void MrouteVxlanDecapTableSm::handleDecapRoute(UnderlayRoute const &underlayRoute) {
  DTRACE(trace_, 8, "handleDecapRoute {}", underlayRoute.group);
  if (!underlayRoute.group) return;
  Nivo::IpGenPrefix const group = hostPrefix(underlayRoute.group);
  GroupSourceMap *const m = groupSourceColl(group);
  if (!m) return;  // no route of this group is known
  Vorn::Ptr<GroupSourceMap> const hold(m);
  std::vector<Nivo::IpGenPrefix> sources;
  sources.reserve(m->source().size());
  for (auto const &s : m->source()) sources.push_back(s);
  for (auto const &s : sources) checkDecapRoute(Key(s, group));
}

// ---- collections ----

GroupSourceMap *MrouteVxlanDecapTableSm::groupSourceColl(Nivo::IpGenPrefix const &group) const {
  auto const *m = groupSource_.find(group);
  return m ? m->get() : nullptr;
}

GroupSourceMap *MrouteVxlanDecapTableSm::groupSourceCollIs(Nivo::IpGenPrefix const &group) {
  if (GroupSourceMap *m = groupSourceColl(group)) return m;
  auto m = Vorn::make<GroupSourceMap>(group);
  groupSource_.put(group, m);
  return m.get();
}

MrouteVxlanDecapTableSm::ZelMroute *MrouteVxlanDecapTableSm::mroute(Key const &key) const {
  auto const *r = zelMroute_.find(key);
  return r ? r->get() : nullptr;
}

void MrouteVxlanDecapTableSm::mrouteIs(Vorn::PtrConst<Mroute> const &route) {
  if (!route) throw Zel::NullArgumentException("Fanorel::MrouteVxlanDecapTableSm", "mrouteIs", "mroute");
  Key const key = route->key();
  if (ZelMroute *r = mroute(key)) {
    r->notifierIs(route.get());  // runs handleMroute when it is another object
    return;
  }
  auto r = Vorn::make<ZelMroute>(route.get(), this, key);
  zelMroute_.put(key, r);
  r->zelDoZombieReactors(zombie_);
  r->notificationActiveIs(active_ && !zombie_);
}

void MrouteVxlanDecapTableSm::mrouteDel(Key const &key) {
  Vorn::Ptr<ZelMroute> r;
  if (!zelMroute_.take(key, &r)) return;
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notifierIs(nullptr);
  r->notificationActiveIs(false);
}

void MrouteVxlanDecapTableSm::mrouteDelAll() {
  std::vector<Key> keys;
  for (auto const &[k, r] : zelMroute_) keys.push_back(k);
  for (auto const &k : keys) mrouteDel(k);
}

// ---- notifications ----

void MrouteVxlanDecapTableSm::onTable(Zel::AttrId attr, Zel::Change const &c) {
  if (zombie_ || attr != MrouteTable::attrMroute_ || !c.keyIs<Key>()) return;
  Vorn::Hold hold(this);
  Key const key = c.key<Key>();
  handleMroute(key);
  if (Vorn::PtrConst<Mroute> const route = mrouteTable_->mroute(key))
    mrouteIs(route);
  else
    mrouteDel(key);
}

void MrouteVxlanDecapTableSm::onDecapConfig(Zel::AttrId attr, Zel::Change const &c) {
  if (zombie_ || attr != DecapConfig::attrDecapRoute_ || !c.keyIs<UnderlayRoute>()) return;
  Vorn::Hold hold(this);
  handleDecapRoute(c.key<UnderlayRoute>());
}

}  // namespace Fanorel
