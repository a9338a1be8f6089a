/*
 * Ties route counter indices to MPLS tunnel counter keys by joining two inputs that change
 * independently. Walk slices and key-map changes start from a key-map entry and look up its route
 * in processCounterKeyMapTableUpdate; route-table changes start from the route and look up its
 * entry in handleMplsTunnelMrouteUpdate. As each side looks up the other, the one that arrives
 * last makes the binding, provided the VRF maps know the VRF. Both paths share one tunnel choice
 * and one pair of functions that write the binding table. Helper reactors hold raw back pointers,
 * which their owner clears before it lets them go.
 */
#include "tunnel/MplsTunnelCounterMapSm.h"

#include <vector>

#include "trace/DuoTrace.h"
#include "tumo/Clock.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {
using Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyEntry;
using Routing::Multicast::MrouteCounterKeyMapEntry;

// The handle is looked up on the first call and then kept in the function-local static. Only the
// bind and unbind messages go here, next to the ordinary trace.
Flitlog::TraceHandle *ring() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("McastService::Mpls");
  return h;
}

// A key-map entry read where it lies, as a copy; none for an absent (all-zero) or unreadable entry.
std::optional<MrouteCounterKeyMapEntry> entryOf(MplsTunnelCounterMapSm::KeyMap const &t,
                                                MplsTunnelCounterMapSm::CounterKey const &k) {
  auto const *e = ZelSharedMem::lookupInPlace(t.mrouteCounterKeyMapEntryColl(), k);
  if (!e || e->isEq(MrouteCounterKeyMapEntry())) return std::nullopt;
  return *e;
}
}  // namespace

Vorn::DebugHandle *MplsTunnelCounterMapSm::trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::Mpls");
  return h;
}

// ---- the route tables of one family ----

class MplsTunnelCounterMapSm::Family : public Vorn::Node {
 public:
  class TableReactor;

  // Listens to one route for a new tunnel list. The table pointer is raw, so the table reactor
  // must call tableDel before it drops this object; after that a late notification finds null and
  // does nothing.
  class RouteReactor : public Zel::NotifieeConst {
   public:
    RouteReactor(Mroute const *r, TableReactor *table, RouteKey const &key)
        : Zel::NotifieeConst(r), table_(table), key_(key) {}
    void onAttribute(Zel::AttrId a, Zel::Change const &) override {
      if (a != Mroute::attrTunVersionInit_ || !table_ || isZombie()) return;
      table_->family()->routeTunnelsChanged(*table_, key_);
    }
    void tableDel() noexcept { table_ = nullptr; }

   private:
    TableReactor *table_;
    RouteKey const key_;
  };

  // Listens to one VRF table and owns the reactors of its routes. It makes no binding decisions
  // itself: each change is handed to the family, which it reaches through a raw pointer that
  // familyDel clears.
  class TableReactor : public Zel::NotifieeConst {
   public:
    TableReactor(MrouteTable const *t, Family *family) : Zel::NotifieeConst(t), family_(family) {}
    // The route reactors point back at this object, so they are cut loose before it is gone, even
    // if something else still holds one of them.
    ~TableReactor() override { routesDel(); }
    // The cast holds because the constructor accepts nothing but a MrouteTable as notifier.
    MrouteTable const *table() const noexcept { return static_cast<MrouteTable const *>(notifier()); }
    Family *family() const noexcept { return family_; }
    void familyDel() noexcept { family_ = nullptr; }
    void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
      if (a != MrouteTable::attrMroute_ || !c.keyIs<RouteKey>() || !family_ || isZombie()) return;
      RouteKey const k = c.key<RouteKey>();
      auto const *old = c.previous<Vorn::Ptr<Mroute>>();
      // The new route is read from the table rather than taken from the change, so the step works
      // on the table's present state. The previous route is still needed: it tells whether a
      // binding may have to go.
      family_->routeStep(this, k, old ? Vorn::PtrConst<Mroute>(*old) : nullptr, table()->mroute(k), false,
                         table()->vrfName());
    }
    // Follows the route under k (or none).
    void routeIs(RouteKey const &k, Vorn::PtrConst<Mroute> const &r) {
      auto it = routes_.find(k);
      if (it != routes_.end()) {
        // The same route object is already followed; its reactor stays as it is.
        if (it->second->notifier() == r.get()) return;
        // Clear the back pointer before switching off and erasing, so that the old route can no
        // longer reach this table under the same key.
        it->second->tableDel();
        it->second->notificationActiveIs(false);
        routes_.erase(it);
      }
      if (!r) return;
      auto reactor = Vorn::make<RouteReactor>(r.get(), this, k);
      reactor->notificationActiveIs(true);
      routes_.emplace(k, reactor);
    }
    void routesDel() {
      for (auto &[k, r] : routes_) {
        r->tableDel();
        r->notificationActiveIs(false);
      }
      routes_.clear();
    }

   private:
    Family *family_;
    std::map<RouteKey, Vorn::Ptr<RouteReactor>> routes_;
  };

  // The subscription is switched on before the present tables are scanned. A table reported as
  // well as scanned does no harm, as tableIs returns early when it already follows that table.
  Family(MplsTunnelCounterMapSm *sm, Vorn::PtrConst<MrouteTableColl> const &coll, Vorn::PtrConst<KeyMap> const &keyMap)
      : sm_(sm),
        coll_(coll),
        keyMap_(keyMap),
        sub_(Vorn::make<Zel::Subscription<Family>>(this, &Family::collDispatch, coll.get())) {
    sub_->notificationActiveIs(true);
    // Initial attachment: no route reaction runs; the walks bind what is already there.
    for (auto const &[vrf, t] : coll_->vrfMrouteTable()) tableIs(vrf, t, nullptr, true);
  }
  // After an explicit detach by the machine this second call finds no tables left to release.
  ~Family() override { detach(); }

  // Cuts every path from the route tables to the machine: first the collection, then each table,
  // then each table's routes. With sm_ null, routeStep and routeTunnelsChanged no longer call into
  // the machine, which is being destroyed at that point.
  void detach() {
    sub_->ownerDel();
    sub_->notificationActiveIs(false);
    for (auto &[vrf, t] : tables_) {
      t->familyDel();
      t->notificationActiveIs(false);
      t->routesDel();
    }
    tables_.clear();
    sm_ = nullptr;
  }

  // Passes the table now in the collection together with the one it displaced. Without the
  // displaced table, the routes that went with it could not be stepped and would keep their
  // bindings.
  void collDispatch(Zel::AttrId a, Zel::Change const &c) {
    if (a != MrouteTableColl::attrVrfMrouteTable_ || !c.keyIs<L3::VrfName>() || !sm_) return;
    L3::VrfName const vrf = c.key<L3::VrfName>();
    auto const *old = c.previous<Vorn::Ptr<MrouteTable>>();
    tableIs(vrf, coll_->vrfMrouteTable(vrf), old ? Vorn::PtrConst<MrouteTable>(*old) : nullptr, false);
  }

  // A VRF table came, was replaced or went: follow the new one, then a route step for every route of the old table
  // (paired with the new table's route of its key) and for every route only the new table has.
  void tableIs(L3::VrfName const &vrf, Vorn::PtrConst<MrouteTable> const &fresh, Vorn::PtrConst<MrouteTable> old,
               bool initial) {
    auto it = tables_.find(vrf);
    if (it != tables_.end() && it->second->table() == fresh.get()) return;
    if (it != tables_.end()) {
      // This reference keeps the old reactor alive after the erase, and through it the fallback
      // for a caller that gave no old table.
      Vorn::Ptr<TableReactor> const gone = it->second;
      if (!old) old = Vorn::PtrConst<MrouteTable>(gone->table());
      gone->familyDel();
      gone->notificationActiveIs(false);
      gone->routesDel();
      tables_.erase(it);
    }
    TableReactor *reactor = nullptr;
    if (fresh) {
      auto r = Vorn::make<TableReactor>(fresh.get(), this);
      // The new table is followed before its routes are stepped, since routeStep needs the reactor
      // to attach the route listeners.
      r->notificationActiveIs(true);
      reactor = r.get();
      tables_.emplace(vrf, r);
    }
    using Routes = std::vector<std::pair<RouteKey, Vorn::PtrConst<Mroute>>>;
    // Example: the old table has routes A and B, the new one B and C. A is stepped with its old
    // route alone and so loses its binding, B is stepped once with both routes, and C comes from
    // the loop below with its new route alone.
    if (old) {
      // The routes are copied out first, so the loop does not depend on the table's own iterators
      // while the steps run.
      Routes const routes(old->mroute().begin(), old->mroute().end());
      for (auto const &[k, r] : routes)
        routeStep(reactor, k, r, fresh ? Vorn::PtrConst<Mroute>(fresh->mroute(k)) : nullptr, initial, vrf);
    }
    if (!fresh) return;
    Routes const routes(fresh->mroute().begin(), fresh->mroute().end());
    for (auto const &[k, r] : routes)
      if (!old || !old->mrouteHas(k)) routeStep(reactor, k, nullptr, r, initial, vrf);
  }

  // One route came, was replaced or went; `t` is the reactor of the table that holds it now (null: the table went).
  void routeStep(TableReactor *t, RouteKey const &k, Vorn::PtrConst<Mroute> const &old,
                 Vorn::PtrConst<Mroute> const &fresh, bool initial, L3::VrfName const &vrf) {
    // Following comes before the early returns: a route present at construction, or one without a
    // tunnel list, must still be listened to, because its list may be set later.
    if (t) t->routeIs(k, fresh);
    if (initial || !sm_ || sm_->isZombie()) return;
    // With no list on either side there was nothing to bind before and there is nothing now, so
    // the lookups are spared. If just the old route had a list, the machine is called with a null
    // list and unbinds.
    bool const lists = (old && old->tunVersionInit()) || (fresh && fresh->tunVersionInit());
    if (!lists) return;
    sm_->handleMplsTunnelMrouteUpdate(k, fresh ? fresh->tunVersionInit() : nullptr, vrf, keyMap_);
  }

  // Reads the route again from the table by key. If it is no longer there, the null list makes the
  // machine drop the binding.
  void routeTunnelsChanged(TableReactor &t, RouteKey const &k) {
    if (!sm_ || sm_->isZombie()) return;
    auto const r = t.table()->mroute(k);
    sm_->handleMplsTunnelMrouteUpdate(k, r ? r->tunVersionInit() : nullptr, t.table()->vrfName(), keyMap_);
  }

 private:
  // Raw pointer to the owner; null once detach has run, so each use must check it first.
  MplsTunnelCounterMapSm *sm_;
  Vorn::PtrConst<MrouteTableColl> const coll_;
  Vorn::PtrConst<KeyMap> const keyMap_;
  Vorn::Ptr<Zel::Subscription<Family>> sub_;
  std::map<L3::VrfName, Vorn::Ptr<TableReactor>> tables_;
};

// ---- the walk tasks ----

class MplsTunnelCounterMapSm::TaskReactor : public Tumo::Task::NotifieeConst {
 public:
  TaskReactor(Tumo::Task const *t, MplsTunnelCounterMapSm *sm, Walk *w)
      : Tumo::Task::NotifieeConst(t), sm_(sm), w_(w) {}
  void handleTaskRun() override {
    // The walk record lives inside the machine, so w_ may be followed only while sm_ is set.
    if (sm_) sm_->handleTaskRun(*w_);
  }
  void ownerDel() noexcept { sm_ = nullptr; }

 private:
  MplsTunnelCounterMapSm *sm_;
  Walk *w_;
};

// A walk whose start read met a corruption tries again a second later: a damaged table does not spin the loop.
class MplsTunnelCounterMapSm::RetryTimer : public Zel::Clock::NotifieeConst {
 public:
  RetryTimer(MplsTunnelCounterMapSm *sm, Walk *w)
      : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()), sm_(sm), w_(w) {}
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    // The task may have been removed while the timer was pending; then there is nothing to
    // schedule. As in the task reactor, sm_ is tested before w_ is touched.
    if (a == Zel::Clock::attrTimeMin_ && sm_ && !sm_->isZombie() && w_->task) w_->task->scheduleTask();
  }
  void ownerDel() noexcept { sm_ = nullptr; }

 private:
  MplsTunnelCounterMapSm *sm_;
  Walk *w_;
};

// Reuses the walk's task or replaces it. A new task is not scheduled here; handleInitialized does
// that for the first two. The bookmark is left alone, so a replacement task goes on where the
// previous one stopped.
Vorn::Ptr<Tumo::Task> MplsTunnelCounterMapSm::walkTaskIs(Walk &w, Vorn::Ptr<Tumo::TaskScheduler> const &s,
                                                         Tumo::TaskPriority p, std::string const &name) {
  if (w.task && w.task->taskScheduler() == s && w.task->taskName() == name) {
    w.task->taskPriorityIs(p);
    return w.task;
  }
  walkTaskDel(w);
  w.task = Vorn::make<Tumo::Task>(s, p, name);
  w.reactor = Vorn::make<TaskReactor>(w.task.get(), this, &w);
  // The reactor takes over the machine's present state. During construction that is off, and
  // hasNotificationActiveIs turns it on later.
  w.reactor->notificationActiveIs(active_);
  // Has an effect only if the task is already running; otherwise the walk function returns at its
  // first check.
  handleMrouteTableSyncWalk(w.task, w.af,
                            w.af == Nivo::AddressFamily::ipv4 ? ipv4MrouteTableColl_ : ipv6MrouteTableColl_,
                            w.af == Nivo::AddressFamily::ipv4 ? ipv4KeyMap_ : ipv6KeyMap_);
  return w.task;
}

// Detaches the reactor before the task is released, and hands the task to the caller. The walk's
// bookmark, completion flag and retry timer stay.
Vorn::Ptr<Tumo::Task> MplsTunnelCounterMapSm::walkTaskDel(Walk &w) {
  if (w.reactor) {
    w.reactor->ownerDel();
    w.reactor->notificationActiveIs(false);
    w.reactor = nullptr;
  }
  return std::exchange(w.task, nullptr);
}

Vorn::Ptr<Tumo::Task> MplsTunnelCounterMapSm::ipv4MrouteTableWalkTaskIs(Vorn::Ptr<Tumo::TaskScheduler> const &s,
                                                                        Tumo::TaskPriority p, std::string const &name) {
  return walkTaskIs(walk_[0], s, p, name);
}
Vorn::Ptr<Tumo::Task> MplsTunnelCounterMapSm::ipv6MrouteTableWalkTaskIs(Vorn::Ptr<Tumo::TaskScheduler> const &s,
                                                                        Tumo::TaskPriority p, std::string const &name) {
  return walkTaskIs(walk_[1], s, p, name);
}
Vorn::Ptr<Tumo::Task> MplsTunnelCounterMapSm::ipv4MrouteTableWalkTaskDel() { return walkTaskDel(walk_[0]); }
Vorn::Ptr<Tumo::Task> MplsTunnelCounterMapSm::ipv6MrouteTableWalkTaskDel() { return walkTaskDel(walk_[1]); }

void MplsTunnelCounterMapSm::handleTaskRun(Walk &w) {
  // A run that was already queued when destruction began ends here.
  if (zombie_) return;
  bool const v4 = w.af == Nivo::AddressFamily::ipv4;
  handleMrouteTableSyncWalk(w.task, w.af, v4 ? ipv4MrouteTableColl_ : ipv6MrouteTableColl_,
                            v4 ? ipv4KeyMap_ : ipv6KeyMap_);
}

// ---- the machine ----

MplsTunnelCounterMapSm::MplsTunnelCounterMapSm(Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTableColl,
                                               Vorn::PtrConst<KeyMap> const &ipv4MrouteCounterKeyMapTable,
                                               Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTableColl,
                                               Vorn::PtrConst<KeyMap> const &ipv6MrouteCounterKeyMapTable,
                                               Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                               Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
                                               Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap,
                                               Vorn::Ptr<Binding> const &mrouteCounterIndexToTunnelCounterKeyTable)
    : ipv4MrouteTableColl_(ipv4MrouteTableColl),
      ipv6MrouteTableColl_(ipv6MrouteTableColl),
      ipv4KeyMap_(ipv4MrouteCounterKeyMapTable),
      ipv6KeyMap_(ipv6MrouteCounterKeyMapTable),
      scheduler_(scheduler),
      vrfIdToNameStatus_(vrfIdToNameStatus),
      vrfNameToIdMap_(vrfNameToIdMap),
      binding_(mrouteCounterIndexToTunnelCounterKeyTable),
      drops_(trace()) {
  // The families must be set before handleInitialized, because walkTaskIs chooses the tables by
  // them. The order has to match walkOf: index 0 is IPv4, index 1 is IPv6.
  walk_[0].af = Nivo::AddressFamily::ipv4;
  walk_[1].af = Nivo::AddressFamily::ipv6;
  if (ipv4KeyMap_)
    keyMapSub4_ = Vorn::make<Zel::Subscription<MplsTunnelCounterMapSm>>(this, &MplsTunnelCounterMapSm::keyMapDispatch4,
                                                                        ipv4KeyMap_.get());
  if (ipv6KeyMap_)
    keyMapSub6_ = Vorn::make<Zel::Subscription<MplsTunnelCounterMapSm>>(this, &MplsTunnelCounterMapSm::keyMapDispatch6,
                                                                        ipv6KeyMap_.get());
  // Empties the binding table before the route-table families below exist, so nothing they write
  // can be wiped by it. The key-map subscriptions made above are still switched off.
  handleInitialized();
  if (ipv4MrouteTableColl_) ipv4Tables_ = Vorn::make<Family>(this, ipv4MrouteTableColl_, ipv4KeyMap_);
  if (ipv6MrouteTableColl_) ipv6Tables_ = Vorn::make<Family>(this, ipv6MrouteTableColl_, ipv6KeyMap_);
}

// Marks the machine as zombie first, so that anything triggered during teardown returns early.
// Then each helper that holds a raw pointer to the machine is told that its owner is gone, before
// the members themselves are released.
MplsTunnelCounterMapSm::~MplsTunnelCounterMapSm() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  for (auto const &sub : {keyMapSub4_, keyMapSub6_})
    if (sub) {
      sub->ownerDel();
      sub->notificationActiveIs(false);
    }
  if (ipv4Tables_) ipv4Tables_->detach();
  if (ipv6Tables_) ipv6Tables_->detach();
  for (auto &w : walk_) {
    walkTaskDel(w);
    if (w.retry) {
      w.retry->ownerDel();
      w.retry->notificationActiveIs(false);
    }
  }
}

Vorn::Ptr<MplsTunnelCounterMapSm> MplsTunnelCounterMapSm::MplsTunnelCounterMapSmIs(
    Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTableColl,
    Vorn::PtrConst<KeyMap> const &ipv4MrouteCounterKeyMapTable,
    Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTableColl,
    Vorn::PtrConst<KeyMap> const &ipv6MrouteCounterKeyMapTable, Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
    Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
    Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap,
    Vorn::Ptr<Binding> const &mrouteCounterIndexToTunnelCounterKeyTable) {
  auto sm = Vorn::make<MplsTunnelCounterMapSm>(ipv4MrouteTableColl, ipv4MrouteCounterKeyMapTable, ipv6MrouteTableColl,
                                               ipv6MrouteCounterKeyMapTable, scheduler, vrfIdToNameStatus,
                                               vrfNameToIdMap, mrouteCounterIndexToTunnelCounterKeyTable);
  // Key-map changes and task runs are let in only now that the object is complete. A machine built
  // directly through the constructor gets neither until this call is made.
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Switches the key-map subscriptions, task reactors and retry timers together; repeating the
// present state does nothing. The route-table families are not covered: they switch themselves on
// in their constructor and off in detach.
void MplsTunnelCounterMapSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  if (keyMapSub4_) keyMapSub4_->notificationActiveIs(on);
  if (keyMapSub6_) keyMapSub6_->notificationActiveIs(on);
  for (auto &w : walk_) {
    if (w.reactor) w.reactor->notificationActiveIs(on);
    if (w.retry) w.retry->notificationActiveIs(on);
  }
}

// Runs its body once, however often it is called. A second run would wipe bindings that the walks
// and change handlers have made since.
void MplsTunnelCounterMapSm::handleInitialized() {
  if (initialized_) return;
  DTRACE(trace(), 5, "handleInitialized vrfNameToIdMap valid: {} vrfIdToNameStatus: {}",
         vrfNameToIdMap_ ? vrfNameToIdMap_->describe() : std::string("null"),
         vrfIdToNameStatus_ ? vrfIdToNameStatus_->describe() : std::string("null"));
  initialized_ = true;
  // Rebuilt from scratch: a binding left by an earlier run may be wrong.
  if (binding_) binding_->counterKeyMapEntryDelAll();
  ipv4MrouteTableWalkTaskIs(scheduler_, 3, "MplsTunnelCounterMapSm:MrouteTableWalkIpv4");
  ipv6MrouteTableWalkTaskIs(scheduler_, 3, "MplsTunnelCounterMapSm:MrouteTableWalkIpv6");
  walk_[0].task->scheduleTask();
  walk_[1].task->scheduleTask();
}

// Chooses between going on at once and waiting. After progress the next slice starts behind the
// last handled key, so it can run immediately. If that same step fails again, the slice fails
// while positioning, reports no progress and takes the delayed path, so a lasting corruption costs
// one attempt a second.
void MplsTunnelCounterMapSm::corruptionMet(Walk &w, bool progressed) {
  DTRACE(trace(), 5, "Walk met a corrupted counter key map, rescheduling at the next key");
  if (progressed) {
    w.task->scheduleTask();
    return;
  }
  if (!w.retry) {
    w.retry = Vorn::make<RetryTimer>(this, &w);
    w.retry->notificationActiveIs(active_);
  }
  // The timer object is made once per walk and set again for each later failure.
  w.retry->timeMinIs(Zel::ActivityFacility::clock()->now() + 1.0);
}

// Handles one slice of a walk. Example with keys A, B, C: a yield after A stores B as bookmark,
// and the next slice starts at B. If the step from B to C then meets a corruption, B is stored
// with resumeAfter set, and the slice after that finds B, skips it and starts at C.
void MplsTunnelCounterMapSm::handleMrouteTableSyncWalk(Vorn::Ptr<Tumo::Task> const &task, Nivo::AddressFamily af,
                                                       Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                                       Vorn::PtrConst<KeyMap> const &counterKeyTable) {
  if (!task || !task->taskCurrentlyRunning()) return;
  Walk &w = walkOf(af);
  DTRACE(trace(), 5, "handleMrouteTableSyncWalk Af: {}", af);
  // A family without a key map has nothing to walk and counts as complete.
  if (!counterKeyTable) {
    w.complete = true;
    return;
  }
  auto const &coll = counterKeyTable->mrouteCounterKeyMapEntryColl();
  CounterKey const empty;
  // A default key as bookmark means "no bookmark", unless resumeAfter says that this very key has
  // been handled.
  bool const fromStart = w.bookmark == empty && !w.resumeAfter;
  KeyMap::MrouteCounterKeyMapEntryColl::iterator it;
  try {
    if (fromStart) {
      DTRACE(trace(), 9, "Walk starts from the start of the table");
      it = coll.begin();
    } else {
      DTRACE(trace(), 9, "Walk starts from a bookmarked value");
      // The bookmarked key may have been deleted between slices. The comparison below skips an
      // entry only if it is still that key; otherwise the iterator already stands on one that has
      // not been handled.
      it = coll.iterFrom(w.bookmark);
      // A key handled before a corrupted step: resume after it.
      if (w.resumeAfter && !it.atEnd() && it->key == w.bookmark) ++it;
    }
  } catch (Vorn::CorruptionDetectedException const &e) {
    coll.reportCorruption(e.what());
    return corruptionMet(w, false);
  }
  // Cleared only after positioning has succeeded. A failure above leaves both values in place, so
  // the retry starts from the same point.
  w.bookmark = empty;
  w.resumeAfter = false;
  while (!it.atEnd()) {
    // A copy, because the key is still needed for the bookmark if moving the iterator fails.
    MrouteCounterKeyMapEntry const entry = it->value;
    // The result is not used: the walk only adds bindings. An entry whose route is not there yet
    // is bound by the route step once the route arrives.
    processCounterKeyMapTableUpdate(entry.key, entry.counterKey, mrouteTableColl);
    // Asked after the entry is handled, so every slice that finds an entry gets through at least
    // one. The yield itself waits until the iterator has moved, as the bookmark must name the next
    // key.
    bool const yield = task->taskShouldYield();
    try {
      ++it;
    } catch (Vorn::CorruptionDetectedException const &e) {
      coll.reportCorruption(e.what());
      w.bookmark = entry.key;
      w.resumeAfter = true;
      return corruptionMet(w, true);
    }
    if (yield) {
      // Nothing is left, so the walk finishes now instead of scheduling an empty slice, which
      // would start over with a default bookmark.
      if (it.atEnd()) break;
      DTRACE(trace(), 9, "Walk yielded early, reschedule walk from bookmark location");
      w.bookmark = it->key;
      task->scheduleTask();
      return;
    }
  }
  w.complete = true;
}

void MplsTunnelCounterMapSm::keyMapDispatch4(Zel::AttrId a, Zel::Change const &c) {
  if (a == KeyMap::attrMrouteCounterKeyMapEntry_) keyMapDispatch(Nivo::AddressFamily::ipv4, c);
}
void MplsTunnelCounterMapSm::keyMapDispatch6(Zel::AttrId a, Zel::Change const &c) {
  if (a == KeyMap::attrMrouteCounterKeyMapEntry_) keyMapDispatch(Nivo::AddressFamily::ipv6, c);
}

// Turns a change of one family's key map into an update with that family's tables. A previous
// value equal to a default entry counts as no previous value, the same rule entryOf applies to the
// current one.
void MplsTunnelCounterMapSm::keyMapDispatch(Nivo::AddressFamily af, Zel::Change const &c) {
  if (zombie_ || !c.keyIs<CounterKey>()) return;
  // Holds a reference to the machine until the handler is done, so it cannot be destroyed halfway
  // through.
  Vorn::Hold keep(this);
  auto const *old = c.previous<MrouteCounterKeyMapEntry>();
  std::optional<MrouteCounterKeyMapEntry> prior;
  if (old && !old->isEq(MrouteCounterKeyMapEntry())) prior = *old;
  bool const v4 = af == Nivo::AddressFamily::ipv4;
  handleCounterKeyMapTableUpdate(c.key<CounterKey>(), prior, v4 ? ipv4MrouteTableColl_ : ipv6MrouteTableColl_,
                                 v4 ? ipv4KeyMap_ : ipv6KeyMap_);
}

// Compares the entry as it stands in the table now with its previous value. Both absent means
// nothing to do.
void MplsTunnelCounterMapSm::handleCounterKeyMapTableUpdate(CounterKey const &key,
                                                            std::optional<MrouteCounterKeyMapEntry> const &old,
                                                            Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                                            Vorn::PtrConst<KeyMap> const &counterKeyTable) {
  if (!vrfIdToNameStatus_) {
    DTRACE(trace(), 5, " No vrfIdToNameStatus map found.");
    return;
  }
  DTRACE(trace(), 5, "handleCounterKeyMapTableUpdate MrouteCounterKey: {}", key);
  auto const now = counterKeyTable ? entryOf(*counterKeyTable, key) : std::nullopt;
  if (!now && !old) return;
  if (now) {
    // Bind first, then decide about the old index. Index 5 to 7: 7 is bound if the route has an
    // MPLS pair, and 5 is deleted either way. Index 5 to 5: the binding stays if it was just
    // written; if no pick was found, 5 is deleted, because its binding no longer has a tunnel
    // behind it.
    bool const wrote = processCounterKeyMapTableUpdate(key, now->counterKey, mrouteTableColl);
    if (old && !(wrote && old->counterKey == now->counterKey)) tunnelPickToMrouteCounterIndexDel(old->counterKey);
    return;
  }
  // Reached only when the entry is gone, and the check above then guarantees that old holds a
  // value.
  tunnelPickToMrouteCounterIndexDel(old->counterKey);
}

// Goes from a key-map entry to its route: VRF id to name, name to table, route key to route, list
// to pick. Returns true only if a pick was found and passed on for binding. False removes nothing;
// the caller decides whether an older binding must go.
bool MplsTunnelCounterMapSm::processCounterKeyMapTableUpdate(CounterKey const &key,
                                                             FlexCounters::CounterIndex mrouteFlexCounterIndex,
                                                             Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl) {
  if (!vrfIdToNameStatus_) return false;
  // An entry that cannot be read gives no name, and is then treated like an unknown VRF.
  auto const vrf = ZelSharedMem::readOr<std::optional<std::string>>(
      vrfIdToNameStatus_->vrfEntryColl(), std::nullopt,
      [&] { return std::optional(vrfIdToNameStatus_->vrfEntry(Vrf::VrfIdMap::VrfId(key.vrfId)).vrfName); });
  if (!vrf || vrf->empty()) return false;
  auto const name = drops_.convert("VRF name of the VRF id map", [&] { return L3::VrfName(*vrf); });
  if (!name) return false;
  auto const table = mrouteTableColl ? mrouteTableColl->vrfMrouteTable(*name) : nullptr;
  auto const route = table ? table->mroute(key.sg) : nullptr;
  if (!route || !route->tunVersionInit()) {
    DTRACE(trace(), 5, "No valid entry found in the mroute table");
    return false;
  }
  Pick const pick = maybeGetTunnelPickFromTVSet(route->tunVersionInit());
  if (pick.isNone()) return false;
  tunnelPickToMrouteCounterIndexIs(pick, mrouteFlexCounterIndex);
  return true;
}

// Goes the opposite way, from a route to its key-map entry, since the binding is stored under the
// counter index and only that entry knows it. Without a VRF id or an entry nothing is changed; the
// binding of a deleted entry is removed by the key-map handler.
void MplsTunnelCounterMapSm::handleMplsTunnelMrouteUpdate(RouteKey const &key, Vorn::PtrConst<DedupTVList> const &tvSet,
                                                          L3::VrfName const &vrfName,
                                                          Vorn::PtrConst<KeyMap> const &counterKeyTable) {
  if (!vrfNameToIdMap_) {
    DTRACE(trace(), 5, " No VRF name to Id map found.");
    return;
  }
  // The presence test comes first, so a name without a mapping yields a default id, which the
  // check below turns away.
  auto const vrfId =
      vrfNameToIdMap_->vrfNameToId().has(vrfName) ? vrfNameToIdMap_->vrfNameToId(vrfName) : Vrf::VrfIdMap::VrfId();
  if (vrfId.isNone()) {
    DTRACE(trace(), 8, " vrfNameToIdMap exists but no mapping for vrfname was found.");
    return;
  }
  DTRACE(trace(), 8, " Mroute: {} vrfId: {}", key.pretty(), vrfId);
  auto const entry = counterKeyTable ? entryOf(*counterKeyTable, CounterKey(vrfId.value(), key)) : std::nullopt;
  if (!entry) {
    DTRACE(trace(), 5, "No entry found in counterKeyMapTable");
    return;
  }
  // A route with no MPLS pair (or no list) has no tunnel counter: it loses its binding.
  Pick const pick = tvSet ? maybeGetTunnelPickFromTVSet(tvSet) : Pick();
  if (pick.isNone())
    tunnelPickToMrouteCounterIndexDel(entry->counterKey);
  else
    tunnelPickToMrouteCounterIndexIs(pick, entry->counterKey);
}

// The first MPLS pair in the list's order counts: a list may start with a VXLAN or GRE tunnel.
MplsTunnelCounterMapSm::Pick MplsTunnelCounterMapSm::maybeGetTunnelPickFromTVSet(
    Vorn::PtrConst<DedupTVList> const &tvSet) const {
  // A null list and an empty one give the same result, a pick that is none. The route path answers
  // that by unbinding, the key-map path by not binding.
  if (!tvSet || tvSet->entries().empty()) {
    DTRACE(trace(), 5, "No tunnel found in tvSet");
    return Pick();
  }
  // Example: for a list of VXLAN, MPLS x, MPLS y the pick comes from x; y is not looked at.
  for (auto const &[tunnel, version] : tvSet->entries())
    if (tunnel.tunnelType() == Multicast::Tunnel::TunnelType::mpls) return Pick::tunnelIdToPick(tunnel.mpls());
  DTRACE(trace(), 5, "Non Mpls tunnel found, exiting");
  return Pick();
}

// Writes the row for this counter index. Callers have already ruled out a pick that is none; no
// check is made here. Without a binding table the call does nothing.
void MplsTunnelCounterMapSm::tunnelPickToMrouteCounterIndexIs(Pick tunnelPick,
                                                              FlexCounters::CounterIndex mrouteFlexCounterIndex) {
  if (!binding_) return;
  binding_->counterKeyMapEntryIs(MrouteCounterIndexToTunnelCounterKeyEntry(mrouteFlexCounterIndex, tunnelPick));
  DUOTRACE(trace(), ring(), 5, " Bind tunnel counter key: {} to mroute Counter Index: {}", tunnelPick.value(),
           mrouteFlexCounterIndex.value());
}

// The index alone names the row, so a binding can be removed without knowing which tunnel it
// pointed to. That matters when the route or its list is already gone.
void MplsTunnelCounterMapSm::tunnelPickToMrouteCounterIndexDel(FlexCounters::CounterIndex mrouteFlexCounterIndex) {
  if (!binding_) return;
  DUOTRACE(trace(), ring(), 5, "Delete mroute binding for FlexCounterIndex: {} from the table.",
           mrouteFlexCounterIndex.value());
  binding_->counterKeyMapEntryDel(mrouteFlexCounterIndex);
}

}  // namespace Fanorel
