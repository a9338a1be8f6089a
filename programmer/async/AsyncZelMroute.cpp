// The route reactor's state: chip states with their make-before-break pairs, and the reactors on
// chip states, sub-routes and transactions.

#include "programmer/async/AsyncZelMroute.h"

#include <vector>

#include "programmer/async/AsyncTrace.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {
// Keeps, for each chip a route is on, the handles and output sets in force next to those being
// brought in, and carries transaction results to the route's handlers. A chip state owns one main
// route plus sub-routes: fastdrop per VLAN, and single notify, static fastdrop and FRR slots.
// Reactors mirror that tree, so storing a transaction or sub-route in the state creates, repoints
// or retires the matching reactor. A result travels up from the transaction reactor through its
// owner to ZelMroute. New values are precommitted first and then committed or reverted. On
// removal, handles must be deleted on the chip before the state is detached.
auto *const th = AsyncTrace::debug();
}  // namespace

using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;
using VlanInfo = ZelMroute::VlanInfo;
using NestedSm_ChipInfo = ZelMroute::NestedSm_ChipInfo;
using ZelSubRoute = ZelMroute::ZelSubRoute;
using ZelXact = ZelMroute::ZelXact;
using XactReactors = ZelMroute::XactReactors;

// ---- ChipInfo

ChipInfo::ChipInfo(Vorn::Ptr<AsyncSwitchChip> chip, RouteKeyType routeType)
    : chip_(std::move(chip)), index_(chip_->index()), routeType_(routeType) {}

ChipInfo::~ChipInfo() {
  fastdropDelAll();
  notifyDel();
  staticFastdropDel();
  frrDel();
}

// Repeated calls for one VLAN return the same state, so the handle and transactions it holds
// survive.
Vorn::Ptr<VlanInfo> ChipInfo::fastdropIs(std::uint16_t vlan) {
  if (auto present = fastdrop_.get(vlan)) return present;
  auto fresh = Vorn::make<VlanInfo>(vlan);
  fastdrop_.set(vlan, fresh);
  return fresh;
}

// A slot holds one VLAN at a time. With VLAN 10 present, asking for 10 returns that state without
// a notification, while asking for 20 replaces it. A caller that still needs the old route handle
// must take it before this call.
Vorn::Ptr<VlanInfo> ChipInfo::sideRouteIs(Vorn::Ptr<VlanInfo> &slot, std::uint16_t vlan, Zel::AttrId attr) {
  if (slot && slot->vlan() == vlan) return slot;
  // The old sub-route's chip route is the pass's to delete, not this setter's.
  slot = Vorn::make<VlanInfo>(vlan);
  // Notified after the slot is filled, because the reactor reads the slot to learn what to follow.
  Zel::Notifier::notify(attr);
  return slot;
}

// The slot is emptied before the notification, so the reactor finds null and retires its sub-route
// reactor. The returned pointer keeps the old state alive for a caller that still needs its
// handle.
Vorn::Ptr<VlanInfo> ChipInfo::sideRouteDel(Vorn::Ptr<VlanInfo> &slot, Zel::AttrId attr) {
  auto old = std::exchange(slot, nullptr);
  if (old) Zel::Notifier::notify(attr);
  return old;
}

// Fastdrop has no single slot but one state per VLAN, so it yields null here and must be looked up
// by VLAN.
VlanInfo *ChipInfo::sideRoute(SubRoute kind) const noexcept {
  switch (kind) {
    case SubRoute::notify: return notify_.get();
    case SubRoute::staticFastdrop: return staticFastdrop_.get();
    case SubRoute::frr: return frr_.get();
    case SubRoute::fastdrop: return nullptr;
  }
  return nullptr;
}

Vorn::Ptr<VlanInfo> ChipInfo::sideRouteIs(SubRoute kind, std::uint16_t vlan) {
  switch (kind) {
    case SubRoute::notify: return notifyIs(vlan);
    case SubRoute::staticFastdrop: return staticFastdropIs(vlan);
    case SubRoute::frr: return frrIs(vlan);
    case SubRoute::fastdrop: break;
  }
  // Reached for fastdrop, which cannot be created without its own per-VLAN call; callers must
  // expect null for that kind.
  return nullptr;
}

Vorn::Ptr<VlanInfo> ChipInfo::sideRouteDel(SubRoute kind) {
  switch (kind) {
    case SubRoute::notify: return notifyDel();
    case SubRoute::staticFastdrop: return staticFastdropDel();
    case SubRoute::frr: return frrDel();
    case SubRoute::fastdrop: break;
  }
  return nullptr;
}

// Visits each distinct non-null handle once. With 5 as the old handle, 7 as the current one and 7
// again in the FRR sub-route, fn sees 5 and then 7. Without the duplicate test, deleteRouteHandles
// would delete 7 twice.
void ChipInfo::forEachRouteHandle(std::function<void(RouteHandle)> const &fn) const {
  std::vector<RouteHandle> seen;
  auto visit = [&](RouteHandle h) {
    if (h.isNull()) return;
    for (auto s : seen)
      if (s == h) return;
    seen.push_back(h);
    fn(h);
  };
  visit(oldRpfRouteHandle_);
  visit(rpfRouteHandle_);
  for (auto const *side : {notify_.get(), staticFastdrop_.get(), frr_.get()})
    if (side) visit(side->routeHandle());
  for (auto const &[vlan, info] : fastdrop_) visit(info->routeHandle());
}

void ChipInfo::deleteRouteHandles() {
  // The chip deletes come before the fields are nulled, as the fields are where the handles are
  // read from.
  forEachRouteHandle([this](RouteHandle h) { doDelete(h); });
  oldRpfRouteHandleIs(RouteHandle());
  rpfRouteHandleIs(RouteHandle());
  for (auto *side : {notify_.get(), staticFastdrop_.get(), frr_.get()})
    if (side) side->routeHandleIs(RouteHandle());
  for (auto const &[vlan, info] : fastdrop_) info->routeHandleIs(RouteHandle());
}

// Forgets the main route without asking the chip to delete anything, so handles that still exist
// there must be deleted or kept elsewhere beforehand. The sub-routes and their handles stay as
// they are.
void ChipInfo::mainRouteClear() {
  oldRpfRouteHandleIs(RouteHandle());
  rpfRouteHandleIs(RouteHandle());
  rpfRouteHandleCommittedIs(false);
  mtableOifSetPending_ = false;
  mtableOifSetIs(nullptr);
  oldMtableOifSetIs(nullptr);
  mtableOifSetCommittedIs(false);
  oifAllocXactIs(nullptr);
  setIngressXactIs(nullptr);
}

void ChipInfo::doDelete(RouteHandle rh) {
  if (chip_->needIngressProgramming(routeType_)) {
    DTRACE(th, 9, "doDeleteRoute {} on {}", rh.value(), chip_->name());
    chip_->doDeleteRoute(rh);
    return;
  }
  // On such a chip the route exists only as its output set.
  mtableOifSetIs(nullptr);
}

// Brings in a new handle while the one in force is held as the old one. With 5 in force, a
// precommit of 7 gives old 5 and current 7. A precommit of 9 before the commit deletes 7 and
// leaves old 5 and current 9.
void ChipInfo::rpfRouteHandlePrecommit(RouteHandle rh) {
  if (oldRpfRouteHandle_.isNull()) {
    oldRpfRouteHandleIs(rpfRouteHandle_);
    rpfRouteHandleIs(rh);
    rpfRouteHandleCommittedIs(false);
    return;
  }
  // A held old handle means an open change, so the committed flag must be off at this point.
  ZEL_ASSERT(!rpfRouteHandleCommitted());
  // The intermediate handle never forwarded: it goes; the handle in force stays held.
  if (!rpfRouteHandle_.isNull() && rpfRouteHandle_ != rh) doDelete(rpfRouteHandle_);
  rpfRouteHandleIs(rh);
}

// Ends the change in favour of the new handle. With old 5 and current 9, 5 is deleted on the chip
// and 9 remains. If both are the same handle, nothing is deleted, since that route is still in
// use.
void ChipInfo::rpfRouteHandleCommit() {
  if (!oldRpfRouteHandle_.isNull()) {
    if (oldRpfRouteHandle_ != rpfRouteHandle_) doDelete(oldRpfRouteHandle_);
    oldRpfRouteHandleIs(RouteHandle());
  }
  rpfRouteHandleCommittedIs(true);
}

// Ends the change in favour of the old handle: with old 5 and current 9, 9 is deleted and 5
// becomes current and committed again. Without an open change it does nothing, so the handle in
// force cannot be lost.
void ChipInfo::rpfRouteHandleRevert() {
  if (rpfRouteHandleCommitted_) return;
  if (!rpfRouteHandle_.isNull() && rpfRouteHandle_ != oldRpfRouteHandle_) doDelete(rpfRouteHandle_);
  rpfRouteHandleIs(oldRpfRouteHandle_);
  oldRpfRouteHandleIs(RouteHandle());
  rpfRouteHandleCommittedIs(true);
}

void ChipInfo::mtableOifSetPrecommit(Vorn::Ptr<MtableOifSet> const &oifSet) {
  // With a change already pending, the set in force stays held; the intermediate one is dropped.
  if (!mtableOifSetPending_) oldMtableOifSetIs(mtableOifSet_);
  mtableOifSetPending_ = true;
  mtableOifSetIs(oifSet);
  mtableOifSetCommittedIs(false);
}

// Letting go of the old set gives up this state's hold on it, so this belongs after the chip's
// route has moved to the new set.
void ChipInfo::mtableOifSetCommit() {
  mtableOifSetPending_ = false;
  oldMtableOifSetIs(nullptr);
  mtableOifSetCommittedIs(true);
}

void ChipInfo::mtableOifSetRevert() {
  if (mtableOifSetCommitted_) return;
  mtableOifSetPending_ = false;
  // The old set may be null, which puts the route back to having no set. The current set must be
  // restored before the old pointer is cleared.
  mtableOifSetIs(oldMtableOifSet_);
  oldMtableOifSetIs(nullptr);
  mtableOifSetCommittedIs(true);
}

// ---- ZelXact and XactReactors

void ZelXact::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Tumo::Xact::attrResult_) handle();
}

// The result is not examined here: the owner is told which step changed and its handler reads the
// transaction. The reactor holds itself because that handler may drop it from its slot during the
// call.
void ZelXact::handle() {
  if (isZombie() || !owner_ || !xact()) return;
  Vorn::Hold keep(this);
  owner_->xactChanged(step_);
}

void XactReactors::is(XactStep step, XactPtr const &xact, ZelXact::Owner *owner, Zel::NotifieeConst const &parent) {
  auto &slot = slot_[index(step)];
  // Storing the same transaction again does nothing, so its result is not handled a second time.
  if (slot && slot->xact() == xact.get()) return;
  if (!xact) {
    del(step);
    return;
  }
  if (!slot) {
    slot = Vorn::make<ZelXact>(owner, step);
    // The zombie and active states are settled before the reactor is pointed at the transaction,
    // so that the immediate handler run already obeys them.
    if (parent.isZombie()) slot->zelDoZombieReactors(true);
    slot->notificationActiveIs(!parent.isZombie());
  }
  // Pointing runs the handler at once: a transaction already finished is handled here.
  Vorn::Ptr<ZelXact> keep = slot;
  keep->notifierIs(xact.get());
}

// The slot is emptied first, so a nested call finds nothing left to remove. The transaction is
// taken before the reactor is cut off and is returned, which lets the caller keep it alive. An
// empty slot returns null.
ZelMroute::XactPtr XactReactors::del(XactStep step) {
  auto old = std::exchange(slot_[index(step)], nullptr);
  if (!old) return {};
  XactPtr xact(old->xact());
  old->zelDoZombieReactors(true);
  old->ownerDel();
  old->notificationActiveIs(false);
  return xact;
}

void XactReactors::delAll() {
  del(XactStep::oifAlloc);
  del(XactStep::setIngress);
}

void XactReactors::notificationActiveIs(bool on) {
  // Switching on skips zombies, which must stay silent; switching off reaches every reactor
  // present.
  for (auto const &x : slot_)
    if (x) x->notificationActiveIs(on && !x->isZombie());
}

void XactReactors::zombieIs(bool zombie) {
  for (auto const &x : slot_)
    if (x) x->zelDoZombieReactors(zombie);
}

// ---- NestedSm_ChipInfo

NestedSm_ChipInfo::NestedSm_ChipInfo(ZelMroute *zelMroute, Vorn::Ptr<AsyncSwitchChip> const &chip,
                                     RouteKeyType routeType)
    : XactHolder(Vorn::make<ChipInfo>(chip, routeType).get()), zelMroute_(zelMroute) {
  // Virtual calls made while the base class is constructed do not reach this class, so the initial
  // state is read here.
  followChipInfo();
}

NestedSm_ChipInfo::~NestedSm_ChipInfo() {
  xacts_.delAll();
  fastdropDelAll();
  notifyDel();
  staticFastdropDel();
  frrDel();
}

// Brings all reactors in line with the chip state in one go, whereas onAttribute does it for a
// single change. The state is held throughout, because following a finished transaction runs its
// handler at once.
void NestedSm_ChipInfo::followChipInfo() {
  auto *ci = chipInfo();
  if (!ci) return;
  Vorn::Ptr<ChipInfo> keep(ci);
  oifAllocXactIs(ci->oifAllocXact());
  setIngressXactIs(ci->setIngressXact());
  for (auto const &[vlan, info] : ci->fastdrop()) fastdropIs(info);
  // Reactors for VLANs no longer in the state are listed first, as fastdropDel removes from the
  // map being walked.
  std::vector<std::uint16_t> gone;
  for (auto const &[vlan, r] : fastdrop_)
    if (!ci->fastdrop(vlan)) gone.push_back(vlan);
  for (auto vlan : gone) fastdropDel(vlan);
  notifyIs(Vorn::Ptr<VlanInfo>(ci->notify()));
  staticFastdropIs(Vorn::Ptr<VlanInfo>(ci->staticFastdrop()));
  frrIs(Vorn::Ptr<VlanInfo>(ci->frr()));
}

void NestedSm_ChipInfo::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (isZombie()) return;
  auto *ci = chipInfo();
  if (!ci) return;
  if (attr == ChipInfo::attrOifAllocXact_) {
    oifAllocXactIs(ci->oifAllocXact());
  } else if (attr == ChipInfo::attrSetIngressXact_) {
    setIngressXactIs(ci->setIngressXact());
  } else if (attr == ChipInfo::attrFastdrop_ && change.hasKey()) {
    // The key says which VLAN changed but not how, so the state is looked up again: present means
    // follow it, missing means retire its reactor.
    auto const vlan = change.key<std::uint16_t>();
    if (auto info = ci->fastdrop(vlan))
      fastdropIs(info);
    else
      fastdropDel(vlan);
  } else if (attr == ChipInfo::attrNotify_) {
    notifyIs(Vorn::Ptr<VlanInfo>(ci->notify()));
  } else if (attr == ChipInfo::attrStaticFastdrop_) {
    staticFastdropIs(Vorn::Ptr<VlanInfo>(ci->staticFastdrop()));
  } else if (attr == ChipInfo::attrFrr_) {
    frrIs(Vorn::Ptr<VlanInfo>(ci->frr()));
  }
}

// The reactor, chip state and route reactor are all held for the call, since the route's handler
// may remove this chip state and with it the reactor it was called from.
void NestedSm_ChipInfo::xactChanged(XactStep step) {
  Vorn::Ptr<NestedSm_ChipInfo> keep(this);
  Vorn::Ptr<ChipInfo> ci(chipInfo());
  Vorn::Ptr<ZelMroute> zm(zelMroute_);
  if (!ci || !zm) return;
  if (step == XactStep::oifAlloc)
    zm->handleOifAllocXact(*ci);
  else
    zm->handleSetIngressXact(*ci);
}

ZelSubRoute *NestedSm_ChipInfo::fastdrop(std::uint16_t vlan) const {
  auto const *r = fastdrop_.find(vlan);
  return r ? r->get() : nullptr;
}

Vorn::Ptr<ZelSubRoute> NestedSm_ChipInfo::subRouteMake(Vorn::Ptr<VlanInfo> const &vlanInfo, SubRoute kind) {
  auto r = Vorn::make<ZelSubRoute>(this, kind);
  if (isZombie()) r->zelDoZombieReactors(true);
  // The sub-route state lives only through this reactor: it listens whatever the route does.
  r->notificationActiveIs(!isZombie());
  // Pointing comes last, after the zombie and active states are set, so that transactions already
  // stored in the sub-route are followed under the right state.
  r->notifierIs(vlanInfo.get());
  return r;
}

void NestedSm_ChipInfo::subRouteRetire(Vorn::Ptr<ZelSubRoute> const &r) {
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notificationActiveIs(false);
}

// A known VLAN keeps its reactor and only changes what it points at. Null is an error here, while
// sideRouteIs takes null as the request to retire the slot.
void NestedSm_ChipInfo::fastdropIs(Vorn::Ptr<VlanInfo> const &vlanInfo) {
  if (!vlanInfo)
    throw Zel::NullArgumentException("AsyncMrouteSm::ZelMroute::NestedSm_ChipInfo", "fastdrop", "vlanInfo");
  if (auto *present = fastdrop(vlanInfo->vlan())) {
    Vorn::Ptr<ZelSubRoute> keep(present);
    keep->notifierIs(vlanInfo.get());
    return;
  }
  fastdrop_.put(vlanInfo->vlan(), subRouteMake(vlanInfo, SubRoute::fastdrop));
}

void NestedSm_ChipInfo::fastdropDel(std::uint16_t vlan) {
  Vorn::Ptr<ZelSubRoute> r;
  // A VLAN without a reactor is ignored, so repeated deletes do no harm.
  if (fastdrop_.take(vlan, &r)) subRouteRetire(r);
}

void NestedSm_ChipInfo::fastdropDelAll() {
  std::vector<std::uint16_t> vlans;
  for (auto const &[vlan, r] : fastdrop_) vlans.push_back(vlan);
  for (auto vlan : vlans) fastdropDel(vlan);
}

void NestedSm_ChipInfo::sideRouteIs(Vorn::Ptr<ZelSubRoute> &slot, Vorn::Ptr<VlanInfo> const &vlanInfo, SubRoute kind) {
  if (!vlanInfo) {
    // The slot is emptied before the reactor is retired, so a nested look at it finds null.
    if (auto old = std::exchange(slot, nullptr)) subRouteRetire(old);
    return;
  }
  if (slot) {
    Vorn::Ptr<ZelSubRoute> keep(slot);
    keep->notifierIs(vlanInfo.get());
    return;
  }
  slot = subRouteMake(vlanInfo, kind);
}

void NestedSm_ChipInfo::cascadeNotificationActive(bool on) {
  xacts_.notificationActiveIs(on);
  // A zombie sub-route reactor is left off even when its parent is switched on.
  for (auto const &[vlan, r] : fastdrop_) r->notificationActiveIs(on && !r->isZombie());
  for (auto const *r : {notify_.get(), staticFastdrop_.get(), frr_.get()})
    if (r) const_cast<ZelSubRoute *>(r)->notificationActiveIs(on && !r->isZombie());
}

void NestedSm_ChipInfo::cascadeZombie(bool zombie) {
  xacts_.zombieIs(zombie);
  for (auto const &[vlan, r] : fastdrop_) r->zelDoZombieReactors(zombie);
  for (auto *r : {notify_.get(), staticFastdrop_.get(), frr_.get()})
    if (r) r->zelDoZombieReactors(zombie);
}

// ---- ZelSubRoute

void ZelSubRoute::followVlanInfo() {
  auto *info = vlanInfo();
  if (!info) {
    // With no sub-route state to follow, transaction reactors left over from the previous one are
    // retired, so their results no longer reach the route.
    xacts_.delAll();
    return;
  }
  Vorn::Ptr<VlanInfo> keep(info);
  oifAllocXactIs(info->oifAllocXact());
  setIngressXactIs(info->setIngressXact());
}

void ZelSubRoute::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie() || !vlanInfo()) return;
  if (attr == VlanInfo::attrOifAllocXact_)
    oifAllocXactIs(vlanInfo()->oifAllocXact());
  else if (attr == VlanInfo::attrSetIngressXact_)
    setIngressXactIs(vlanInfo()->setIngressXact());
}

// The result climbs two levels, to the chip's reactor and on to the route's, together with the
// sub-route kind, the chip state and the VLAN state. Each is held locally, because the handler may
// take the whole branch down.
void ZelSubRoute::xactChanged(XactStep step) {
  Vorn::Ptr<ZelSubRoute> keep(this);
  Vorn::Ptr<VlanInfo> info(vlanInfo());
  if (!owner_ || !info) return;
  Vorn::Ptr<NestedSm_ChipInfo> owner(owner_);
  Vorn::Ptr<ChipInfo> ci(owner->chipInfo());
  Vorn::Ptr<ZelMroute> zm(owner->zelMroute());
  if (!ci || !zm) return;
  zm->handleSubRouteXact(kind_, step, *ci, *info);
}

// ---- ZelMroute

ZelMroute::ZelMroute(Vorn::PtrConst<Mroute> const &mroute, AsyncMrouteSm *asyncMrouteSm)
    : Zel::NotifieeConst(mroute.get()), asyncMrouteSm_(asyncMrouteSm), key_(mroute ? mroute->key() : RouteKey()) {
  // The first pass runs inside the constructor, before the reactor is switched on, so chip states
  // can already exist when construction ends.
  if (mroute) handleChange();
}

ZelMroute::~ZelMroute() {
  // A killed programmer leaves every route on its chips, as an agent that died would: only the
  // links go, and the chips keep the sets their routes point at.
  if (killed_) {
    chipInfoDelAll();
    return;
  }
  // The programmer retires a reactor (handleDel) before it lets it go. What is left goes the one
  // sound way, the handles first.
  dropChipStates();
}

void ZelMroute::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  // Only a new version starts a pass; other attribute changes of the route have no effect until
  // the version moves.
  if (attr == Mroute::attrVersion_ && !isZombie()) handleChange();
}

void ZelMroute::postRepoint() {
  // A new route object under the key is reprogrammed over the present state; its hardware is
  // not torn down first, so the route stays programmed.
  if (mroute() && !isZombie()) handleChange();
}

void ZelMroute::cascadeNotificationActive(bool on) {
  for (Zel::Cursor<ChipInfoMap> c(chipInfo_); !c.done(); c.advance()) c.entry().second->notificationActiveIs(on);
}

void ZelMroute::cascadeZombie(bool zombie) {
  for (Zel::Cursor<ChipInfoMap> c(chipInfo_); !c.done(); c.advance()) c.entry().second->zelDoZombieReactors(zombie);
}

// Only entering the zombie state removes the route: leaving it again must not delete twice.
void ZelMroute::handleZombieChange(bool zombie) {
  if (zombie) handleDel();
}

ChipInfo *ZelMroute::chipInfo(std::uint32_t index) const {
  auto *nested = nestedChipInfo(index);
  return nested ? nested->chipInfo() : nullptr;
}

ChipInfo *ZelMroute::firstChipInfo() const {
  // Null when the route is on no chip; callers such as the verification must test for it.
  return chipInfo_.empty() ? nullptr : chipInfo_.begin()->second->chipInfo();
}

// Each entry holds a reference, so a caller can walk the list while chip states are removed from
// the map.
std::vector<Vorn::Ptr<ChipInfo>> ZelMroute::chipInfoSnapshot() const {
  std::vector<Vorn::Ptr<ChipInfo>> states;
  states.reserve(chipInfo_.size());
  for (auto const &[index, nested] : chipInfo_) states.emplace_back(nested->chipInfo());
  return states;
}

NestedSm_ChipInfo *ZelMroute::nestedChipInfo(std::uint32_t index) const {
  auto const *n = chipInfo_.find(index);
  return n ? n->get() : nullptr;
}

ChipInfo *ZelMroute::chipInfoIs(Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType) {
  if (!chip) throw Zel::NullArgumentException("AsyncMrouteSm::ZelMroute", "chipInfo", "chip");
  if (auto *present = chipInfo(chip->index())) {
    // The index identifies the chip state, and its chip and route type are fixed for life. A
    // different chip object under a used index, or another route type, throws instead of silently
    // replacing state whose handles belong to the first.
    if (present->chip() != chip.get()) throw Zel::ReinstantiationException("ChipInfo", "chipInfo", "chip");
    if (present->routeType() != routeType) throw Zel::ReinstantiationException("ChipInfo", "chipInfo", "routeType");
    return present;
  }
  auto nested = Vorn::make<NestedSm_ChipInfo>(this, chip, routeType);
  // The chip state lives only through its reactor, which must see every transaction stored in
  // it, also during a pass that runs before the route reactor itself is switched on.
  nested->notificationActiveIs(true);
  chipInfo_.put(chip->index(), nested);
  if (isZombie()) nested->zelDoZombieReactors(true);
  return nested->chipInfo();
}

Vorn::Ptr<ChipInfo> ZelMroute::chipInfoDel(std::uint32_t index) {
  Vorn::Ptr<NestedSm_ChipInfo> nested;
  if (!chipInfo_.take(index, &nested)) return {};
  // The state is taken before its reactor is detached, so it outlives the reactor as long as the
  // caller holds the result. No chip route is deleted here.
  Vorn::Ptr<ChipInfo> chipInfo(nested->chipInfo());
  nested->zelDoZombieReactors(true);
  nested->ownerDel();
  nested->notificationActiveIs(false);
  return chipInfo;
}

void ZelMroute::dropChipStates() {
  auto const states = chipInfoSnapshot();
  for (auto const &ci : states) {
    // Must come before chipInfoDel, since the handles exist only in this state; dropping it first
    // would leave routes on the chip that nobody could delete.
    ci->deleteRouteHandles();
    chipInfoDel(ci->index());
  }
}

// Detaches all chip states and leaves their routes on the chips, which is what the destructor of a
// killed programmer relies on. The indexes are copied first because chipInfoDel removes from the
// map.
void ZelMroute::chipInfoDelAll() {
  std::vector<std::uint32_t> indexes;
  for (auto const &[index, nested] : chipInfo_) indexes.push_back(index);
  for (auto index : indexes) chipInfoDel(index);
}

}  // namespace Fanorel
