/*
 * Turns LAG membership and redundancy changes into dirty marks. The LAG part keeps one nested
 * reactor per LAG entry: the outer reactor handles entries that come and go, the nested ones
 * handle member changes, and both end in markLagDirty. The redundancy part watches one flag and
 * marks all VLANs. Both mark the existing state in their constructors, before the creator
 * functions switch notifications on.
 */
#include "changes/LagChangeSms.h"

#include "trace/DebugHandle.h"

namespace Fanorel {

// ---- LAG expansion ----

void LagExpansionChangeSm::NestedSm_LagMemberChangeSm::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  // A nested reactor can outlive its owner, so the bare owner pointer is checked before use.
  if (attr != MemberState::attrMember_ || isZombie() || !owner_) return;
  owner_->markLagDirty(lagIntf());
}

LagExpansionChangeSm::LagExpansionChangeSm(Vorn::PtrConst<LagExpansion> lagExpansion,
                                           Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : Zel::NotifieeConst(lagExpansion.get()), dirtyChangeSet_(std::move(dirtyChangeSet)) {
  // The LAGs already present are marked first, then each gets its member reactor. A null expansion
  // leads to neither.
  handleInitialized();
  if (LagExpansion const *e = this->lagExpansion())
    for (auto const &[lag, state] : e->lagColl()) lagMemberChangeSmIs(*state);
}

LagExpansionChangeSm::~LagExpansionChangeSm() {
  // Done here rather than in a base destructor, because by then lagMemberChangeSm_ and this
  // class's cascade overrides would be gone.
  notificationActiveIs(false);
  lagMemberChangeSm_.ownerGone();
}

Vorn::Ptr<LagExpansionChangeSm> LagExpansionChangeSm::LagExpansionChangeSmIs(Vorn::PtrConst<LagExpansion> lagExpansion,
                                                                             Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto sm = Vorn::make<LagExpansionChangeSm>(std::move(lagExpansion), std::move(dirtyChangeSet));
  sm->notificationActiveIs(true);
  return sm;
}

LagExpansionChangeSm::NestedSm_LagMemberChangeSm *LagExpansionChangeSm::lagMemberChangeSmIs(MemberState const &state) {
  return lagMemberChangeSm_.is(state.lagIntf(), &state,
                               [&] { return Vorn::make<NestedSm_LagMemberChangeSm>(this, &state); });
}

void LagExpansionChangeSm::markLagDirty(Nivo::IntfId intfId) {
  // A null change set is accepted and turns marking into a no-op.
  if (dirtyChangeSet_) dirtyChangeSet_->markLagDirty(intfId);
}

void LagExpansionChangeSm::handleInitialized() {
  if (LagExpansion const *e = lagExpansion())
    for (auto const &[lag, state] : e->lagColl()) markLagDirty(lag);
}

void LagExpansionChangeSm::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != LagExpansion::attrLag_ || !change.keyIs<Nivo::IntfId>() || isZombie()) return;
  Nivo::IntfId const lag = change.key<Nivo::IntfId>();
  LagExpansion const *e = lagExpansion();
  // The current state decides, not the kind of change: an entry that is found gets a reactor, one
  // that is not found loses it.
  if (auto state = e ? e->lag(lag) : nullptr)
    lagMemberChangeSmIs(*state);
  else
    lagMemberChangeSmDel(lag);
  // Marked after the member reactor is up to date, also for a LAG that left.
  if (!isZombie()) markLagDirty(lag);
}

// ---- redundancy ----

LagHandleRedundancyChangeSm::LagHandleRedundancyChangeSm(Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig,
                                                         Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : Zel::NotifieeConst(redundancyConfig.get()), dirtyChangeSet_(std::move(dirtyChangeSet)) {
  // Reports the initial state, so that VLANs are marked once without waiting for a change.
  if (auto const *c = this->redundancyConfig()) handleRedundancyChange(c->switchoverHotswapBum());
}

Vorn::Ptr<LagHandleRedundancyChangeSm> LagHandleRedundancyChangeSm::LagHandleRedundancyChangeSmIs(
    Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto sm = Vorn::make<LagHandleRedundancyChangeSm>(std::move(redundancyConfig), std::move(dirtyChangeSet));
  sm->notificationActiveIs(true);
  return sm;
}

void LagHandleRedundancyChangeSm::handleRedundancyChange(bool switchoverHotswapBum) {
  static Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("Mira::LagHandleRedundancyChangeSm");
  DTRACE(th, 9, "handleRedundancyChange switchoverHotswapBum {}", switchoverHotswapBum);
  // The flag's value is used only in the trace; a switch from true to false marks the same as one
  // from false to true.
  if (dirtyChangeSet_) dirtyChangeSet_->markAllVlansDirty();
}

void LagHandleRedundancyChangeSm::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr != Redundancy::RedundancyConfig::attrSwitchoverHotswapBum_ || isZombie()) return;
  if (auto const *c = redundancyConfig()) handleRedundancyChange(c->switchoverHotswapBum());
}

}  // namespace Fanorel
