#pragma once
// Fanorel::MiraEvpnDfChangeSm: turns changes of the EVPN designated-forwarder flood filters into
// dirty marks of one address family's change set. It follows every VLAN flood status of the EVPN
// status with one reactor and reports each changed (VLAN, interface) pair of a flood filter to its
// walk machine (Fanorel::MiraEvpnDfWalkSmV2, task "MiraEvpnDfWalkSmV2::<family>"), which decides
// what to mark in slices; the reactions mark nothing themselves.
//
// A new reactor reports every interface of its flood filter, as does a reactor that is retired or
// revived, or removed with its VLAN. A VLAN's flood status replaced by another object reports
// every interface of both objects. Without an EVPN status it follows nothing.
//
//   auto sm = MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(af, evpnStatus, snoopingStatus, changeSet, scheduler, flag);

#include <string>

#include "nivo/AddressFamily.h"
#include "overlay/MiraEvpnDfWalkSmV2.h"
#include "pkg/evpn/EvpnStatus.h"
#include "zel/NestedColl.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraEvpnDfChangeSm : public Vorn::Node {
 public:
  // One VLAN flood status.
  class NestedSm_VlanFloodStatus : public Zel::NotifieeConst {
   public:
    NestedSm_VlanFloodStatus(MiraEvpnDfChangeSm *owner, Vorn::PtrConst<Evpn::EvpnVlanFloodStatus> const &status)
        : Zel::NotifieeConst(status.get()), owner_(owner), status_(status) {}
    Vorn::PtrConst<Evpn::EvpnVlanFloodStatus> const &status() const noexcept { return status_; }
    MiraEvpnDfChangeSm *owner() const noexcept { return owner_; }
    void ownerDel() noexcept { owner_ = nullptr; }
    // Reports every interface of the followed flood filter.
    void handleVlanFloodStatus();
    void onAttribute(Zel::AttrId a, Zel::Change const &c) override;

   protected:
    // Re-pointed to a replaced object: both objects' interfaces.
    void postRepoint() override;
    // Retired or revived: the interfaces once more.
    void handleZombieChange(bool) override { handleVlanFloodStatus(); }

   private:
    void report(Evpn::EvpnVlanFloodStatus const &s);
    MiraEvpnDfChangeSm *owner_;
    Vorn::PtrConst<Evpn::EvpnVlanFloodStatus> status_;
  };

  // A null snooping status or change set throws Zel::NullArgumentException.
  MiraEvpnDfChangeSm(Nivo::AddressFamily af, Vorn::PtrConst<Evpn::EvpnStatus> evpnStatus,
                     Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                     Vorn::Ptr<DirtyChangeSet> changeSet, Vorn::Ptr<Tumo::TaskScheduler> scheduler,
                     bool hwProgrammerPublishVxlanFilteredOifSet);
  ~MiraEvpnDfChangeSm() override;
  static Vorn::Ptr<MiraEvpnDfChangeSm> MiraEvpnDfChangeSmIs(
      Nivo::AddressFamily af, Vorn::PtrConst<Evpn::EvpnStatus> evpnStatus,
      Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
      Vorn::Ptr<Tumo::TaskScheduler> scheduler, bool hwProgrammerPublishVxlanFilteredOifSet);

  Nivo::AddressFamily af() const noexcept { return af_; }
  Vorn::PtrConst<Evpn::EvpnStatus> const &evpnStatus() const noexcept { return evpnStatus_; }
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus() const noexcept { return snoopingStatus_; }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  bool hwProgrammerPublishVxlanFilteredOifSet() const noexcept { return hwProgrammerPublishVxlanFilteredOifSet_; }
  // "MiraEvpnDfWalkSmV2::" and the family.
  std::string taskName() const;

  Vorn::Ptr<MiraEvpnDfWalkSmV2> const &walkSm() const noexcept { return walkSm_; }
  // Keeps the walk machine built on the same snooping status, change set and flag; otherwise
  // builds a new one in its place. Either way switches it on and returns it.
  Vorn::Ptr<MiraEvpnDfWalkSmV2> walkSmIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, std::string const &taskName,
                                         Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus,
                                         Vorn::Ptr<DirtyChangeSet> const &changeSet,
                                         bool hwProgrammerPublishVxlanFilteredOifSet);
  Vorn::Ptr<MiraEvpnDfWalkSmV2> walkSmDel();

  void handleVlanFloodFilter(Bridging::VlanId vlan, Nivo::IntfId intf);

  using Reactors = Zel::NestedColl<Bridging::VlanId, NestedSm_VlanFloodStatus>;
  Reactors::Reactors const &vlanFloodStatus() const noexcept { return reactors_.reactors(); }
  NestedSm_VlanFloodStatus *vlanFloodStatus(Bridging::VlanId v) const { return reactors_.find(v); }
  // Null throws Zel::NullArgumentException; the same object keeps its reactor.
  NestedSm_VlanFloodStatus *vlanFloodStatusIs(Vorn::PtrConst<Evpn::EvpnVlanFloodStatus> const &status);
  // The flood status the removed reactor followed, or null.
  Vorn::PtrConst<Evpn::EvpnVlanFloodStatus> vlanFloodStatusDel(Bridging::VlanId vlan);
  void vlanFloodStatusDelAll() { reactors_.delAll(); }

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

  static Vorn::DebugHandle const *trace() { return MiraEvpnDfWalkSmV2::trace(); }

 private:
  void dispatch(Zel::AttrId a, Zel::Change const &c);

  Nivo::AddressFamily const af_;
  Vorn::PtrConst<Evpn::EvpnStatus> const evpnStatus_;
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const snoopingStatus_;
  Vorn::Ptr<DirtyChangeSet> const changeSet_;
  bool const hwProgrammerPublishVxlanFilteredOifSet_;
  Vorn::Ptr<MiraEvpnDfWalkSmV2> walkSm_;
  Vorn::Ptr<Zel::Subscription<MiraEvpnDfChangeSm>> sub_;
  bool active_ = false;
  bool zombie_ = false;
  Reactors reactors_{{.zombie = [this] { return zombie_; }, .active = [this] { return active_; }}};
};

inline Vorn::Ptr<MiraEvpnDfChangeSm> miraEvpnDfChangeSmFactory(
    Nivo::AddressFamily af, Vorn::PtrConst<Evpn::EvpnStatus> evpnStatus,
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
    Vorn::Ptr<Tumo::TaskScheduler> scheduler, bool hwProgrammerPublishVxlanFilteredOifSet) {
  return MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(af, std::move(evpnStatus), std::move(snoopingStatus),
                                                  std::move(changeSet), std::move(scheduler),
                                                  hwProgrammerPublishVxlanFilteredOifSet);
}

}  // namespace Fanorel
