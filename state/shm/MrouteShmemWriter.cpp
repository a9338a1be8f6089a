#include "state/shm/MrouteShmemWriter.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "state/route/RouteKeyHash.h"
#include "vorn/RecordPool.h"

namespace Fanorel {

// The reactor of one route, holding what the writer holds for it: a new version or
// output-interface set is a new entry; a new reactor, or one re-pointed to another route under its
// key, writes the route as the table has it now; a reactor leaving with its route withdraws it.
class MrouteShmemWriter::ZelRoute : public Zel::NotifieeConst {
 public:
  // One route record each: from a pool.
  static void *operator new(std::size_t n) { return Vorn::RecordPool<ZelRoute>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<ZelRoute>::give(p, n); }

  ZelRoute(MrouteShmemWriter *owner, Key const &key, Mroute const *route)
      : Zel::NotifieeConst(route), owner_(owner), key_(key) {
    attrsTakenIs(taken());
  }
  // A route changes a dozen attributes per computation; an entry shows these two.
  static Zel::AttrsTaken const &taken() {
    static Zel::AttrsTaken const t{Mroute::attrVersion_, Mroute::attrOifSet_};
    return t;
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (!owner_ || isZombie()) return;
    if (attr == Mroute::attrVersion_ || attr == Mroute::attrOifSet_) owner_->handleRoute(*this);
  }
  bool holdsNothing() const noexcept {
    return !held.inTarget && !held.waiting && noIds(held.written) && noIds(held.wanted);
  }
  void handleInit() {
    if (owner_) owner_->handleRoute(*this);
  }
  void handleDel() {
    if (owner_) owner_->handleRemoval(*this);
  }
  void ownerDel() noexcept { owner_ = nullptr; }

  Key const &key() const noexcept { return key_; }
  Mroute const *route() const noexcept { return static_cast<Mroute const *>(notifier()); }
  Held held;
  RouteReactorLinks<ZelRoute> links;  // the reactor index's own

 protected:
  void postRepoint() override {
    if (owner_ && !isZombie()) owner_->handleRoute(*this);
  }

 private:
  MrouteShmemWriter *owner_;
  Key const key_;
};

MrouteShmemWriter::MrouteShmemWriter(Vorn::PtrConst<MrouteTable> table, Target target,
                                     Vorn::Ptr<OifSetDedupTable> dedup, Quorx::SmControl const &control,
                                     char const *defaultTraceName)
    : table_(std::move(table)),
      target_(std::move(target)),
      dedup_(std::move(dedup)),
      control_(control),
      defaultTraceName_(defaultTraceName),
      th_(Vorn::Platform::getDebugHandler(control.traceName.empty() ? defaultTraceName : control.traceName)),
      published_(this, &MrouteShmemWriter::dedupDispatch, dedup_.get()),
      tableSub_(this, &MrouteShmemWriter::onTable) {
  if (!table_) throw Zel::NullArgumentException(defaultTraceName, "mrouteTable");
  if (!dedup_) throw Zel::NullArgumentException(defaultTraceName, "oifSetDedupTable");
  start();
}

MrouteShmemWriter::~MrouteShmemWriter() {
  hasNotificationActiveIs(false);
  tableSub_.notifierIs(nullptr);
  // The entries stay for the hardware agents; the references go with the writer, route by route
  // in key order, so that the sets it leaves unused are handed back in that order.
  for (ZelRoute *r : reactorsInKeyOrder()) {
    r->ownerDel();
    release(r->held.written);
    release(r->held.wanted);
  }
  for (ZelRoute *r = routes_.first(); r; r = r->links.next) r->notificationActiveIs(false);
}

void MrouteShmemWriter::controlIs(Quorx::SmControl const &control) {
  bool const traceChanged = control.traceName != control_.traceName;
  control_ = control;
  if (traceChanged)
    th_ = Vorn::Platform::getDebugHandler(control.traceName.empty() ? defaultTraceName_ : control.traceName);
}

void MrouteShmemWriter::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  tableSub_.notificationActiveIs(on);
  for (ZelRoute *r = routes_.first(); r; r = r->links.next) r->notificationActiveIs(on);
  published_.notificationActiveIs(on);
  // A set published while the writer was off is not missed by the routes waiting for it.
  if (on && !pending_.empty() && depth_ == 0) retryPending();
}

void MrouteShmemWriter::start() {
  // Entries whose route is gone were left by an earlier writer, which also gave back their sets.
  for (Key const &k : target_.keys()) {
    auto const route = table_->mroute(k);
    if (!route || route->version() == 0) target_.del(k);
  }
  // Each new reactor writes its route, in table order: a cursor, as a write may be read at once.
  for (auto c = table_->mrouteCursor(); !c.done(); c.advance()) {
    Key const k = c.entry().first;
    Vorn::PtrConst<Mroute> const route = table_->mroute(k);
    follow(k, route.get());
  }
  tableSub_.notifierIs(table_.get());
}

// ---- the route reactors ----

void MrouteShmemWriter::onTable(Zel::AttrId attr, Zel::Change const &c) {
  if (attr != MrouteTable::attrMroute_ || !c.hasKey()) return;
  Key const k = c.key<Key>();
  // The change carries the route it stored while the table has not moved since.
  Vorn::PtrConst<Mroute> route;
  if (auto const *stored = c.stored<Vorn::Ptr<Mroute>>())
    route = *stored;
  else
    route = table_->mroute(k);
  follow(k, route.get());
}

void MrouteShmemWriter::follow(Key const &key, Mroute const *route) {
  if (!route) {
    removeRoute(key);
    return;
  }
  Vorn::PtrConst<Mroute> const hold(route);
  std::uint32_t const h = routeKeyWordHash(key);
  auto const at = routes_.lookUp(key, h);  // a new key goes where its look-up ended
  if (at.found) {
    at.found->notifierIs(route);  // another object under the key writes it
    return;
  }
  Vorn::Ptr<ZelRoute> const r(routes_.insert(at, Vorn::make<ZelRoute>(this, key, route), h));
  // Switched on as the writer is, then it writes its route.
  r->notificationActiveIs(active_);
  r->handleInit();
}

void MrouteShmemWriter::removeRoute(Key const &key) {
  Vorn::Ptr<ZelRoute> const r = routes_.take(key);
  if (!r) return;
  r->zelDoZombieReactors(true);
  r->notificationActiveIs(false);
  r->handleDel();
  r->ownerDel();
}

MrouteShmemWriter::ZelRoute *MrouteShmemWriter::reactor(Key const &key) const { return routes_.find(key); }

std::vector<MrouteShmemWriter::ZelRoute *> MrouteShmemWriter::reactorsInKeyOrder() const {
  std::vector<ZelRoute *> order;
  order.reserve(routes_.size());
  for (auto c = table_->mrouteCursor(); !c.done(); c.advance())
    if (ZelRoute *r = reactor(c.entry().first)) order.push_back(r);
  // A key has one reactor, so a walk that met as many as there are met them all.
  if (order.size() == routes_.size()) return order;
  std::vector<ZelRoute *> met(order);
  std::sort(met.begin(), met.end(), std::less<>());
  std::vector<ZelRoute *> rest;
  for (ZelRoute *r = routes_.first(); r; r = r->links.next)
    if (!std::binary_search(met.begin(), met.end(), r, std::less<>())) rest.push_back(r);
  auto const byKey = [](ZelRoute const *a, ZelRoute const *b) { return a->key() < b->key(); };
  std::sort(rest.begin(), rest.end(), byKey);
  std::vector<ZelRoute *> all;
  all.reserve(order.size() + rest.size());
  std::merge(order.begin(), order.end(), rest.begin(), rest.end(), std::back_inserter(all), byKey);
  return all;
}

void MrouteShmemWriter::handleRoute(ZelRoute &r) {
  // A route not yet computed whose reactor holds nothing has nothing to write or withdraw: every
  // new route comes here when it is followed and at its first notices, before its version.
  if (Mroute const *const m = r.route(); m && m->version() == 0 && r.holdsNothing()) return;
  Vorn::Hold keep(&r);
  ++depth_;
  update(r);
  --depth_;
  if (depth_ == 0 && retryWanted_) retryPending();
}

void MrouteShmemWriter::handleRemoval(ZelRoute &r) {
  ++depth_;
  withdraw(r);
  --depth_;
  if (depth_ == 0 && retryWanted_) retryPending();  // room freed
}

void MrouteShmemWriter::update(ZelRoute &r) {
  // The reactor follows the table's entry under its key; a route out of the table has no table.
  Mroute const *const route = r.route();
  if (!route || route->table() != table_.get() || route->version() == 0) {
    withdraw(r);
    return;
  }
  // Take the new sets before giving back the old ones, so a set both use stays.
  SetIds const want = acquire(*route);
  Held &held = r.held;
  release(held.wanted);
  held.wanted = want;
  write(r.key(), held, *route);
}

MrouteShmemWriter::Result MrouteShmemWriter::write(Key const &key, Held &held, Mroute const &route) {
  for (OifSetId id : held.wanted) {
    if (id != 0 && !dedup_->published(id)) {
      if (!held.waiting) DTRACE(th_, 8, "{} {} waits for output set {}", target_.name, key.pretty(), id);
      held.waiting = true;
      pending_.insert(key);
      return Result::waitingForSet;
    }
  }
  ShmemMroute entry;
  entry.key = key;
  entry.version = route.version();
  entry.acceptingVlanId = route.acceptingVlanIdValue();
  entry.notifyingVlanId = route.notifyingVlanIdValue();
  entry.staticFastdropVlanId = route.staticFastdropVlanIdValue();
  entry.frrVlanId = route.frrVlanIdValue();
  entry.rpaId = route.rpaId().value();
  entry.noRpf = route.noRpf();
  entry.oifSetId = held.wanted[0];
  entry.notifyOifSetId = held.wanted[1];
  entry.staticFastdropOifSetId = held.wanted[2];
  entry.frrOifSetId = held.wanted[3];
  // Only a write that changed the target counts; an equal entry stays as it is.
  auto const result = target_.write(entry);
  if (result != ZelSharedMem::WriteResult::unchanged) {
    if (result == ZelSharedMem::WriteResult::refused) {
      ++refusals_;
      if (!full_)
        DTRACE(th_, 1, "{} is full: {} waits for room", target_.name, key.pretty());
      else
        DTRACE(th_, 8, "{} is full: {} waits for room", target_.name, key.pretty());
      full_ = true;
      held.waiting = true;
      pending_.insert(key);
      return Result::refused;
    }
    ++writes_;
    full_ = false;
  }
  release(held.written);
  held.written = std::exchange(held.wanted, SetIds{});
  held.inTarget = true;
  // Only a waiting route is pending: most writes have nothing to take off the pending set.
  if (std::exchange(held.waiting, false)) pending_.erase(key);
  return Result::written;
}

void MrouteShmemWriter::withdraw(ZelRoute &r) {
  if (r.holdsNothing()) return;
  Held const held = std::exchange(r.held, Held{});
  pending_.erase(r.key());
  if (held.inTarget) target_.del(r.key());
  release(held.written);
  release(held.wanted);
  if (held.inTarget && !pending_.empty()) retryWanted_ = true;  // room freed
}

void MrouteShmemWriter::retryPending() {
  ++depth_;
  do {
    retryWanted_ = false;
    for (Zel::Cursor<Zel::OrderedSet<Key>> c(pending_); !c.done(); c.advance()) {
      Key const key = c.entry();
      Vorn::Ptr<ZelRoute> const r(reactor(key));
      Mroute const *const route = r ? r->route() : nullptr;
      if (!route || route->table() != table_.get()) {
        pending_.erase(key);
        continue;
      }
      if (write(key, r->held, *route) == Result::refused) break;  // still full
    }
  } while (retryWanted_ && !pending_.empty());
  retryWanted_ = false;
  --depth_;
}

MrouteShmemWriter::SetIds MrouteShmemWriter::acquire(Mroute const &route) {
  SetIds ids{};
  Mroute::OifSetPtr const *sets[] = {&route.oifSet(), &route.notifyOifSet(), &route.staticFastdropOifSet(),
                                     &route.frrOifSet()};
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (*sets[i]) ids[i] = dedup_->acquire(*sets[i]);
  return ids;
}

void MrouteShmemWriter::release(SetIds const &ids) {
  // Most routes use one set of the four, and a first write gives back none.
  if (noIds(ids)) return;
  for (OifSetId id : ids)
    if (id != 0) dedup_->release(id);
}

void MrouteShmemWriter::dedupDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr != OifSetDedupTable::attrPublished_ || pending_.empty()) return;
  if (depth_ > 0) {
    retryWanted_ = true;
    return;
  }
  retryPending();
}

}  // namespace Fanorel
