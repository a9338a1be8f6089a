#pragma once
// The LAG change reactors: LAG-related state changes become marks in a change set.
//
// - Fanorel::LagExpansionChangeSm watches the LAG expansion (the active configured members per
//   LAG): a LAG added, removed or replaced, and every member added to or removed from a LAG,
//   marks the LAG (markLagDirty); at creation every LAG present is marked once. One member
//   reactor per LAG entry follows the entry's member set.
// - Fanorel::LagHandleRedundancyChangeSm marks all VLANs whenever the redundancy configuration's
//   switchoverHotswapBum changes, in either direction, and once at creation; without a
//   configuration it marks nothing.
//
//   auto lagSm = LagExpansionChangeSm::LagExpansionChangeSmIs(localStatus->lagExpansion(), changeSet);

#include "pkg/redundancy/RedundancyConfig.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/local/LagExpansion.h"
#include "zel/NestedColl.h"
#include "zel/Notifier.h"

namespace Fanorel {

class LagExpansionChangeSm : public Zel::NotifieeConst {
 public:
  // Follows one LAG's member set; a member added or removed marks the LAG.
  class NestedSm_LagMemberChangeSm : public Zel::NotifieeConst {
   public:
    NestedSm_LagMemberChangeSm(LagExpansionChangeSm *owner, MemberState const *state)
        : Zel::NotifieeConst(state), owner_(owner) {}
    MemberState const *memberState() const noexcept { return static_cast<MemberState const *>(notifier()); }
    Nivo::IntfId lagIntf() const { return memberState() ? memberState()->lagIntf() : Nivo::IntfId(); }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

   private:
    LagExpansionChangeSm *owner_;
  };
  using LagMemberChangeSms = Zel::NestedColl<Nivo::IntfId, NestedSm_LagMemberChangeSm>;

  LagExpansionChangeSm(Vorn::PtrConst<LagExpansion> lagExpansion, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  ~LagExpansionChangeSm() override;
  static Vorn::Ptr<LagExpansionChangeSm> LagExpansionChangeSmIs(Vorn::PtrConst<LagExpansion> lagExpansion,
                                                                 Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);

  LagExpansion const *lagExpansion() const noexcept { return static_cast<LagExpansion const *>(notifier()); }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  LagMemberChangeSms::Reactors const &lagMemberChangeSm() const noexcept { return lagMemberChangeSm_.reactors(); }
  NestedSm_LagMemberChangeSm *lagMemberChangeSm(Nivo::IntfId lag) const { return lagMemberChangeSm_.find(lag); }

  NestedSm_LagMemberChangeSm *lagMemberChangeSmIs(MemberState const &state);
  void lagMemberChangeSmDel(Nivo::IntfId lag) { lagMemberChangeSm_.del(lag); }
  void lagMemberChangeSmDelAll() { lagMemberChangeSm_.delAll(); }

  void markLagDirty(Nivo::IntfId intfId);
  // Marks every LAG of the expansion.
  void handleInitialized();
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void cascadeNotificationActive(bool on) override { lagMemberChangeSm_.cascadeActive(on); }
  void cascadeZombie(bool z) override { lagMemberChangeSm_.cascadeZombie(z); }

 private:
  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  LagMemberChangeSms lagMemberChangeSm_{{.zombie = [this] { return isZombie(); },
                                         .active = [this] { return notificationActive(); }}};
};

class LagHandleRedundancyChangeSm : public Zel::NotifieeConst {
 public:
  LagHandleRedundancyChangeSm(Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig,
                              Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  static Vorn::Ptr<LagHandleRedundancyChangeSm> LagHandleRedundancyChangeSmIs(
      Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);

  Redundancy::RedundancyConfig const *redundancyConfig() const noexcept {
    return static_cast<Redundancy::RedundancyConfig const *>(notifier());
  }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }

  void handleRedundancyChange(bool switchoverHotswapBum);
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 private:
  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
};

inline Vorn::Ptr<LagExpansionChangeSm> lagExpansionChangeSmFactory(Vorn::PtrConst<LagExpansion> lagExpansion,
                                                                   Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  return LagExpansionChangeSm::LagExpansionChangeSmIs(std::move(lagExpansion), std::move(dirtyChangeSet));
}
inline Vorn::Ptr<LagHandleRedundancyChangeSm> lagHandleRedundancyChangeSmFactory(
    Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  return LagHandleRedundancyChangeSm::LagHandleRedundancyChangeSmIs(std::move(redundancyConfig),
                                                                    std::move(dirtyChangeSet));
}

}  // namespace Fanorel
