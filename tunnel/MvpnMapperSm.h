#pragma once
// Fanorel::MvpnMapperSm: joins the MVPN encapsulation status (per VRF, the tree that carries each route and each
// route on an interface) with the multicast tunnel RIB (the tunnel that realises each tree) into the maps of
// Routing::Multicast::MvpnMapper:
//
//   encapTunnelStream = from( mvpnEncap.vrfStatus[].encapTunnel[] )       -> treeIdToVrfId, routeKeyToTunnelId,
//   encapIntfTunnelStream = from( mvpnEncap.vrfStatus[].encapIntfTunnel[] )  tunnelIdToRouteKeys (and the Intf forms)
//   ribStream = from( mvpnRib.entry[] )                                     -> tunnelIdToTreeIdColl, and the route
//                                                                              maps of every route on the tree
//   from( this.ready ) / from( this.deleting )                              -> mvpnMap.ready
//
// What the maps hold once ready: (v, k) -> t exactly when VRF v's encapsulation of k names a tree T whose RIB entry
// has tunnel t; T is in t's tree set exactly when T's RIB entry has t; a set-valued entry exists while its set is
// non-empty. A RIB entry whose tunnel id has every bit set has no tunnel, in every step. A tree's VRF is the smallest
// VRF id among the (VRF, key) members that name the tree, so the maps depend only on the inputs, never on the order
// in which their changes arrived; the entry goes with the tree's last member.
//
// The maps outlive the machine: a new machine does not clear them. Each output is reconciled at start (the entries
// the new scan does not produce go, the others stay throughout), `ready` is false until every output is, and a
// machine destroyed after its scan has started leaves `ready` false and every entry in place.
//
//   auto sm = MvpnMapperSm::MvpnMapperSmIs(mergedEncap, rib, localStatus->mvpnMapper(), control);

#include <map>
#include <set>

#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/GroupByOutput.h"
#include "quorx/KeyedOutput.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "state/tunnel/MvpnMapper.h"
#include "zel/ValueFields.h"

namespace Fanorel {

class MvpnMapperSm : public Quorx::Root {
 public:
  using TunnelId = ::Tunnel::TunnelTable::TunnelId;
  using VrfId = Vrf::VrfIdMap::VrfId;
  using TreeId = Routing::Multicast::MulticastTreeId;
  using RouteKey = Routing::Multicast::MvpnRouteKey;
  using RouteIntfKey = Routing::Multicast::MvpnRouteIntfKey;
  using VrfRouteKey = Routing::Multicast::MvpnVrfRouteKey;
  using VrfRouteIntfKey = Routing::Multicast::MvpnVrfRouteIntfKey;
  using EncapTunnel = Routing::Multicast::MvpnEncapTunnel;
  using EncapIntfTunnel = Routing::Multicast::MvpnEncapIntfTunnel;
  using RibEntry = ::Tunnel::TunnelTable::MulticastTunnelTableEntry;

  // ---- output keys ----
  struct MvpnMapTunnelIdToTreeIdCollKeyCollOutputKeyType {
    TunnelId k0;
    TreeId k1;
    bool k0Valid = false;
    bool k1Valid = false;
    void validate() { k0Valid = k1Valid = true; }
    MvpnMapTunnelIdToTreeIdCollKeyCollOutputKeyType() = default;
    ZEL_VALUE_FIELDS(MvpnMapTunnelIdToTreeIdCollKeyCollOutputKeyType,
                     "Fanorel::MvpnMapperSm::MvpnMapTunnelIdToTreeIdCollKeyCollOutputKeyType", k0, k1, k0Valid,
                     k1Valid);
  };
  struct MvpnMapTreeIdToVrfIdOutputKeyType {
    TreeId k0;
    bool k0Valid = false;
    void validate() { k0Valid = true; }
    MvpnMapTreeIdToVrfIdOutputKeyType() = default;
    ZEL_VALUE_FIELDS(MvpnMapTreeIdToVrfIdOutputKeyType, "Fanorel::MvpnMapperSm::MvpnMapTreeIdToVrfIdOutputKeyType", k0,
                     k0Valid);
  };
  struct MvpnMapTunnelIdToRouteIntfKeysKeyCollOutputKeyType {
    TunnelId k0;
    VrfRouteIntfKey k1;
    bool k0Valid = false;
    bool k1Valid = false;
    void validate() { k0Valid = k1Valid = true; }
    MvpnMapTunnelIdToRouteIntfKeysKeyCollOutputKeyType() = default;
    ZEL_VALUE_FIELDS(MvpnMapTunnelIdToRouteIntfKeysKeyCollOutputKeyType,
                     "Fanorel::MvpnMapperSm::MvpnMapTunnelIdToRouteIntfKeysKeyCollOutputKeyType", k0, k1, k0Valid,
                     k1Valid);
  };
  struct MvpnMapRouteIntfKeyToTunnelIdOutputKeyType {
    VrfRouteIntfKey k0;
    bool k0Valid = false;
    void validate() { k0Valid = true; }
    MvpnMapRouteIntfKeyToTunnelIdOutputKeyType() = default;
    ZEL_VALUE_FIELDS(MvpnMapRouteIntfKeyToTunnelIdOutputKeyType,
                     "Fanorel::MvpnMapperSm::MvpnMapRouteIntfKeyToTunnelIdOutputKeyType", k0, k0Valid);
  };
  struct MvpnMapTunnelIdToRouteKeysKeyCollOutputKeyType {
    TunnelId k0;
    VrfRouteKey k1;
    bool k0Valid = false;
    bool k1Valid = false;
    void validate() { k0Valid = k1Valid = true; }
    MvpnMapTunnelIdToRouteKeysKeyCollOutputKeyType() = default;
    ZEL_VALUE_FIELDS(MvpnMapTunnelIdToRouteKeysKeyCollOutputKeyType,
                     "Fanorel::MvpnMapperSm::MvpnMapTunnelIdToRouteKeysKeyCollOutputKeyType", k0, k1, k0Valid, k1Valid);
  };
  struct MvpnMapRouteKeyToTunnelIdOutputKeyType {
    VrfRouteKey k0;
    bool k0Valid = false;
    void validate() { k0Valid = true; }
    MvpnMapRouteKeyToTunnelIdOutputKeyType() = default;
    ZEL_VALUE_FIELDS(MvpnMapRouteKeyToTunnelIdOutputKeyType,
                     "Fanorel::MvpnMapperSm::MvpnMapRouteKeyToTunnelIdOutputKeyType", k0, k0Valid);
  };

  using TreeIdCollOutput = Quorx::NestedKeyedOutput<MvpnMapTunnelIdToTreeIdCollKeyCollOutputKeyType>;
  using TreeIdToVrfIdOutput = Quorx::GroupByOutput<MvpnMapTreeIdToVrfIdOutputKeyType, VrfId>;
  using RouteIntfKeysOutput = Quorx::NestedKeyedOutput<MvpnMapTunnelIdToRouteIntfKeysKeyCollOutputKeyType>;
  using RouteIntfKeyOutput = Quorx::FlatKeyedOutput<MvpnMapRouteIntfKeyToTunnelIdOutputKeyType>;
  using RouteKeysOutput = Quorx::NestedKeyedOutput<MvpnMapTunnelIdToRouteKeysKeyCollOutputKeyType>;
  using RouteKeyOutput = Quorx::FlatKeyedOutput<MvpnMapRouteKeyToTunnelIdOutputKeyType>;

  // A member of a tree's group: a route (or route on an interface) of one VRF that names the tree.
  struct GroupMember {
    VrfId vrfId;
    Routing::Multicast::MvpnKeyWrapper key;
    GroupMember() = default;
    GroupMember(VrfId v, Routing::Multicast::MvpnKeyWrapper k) : vrfId(v), key(std::move(k)) {}
    ZEL_VALUE_FIELDS(GroupMember, "Fanorel::MvpnMapperSm::GroupMember", vrfId, key);
  };
  // The members of one tree, in (VRF id, key) order: the first names the tree's VRF.
  struct GroupByCollectionValueType0 {
    std::set<GroupMember> coll;
  };
  using GroupBy = std::map<TreeId, GroupByCollectionValueType0>;

  // ---- input machines ----

  // One VRF's encapsulation status: level 0 its encapTunnel, level 1 its encapIntfTunnel.
  class VrfStatusSm1 : public Quorx::InputSmOf<Routing::Multicast::MvpnVrfTunnelEncapStatus> {
   public:
    static Vorn::Ptr<VrfStatusSm1> VrfStatusSm1Is(Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> en,
                                                  Quorx::InputSm *parent, VrfId key);
    VrfStatusSm1(Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> en, Quorx::InputSm *parent, VrfId key);
    MvpnMapperSm *machine() const { return static_cast<MvpnMapperSm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }

    VrfId const smKey;
    Quorx::CollectionScan<RouteKey> scan0;
    Quorx::CollectionScan<RouteIntfKey> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  // mvpnEncap.vrfStatus[], levels 0 and 1, one VrfStatusSm1 per VRF.
  class MvpnEncapSm0 : public Quorx::InputSmOf<Routing::Multicast::MvpnTunnelEncapStatus> {
   public:
    static Vorn::Ptr<MvpnEncapSm0> MvpnEncapSm0Is(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> en,
                                                  MvpnMapperSm *root);
    MvpnEncapSm0(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> en, MvpnMapperSm *root);
    void handleVrfStatus(VrfId k);

    Quorx::Children<VrfId, VrfStatusSm1> childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst;
    Quorx::CollectionScan<VrfId> scan0;
    Quorx::CollectionScan<VrfId> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override {
      childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst.activeIs(on);
    }
    void deleteChildren() override { childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
      childSmVrfStatusRoutingMulticastMvpnVrfTunnelEncapStatusPtrConst.forEach(fn);
    }
  };

  // mvpnRib.entry[], level 2.
  class MvpnRibSm2 : public Quorx::InputSmOf<::Tunnel::TunnelTable::MulticastTunnelRib> {
   public:
    static Vorn::Ptr<MvpnRibSm2> MvpnRibSm2Is(Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> en,
                                              MvpnMapperSm *root);
    MvpnRibSm2(Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> en, MvpnMapperSm *root);
    MvpnMapperSm *machine() const { return static_cast<MvpnMapperSm *>(root()); }
    Quorx::CollectionScan<TreeId> scan2;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  // The machine's own flags: `ready` (level 3, sent into the ready stream by its walk) and the deleting flag (level
  // 4, whose walk sends nothing: the teardown sends it).
  class BuiltinSm : public Quorx::InputSm {
   public:
    BuiltinSm(MvpnMapperSm *root, std::string traceClass, unsigned level, std::string const &stream, bool sendsReady);
    MvpnMapperSm *machine() const { return static_cast<MvpnMapperSm *>(root()); }
    Vorn::Node const *enNode() const override { return nullptr; }
    Quorx::ScalarScan scan;
  };
  static Vorn::Ptr<BuiltinSm> builtinSmAttrNreadySm3Is(bool dummy, MvpnMapperSm *root);
  static Vorn::Ptr<BuiltinSm> builtinSmAttrNdeletingSm4Is(bool dummy, MvpnMapperSm *root);

  // ---- the machine ----

  MvpnMapperSm(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap,
               Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> mvpnRib,
               Vorn::Ptr<Routing::Multicast::MvpnMapper> mvpnMap, Quorx::SmControl const &control);
  ~MvpnMapperSm() override;
  static Vorn::Ptr<MvpnMapperSm> MvpnMapperSmIs(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap,
                                                Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> mvpnRib,
                                                Vorn::Ptr<Routing::Multicast::MvpnMapper> mvpnMap,
                                                Quorx::SmControl const &control);

  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> const &mvpnEncap() const noexcept { return mvpnEncap_; }
  Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> const &mvpnRib() const noexcept { return mvpnRib_; }
  Vorn::Ptr<Routing::Multicast::MvpnMapper> const &mvpnMap() const noexcept { return mvpnMap_; }
  bool builtinSmAttrNdeleting() const noexcept { return deleting_; }
  GroupBy const &groupByAttr0() const noexcept { return groupByAttr0_; }

  BuiltinSm *builtinSmAttrNreadySm3() const { return static_cast<BuiltinSm *>(inputSm(0)); }
  BuiltinSm *builtinSmAttrNdeletingSm4() const { return static_cast<BuiltinSm *>(inputSm(1)); }
  MvpnRibSm2 *mvpnRibSm2() const { return static_cast<MvpnRibSm2 *>(inputSm(2)); }
  MvpnEncapSm0 *mvpnEncapSm0() const { return static_cast<MvpnEncapSm0 *>(inputSm(3)); }

  TreeIdCollOutput *mvpnMapTunnelIdToTreeIdCollKeyCollOutput() const noexcept { return treeIdCollOutput_; }
  TreeIdToVrfIdOutput *mvpnMapTreeIdToVrfIdOutput() const noexcept { return treeIdToVrfIdOutput_; }
  RouteIntfKeysOutput *mvpnMapTunnelIdToRouteIntfKeysKeyCollOutput() const noexcept { return routeIntfKeysOutput_; }
  RouteIntfKeyOutput *mvpnMapRouteIntfKeyToTunnelIdOutput() const noexcept { return routeIntfKeyOutput_; }
  RouteKeysOutput *mvpnMapTunnelIdToRouteKeysKeyCollOutput() const noexcept { return routeKeysOutput_; }
  RouteKeyOutput *mvpnMapRouteKeyToTunnelIdOutput() const noexcept { return routeKeyOutput_; }

  // Stream entries (the input machines) and the steps of the program.
  void eventToEncapTunnelStream(VrfId vrfId, RouteKey const &routeKey, Zel::Optional<EncapTunnel> const &o,
                                Zel::Optional<EncapTunnel> const &n);
  void eventToEncapIntfTunnelStream(VrfId vrfId, RouteIntfKey const &routeIntfKey,
                                    Zel::Optional<EncapIntfTunnel> const &o, Zel::Optional<EncapIntfTunnel> const &n);
  void eventToRibStream(TreeId const &tree, Zel::Optional<RibEntry> const &o, Zel::Optional<RibEntry> const &n);
  void eventToQuorx_pipeline0(bool ready);
  void eventToQuorx_pipeline1(bool deleting);
  // Sets the deleting flag and sends it, once initialized.
  void handleBuiltinSmAttrNdeleting();

  void eventToEncapStream(VrfId vrfId, Zel::Optional<RouteKey> const &routeKey,
                          Zel::Optional<RouteIntfKey> const &routeIntfKey, TreeId const &tree, bool insert);
  void eventToRkToTunnelIdStream(VrfId vrfId, RouteKey const &routeKey, TreeId const &tree, bool insert);
  void eventToRikToTunnelIdStream(VrfId vrfId, RouteIntfKey const &routeIntfKey, TreeId const &tree, bool insert);
  void eventToTunnelIdToRksStream(VrfId vrfId, RouteKey const &routeKey, TreeId const &tree, bool insert);
  void eventToTunnelIdToRiksStream(VrfId vrfId, RouteIntfKey const &routeIntfKey, TreeId const &tree, bool insert);
  void eventToRibTunnelToTreeIdsStream(TreeId const &tree, TunnelId tunnelId, bool insert);
  void eventToRibKeyToTunnelIdStream(TreeId const &tree, TunnelId tunnelId, bool insert);
  void eventToRibIntfKeyToTunnelIdStream(TreeId const &tree, TunnelId tunnelId, bool insert);

 protected:
  void checkArgs() override;
  void handleReadyChange(bool ready) override;

 private:
  // The tunnel of a tree: its RIB entry's, when it has one.
  std::optional<TunnelId> ribTunnel(TreeId const &tree) const;
  void routeKeyInto(VrfRouteKey const &key, TunnelId tunnelId, bool insert);
  void routeIntfKeyInto(VrfRouteIntfKey const &key, TunnelId tunnelId, bool insert);
  void routeKeysInto(TunnelId tunnelId, VrfRouteKey const &key, bool insert);
  void routeIntfKeysInto(TunnelId tunnelId, VrfRouteIntfKey const &key, bool insert);

  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap_;
  Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> mvpnRib_;
  Vorn::Ptr<Routing::Multicast::MvpnMapper> mvpnMap_;
  TreeIdCollOutput *treeIdCollOutput_ = nullptr;
  TreeIdToVrfIdOutput *treeIdToVrfIdOutput_ = nullptr;
  RouteIntfKeysOutput *routeIntfKeysOutput_ = nullptr;
  RouteIntfKeyOutput *routeIntfKeyOutput_ = nullptr;
  RouteKeysOutput *routeKeysOutput_ = nullptr;
  RouteKeyOutput *routeKeyOutput_ = nullptr;
  GroupBy groupByAttr0_;
  bool deleting_ = false;
};

inline Vorn::Ptr<MvpnMapperSm> mvpnMapperSmFactory(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap,
                                                   Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> mvpnRib,
                                                   Vorn::Ptr<Routing::Multicast::MvpnMapper> mvpnMap,
                                                   Quorx::SmControl const &control) {
  return MvpnMapperSm::MvpnMapperSmIs(std::move(mvpnEncap), std::move(mvpnRib), std::move(mvpnMap), control);
}

}  // namespace Fanorel
