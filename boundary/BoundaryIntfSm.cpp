#include "boundary/BoundaryIntfSm.h"

#include <algorithm>

#include "boundary/BoundaryMachine.h"
#include "boundary/BoundaryTrace.h"
#include "nivo/IpAddr.h"
#include "pkg/routing/IpGenRouteKey.h"

namespace Fanorel {

namespace {
// The source of a boundary prefix while the interface has no connected prefix, whatever the
// boundary prefix's family.
Nivo::IpGenPrefix const &anySource() {
  static Nivo::IpGenPrefix const p(Nivo::IpGenAddr(Nivo::IpAddr(0u)), 0);
  return p;
}

// Source first, group second. Built from the stored layout: an IPv6 boundary prefix goes with the
// IPv4 source 0.0.0.0/0, a pair of families the prefix form refuses.
Routing::Multicast::Fib::IpGenRouteKey routeKey(Nivo::IpGenPrefix const &s, Nivo::IpGenPrefix const &b) {
  using Routing::Multicast::Fib::RouteKeyPrefix;
  return Routing::Multicast::Fib::IpGenRouteKey(RouteKeyPrefix(s), RouteKeyPrefix(b));
}

template <class Chip>
void deleteRoutes(std::vector<std::pair<Vorn::Ptr<Chip>, RouteHandle>> const &routes) {
  for (auto const &[chip, handle] : routes) chip->doDeleteRoute(handle);
}
}  // namespace

template <class Kind>
Vorn::Ptr<BoundaryIntfMachine<Kind>> BoundaryIntfMachine<Kind>::BoundaryIntfSmIs(
    IntfKey key, Bridging::VlanId vlanId, Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Nivo::IntfBoundaryStatus> intf,
    Owner *parentSm) {
  auto sm = Vorn::make<BoundaryIntfMachine>(std::move(key), vlanId, std::move(fabric), std::move(intf), parentSm);
  sm->handleBoundary();
  sm->handleInitialized();
  sm->hasNotificationActiveIs(true);
  return sm;
}

template <class Kind>
BoundaryIntfMachine<Kind>::BoundaryIntfMachine(IntfKey key, Bridging::VlanId vlanId, Vorn::Ptr<Fabric> fabric,
                                               Vorn::PtrConst<Nivo::IntfBoundaryStatus> intf, Owner *parentSm)
    : key_(std::move(key)),
      vlanId_(vlanId),
      fabric_(std::move(fabric)),
      intf_(std::move(intf)),
      parentSm_(parentSm) {
  if (!fabric_) throw Zel::NullArgumentException("Fanorel::BoundaryIntfSm", "fabric");
  if (!intf_) throw Zel::NullArgumentException("Fanorel::BoundaryIntfSm", "intf");
  intfReactor_ = Vorn::make<Zel::Subscription<BoundaryIntfMachine>>(this, &BoundaryIntfMachine::intfDispatch,
                                                                    intf_.get());
  pimReactor_ = Vorn::make<Zel::Subscription<BoundaryIntfMachine>>(this, &BoundaryIntfMachine::pimDispatch);
}

template <class Kind>
BoundaryIntfMachine<Kind>::~BoundaryIntfMachine() {
  removed();
}

template <class Kind>
void BoundaryIntfMachine<Kind>::removed() {
  if (removed_) return;
  removed_ = true;
  Vorn::Hold const keep(this);
  hasNotificationActiveIs(false);
  handleDel();
  intfReactor_->ownerDel();
  intfReactor_->notifierIs(nullptr);
  pimReactor_->ownerDel();
  pimReactor_->notifierIs(nullptr);
  parentSm_ = nullptr;
}

template <class Kind>
bool BoundaryIntfMachine<Kind>::testKill() const noexcept {
  return parentSm_ && parentSm_->testKill();
}

template <class Kind>
void BoundaryIntfMachine<Kind>::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  intfReactor_->notificationActiveIs(on);
  pimReactor_->notificationActiveIs(on);
}

template <class Kind>
typename BoundaryIntfMachine<Kind>::RouteHandles const *BoundaryIntfMachine<Kind>::routeHandle(
    Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s) const {
  auto const *info = prefixInfo_.find(b);
  if (!info) return nullptr;
  auto const *pair = info->sPrefixInfo.find(s);
  return pair ? &pair->routeHandle : nullptr;
}

template <class Kind>
std::size_t BoundaryIntfMachine<Kind>::pairCount() const noexcept {
  std::size_t n = 0;
  for (auto const &[b, info] : prefixInfo_) n += info.sPrefixInfo.size();
  return n;
}

// --- Inputs ---

template <class Kind>
void BoundaryIntfMachine<Kind>::intfDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Nivo::IntfBoundaryStatus::attrBoundary_ || !change.keyIs<Nivo::IpGenPrefix>()) return;
  Vorn::Hold const keep(this);
  handleBoundary(change.key<Nivo::IpGenPrefix>());
}

template <class Kind>
void BoundaryIntfMachine<Kind>::pimDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if constexpr (Kind::followsPimStatus) {
    if (attr != PimIntfStatus::attrRoute_ || !change.keyIs<Nivo::IpGenPrefix>()) return;
    Vorn::Hold const keep(this);
    Nivo::IpGenPrefix const s = change.key<Nivo::IpGenPrefix>();
    handleRoute();
    handleRoute(s);
  }
}

template <class Kind>
void BoundaryIntfMachine<Kind>::prefixIntfStatusIs(Vorn::PtrConst<PimIntfStatus> const &status)
  requires Kind::followsPimStatus
{
  if (status == prefixIntfStatus_) return;
  prefixIntfStatus_ = status;
  pimReactor_->notifierIs(status.get());
  if (initialized_) handleIntfStatus();
}

template <class Kind>
std::vector<Nivo::IpGenPrefix> BoundaryIntfMachine<Kind>::sourcePrefixes() const {
  std::vector<Nivo::IpGenPrefix> sources;
  if constexpr (Kind::followsPimStatus) {
    if (prefixIntfStatus_) {
      sources.reserve(prefixIntfStatus_->routeCount());
      for (auto const &[p, route] : prefixIntfStatus_->route()) sources.push_back(route->prefix());
    }
  }
  // A boundary prefix is never left without a pair: while there is no connected prefix, the
  // interface's traffic is dropped from every source.
  if (sources.empty()) sources.push_back(anySource());
  return sources;
}

// --- Boundary prefixes ---

template <class Kind>
void BoundaryIntfMachine<Kind>::handleBoundary(Nivo::IpGenPrefix const &p) {
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:handleBoundary {}", key_, p);
  if (intf_ && intf_->boundary(p))
    doAddPrefix(p);
  else
    doDeletePrefix(p);
}

template <class Kind>
void BoundaryIntfMachine<Kind>::handleBoundary() {
  if (!initialized_ || !intf_) return;
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:handleBoundary all {}", key_, intf_->boundaryCount());
  std::vector<Nivo::IpGenPrefix> prefixes;
  prefixes.reserve(intf_->boundaryCount());
  for (auto const &[p, deny] : intf_->boundary()) prefixes.push_back(p);
  for (auto const &p : prefixes) handleBoundary(p);
}

template <class Kind>
void BoundaryIntfMachine<Kind>::doAddPrefix(Nivo::IpGenPrefix const &b) {
  if (!prefixInfo_.has(b)) prefixInfo_.put(b, PrefixInfo{});
  std::vector<Nivo::IpGenPrefix> sources = sourcePrefixes();
  // The refused pairs are owed whatever the source prefixes are now: one made with 0.0.0.0/0 before
  // the PIM status came would have stayed had the chip taken it.
  for (auto const &s : prefixInfo_.find(b)->refused)
    if (std::find(sources.begin(), sources.end(), s) == sources.end()) sources.push_back(s);
  for (auto const &s : sources) doAddBoundaryPrefixMroute(b, s);
  // With one pair per prefix, a refused prefix leaves no record at all; where connected prefixes
  // come and go, the record stays to pair them with the prefix.
  if constexpr (!Kind::followsPimStatus) {
    if (auto const *info = prefixInfo_.find(b); info && info->sPrefixInfo.empty()) prefixInfo_.erase(b);
  }
}

template <class Kind>
void BoundaryIntfMachine<Kind>::doDeletePrefix(Nivo::IpGenPrefix const &b) {
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:doDeletePrefix {}", key_, b);
  // Under testKill the routes stay programmed, and their records with them.
  if (testKill()) return;
  PrefixInfo info;
  if (!prefixInfo_.take(b, &info)) return;
  for (auto const &[s, pair] : info.sPrefixInfo) deleteRoutes(pair.routeHandle);
}

// --- Source prefixes (the PIM status's connected prefixes) ---

template <class Kind>
void BoundaryIntfMachine<Kind>::handleIntfStatus()
  requires Kind::followsPimStatus
{
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:handleIntfStatus attached {}", key_, prefixIntfStatus_ != nullptr);
  if (!initialized_) return;
  // The pairs of the attached status's routes, or 0.0.0.0/0 where it has none; a detached
  // status's pairs stay until their boundary prefix goes.
  std::vector<Nivo::IpGenPrefix> prefixes;
  prefixes.reserve(prefixInfo_.size());
  for (auto const &[b, info] : prefixInfo_) prefixes.push_back(b);
  for (auto const &b : prefixes) doAddPrefix(b);
}

template <class Kind>
void BoundaryIntfMachine<Kind>::handleRoute()
  requires Kind::followsPimStatus
{
  if (!initialized_ || !prefixIntfStatus_) return;
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:handleRoute all {}", key_, prefixIntfStatus_->routeCount());
  std::vector<Nivo::IpGenPrefix> sources;
  sources.reserve(prefixIntfStatus_->routeCount());
  for (auto const &[p, route] : prefixIntfStatus_->route()) sources.push_back(route->prefix());
  for (auto const &s : sources) handleRoute(s);
}

template <class Kind>
void BoundaryIntfMachine<Kind>::handleRoute(Nivo::IpGenPrefix const &s)
  requires Kind::followsPimStatus
{
  if (!initialized_) return;
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:handleRoute {}", key_, s);
  if (prefixIntfStatus_ && prefixIntfStatus_->routeHas(s)) {
    doAddPrefixMroute(s);
    return;
  }
  doDeletePrefixMroute(s);
  // The last connected prefix went: its boundary prefixes fall back to 0.0.0.0/0.
  if (!prefixIntfStatus_ || prefixIntfStatus_->routeCount() == 0) handleIntfStatus();
}

template <class Kind>
void BoundaryIntfMachine<Kind>::doAddPrefixMroute(Nivo::IpGenPrefix const &s)
  requires Kind::followsPimStatus
{
  std::vector<Nivo::IpGenPrefix> prefixes;
  prefixes.reserve(prefixInfo_.size());
  for (auto const &[b, info] : prefixInfo_) prefixes.push_back(b);
  for (auto const &b : prefixes) doAddBoundaryPrefixMroute(b, s);
}

template <class Kind>
void BoundaryIntfMachine<Kind>::doDeletePrefixMroute(Nivo::IpGenPrefix const &s)
  requires Kind::followsPimStatus
{
  std::vector<Nivo::IpGenPrefix> prefixes;
  prefixes.reserve(prefixInfo_.size());
  for (auto const &[b, info] : prefixInfo_) prefixes.push_back(b);
  for (auto const &b : prefixes) doDeleteBoundaryPrefixMroute(b, s);
}

// --- One pair on the chips ---

template <class Kind>
void BoundaryIntfMachine<Kind>::doAddBoundaryPrefixMroute(Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s) {
  auto const *info = prefixInfo_.find(b);
  if (!info || info->sPrefixInfo.has(s)) return;
  Routing::Multicast::Fib::IpGenRouteKey const key = routeKey(s, b);
  auto const &chips = Kind::chips(*fabric_);
  RouteHandles handles;
  handles.reserve(chips.size());
  for (auto const &[chipName, chip] : chips) {
    Kind::allocateRoute(*chip, key, vlanId_);
    RouteHandle const handle = chip->routeHandle();
    if (handle.isNull()) {
      refused(b, s, *chip, handles);
      return;
    }
    chip->doSetBridgeAction(handle, false);
    chip->doActivateRoute(handle);
    handles.emplace_back(chip, handle);
  }
  // The chips are called with no record in hand: records move when the collection changes.
  auto *record = prefixInfo_.findMutable(b);
  if (!record) {
    deleteRoutes(handles);
    return;
  }
  record->refused.erase(s);
  record->sPrefixInfo.put(s, SPrefixInfo{std::move(handles)});
}

template <class Kind>
void BoundaryIntfMachine<Kind>::refused(Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s, Chip const &chip,
                                        RouteHandles &allocated) {
  // Read before the undo, which may give the chip room back.
  bool const flagStillTrue = Kind::roomLeft(chip);
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:doAddBoundaryPrefixMroute Failed to allocate tcam entry in chip {}", key_,
         chip.index());
  FLTRACE(BoundaryTrace::ring<Kind>(), 2,
          "doAddBoundaryPrefixMroute: Failed to allocate tcam entry for key: %s %s vlanId: %s in chip: %s", s, b,
          vlanId_.value(), chip.index());
  if (parentSm_) parentSm_->resourceDomain().raiseFull();
  // All or nothing: the pair's routes on the earlier chips go, and no record is kept; the pair
  // stays owed for the retry.
  deleteRoutes(allocated);
  allocated.clear();
  if (auto *record = prefixInfo_.findMutable(b)) record->refused.insert(s);
  if (parentSm_) parentSm_->intfRefused(key_, flagStillTrue);
}

template <class Kind>
void BoundaryIntfMachine<Kind>::doDeleteBoundaryPrefixMroute(Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s) {
  auto *info = prefixInfo_.findMutable(b);
  if (!info) return;
  // A pair that goes is owed no more, made or refused.
  info->refused.erase(s);
  SPrefixInfo pair;
  if (!info->sPrefixInfo.take(s, &pair)) return;
  deleteRoutes(pair.routeHandle);
}

// --- Life ---

template <class Kind>
void BoundaryIntfMachine<Kind>::handleInitialized() {
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:handleInitialized vlan {}", key_, vlanId_.value());
  initialized_ = true;
  handleBoundary();
}

template <class Kind>
void BoundaryIntfMachine<Kind>::handleDel() {
  DTRACE(BoundaryTrace::debug<Kind>(), 8, "{}:handleDel prefixes {}", key_, prefixInfo_.size());
  if (testKill()) return;
  // Every record, also one whose prefix left the boundary unseen (notifications off).
  while (!prefixInfo_.empty()) {
    Nivo::IpGenPrefix const b = prefixInfo_.firstKey();
    doDeletePrefix(b);
  }
  if (parentSm_) parentSm_->unprogrammedIntfDel(key_);
}

template class BoundaryIntfMachine<SyncBoundaryChips>;
template class BoundaryIntfMachine<AsyncBoundaryChips>;

}  // namespace Fanorel
