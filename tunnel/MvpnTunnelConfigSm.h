#pragma once
// Fanorel::MvpnTunnelConfigSm: keeps markedForDeletion of the MPLS multicast tunnel configurations in step with MVPN
// use. A tunnel is in use while one of the trees it carries (the mapper's tunnelIdToTreeIdColl) maps to a VRF
// (treeIdToVrfId) that has an MVPN interface (the interface status's vrfIntfId). A tunnel in use gets its
// configuration unmarked, created when absent; a tunnel no longer in use gets it marked; the machine never creates a
// configuration only to mark it and deletes none.
//
//   tunnelIdToTreeIdStream = from( mvpnMap.tunnelIdToTreeIdColl[].keyColl[] )   a tree joins or leaves a tunnel
//   treeIdToVrfIdStream = from( mvpnMap.treeIdToVrfId[] )                       every tunnel holding the tree
//   mvpnIntfStatusStream = from( mvpnIntfStatus.vrfIntfId[] )                   every tunnel of the VRF's trees
//   reconcileStream = from( this.ready )                                        every configuration of the directory
//
// Each event decides the tunnel's use from all its trees, so a tunnel with one tree in use is never written marked
// while its trees are evaluated one by one. A configuration whose tunnel the mapper does not know is marked by the
// reconcile stream, which walks the whole directory in the event pass of the start and whenever `ready` changes.
//
//   auto sm = MvpnTunnelConfigSm::MvpnTunnelConfigSmIs(mapper, mvpnIntfStatus, mvpnTunnelConfigDir, control);

#include <map>
#include <set>

#include "pkg/mvpn/MvpnIntfStatus.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/MvpnMapper.h"

namespace Fanorel {

class MvpnTunnelConfigSm : public Quorx::Root {
 public:
  using TunnelId = ::Tunnel::TunnelTable::TunnelId;
  using VrfId = Vrf::VrfIdMap::VrfId;
  using TreeId = Routing::Multicast::MulticastTreeId;

  // The trees of one MPLS tunnel that are in use.
  struct GroupByCollectionValueType0 {
    std::set<TreeId> coll;
  };
  using GroupBy = std::map<TunnelId, GroupByCollectionValueType0>;

  // One tunnel entry of the mapper: its keyColl (scanned within level 0 of its parent).
  class TunnelIdToTreeIdCollSm1 : public Quorx::InputSmOf<Routing::Multicast::TunnelIdToTreeIdColl> {
   public:
    static Vorn::Ptr<TunnelIdToTreeIdCollSm1> TunnelIdToTreeIdCollSm1Is(
        Vorn::PtrConst<Routing::Multicast::TunnelIdToTreeIdColl> en, Quorx::InputSm *parent, TunnelId key);
    TunnelIdToTreeIdCollSm1(Vorn::PtrConst<Routing::Multicast::TunnelIdToTreeIdColl> en, Quorx::InputSm *parent,
                            TunnelId key);
    MvpnTunnelConfigSm *machine() const { return static_cast<MvpnTunnelConfigSm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }

    TunnelId const smKey;
    Quorx::CollectionScan<TreeId> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  // The mapper: level 0 its tunnel entries (one child each), level 1 its treeIdToVrfId.
  class MvpnMapSm0 : public Quorx::InputSmOf<Routing::Multicast::MvpnMapper> {
   public:
    static Vorn::Ptr<MvpnMapSm0> MvpnMapSm0Is(Vorn::PtrConst<Routing::Multicast::MvpnMapper> en,
                                              MvpnTunnelConfigSm *root);
    MvpnMapSm0(Vorn::PtrConst<Routing::Multicast::MvpnMapper> en, MvpnTunnelConfigSm *root);
    MvpnTunnelConfigSm *machine() const { return static_cast<MvpnTunnelConfigSm *>(root()); }
    void handleTunnelIdToTreeIdColl0(TunnelId k);

    Quorx::Children<TunnelId, TunnelIdToTreeIdCollSm1> childSmTunnelIdToTreeIdCollRoutingMulticastTunnelIdToTreeIdColl;
    Quorx::CollectionScan<TunnelId> scan0;
    Quorx::CollectionScan<TreeId> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override {
      childSmTunnelIdToTreeIdCollRoutingMulticastTunnelIdToTreeIdColl.activeIs(on);
    }
    void deleteChildren() override { childSmTunnelIdToTreeIdCollRoutingMulticastTunnelIdToTreeIdColl.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
      childSmTunnelIdToTreeIdCollRoutingMulticastTunnelIdToTreeIdColl.forEach(fn);
    }
  };

  // The interface status's vrfIntfId, level 2 (a shared-memory table).
  class MvpnIntfStatusSm2 : public Quorx::InputSmOf<Routing::Multicast::MvpnIntfStatus> {
   public:
    static Vorn::Ptr<MvpnIntfStatusSm2> MvpnIntfStatusSm2Is(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> en,
                                                            MvpnTunnelConfigSm *root);
    MvpnIntfStatusSm2(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> en, MvpnTunnelConfigSm *root);
    MvpnTunnelConfigSm *machine() const { return static_cast<MvpnTunnelConfigSm *>(root()); }
    Quorx::CollectionScan<VrfId> scan2;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  // The machine's own `ready`, level 3: its walk runs the reconcile stream once.
  class BuiltinSmAttrNreadySm3 : public Quorx::InputSm {
   public:
    static Vorn::Ptr<BuiltinSmAttrNreadySm3> BuiltinSmAttrNreadySm3Is(bool dummy, MvpnTunnelConfigSm *root);
    explicit BuiltinSmAttrNreadySm3(MvpnTunnelConfigSm *root);
    MvpnTunnelConfigSm *machine() const { return static_cast<MvpnTunnelConfigSm *>(root()); }
    Vorn::Node const *enNode() const override { return nullptr; }
    Quorx::ScalarScan scan3;
  };

  MvpnTunnelConfigSm(Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMap,
                     Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus,
                     Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mvpnTunnelConfigDir,
                     Quorx::SmControl const &control);
  ~MvpnTunnelConfigSm() override;
  static Vorn::Ptr<MvpnTunnelConfigSm> MvpnTunnelConfigSmIs(
      Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMap,
      Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus,
      Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mvpnTunnelConfigDir,
      Quorx::SmControl const &control);

  Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mvpnMap() const noexcept { return mvpnMap_; }
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const &mvpnIntfStatus() const noexcept { return mvpnIntfStatus_; }
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &mvpnTunnelConfigDir() const noexcept {
    return mvpnTunnelConfigDir_;
  }
  GroupBy const &groupByAttr0() const noexcept { return groupByAttr0_; }

  BuiltinSmAttrNreadySm3 *builtinSmAttrNreadySm3() const { return static_cast<BuiltinSmAttrNreadySm3 *>(inputSm(0)); }
  MvpnIntfStatusSm2 *mvpnIntfStatusSm2() const { return static_cast<MvpnIntfStatusSm2 *>(inputSm(1)); }
  MvpnMapSm0 *mvpnMapSm0() const { return static_cast<MvpnMapSm0 *>(inputSm(2)); }

  void eventToTunnelIdToTreeIdStream(TunnelId tunnelId, TreeId const &treeId);
  void eventToTreeIdToVrfIdStream(TreeId const &treeId);
  void eventToMvpnIntfStatusStream(VrfId vrfId);
  void eventToReconcileStream(bool ready);
  // The merged stream: one (tunnel, tree) pair.
  void eventToTunnelIdtreeIdStream(TunnelId tunnelId, TreeId const &treeId);

 protected:
  void checkArgs() override;
  void handleReadyChange(bool ready) override;

 private:
  bool treeInUse(TreeId const &tree) const;

  Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMap_;
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus_;
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mvpnTunnelConfigDir_;
  GroupBy groupByAttr0_;
};

inline Vorn::Ptr<MvpnTunnelConfigSm> mvpnTunnelConfigSmFactory(
    Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMap,
    Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus,
    Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mvpnTunnelConfigDir,
    Quorx::SmControl const &control) {
  return MvpnTunnelConfigSm::MvpnTunnelConfigSmIs(std::move(mvpnMap), std::move(mvpnIntfStatus),
                                                  std::move(mvpnTunnelConfigDir), control);
}

}  // namespace Fanorel
