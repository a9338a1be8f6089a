#include "programmer/async/AsyncZelMroute.h"

#include <vector>

#include "programmer/async/AsyncMrouteRootSm.h"
#include "programmer/async/AsyncTrace.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
}  // namespace

using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;
using NestedSm_ChipInfo = ZelMroute::NestedSm_ChipInfo;

// ---- ChipInfo

ChipInfo::ChipInfo(Vorn::Ptr<AsyncSwitchChip> chip, RouteKeyType routeType)
    : chip_(std::move(chip)), index_(chip_->index()), routeType_(routeType) {}

ChipInfo::~ChipInfo() {
  fastdropDelAll();
  notifyDel();
  staticFastdropDel();
  frrDel();
}

Vorn::Ptr<ChipInfo::VlanInfo> ChipInfo::fastdropIs(std::uint16_t vlan) {
  if (auto present = fastdrop_.get(vlan)) return present;
  auto fresh = Vorn::make<VlanInfo>(vlan);
  fastdrop_.set(vlan, fresh);
  return fresh;
}

Vorn::Ptr<ChipInfo::VlanInfo> ChipInfo::sideRouteIs(Vorn::Ptr<VlanInfo> &slot, std::uint16_t vlan, Zel::AttrId attr) {
  if (slot && slot->vlan() == vlan) return slot;
  // The old sub-route's chip route is the pass's to delete, not this setter's.
  slot = Vorn::make<VlanInfo>(vlan);
  Zel::Notifier::notify(attr);
  return slot;
}

Vorn::Ptr<ChipInfo::VlanInfo> ChipInfo::sideRouteDel(Vorn::Ptr<VlanInfo> &slot, Zel::AttrId attr) {
  auto old = std::exchange(slot, nullptr);
  if (old) Zel::Notifier::notify(attr);
  return old;
}

void ChipInfo::forEachRouteHandle(std::function<void(RouteHandle)> const &fn) const {
  std::vector<RouteHandle> seen;
  auto visit = [&](RouteHandle h) {
    if (h.isNull()) return;
    for (auto s : seen)
      if (s == h) return;
    seen.push_back(h);
    fn(h);
  };
  visit(rpfRouteHandle_);
  visit(oldRpfRouteHandle_);
  for (auto const &[vlan, info] : fastdrop_) visit(info->routeHandle());
  for (auto const *side : {notify_.get(), staticFastdrop_.get(), frr_.get()})
    if (side) visit(side->routeHandle());
}

// ---- NestedSm_ChipInfo::ZelXact

NestedSm_ChipInfo::ZelXact::ZelXact(XactPtr const &xact, NestedSm_ChipInfo *owner, Kind kind)
    : Zel::NotifieeConst(xact.get()), owner_(owner), kind_(kind) {}

void NestedSm_ChipInfo::ZelXact::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Tumo::Xact::attrResult_) handle();
}

void NestedSm_ChipInfo::ZelXact::handle() {
  if (isZombie() || !owner_ || !xact()) return;
  auto *zelMroute = owner_->zelMroute();
  auto *chipInfo = owner_->chipInfo();
  if (!zelMroute || !chipInfo) return;
  Vorn::Hold keep(this);
  if (kind_ == Kind::oifAlloc)
    zelMroute->handleOifAllocXact(*chipInfo);
  else
    zelMroute->handleSetIngressXact(*chipInfo);
}

// ---- NestedSm_ChipInfo

NestedSm_ChipInfo::NestedSm_ChipInfo(ZelMroute *zelMroute, Vorn::Ptr<AsyncSwitchChip> const &chip,
                                     RouteKeyType routeType)
    : Zel::NotifieeConst(Vorn::make<ChipInfo>(chip, routeType).get()), zelMroute_(zelMroute) {}

NestedSm_ChipInfo::~NestedSm_ChipInfo() {
  for (auto *slot : {&oifAllocXact_, &setIngressXact_})
    if (*slot) {
      (*slot)->ownerDel();
      (*slot)->notificationActiveIs(false);
    }
}

void NestedSm_ChipInfo::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie()) return;
  auto *ci = chipInfo();
  if (!ci) return;
  if (attr == ChipInfo::attrOifAllocXact_)
    oifAllocXactIs(ci->oifAllocXact());
  else if (attr == ChipInfo::attrSetIngressXact_)
    setIngressXactIs(ci->setIngressXact());
}

void NestedSm_ChipInfo::xactIs(Vorn::Ptr<ZelXact> &slot, XactPtr const &xact, ZelXact::Kind kind) {
  if (slot && slot->xact() == xact.get()) return;
  if (!xact) {
    xactDel(slot);
    return;
  }
  if (!slot) {
    slot = Vorn::make<ZelXact>(nullptr, this, kind);
    slot->notificationActiveIs(true);
    if (isZombie()) slot->zelDoZombieReactors(true);
  }
  // Pointing runs the handler at once: a transaction already finished is handled here.
  Vorn::Ptr<ZelXact> keep = slot;
  keep->notifierIs(xact.get());
}

ZelMroute::XactPtr NestedSm_ChipInfo::xactDel(Vorn::Ptr<ZelXact> &slot) {
  auto old = std::exchange(slot, nullptr);
  if (!old) return {};
  XactPtr xact(old->xact());
  old->zelDoZombieReactors(true);
  old->ownerDel();
  old->notificationActiveIs(false);
  return xact;
}

void NestedSm_ChipInfo::cascadeNotificationActive(bool on) {
  for (auto *x : {oifAllocXact_.get(), setIngressXact_.get()})
    if (x) x->notificationActiveIs(on && !x->isZombie());
}

void NestedSm_ChipInfo::cascadeZombie(bool zombie) {
  for (auto *x : {oifAllocXact_.get(), setIngressXact_.get()})
    if (x) x->zelDoZombieReactors(zombie);
}

// ---- ZelMroute

ZelMroute::ZelMroute(Vorn::PtrConst<Mroute> const &mroute, AsyncMrouteSm *asyncMrouteSm)
    : Zel::NotifieeConst(mroute.get()), asyncMrouteSm_(asyncMrouteSm), key_(mroute ? mroute->key() : RouteKey()) {
  if (mroute) handleChange();
}

ZelMroute::~ZelMroute() {
  // The programmer retires a reactor (handleDel) before it lets it go; here only the links go.
  for (auto const &[index, nested] : chipInfo_) {
    nested->ownerDel();
    nested->notificationActiveIs(false);
  }
  chipInfo_.clear();
}

void ZelMroute::onAttribute(Zel::AttrId attr, Zel::Change const &) {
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

void ZelMroute::handleZombieChange(bool) { handleDel(); }

void ZelMroute::reasonIs(MrouteFailureReason reason) {
  if (reason == reason_) return;
  reason_ = reason;
  if (!asyncMrouteSm_) return;
  if (reason_.value() != 0)
    asyncMrouteSm_->failedMrouteIs(FailedMroute(key_, Vorn::Ptr<ZelMroute>(this)));
  else
    asyncMrouteSm_->failedMrouteDel(key_);
}

ChipInfo *ZelMroute::chipInfo(std::uint32_t index) const {
  auto *nested = nestedChipInfo(index);
  return nested ? nested->chipInfo() : nullptr;
}

NestedSm_ChipInfo *ZelMroute::nestedChipInfo(std::uint32_t index) const {
  auto const *n = chipInfo_.find(index);
  return n ? n->get() : nullptr;
}

ChipInfo *ZelMroute::chipInfoIs(Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType) {
  if (!chip) throw Zel::NullArgumentException("AsyncMrouteSm::ZelMroute", "chipInfo", "chip");
  if (auto *present = chipInfo(chip->index())) return present;
  auto nested = Vorn::make<NestedSm_ChipInfo>(this, chip, routeType);
  if (isZombie()) nested->zelDoZombieReactors(true);
  nested->notificationActiveIs(notificationActive() && !isZombie());
  chipInfo_.put(chip->index(), nested);
  return nested->chipInfo();
}

Vorn::Ptr<ChipInfo> ZelMroute::chipInfoDel(std::uint32_t index) {
  Vorn::Ptr<NestedSm_ChipInfo> nested;
  if (!chipInfo_.take(index, &nested)) return {};
  Vorn::Ptr<ChipInfo> chipInfo(nested->chipInfo());
  nested->zelDoZombieReactors(true);
  nested->ownerDel();
  nested->notificationActiveIs(false);
  return chipInfo;
}

void ZelMroute::chipInfoDelAll() {
  std::vector<std::uint32_t> indexes;
  for (auto const &[index, nested] : chipInfo_) indexes.push_back(index);
  for (auto index : indexes) chipInfoDel(index);
}

void ZelMroute::handleChange() {
  auto *sm = asyncMrouteSm_;
  if (!sm || isZombie() || !mroute()) return;
  DTRACE(th, 7, "handleChange {}", key_.pretty());
  if (mroute()->version() == 0) return;
  if (!sm->reviewConfig() || sm->reviewConfig()->reviewFreq() == MrouteReviewFreq::mrouteReviewDisabled) {
    reasonIs(MrouteFailureReason(reason_.value() | MrouteFailureReason::blocked));
    return;
  }
  // The programmer handles every route once it is initialised.
  if (!sm->initialized()) return;
  ++passesStarted_;
  DTRACE(th, 2, "Programming {} version {}", key_.pretty(), mroute()->version());
}

void ZelMroute::handleDel() {
  auto *sm = asyncMrouteSm_;
  if (!sm) return;
  ++deletions_;
  DTRACE(th, 7, "handleDel {}", key_.pretty());
  if (sm->testKill()) return;
  // Each chip state's handles are this reactor's own: they leave the chip whoever else holds
  // the route.
  for (auto const &[index, nested] : chipInfo_) {
    auto *ci = nested->chipInfo();
    if (!ci) continue;
    ci->forEachRouteHandle([ci](RouteHandle h) { ci->chip()->doDeleteRoute(h); });
  }
  chipInfoDelAll();
  inProgress_ = false;
  // The status entry is shared with the programmer that replaced this one over the same status.
  auto *root = sm->rootSm();
  bool const heldElsewhere = root && root->successorHolds(sm->vrfName(), key_, sm->mfib());
  if (sm->mfib() && !heldElsewhere)
    if (auto vrf = sm->mfib()->vrfStatus(sm->vrfName())) vrf->routeDel(key_);
  reasonIs(MrouteFailureReason());
}

void ZelMroute::handleOifAllocXact(ChipInfo &) { ++xactCompletions_; }

void ZelMroute::handleSetIngressXact(ChipInfo &) { ++xactCompletions_; }

}  // namespace Fanorel
