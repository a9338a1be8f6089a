#pragma once
// Fanorel::MrouteRootSm: the root of the synchronous programmer. It follows one route-table
// collection and keeps one per-VRF programmer (MrouteSm) per VRF table, keyed by the VRF name,
// and one for the L2 flood-set table under the empty name, each with the VRF's entry in the
// hardware route status. It programs nothing itself: it hands every programmer the same clock,
// fabric, status tables and switches. Its inputs are fixed; other inputs mean a new root.
//
// It also holds the address family's resource state: the set of VRFs that have failed routes,
// whose emptiness decides the family's hwResourceFull flag and its log messages.

#include <cstdint>

#include "chip/Fabric.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "programmer/sync/MrouteSm.h"
#include "state/route/MrouteTableColl.h"
#include "programmer/common/VrfProgrammers.h"
#include "tumo/Clock.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MrouteRootSm : public Zel::NotifieeConst {
 public:
  using HwStatus = Routing::Multicast::Fib::Hardware::Status;
  using MrouteSms = VrfProgrammers<MrouteSm>::Map;

  MrouteRootSm(Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<Fabric> const &fabric,
               Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl, Vorn::Ptr<HwStatus> const &mfib,
               Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, bool noLoggingForOifFailures,
               Vorn::Ptr<Multicast::Group::Status> const &mcastGroupResponseStatus,
               bool hwProgrammerPublishVxlanFilteredOifSet);
  ~MrouteRootSm() override;

  // Builds a root and switches its notifications on.
  static Vorn::Ptr<MrouteRootSm> MrouteRootSmIs(
      Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<Fabric> const &fabric,
      Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl, Vorn::Ptr<HwStatus> const &mfib,
      Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, bool noLoggingForOifFailures,
      Vorn::Ptr<Multicast::Group::Status> const &mcastGroupResponseStatus, bool hwProgrammerPublishVxlanFilteredOifSet);

  Zel::Clock const *clock() const noexcept { return clock_.get(); }
  Fabric *fabric() const noexcept { return fabric_.get(); }
  MrouteTableColl const *mrouteTableColl() const noexcept { return static_cast<MrouteTableColl const *>(notifier()); }
  HwStatus *mfib() const noexcept { return mfib_.get(); }
  IntfVlanId::Table const *intfVlanIdTable() const noexcept { return intfVlanIdTable_.get(); }
  bool noLoggingForOifFailures() const noexcept { return noLoggingForOifFailures_; }
  Multicast::Group::Status *mcastGroupResponseStatus() const noexcept { return mcastGroupResponseStatus_.get(); }
  bool hwProgrammerPublishVxlanFilteredOifSet() const noexcept { return publishFiltered_; }
  bool initialized() const noexcept { return initialized_; }

  // All eight inputs equal (pointers by identity, flags by value).
  bool sameInputs(Zel::Clock const *clock, Fabric const *fabric, MrouteTableColl const *mrouteTableColl,
                  HwStatus const *mfib, IntfVlanId::Table const *intfVlanIdTable, bool noLoggingForOifFailures,
                  Multicast::Group::Status const *mcastGroupResponseStatus,
                  bool hwProgrammerPublishVxlanFilteredOifSet) const;

  // Per-VRF programmers. mrouteSmIs returns the entry built from equal arguments, creates one
  // for a new name and throws Zel::ReinstantiationException for other arguments.
  Vorn::Ptr<MrouteSm> mrouteSmIs(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                                 MrouteTable const *mrouteTable, HwStatus *mfib,
                                 IntfVlanId::Table const *intfVlanIdTable,
                                 Multicast::Group::Status *mcastGroupResponseStatus,
                                 bool hwProgrammerPublishVxlanFilteredOifSet);
  Vorn::Ptr<MrouteSm> mrouteSmDel(L3::VrfName const &vrfName);
  void mrouteSmDelAll();
  MrouteSm *mrouteSm(L3::VrfName const &vrfName) const { return mrouteSm_.find(vrfName); }
  MrouteSms const &mrouteSmColl() const noexcept { return mrouteSm_.map(); }

  void handleVrf(L3::VrfName const &vrfName);
  void handleVrf();
  void handleFloodsetTable();
  void handleInitialized();

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

  // The family's resource state: records whether the VRF has failed routes and answers whether
  // any VRF has.
  bool vrfResourceFullIs(L3::VrfName const &vrfName, bool full);
  bool resourceFull() const noexcept { return fullVrfs_.any(); }
  // Brings the family's flag in line with this root's own state (after it replaced another).
  void handleResourceFull();

  // Replacement: the root that replaced this one. A replaced root writes no shared state, and its
  // teardown leaves the route statuses its successor holds.
  bool retired() const noexcept { return retired_; }
  void successorIs(MrouteRootSm *successor);
  MrouteRootSm *successor() const noexcept { return succession_.successor(); }
  RootSuccession<MrouteRootSm> &succession() noexcept { return succession_; }
  RootSuccession<MrouteRootSm> const &succession() const noexcept { return succession_; }
  bool successorHolds(L3::VrfName const &vrfName, MrouteSm::RouteKey const &key) const;

  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  bool knownTable(MrouteSm const &sm, MrouteTable const *table) const;

  Vorn::PtrConst<Zel::Clock> const clock_;
  Vorn::Ptr<Fabric> const fabric_;
  Vorn::Ptr<HwStatus> const mfib_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  bool const noLoggingForOifFailures_;
  Vorn::Ptr<Multicast::Group::Status> const mcastGroupResponseStatus_;
  bool const publishFiltered_;
  VrfProgrammers<MrouteSm> mrouteSm_;
  bool initialized_ = false;

  VrfFlags fullVrfs_;
  bool retired_ = false;
  RootSuccession<MrouteRootSm> succession_{this};
  Zel::DropCounter drops_;
};

Vorn::Ptr<MrouteRootSm> mrouteRootSmFactory(Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<Fabric> const &fabric,
                                            Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                            Vorn::Ptr<MrouteRootSm::HwStatus> const &mfib,
                                            Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                            bool noLoggingForOifFailures,
                                            Vorn::Ptr<Multicast::Group::Status> const &mcastGroupResponseStatus,
                                            bool hwProgrammerPublishVxlanFilteredOifSet);

}  // namespace Fanorel
