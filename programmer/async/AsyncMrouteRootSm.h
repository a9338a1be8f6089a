#pragma once
// Fanorel::AsyncMrouteRootSm: the root of the asynchronous programmer. It follows one route-table
// collection and keeps one per-VRF programmer (AsyncMrouteSm) per VRF table and one for the L2
// flood-set table under the empty name, each with the VRF's hardware route status, and has every
// programmer reconcile the status once all VRF tables are initialised. It programs nothing.
//
// A table object replaced under its name gets a fresh programmer. A root replaced by another
// (successorIs) reacts to nothing more, and its teardown leaves the route status of a key that
// the successor holds over the same status object.

#include <set>
#include <vector>

#include "chip/AsyncFabric.h"
#include "programmer/async/AsyncMrouteSm.h"
#include "programmer/common/VrfProgrammers.h"
#include "state/route/MrouteTableColl.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Fanorel {

class AsyncMrouteRootSm : public Zel::NotifieeConst {
 public:
  using HwStatus = AsyncMrouteSm::HwStatus;
  using PimIntfStatus = AsyncMrouteSm::PimIntfStatus;

  // Reactor on one VRF table: its initialised flag drives reconciliation.
  class NestedSm_Mrt : public Zel::NotifieeConst {
   public:
    NestedSm_Mrt(MrouteTable const *table, AsyncMrouteRootSm *root) : Zel::NotifieeConst(table), root_(root) {}
    MrouteTable const *table() const noexcept { return static_cast<MrouteTable const *>(notifier()); }
    void ownerDel() noexcept { root_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

   protected:
    void postRepoint() override;

   private:
    AsyncMrouteRootSm *root_;
  };

  AsyncMrouteRootSm(Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
                    Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl, Vorn::Ptr<HwStatus> const &mfib,
                    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                    Vorn::Ptr<MrouteReviewConfig> const &reviewConfig, Vorn::Ptr<PimIntfStatus> const &pimIntfStatus,
                    Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus);
  ~AsyncMrouteRootSm() override;

  static Vorn::Ptr<AsyncMrouteRootSm> AsyncMrouteRootSmIs(
      Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
      Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl, Vorn::Ptr<HwStatus> const &mfib,
      Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
      Vorn::Ptr<PimIntfStatus> const &pimIntfStatus, Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus);

  Zel::Clock const *clock() const noexcept { return clock_.get(); }
  AsyncFabric *fabric() const noexcept { return fabric_.get(); }
  MrouteTableColl const *mrouteTableColl() const noexcept { return mrouteTableColl_.get(); }
  HwStatus *mfib() const noexcept { return mfib_.get(); }
  IntfVlanId::Table const *intfVlanIdTable() const noexcept { return intfVlanIdTable_.get(); }
  MrouteReviewConfig *reviewConfig() const noexcept { return reviewConfig_.get(); }
  PimIntfStatus *pimIntfStatus() const noexcept { return pimIntfStatus_.get(); }
  Multicast::Group::Status *mcastGroupStatus() const noexcept { return mcastGroupStatus_.get(); }
  bool initialized() const noexcept { return initialized_; }

  // The very same eight objects.
  bool sameInputs(Zel::Clock const *clock, AsyncFabric const *fabric, MrouteTableColl const *coll, HwStatus const *mfib,
                  IntfVlanId::Table const *intfVlanIdTable, MrouteReviewConfig const *reviewConfig,
                  PimIntfStatus const *pimIntfStatus, Multicast::Group::Status const *mcastGroupStatus) const;

  using Mrts = Zel::OrderedMap<L3::VrfName, Vorn::Ptr<NestedSm_Mrt>>;
  Mrts const &mrtColl() const noexcept { return mrt_; }
  NestedSm_Mrt *mrt(L3::VrfName const &vrfName) const;
  // Null throws Zel::NullArgumentException.
  void mrtIs(Vorn::Ptr<MrouteTable> const &table);
  void mrtDel(L3::VrfName const &vrfName);
  void mrtDelAll();

  using AsyncMrouteSms = VrfProgrammers<AsyncMrouteSm>::Map;
  AsyncMrouteSms const &asyncMrouteSmColl() const noexcept { return asyncMrouteSm_.map(); }
  AsyncMrouteSm *asyncMrouteSm(L3::VrfName const &vrfName) const { return asyncMrouteSm_.find(vrfName); }
  Vorn::Ptr<AsyncMrouteSm> asyncMrouteSmIs(
      L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
      Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<HwStatus> const &mfib,
      Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
      Vorn::Ptr<PimIntfStatus> const &pimIntfStatus, Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus);
  Vorn::Ptr<AsyncMrouteSm> asyncMrouteSmDel(L3::VrfName const &vrfName);
  void asyncMrouteSmDelAll();

  void handleInitialized();
  void handleVrf();
  void handleVrf(L3::VrfName const &vrfName);
  void handleFloodsetTable();
  void doMaybeReconcileMfib();
  // Deletes the routes the chips hold that no agent answers for (left by a programmer that was
  // killed); the sets that waited only for them go with them.
  void deleteLeftRoutes();

  // Replacement by another root.
  void successorIs(AsyncMrouteRootSm *successor);
  AsyncMrouteRootSm *successor() const noexcept { return succession_.successor(); }
  RootSuccession<AsyncMrouteRootSm> &succession() noexcept { return succession_; }
  RootSuccession<AsyncMrouteRootSm> const &succession() const noexcept { return succession_; }
  // Replaced: writes no family-wide state any more.
  bool retired() const noexcept { return successor() != nullptr; }

  // Family-wide state of the VRF programmers: some VRF has routes failed for lack of hardware
  // (the family's hwResourceFull and its route messages), some VRF has blocked routes (the
  // review configuration's backlog flag). Each returns the family's state after the change.
  bool mroutesFull() const noexcept { return mroutesFullVrfs_.any(); }
  bool mroutesFullIs(L3::VrfName const &vrfName, bool full);
  bool routeBacklogIs(L3::VrfName const &vrfName, bool backlog);
  // A later root writes the key's status in the same status object.
  bool successorHolds(L3::VrfName const &vrfName, AsyncMrouteSm::RouteKey const &key, HwStatus const *mfib) const;

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool zombie) override;

 private:
  Vorn::PtrConst<Zel::Clock> const clock_;
  Vorn::Ptr<AsyncFabric> const fabric_;
  Vorn::PtrConst<MrouteTableColl> const mrouteTableColl_;
  Vorn::Ptr<HwStatus> const mfib_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::Ptr<MrouteReviewConfig> const reviewConfig_;
  Vorn::Ptr<PimIntfStatus> const pimIntfStatus_;
  Vorn::Ptr<Multicast::Group::Status> const mcastGroupStatus_;
  Mrts mrt_;
  VrfProgrammers<AsyncMrouteSm> asyncMrouteSm_;
  bool initialized_ = false;
  VrfFlags mroutesFullVrfs_;
  VrfFlags backlogVrfs_;
  RootSuccession<AsyncMrouteRootSm> succession_{this};
};

Vorn::Ptr<AsyncMrouteRootSm> asyncMrouteRootSmFactory(Vorn::PtrConst<Zel::Clock> const &clock,
                                                      Vorn::Ptr<AsyncFabric> const &fabric,
                                                      Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                                      Vorn::Ptr<AsyncMrouteRootSm::HwStatus> const &mfib,
                                                      Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                                      Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
                                                      Vorn::Ptr<AsyncMrouteRootSm::PimIntfStatus> const &pimIntfStatus,
                                                      Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus);

}  // namespace Fanorel
