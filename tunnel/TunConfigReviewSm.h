#pragma once
// Fanorel::TunConfigReviewSm: one per address-family root. It keeps the tunnel configurations in
// step with the (tunnel, version) pairs the family's routes record: a configuration whose tunnel has
// a version list gets the list's highest version as activeVersion (an empty list, or one whose
// highest version is 0, leaves it alone); one whose tunnel has no list is removed, except that a
// VXLAN multicast (kind 1) or MPLS (kind 4) configuration goes only once its owner marked it for
// deletion. It never creates a configuration and never changes markedForDeletion.
//
// One full pass over every configuration once every route table of the collection (the L2
// flood-set table included) has mroutesInitialized; from construction on, single reviews when a
// tunnel's version list appears, changes or goes, or a kind-1 configuration's mark changes.
//
// Both families' reviewers share the configuration directories, so a tunnel counts as used while a
// version list of any reviewer on the same directory collection has it: the IPv6 reviewer never
// removes a configuration only IPv4 routes use, and activeVersion is the highest over both.
//
//   auto sm = TunConfigReviewSm::TunConfigReviewSmIs(mrouteTableColl, versionListDirColl, configDirColl);

#include <functional>

#include "state/route/MrouteTableColl.h"
#include "state/tunnel/TunnelDirColl.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "zel/Collections.h"
#include "zel/Follow.h"
#include "zel/NestedColl.h"
#include "zel/Subscription.h"

namespace Fanorel {

class TunConfigReviewSm : public Vorn::Node {
 public:
  using TunnelId = Multicast::Tunnel::TunnelId;
  using TunnelType = Multicast::Tunnel::TunnelType;

  template <class T>
  using Follow = Zel::Follow<T>;
  using NestedSm_Mrt = Follow<MrouteTable>;
  using NestedSm_TunVerList = Follow<TunnelVersionList>;
  using NestedSm_TunnelConfig = Follow<Multicast::Tunnel::Config>;

  // One kind's version lists, with one inner reactor per list.
  class NestedSm_TunVersionListColl : public Follow<TunnelVersionListColl> {
   public:
    NestedSm_TunVersionListColl(TunnelType t, Vorn::PtrConst<TunnelVersionListColl> const &c, TunConfigReviewSm *owner);
    TunnelType tunnelType() const noexcept { return tunnelType_; }
    NestedSm_TunVerList *tunVerList(TunnelId const &id) const;
    std::size_t tunVerListCount() const noexcept { return tunVerList_.size(); }
    void tunVerListIs(Vorn::PtrConst<TunnelVersionList> const &list);
    void tunVerListDel(TunnelId const &id);
    void tunVerListDelAll();
    // Follows another collection: inner reactors for its lists, those it lacks dropped.
    void collIs(Vorn::PtrConst<TunnelVersionListColl> const &c);

   private:
    void handleTunnel(TunnelId const &id);
    void cascadeZombie(bool z) override { tunVerList_.cascadeZombie(z); }
    void cascadeNotificationActive(bool on) override { tunVerList_.cascadeActive(on); }
    TunnelType const tunnelType_;
    TunConfigReviewSm *owner_;
    Zel::NestedColl<TunnelId, NestedSm_TunVerList> tunVerList_{
        {.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
  };

  // The kind-1 directory, with one inner reactor per configuration (its markedForDeletion).
  class ZelVxlanMcastTunnelConfigDir : public Follow<Multicast::Vxlan::VxlanMcastTunnelConfigDir> {
   public:
    ZelVxlanMcastTunnelConfigDir(Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &d,
                                 TunConfigReviewSm *owner);
    NestedSm_TunnelConfig *tunnelConfig(TunnelId const &id) const;
    void tunnelConfigIs(Vorn::PtrConst<Multicast::Tunnel::Config> const &config);
    void tunnelConfigDel(TunnelId const &id);
    void tunnelConfigDelAll();
    void dirIs(Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &d);

   private:
    void cascadeZombie(bool z) override { tunnelConfig_.cascadeZombie(z); }
    void cascadeNotificationActive(bool on) override { tunnelConfig_.cascadeActive(on); }
    TunConfigReviewSm *owner_;
    Zel::NestedColl<TunnelId, NestedSm_TunnelConfig> tunnelConfig_{
        {.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}};
  };

  TunConfigReviewSm(Vorn::Ptr<MrouteTableColl> const &mrouteTableColl,
                    Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const &tunVersionListDirColl,
                    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl);
  ~TunConfigReviewSm() override;
  static Vorn::Ptr<TunConfigReviewSm> TunConfigReviewSmIs(
      Vorn::Ptr<MrouteTableColl> const &mrouteTableColl,
      Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const &tunVersionListDirColl,
      Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl);

  Vorn::Ptr<MrouteTableColl> const &mrouteTableColl() const noexcept { return mrouteTableColl_; }
  Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const &tunVersionListDirColl() const noexcept {
    return tunVersionListDirColl_;
  }
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl() const noexcept {
    return tunnelConfigDirColl_;
  }

  // Reviews one tunnel's configuration.
  void updateTunnelConfig(TunnelId const &id);
  // The full pass, when every route table is initialised. A kind-0 directory holding a
  // configuration throws Zel::NoImplementationException("Case not Implemented").
  void doMaybeReconcileTunnelConfig();
  // For kind 1: follow the present kind-1 directory.
  void handleTunnelConfigDir(TunnelType t);

  NestedSm_TunVersionListColl *tunVersionListColl(TunnelType t) const;
  void tunVersionListCollIs(TunnelType t, Vorn::PtrConst<TunnelVersionListColl> const &c);
  void tunVersionListCollDel(TunnelType t);
  void tunVersionListCollDelAll();
  ZelVxlanMcastTunnelConfigDir *vxlanMcastTunnelConfigDir() const noexcept { return vxlanDir_.get(); }
  void vxlanMcastTunnelConfigDirIs(Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &d);
  void vxlanMcastTunnelConfigDirDel();
  NestedSm_Mrt *mrt(L3::VrfName const &vrf) const;
  std::size_t mrtCount() const noexcept { return mrt_.size(); }
  void mrtIs(Vorn::PtrConst<MrouteTable> const &table);
  void mrtDel(L3::VrfName const &vrf);
  void mrtDelAll();
  NestedSm_Mrt *l2FloodsetTableIn() const noexcept { return l2_.get(); }
  void zel_MrouteTableColl_L2FloodsetTableInIs(Vorn::PtrConst<MrouteTable> const &table);
  void zel_MrouteTableColl_L2FloodsetTableInDel();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

  // Full passes that ran to the directories (for tests and the benchmark).
  std::uint64_t reconcilePasses() const noexcept { return reconcilePasses_; }

 private:
  static Vorn::DebugHandle *trace();
  static Flitlog::TraceHandle *ring();
  void collDispatch(Zel::AttrId a, Zel::Change const &c);
  void tunVersionListDirCollDispatch(Zel::AttrId a, Zel::Change const &c);
  void tunnelConfigDirCollDispatch(Zel::AttrId a, Zel::Change const &c);
  void removeConfig(Multicast::Tunnel::ConfigDir &dir, TunnelId const &id);
  bool allTablesInitialized() const;

  Vorn::Ptr<MrouteTableColl> const mrouteTableColl_;
  Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const tunVersionListDirColl_;
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const tunnelConfigDirColl_;
  Zel::NestedOwner ownState() {
    return {.zombie = [this] { return zombie_; }, .active = [this] { return active_; }};
  }
  Zel::NestedColl<TunnelType, NestedSm_TunVersionListColl> tunVersionListColl_{ownState()};
  Vorn::Ptr<ZelVxlanMcastTunnelConfigDir> vxlanDir_;
  Zel::NestedColl<L3::VrfName, NestedSm_Mrt> mrt_{ownState()};
  Vorn::Ptr<Follow<MrouteTableColl>> collReactor_;
  Vorn::Ptr<NestedSm_Mrt> l2_;
  Vorn::Ptr<Zel::Subscription<TunConfigReviewSm>> vlDirSub_;
  Vorn::Ptr<Zel::Subscription<TunConfigReviewSm>> cfgDirSub_;
  std::uint64_t reconcilePasses_ = 0;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<TunConfigReviewSm> tunConfigReviewSmFactory(
    Vorn::Ptr<MrouteTableColl> const &mrouteTableColl,
    Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const &tunVersionListDirColl,
    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl) {
  return TunConfigReviewSm::TunConfigReviewSmIs(mrouteTableColl, tunVersionListDirColl, tunnelConfigDirColl);
}

}  // namespace Fanorel
