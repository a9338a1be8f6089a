#pragma once
// Fanorel::MrouteSm::ZelBoundaryMroute: the reactor of one boundary route of a per-VRF
// programmer's table. For every VLAN the boundary route lists with an output set it keeps a
// fastdrop route (accepting on that VLAN, marked fastdrop) on every chip of the fabric, and
// deletes them when the VLAN leaves; it records the VLANs' interfaces in the key's hardware route
// status, which an ordinary route of the same key shares, through the programmer's one writer of
// that status (MrouteSm::statusFlagsIs / statusPollTimesIs / statusBoundaryVlanGone).
//
// A boundary must not fail open: a VLAN's fastdrop that is already programmed keeps its route
// handle while its output set is replaced (the new set is allocated on every chip first and then
// swapped in, a step-by-step VlanRoutePass), and a failed pass gives back only what it allocated
// itself. Failures are kept per
// VLAN; the review retries them when a chip frees room.
//
// Failure masks (u32 per VLAN, `reason` is their OR): bit i = output-set allocation failed on the
// chip of index i, bit 16+i = route allocation failed there.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "chip/SwitchChip.h"
#include "programmer/common/RouteRecords.h"
#include "programmer/sync/MrouteSm.h"
#include "state/route/BoundaryMroute.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MrouteSm::ZelBoundaryMroute : public Zel::NotifieeConst {
 public:
  static constexpr std::uint64_t chipFailedOifSetMask = 0x0000FFFFull;
  static constexpr std::uint64_t chipFailedRouteMask = 0xFFFF0000ull;

  // The boundary route's state on one chip.
  class ChipInfo : public Vorn::Node {
   public:
    // The fastdrop route of one VLAN on the chip.
    using FastdropInfo = VlanRouteInfo;
    using Fastdrops = Zel::OrderedMap<Bridging::VlanId, Vorn::Ptr<FastdropInfo>>;

    explicit ChipInfo(Vorn::Ptr<SwitchChip> chip) : chip_(std::move(chip)) {}

    Vorn::Ptr<SwitchChip> const &chip() const noexcept { return chip_; }
    Fastdrops const &fastdrop() const noexcept { return fastdrop_; }
    FastdropInfo *fastdrop(Bridging::VlanId vlan) const;
    // The entry of vlan when it has this handle; a new one when vlan has none; another handle
    // under vlan throws Zel::ReinstantiationException.
    Vorn::Ptr<FastdropInfo> fastdropIs(Bridging::VlanId vlan, RouteHandle routeHandle);
    Vorn::Ptr<FastdropInfo> fastdropDel(Bridging::VlanId vlan);
    void fastdropDelAll() { fastdrop_.clear(); }

   private:
    Vorn::Ptr<SwitchChip> const chip_;
    Fastdrops fastdrop_;
  };

  ZelBoundaryMroute(MrouteSm *mrouteSm, Vorn::PtrConst<BoundaryMroute> const &boundaryMroute);
  ~ZelBoundaryMroute() override;

  // The collection's hooks: the VLANs the boundary route lists are programmed at once; the
  // reactor left the collection.
  void handleInit() { doUpdateFabricAll(); }
  void ownerDel() noexcept { mrouteSm_ = nullptr; }

  MrouteSm *mrouteSm() const noexcept { return mrouteSm_; }
  void mrouteSmIs(MrouteSm *sm) noexcept { mrouteSm_ = sm; }
  BoundaryMroute const *boundaryMroute() const noexcept { return static_cast<BoundaryMroute const *>(notifier()); }
  BoundaryMroute const *boundary() const noexcept { return boundaryMroute(); }
  // Re-targets the reactor (same key); the new object's VLANs are programmed at once.
  void boundaryMrouteIs(Vorn::PtrConst<BoundaryMroute> const &b) { notifierIs(b.get()); }
  // The boundary route's key; the zero key when there is none.
  RouteKey key() const { return boundaryMroute() ? boundaryMroute()->key() : RouteKey(); }
  Fabric *fabric() const noexcept { return mrouteSm_ ? mrouteSm_->fabric() : nullptr; }
  L3::VrfName vrfName() const { return mrouteSm_ ? mrouteSm_->vrfName() : L3::VrfName(); }

  // OR of the per-VLAN failure masks.
  std::uint32_t reason() const noexcept { return reason_; }
  // Stores the mask; a change runs handleReason.
  void reasonIs(std::uint32_t r);
  // The failure mask of one VLAN's last programming pass (0 programmed or never tried).
  std::uint32_t vlanReason(Bridging::VlanId vlan) const;
  Zel::OrderedMap<Bridging::VlanId, std::uint32_t> const &vlanReasonColl() const noexcept { return vlanReason_; }

  std::vector<Vorn::Ptr<ChipInfo>> const &chipInfoColl() const noexcept { return chipInfo_; }
  ChipInfo *chipInfo(SwitchChip const *chip) const;
  Vorn::Ptr<ChipInfo> chipInfoIs(Vorn::Ptr<SwitchChip> const &chip);
  // Whether the VLAN's fastdrop is programmed (the first chip entry stands for all chips).
  bool fastdropProgrammed(Bridging::VlanId vlan) const;
  // A VLAN is programmed on some chip or has a recorded failure.
  bool hasVlans() const { return !vlanReason_.empty() || !knownVlans().empty(); }

  // Reactions and steps.
  void handleBoundaryFastdrop(Bridging::VlanId vlan);
  void doUpdateFabricBoundaryFastdrop(Bridging::VlanId vlan);
  void doDelBoundaryFastdrop(Bridging::VlanId vlan);
  void doUpdateStatus();
  void handleReason();
  void handleDel();
  // Programs every VLAN the boundary route lists and deletes the programmed ones it no longer
  // lists (creation, re-targeting, revival).
  void doUpdateFabricAll();
  // The review's retry of the VLANs whose last pass failed; false when one still fails.
  bool doRetryFailed();
  // The chip of that index left the fabric: its failures, and the counts its reactor held for
  // them, went with it.
  void chipCountsDel(std::uint32_t index);

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

  friend std::ostream &operator<<(std::ostream &os, ZelBoundaryMroute const &zb);

  // Entering the zombie state is the boundary route's removal: its collection runs no handleDel.
  static constexpr bool zombieIsRemoval = true;

 protected:
  void postRepoint() override;
  // Entering: handleDel. Revived: the boundary route is programmed again.
  void handleZombieChange(bool zombie) override;

 private:
  std::string prefix() const;
  // Moves the chip counters from the VLAN's old mask to its new one and stores it.
  void vlanReasonIs(Bridging::VlanId vlan, std::uint32_t mask, std::uint32_t memberCount);
  void pruneStaleChips();
  // The VLANs programmed on some chip or with a recorded failure.
  std::vector<Bridging::VlanId> knownVlans() const;

  MrouteSm *mrouteSm_;
  std::uint32_t reason_ = 0;
  Zel::OrderedMap<Bridging::VlanId, std::uint32_t> vlanReason_;
  std::vector<Vorn::Ptr<ChipInfo>> chipInfo_;
};

}  // namespace Fanorel
