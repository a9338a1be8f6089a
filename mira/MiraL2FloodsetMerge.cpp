/*
 * Merges two flood-set tables, one per address family, into the flood-set table of a third
 * collection, key by key. A change in either input table creates or drops a change machine for
 * that route; the machine listens for the route's version and has the key merged again when it
 * moves. Each merge reads both input tables afresh, so it doesn't matter which family reported the
 * change. Each machine also remembers the version last merged, which lets a switch from silent to
 * listening redo just the keys that moved meanwhile.
 */
#include "mira/MiraL2FloodsetMerge.h"

#include <algorithm>
#include <vector>

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "zel/Construct.h"
#include "zel/Exception.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::MultiFloodsetMergeSm, &Fanorel::MultiFloodsetMergeSm::MultiFloodsetMergeSmIs);

namespace {

using Routing::Multicast::Fib::RouteKeyType;

// The handle is looked up on the first call and kept in the static for later ones.
Vorn::DebugHandle *mergeTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("MultiFloodsetMergeSm");
  return h;
}

// The flags a v6 set may add to a v4 set; its other flags are dropped when the two are combined.
constexpr std::uint8_t orMergedFlags = PortVlanSet::floodsetSharingFlag | PortVlanSet::cpuHerFlag;

// An input route with a computed output (version 0: never computed).
Mroute const *computed(Vorn::Ptr<Mroute> const &r) { return r && r->version() != 0 && r->oifSet() ? r.get() : nullptr; }

}  // namespace

ZEL_REGISTER_TYPE(Fanorel::MultiFloodsetMergeSmHelper);

// Answers from one stored setting, the same for each key and set.
bool MultiFloodsetMergeSmHelper::skipV6PvSetMerge(RouteKey const &, PortVlanSet const &) const { return skipV6Merge_; }

bool MultiFloodsetMergeSmHelper::shouldMergeV6MrouterEdgePorts(RouteKey const &) const { return mergeV6MrouterEdge_; }

// The checks read the members, since the parameters have already been moved from. They come before
// the subscriptions, which take raw table pointers, and before the first merge, which writes to
// the output table. That first merge runs with notifications still off.
MultiFloodsetMergeSm::MultiFloodsetMergeSm(Vorn::PtrConst<MrouteTable> v4FloodsetTable,
                                           Vorn::PtrConst<MrouteTable> v6FloodsetTable,
                                           Vorn::Ptr<MultiFloodsetMergeSmHelper> helper,
                                           Vorn::Ptr<MrouteTableColl> multiFloodsetColl)
    : v4FloodsetTable_(std::move(v4FloodsetTable)),
      v6FloodsetTable_(std::move(v6FloodsetTable)),
      helper_(std::move(helper)),
      multiFloodsetColl_(std::move(multiFloodsetColl)) {
  char const *const cls = "Fanorel::MultiFloodsetMergeSm";
  if (!v4FloodsetTable_) throw Zel::NullArgumentException(cls, "v4FloodsetTable");
  if (!v6FloodsetTable_) throw Zel::NullArgumentException(cls, "v6FloodsetTable");
  if (!helper_) throw Zel::NullArgumentException(cls, "multiFloodsetMergeSmHelper");
  if (!multiFloodsetColl_) throw Zel::NullArgumentException(cls, "multiFloodsetColl");
  if (!multiFloodsetColl_->floodsetTable()) throw Zel::NullArgumentException(cls, "multiFloodsetColl", "floodsetTable");
  v4Reactor_ = Vorn::make<Zel::Subscription<MultiFloodsetMergeSm>>(this, &MultiFloodsetMergeSm::v4Dispatch,
                                                                    v4FloodsetTable_.get());
  v6Reactor_ = Vorn::make<Zel::Subscription<MultiFloodsetMergeSm>>(this, &MultiFloodsetMergeSm::v6Dispatch,
                                                                    v6FloodsetTable_.get());
  handleInitialized();
}

// Other holders may keep a reactor or change machine alive, so each is told that its owner is gone
// after being switched off; a late call then can't reach back into this object.
MultiFloodsetMergeSm::~MultiFloodsetMergeSm() {
  hasNotificationActiveIs(false);
  v4Reactor_->ownerDel();
  v6Reactor_->ownerDel();
  for (auto const &[k, sm] : v4ChangeSm_) sm->ownerDel();
  for (auto const &[k, sm] : v6ChangeSm_) sm->ownerDel();
}

Vorn::Ptr<MultiFloodsetMergeSm> MultiFloodsetMergeSm::MultiFloodsetMergeSmIs(
    Vorn::PtrConst<MrouteTable> v4FloodsetTable, Vorn::PtrConst<MrouteTable> v6FloodsetTable,
    Vorn::Ptr<MultiFloodsetMergeSmHelper> helper, Vorn::Ptr<MrouteTableColl> multiFloodsetColl) {
  auto sm = Vorn::make<MultiFloodsetMergeSm>(std::move(v4FloodsetTable), std::move(v6FloodsetTable), std::move(helper),
                                             std::move(multiFloodsetColl));
  // Switching on also resynchronises, which catches input versions that moved since the
  // constructor merged them; unchanged keys aren't merged again.
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Keys are copied out first, so no cursor is open while the handlers run. A key present in both
// tables is merged in both passes, the first already reading both families, so its output version
// goes up twice.
void MultiFloodsetMergeSm::handleInitialized() {
  DTRACE(mergeTrace(), 9, "handleInitialized");
  std::vector<RouteKey> keys;
  for (auto c = v4FloodsetTable_->mrouteCursor(); !c.done(); c.advance()) keys.push_back(c.key());
  for (auto const &k : keys) handleV4Route(k);
  keys.clear();
  for (auto c = v6FloodsetTable_->mrouteCursor(); !c.done(); c.advance()) keys.push_back(c.key());
  for (auto const &k : keys) handleV6Route(k);
}

// Route changes that carry no route key are ignored, as is anything that arrives while a zombie.
void MultiFloodsetMergeSm::v4Dispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_ || attr != MrouteTable::attrMroute_ || !change.keyIs<RouteKey>()) return;
  handleV4Route(change.key<RouteKey>());
}

void MultiFloodsetMergeSm::v6Dispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_ || attr != MrouteTable::attrMroute_ || !change.keyIs<RouteKey>()) return;
  handleV6Route(change.key<RouteKey>());
}

void MultiFloodsetMergeSm::handleV4Route(RouteKey const &key) { handleRoute(*v4FloodsetTable_, v4ChangeSm_, key, "handleV4Route"); }

void MultiFloodsetMergeSm::handleV6Route(RouteKey const &key) { handleRoute(*v6FloodsetTable_, v6ChangeSm_, key, "handleV6Route"); }

// Brings one key's machine in line with the table. A new or replaced route is merged through its
// new machine; a route already tracked is left alone, because its machine reports version changes
// itself. A removed route is merged here, as its machine is gone by then, and that merge either
// falls back to the other family or deletes the output.
void MultiFloodsetMergeSm::handleRoute(MrouteTable const &table, ChangeSms &sms, RouteKey const &key,
                                       char const *what) {
  DTRACE(mergeTrace(), 9, "{}, mroute ( {},{})", what, key.source(), key.group());
  // Merge platforms use kind 2 in both families' tables.
  if (key.kind() != RouteKeyType::multicastFloodset) return;
  RouteKey const k = key;  // the caller's reference may be a reactor's own key
  if (auto const route = table.mroute(k)) {
    dropStaleChangeSm(sms, k, *route);
    changeSmIs(sms, k, route, this);
    return;
  }
  changeSmDel(sms, k);
  mergePvSet(k);
}

// Must run before changeSmIs, which throws when the key is already filed with a different route
// object.
void MultiFloodsetMergeSm::dropStaleChangeSm(ChangeSms &sms, RouteKey const &key, Mroute const &route) {
  auto const *present = sms.find(key);
  if (!present || (*present)->mroute() == &route) return;
  // Replaced under its key while no removal reached the machine: the old route is gone.
  DTRACE(mergeTrace(), 9, "route ( {},{}) replaced", key.source(), key.group());
  changeSmDel(sms, key);
}

// Returns whether this family's side of the key needs a merge, without merging. For example, a
// machine that last merged version 4 of a route now at 6 gives true, and one still at 4 gives
// false.
bool MultiFloodsetMergeSm::syncChangeSm(MrouteTable const &table, ChangeSms &sms, RouteKey const &key) {
  auto const route = table.mroute(key);
  auto const *present = sms.find(key);
  if (!route) {
    if (!present) return false;
    changeSmDel(sms, key);
    return true;
  }
  if (present && (*present)->mroute() == route.get()) return (*present)->mergedVersion() != route->version();
  dropStaleChangeSm(sms, key, *route);
  changeSmIs(sms, key, route, this, false);
  return true;
}

void MultiFloodsetMergeSm::resync() {
  DTRACE(mergeTrace(), 9, "resync");
  std::vector<RouteKey> keys;
  for (auto const *table : {v4FloodsetTable_.get(), v6FloodsetTable_.get()})
    for (auto c = table->mrouteCursor(); !c.done(); c.advance())
      if (c.key().kind() == RouteKeyType::multicastFloodset) keys.push_back(c.key());
  // Routes deleted while not listening are no longer in a table; their keys survive only in the
  // change machines, so those are added too.
  for (auto const *sms : {&v4ChangeSm_, &v6ChangeSm_})
    for (auto const &[k, sm] : *sms) keys.push_back(k);
  // A key held by both families appears several times; removing duplicates keeps it to one merge.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (RouteKey const &k : keys) {
    // Both calls are made before the test, so a change in v4 can't short-circuit the v6
    // synchronisation.
    bool const v4Changed = syncChangeSm(*v4FloodsetTable_, v4ChangeSm_, k);
    bool const v6Changed = syncChangeSm(*v6FloodsetTable_, v6ChangeSm_, k);
    if (v4Changed || v6Changed) mergePvSet(k);
  }
}

// Returns the machine already filed for the same route and parent, without merging again. With
// merge false the caller has to merge the key afterwards, as resync does once for both families.
MultiFloodsetMergeSm::ChangeSm *MultiFloodsetMergeSm::changeSmIs(ChangeSms &sms, RouteKey const &key,
                                                                 Vorn::PtrConst<Mroute> const &mroute,
                                                                 MultiFloodsetMergeSm *parent, bool merge) {
  if (auto const *present = sms.find(key)) {
    ChangeSm *sm = present->get();
    if (sm->mroute() != mroute.get() || sm->parentSm() != parent)
      throw Zel::ReinstantiationException("Fanorel::MultiFloodsetMergeSm", "changeSm", "mroute");
    return sm;
  }
  auto const sm = Vorn::make<ChangeSm>(key, mroute.get(), parent);
  // Filed before the first merge, because mergePvSet finds the machine through this map to record
  // the merged version.
  sms.put(key, sm);
  sm->notificationActiveIs(active_ && !zombie_);
  if (merge) sm->handleChange();
  return sm.get();
}

// The local pointer keeps the machine alive until it is switched off and detached. An absent key
// does nothing. The output isn't touched, so the caller merges the key if it must change.
void MultiFloodsetMergeSm::changeSmDel(ChangeSms &sms, RouteKey const &key) {
  Vorn::Ptr<ChangeSm> sm;
  if (!sms.take(key, &sm)) return;
  sm->notificationActiveIs(false);
  sm->ownerDel();
}

MultiFloodsetMergeSm::ChangeSm *MultiFloodsetMergeSm::v4ChangeSmIs(RouteKey const &key,
                                                                   Vorn::PtrConst<Mroute> const &mroute,
                                                                   MultiFloodsetMergeSm *parent) {
  return changeSmIs(v4ChangeSm_, key, mroute, parent);
}
void MultiFloodsetMergeSm::v4ChangeSmDel(RouteKey const &key) { changeSmDel(v4ChangeSm_, key); }
// Passes a copy of the first key, since a reference into the map would dangle once its entry is
// taken out.
void MultiFloodsetMergeSm::v4ChangeSmDelAll() {
  while (!v4ChangeSm_.empty()) changeSmDel(v4ChangeSm_, RouteKey(v4ChangeSm_.begin()->first));
}
MultiFloodsetMergeSm::ChangeSm *MultiFloodsetMergeSm::v6ChangeSmIs(RouteKey const &key,
                                                                   Vorn::PtrConst<Mroute> const &mroute,
                                                                   MultiFloodsetMergeSm *parent) {
  return changeSmIs(v6ChangeSm_, key, mroute, parent);
}
void MultiFloodsetMergeSm::v6ChangeSmDel(RouteKey const &key) { changeSmDel(v6ChangeSm_, key); }
void MultiFloodsetMergeSm::v6ChangeSmDelAll() {
  while (!v6ChangeSm_.empty()) changeSmDel(v6ChangeSm_, RouteKey(v6ChangeSm_.begin()->first));
}

// Starts from the whole v4 set and adds the v6 members, leaving out encapsulation ids when
// skipTunnelPorts is set. If either side has an accepting VLAN, the result takes the one from the
// key, not from either set.
PortVlanSet MultiFloodsetMergeSm::mergePvSetHelper(PortVlanSet const &v4PvSet, PortVlanSet const &v6PvSet,
                                                   bool skipTunnelPorts, RouteKey const &key) {
  PortVlanSet result = v4PvSet;
  for (PortVlan const &m : v6PvSet) {
    if (skipTunnelPorts && m.isEncapId()) continue;
    result.portVlanIs(m);
  }
  result.flagsIs(static_cast<std::uint8_t>(v4PvSet.flags() | (v6PvSet.flags() & orMergedFlags)));
  if (v4PvSet.acceptingVlanId() != 0 || v6PvSet.acceptingVlanId() != 0)
    result.acceptingVlanIdIs(Bridging::VlanIdOrNone(key.vlanId().value()).value());
  return result;
}

// Rebuilds the output route from the current state of both inputs. The output goes only when both
// input routes are gone; if a route exists but isn't computed yet, the output exists too, with an
// empty set if the other family gives nothing.
void MultiFloodsetMergeSm::mergePvSet(RouteKey const &key) {
  auto const *th = mergeTrace();
  DTRACE(th, 9, "mergePvSet, key: {}", key.pretty());
  MrouteTable &out = *multiFloodsetColl_->floodsetTable();
  Vorn::Ptr<Mroute> const r4 = v4FloodsetTable_->mroute(key);
  Vorn::Ptr<Mroute> const r6 = v6FloodsetTable_->mroute(key);
  // What this merge takes of each reactor's route, for the resynchronisation.
  if (auto const *sm = v4ChangeSm_.find(key)) (*sm)->mergedVersionIs(r4 ? r4->version() : 0);
  if (auto const *sm = v6ChangeSm_.find(key)) (*sm)->mergedVersionIs(r6 ? r6->version() : 0);
  if (!r4 && !r6) {
    out.mrouteDel(key);
    return;
  }
  PortVlanSet merged;
  Mroute const *const v4 = computed(r4);
  Mroute const *const v6 = computed(r6);
  if (v4) {
    DTRACE(th, 9, "merge V4 mcFloodset PvSet");
    merged = v4->oifSet()->pvSet();
  }
  // When skipped, v6 gives at most its non-tunnel members, and only if the helper asks for them.
  // Otherwise the sets are combined, or the v6 set is taken whole, with all its flags, when v4 has
  // no computed output.
  if (helper_->skipV6PvSetMerge(key, merged)) {
    if (v6 && helper_->shouldMergeV6MrouterEdgePorts(key)) {
      DTRACE(th, 9, "merge V6 mcFloodset edge mrouter ports");
      merged = mergePvSetHelper(merged, v6->oifSet()->pvSet(), true, key);
    }
  } else if (v6) {
    DTRACE(th, 9, "merge V6 mcFloodset PvSet");
    merged = v4 ? mergePvSetHelper(merged, v6->oifSet()->pvSet(), false, key) : v6->oifSet()->pvSet();
  }
  DTRACE(th, 9, "mergePvSet, {}", merged.pretty());
  // Type and hash are set before the comparison and the getOifSet call below, so both work on the
  // finished set.
  merged.typeIs(static_cast<std::uint32_t>(key.kind()));
  merged.saveHash();

  Vorn::Ptr<Mroute> route = out.mroute(key);
  if (!route) {
    Bridging::VlanIdOrNone const vlan(key.vlanId().value());
    route = out.mrouteIs(key);
    route->acceptingVlanIdIs(vlan);
  }
  // An equal set keeps the present output-interface set object in place.
  if (!route->oifSet() || !route->oifSet()->doCmpPortVlanSet(merged)) {
    route->oifSetIs(multiFloodsetColl_->getOifSet(merged));
    FLTRACE(Flitlog::defaultHandle(), 9, "mergePvSet(), mroute: %s oifSet changed", key);
  }
  // Raised on every merge: the programmers also follow what the set does not show.
  std::uint32_t version = route->version() + 1;
  // Zero stands for never computed, so the counter skips it on wrapping: 4294967295 is followed by
  // 1.
  if (version == 0) version = 1;
  route->versionIs(version);
}

// Listening needs both active and not zombie. Switched on while a zombie, nothing attaches or
// resynchronises; that happens later, when the zombie state is cleared. The resync runs after
// attaching and only on the step from silent to listening.
void MultiFloodsetMergeSm::hasNotificationActiveIs(bool active) {
  if (active_ == active) return;
  bool const wasListening = active_ && !zombie_;
  active_ = active;
  bool const attach = active && !zombie_;
  v4Reactor_->notificationActiveIs(attach);
  v6Reactor_->notificationActiveIs(attach);
  for (Zel::Cursor<ChangeSms> c(v4ChangeSm_); !c.done(); c.advance()) c.entry().second->notificationActiveIs(attach);
  for (Zel::Cursor<ChangeSms> c(v6ChangeSm_); !c.done(); c.advance()) c.entry().second->notificationActiveIs(attach);
  if (attach && !wasListening) resync();
}

// The counterpart for the other half of the condition: leaving the zombie state while active
// catches up on what was missed. The change machines get the zombie state itself, which also stops
// their handleChange.
void MultiFloodsetMergeSm::zelDoZombieReactors(bool zombie) {
  if (zombie_ == zombie) return;
  bool const wasListening = active_ && !zombie_;
  zombie_ = zombie;
  bool const attach = active_ && !zombie;
  v4Reactor_->notificationActiveIs(attach);
  v6Reactor_->notificationActiveIs(attach);
  for (Zel::Cursor<ChangeSms> c(v4ChangeSm_); !c.done(); c.advance()) c.entry().second->zelDoZombieReactors(zombie);
  for (Zel::Cursor<ChangeSms> c(v6ChangeSm_); !c.done(); c.advance()) c.entry().second->zelDoZombieReactors(zombie);
  if (attach && !wasListening) resync();
}

// Does nothing once the owner has detached the machine.
void MultiFloodsetMergeSm::ChangeSm::handleChange() {
  if (!parentSm_ || isZombie()) return;
  auto const *r = mroute();
  DTRACE(mergeTrace(), 9, "handleChange, mroute ( {},{}), version: {}", key_.source(), key_.group(),
         r ? r->version() : 0u);
  parentSm_->mergePvSet(key_);
}

// Only the version triggers a merge, so a new output set on an input route is picked up when its
// version is raised.
void MultiFloodsetMergeSm::ChangeSm::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Mroute::attrVersion_) handleChange();
}

}  // namespace Fanorel
