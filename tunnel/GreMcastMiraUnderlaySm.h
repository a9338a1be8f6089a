#pragma once
// Fanorel::GreMcastMiraUnderlaySm: the underlay machine of GRE tunnels (kind 6). Every added,
// replaced or re-versioned GRE status marks the tunnel dirty under VRF "default" in the change set,
// so the routes that replicate into it are recomputed. It watches the GRE status directory on two
// paths, the generic status collection (base) and the directory's own greEncapStatus collection, so
// a tunnel entered into both is marked once per collection. No readiness, no version filter: a
// version going back, even to 0, marks too.
//
// The directory is written by another process: an id of another kind in it is dropped, counted
// (drops()) and traced, never marked.
//
//   auto sm = GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySmIs(statusDirColl, changeSet);  // marks every GRE tunnel

#include "state/dirty/DirtyChangeSet.h"
#include "state/tunnel/GreEncapDirs.h"
#include "trace/DropCounter.h"
#include "tunnel/MiraUnderlaySmBase.h"

namespace Fanorel {

class GreMcastMiraUnderlaySm : public MiraUnderlaySmBase {
 public:
  using NestedSm_GreEncapStatus = Zel::Follow<GreEncapStatus, TunnelId>;

  GreMcastMiraUnderlaySm(Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
                         Vorn::Ptr<DirtyChangeSet> const &changeSet);
  ~GreMcastMiraUnderlaySm() override;
  static Vorn::Ptr<GreMcastMiraUnderlaySm> GreMcastMiraUnderlaySmIs(
      Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll, Vorn::Ptr<DirtyChangeSet> const &changeSet);

  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  Vorn::PtrConst<GreEncapStatusInfo> const &greEncapStatusInfo() const noexcept { return greEncapStatusInfo_; }
  void greEncapStatusInfoIs(Vorn::PtrConst<GreEncapStatusInfo> const &info);
  Vorn::PtrConst<GreEncapStatusInfo> greEncapStatusInfoDel();

  NestedSm_GreEncapStatus *greEncapStatus(TunnelId const &id) const { return greEncapStatus_.find(id); }
  std::size_t greEncapStatusCount() const noexcept { return greEncapStatus_.size(); }
  // Null throws Zel::NullArgumentException naming greEncapStatus.
  void greEncapStatusIs(Vorn::PtrConst<GreEncapStatus> const &status);
  void greEncapStatusDel(TunnelId const &id);
  void greEncapStatusDelAll();

  void handleInitialized();
  void handleVersion(TunnelId const &id) override;
  void hasNotificationActiveIs(bool on) override;
  void zelDoZombieReactors(bool z) override;

  // Ids of another kind met in the GRE directory.
  std::uint64_t drops() const noexcept { return drops_.drops(); }

 private:
  void infoDispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  Vorn::PtrConst<GreEncapStatusInfo> greEncapStatusInfo_;
  Zel::NestedColl<TunnelId, NestedSm_GreEncapStatus> greEncapStatus_{
      {.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
  Vorn::Ptr<Zel::Subscription<GreMcastMiraUnderlaySm>> infoSub_;
  Zel::DropCounter drops_;
};

inline Vorn::Ptr<GreMcastMiraUnderlaySm> greMcastMiraUnderlaySmFactory(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  return GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySmIs(coll, changeSet);
}

}  // namespace Fanorel
