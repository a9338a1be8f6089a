#include "overlay/MrouteVxlanDecapTableSm.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "state/route/RouteKeyHash.h"
#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"
#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::UnderlayRoute;

namespace {

Nivo::IpGenPrefix hostPrefix(Nivo::IpGenAddr const &a) {
  return Nivo::IpGenPrefix(a, a.af() == Nivo::AddressFamily::ipv6 ? 128u : 32u);
}

// The reverse index's own hash of a group prefix, in the same manner: the prefix's general hash
// mixes its bytes one at a time, and every new route files its group.
std::uint32_t groupHash(Nivo::IpGenPrefix const &g) noexcept {
  auto const &bytes = g.addr().bytes();
  std::uint64_t w[2];
  static_assert(sizeof(bytes) >= sizeof w);
  std::memcpy(w, bytes.data(), sizeof w);
  std::uint64_t h = ((w[0] ^ std::rotl(w[1], 31)) + (std::uint64_t{g.len()} << 8 | static_cast<std::uint8_t>(g.af()))) *
                    0x9E3779B97F4A7C15u;
  h ^= h >> 29;
  return static_cast<std::uint32_t>(h >> 32);
}

// Deletes the key's entry. An empty table holds none, and most switches have no decap routes, so
// every route's checks would otherwise each look up a key that is not there.
void withdraw(MrouteVxlanDecapTable &out, Routing::Multicast::Fib::IpGenRouteKey const &key) {
  if (out.mrouteVxlanDecapCount() != 0) out.mrouteVxlanDecapDel(key);
}

}  // namespace

// ---- one route ----

void MrouteVxlanDecapTableSm::ZelMroute::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr != Mroute::attrVersion_ || !owner_ || isZombie()) return;
  Vorn::PtrConst<Mroute> const route = owner_->tableRoute(key_, mroute());
  owner_->handleMroute(key_, route.get(), &filing_);
}

void MrouteVxlanDecapTableSm::ZelMroute::postRepoint() {
  if (!owner_ || isZombie() || !notifier()) return;
  Vorn::PtrConst<Mroute> const route = owner_->tableRoute(key_, mroute());
  owner_->handleMroute(key_, route.get(), &filing_);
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
  for (ZelMroute *r = zelMroute_.first(); r; r = r->links.next) {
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
  for (ZelMroute *r = zelMroute_.first(); r; r = r->links.next)
    if (!r->isZombie()) r->notificationActiveIs(on);
}

void MrouteVxlanDecapTableSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  zombie_ = z;
  for (ZelMroute *r = zelMroute_.first(); r; r = r->links.next) r->zelDoZombieReactors(z);
}

void MrouteVxlanDecapTableSm::handleInitialized() {
  // Every route, which also fills the reverse index ...
  std::vector<std::pair<Key, Vorn::PtrConst<Mroute>>> routes;
  routes.reserve(mrouteTable_->mroute().size());
  for (auto const &[key, route] : mrouteTable_->mroute()) routes.emplace_back(key, route);
  for (auto const &[key, route] : routes) checkDecapRoute(key, tableRoute(key, route.get()).get(), nullptr);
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
  bool covered = false;
  if (coll.empty()) {
    // Nothing to find (the common configuration without decap routes): what is left of the two
    // look-ups is their reads' corruption check, made as they would make it.
    auto const read = [&] {
      coll.checkRead(ZelSharedMem::Read::lookup);
      return false;
    };
    covered = ZelSharedMem::readOr<bool>(coll, false, read) || ZelSharedMem::readOr<bool>(coll, false, read);
  } else {
    UnderlayRoute const sg(key.sourceAddr(), key.groupAddr());
    covered = ZelSharedMem::contains(coll, sg) || ZelSharedMem::contains(coll, sg.wcRoute());
  }
  if (coll.corruptionCount() != corruptions) return std::nullopt;
  return covered;
}

Vorn::PtrConst<Mroute> MrouteVxlanDecapTableSm::tableRoute(Key const &key, Mroute const *seen) const {
  if (seen && seen->table() == mrouteTable_.get()) return Vorn::PtrConst<Mroute>(seen);
  return mrouteTable_->mroute(key);
}

void MrouteVxlanDecapTableSm::checkDecapRoute(Key const &key) {
  Vorn::PtrConst<Mroute> const route = mrouteTable_->mroute(key);
  checkDecapRoute(key, route.get(), nullptr);
}

void MrouteVxlanDecapTableSm::checkDecapRoute(Key const &key, Mroute const *route, Filing *filing) {
  auto &out = *mrouteVxlanDecapTable_;
  if (!route) {
    Nivo::IpGenPrefix const group = key.group();
    if (GroupSourceMap *m = groupSourceColl(group)) {
      m->sourceDel(key.source());
      if (m->source().empty()) groupSourceCollDel(group);
    }
    withdraw(out, key);
    return;
  }
  if (!filing || !filed(*filing)) {
    GroupSourceMap *const m = groupSourceCollIs(key.group());
    m->sourceIs(key.source());
    if (filing) *filing = Filing{m, indexRemovals_, m->removals()};
  }
  Bridging::VlanIdOrNone const vlan = route->acceptingVlanId();
  auto const &oifSet = route->oifSet();
  if (vlan.isNone() || (oifSet && oifSet->toCpu())) {
    withdraw(out, key);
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
    withdraw(out, key);
    return;
  }
  bool const bud = oifSet && oifSet->memberCount() > 0;
  if (bud) DTRACE(trace_, 8, "checkDecapRoute( {} ) set to BudRole", key);
  out.mrouteVxlanDecapIs(MrouteVxlanDecap(key, vlan.value(), bud));
}

void MrouteVxlanDecapTableSm::handleMroute(Key const &key) {
  Vorn::PtrConst<Mroute> const route = mrouteTable_->mroute(key);
  handleMroute(key, route.get(), nullptr);
}

void MrouteVxlanDecapTableSm::handleMroute(Key const &key, Mroute const *route, Filing *filing) {
  DTRACE(trace_, 8, "handleMroute( {} )", key);
  checkDecapRoute(key, route, filing);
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
  return groupSource_.find(groupHash(group), [&](GroupSourceMap const &m) { return m.group() == group; });
}

GroupSourceMap *MrouteVxlanDecapTableSm::groupSourceCollIs(Nivo::IpGenPrefix const &group) {
  std::uint32_t const h = groupHash(group);
  auto const at = groupSource_.lookUp(h, [&](GroupSourceMap const &m) { return m.group() == group; });
  if (at.found) return at.found;
  return groupSource_.insert(at, Vorn::make<GroupSourceMap>(group), h);  // where the look-up ended
}

void MrouteVxlanDecapTableSm::groupSourceCollDel(Nivo::IpGenPrefix const &group) {
  Vorn::Ptr<GroupSourceMap> const gone =
      groupSource_.take(groupHash(group), [&](GroupSourceMap const &m) { return m.group() == group; });
  if (gone) ++indexRemovals_;
}

MrouteVxlanDecapTableSm::ZelMroute *MrouteVxlanDecapTableSm::mroute(Key const &key) const {
  return zelMroute_.find(key);
}

void MrouteVxlanDecapTableSm::mrouteIs(Vorn::PtrConst<Mroute> const &route) { mrouteIs(route, nullptr); }

void MrouteVxlanDecapTableSm::mrouteIs(Vorn::PtrConst<Mroute> const &route, Filing const *filing) {
  if (!route) throw Zel::NullArgumentException("Fanorel::MrouteVxlanDecapTableSm", "mrouteIs", "mroute");
  Key const &key = route->key();
  std::uint32_t const h = routeKeyWordHash(key);
  auto const at = zelMroute_.lookUp(key, h);  // a new key goes where its look-up ended
  if (at.found) {
    at.found->notifierIs(route.get());  // runs handleMroute when it is another object
    return;
  }
  auto made = Vorn::make<ZelMroute>(route.get(), this, key);
  if (filing) made->filing_ = *filing;
  ZelMroute *const r = zelMroute_.insert(at, std::move(made), h);
  r->zelDoZombieReactors(zombie_);
  r->notificationActiveIs(active_ && !zombie_);
}

void MrouteVxlanDecapTableSm::mrouteDel(Key const &key) {
  Vorn::Ptr<ZelMroute> const r = zelMroute_.take(key);
  if (!r) return;
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notifierIs(nullptr);
  r->notificationActiveIs(false);
}

void MrouteVxlanDecapTableSm::mrouteDelAll() {
  std::vector<Key> keys;
  keys.reserve(zelMroute_.size());
  for (ZelMroute *r = zelMroute_.first(); r; r = r->links.next) keys.push_back(r->key());
  for (auto const &k : keys) mrouteDel(k);
}

// ---- notifications ----

void MrouteVxlanDecapTableSm::onTable(Zel::AttrId attr, Zel::Change const &c) {
  if (zombie_ || attr != MrouteTable::attrMroute_ || !c.keyIs<Key>()) return;
  Vorn::Hold hold(this);
  Key const key = c.key<Key>();
  std::uint64_t const change = ++tableChanges_;
  // The change carries the route it stored while the table has not moved since; a removal, or a
  // table changed earlier in the delivery, needs the look-up.
  Vorn::PtrConst<Mroute> route;
  if (auto const *stored = c.stored<Vorn::Ptr<Mroute>>())
    route = *stored;
  else
    route = mrouteTable_->mroute(key);
  Filing filing;
  handleMroute(key, route.get(), &filing);
  // Look again only when the table may have moved under the handler (a nested change, or the
  // route gone from the table).
  if (tableChanges_ != change || (route && route->table() != mrouteTable_.get())) route = mrouteTable_->mroute(key);
  if (route)
    mrouteIs(route, &filing);
  else
    mrouteDel(key);
}

void MrouteVxlanDecapTableSm::onDecapConfig(Zel::AttrId attr, Zel::Change const &c) {
  if (zombie_ || attr != DecapConfig::attrDecapRoute_ || !c.keyIs<UnderlayRoute>()) return;
  Vorn::Hold hold(this);
  handleDecapRoute(c.key<UnderlayRoute>());
}

}  // namespace Fanorel
