#pragma once
// Routing::Multicast::MvpnMapper: the MVPN mapping of tunnels, multicast trees, VRFs and routes, kept in the local
// shared state, filled by the MVPN mapper machine and outliving it. It is built on the MVPN interface status and the
// VRF id map it reads. Its maps:
//
//   ready                   the maps reflect the mapper machine's inputs
//   treeIdToVrfId           tree -> the VRF that uses it
//   routeKeyToTunnelId      (VRF, route) -> the tunnel the route is sent into
//   routeIntfKeyToTunnelId  (VRF, route and interface) -> tunnel
//   tunnelIdToRouteKeys     tunnel -> its routes (keyColl), tunnelIdToRouteIntfKeys likewise
//   tunnelIdToTreeIdColl    tunnel -> the trees it realises (keyColl)
//
// Setters replace the value of an existing key, removers of a missing key do nothing; nothing fails. Every map
// publishes per key on the mapper; a set-valued entry publishes its members on itself ("keyColl"). An entry of a
// set-valued map exists while its set is non-empty: the writer deletes an emptied one.

#include <cstdint>

#include "pkg/ip/VrfIdMap.h"
#include "pkg/mvpn/MulticastTreeId.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "pkg/mvpn/TunnelTableId.h"
#include "zel/Attr.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

// A route of one VRF. The default key names no VRF and a route of no address family.
struct MvpnVrfRouteKey {
  Vrf::VrfIdMap::VrfId vrfId;
  MvpnRouteKey routeKey;

  MvpnVrfRouteKey() = default;
  MvpnVrfRouteKey(Vrf::VrfIdMap::VrfId v, MvpnRouteKey k) : vrfId(v), routeKey(std::move(k)) {}
  ZEL_VALUE_FIELDS(MvpnVrfRouteKey, "Routing::Multicast::MvpnVrfRouteKey", vrfId, routeKey);
};

// A route on an interface of one VRF.
struct MvpnVrfRouteIntfKey {
  Vrf::VrfIdMap::VrfId vrfId;
  MvpnRouteIntfKey routeIntfKey;

  MvpnVrfRouteIntfKey() = default;
  MvpnVrfRouteIntfKey(Vrf::VrfIdMap::VrfId v, MvpnRouteIntfKey k) : vrfId(v), routeIntfKey(std::move(k)) {}
  ZEL_VALUE_FIELDS(MvpnVrfRouteIntfKey, "Routing::Multicast::MvpnVrfRouteIntfKey", vrfId, routeIntfKey);
};

// Either a route key or a route-and-interface key, without its VRF.
struct MvpnKeyWrapper {
  bool intfKey = false;  // false: a route key (its interface empty)
  MvpnRouteIntfKey key;

  MvpnKeyWrapper() = default;
  static MvpnKeyWrapper routeKey(MvpnRouteKey const &k) { return MvpnKeyWrapper(false, MvpnRouteIntfKey(k, {})); }
  static MvpnKeyWrapper routeIntfKey(MvpnRouteIntfKey const &k) { return MvpnKeyWrapper(true, k); }
  ZEL_VALUE_FIELDS(MvpnKeyWrapper, "Routing::Multicast::MvpnKeyWrapper", intfKey, key);

 private:
  MvpnKeyWrapper(bool i, MvpnRouteIntfKey k) : intfKey(i), key(std::move(k)) {}
};

// The members of one tunnel's set-valued entry.
template <class K>
class TunnelIdKeyColl : public Zel::Notifier {
 public:
  using Key = K;
  using KeyColl = Zel::SetAttr<K>;
  ZEL_ATTR_ID(attrKeyColl_, "keyColl");

  explicit TunnelIdKeyColl(::Tunnel::TunnelTable::TunnelId id) : tunnelId_(id) {}

  ::Tunnel::TunnelTable::TunnelId tunnelId() const noexcept { return tunnelId_; }
  KeyColl const &keyColl() const noexcept { return keyColl_; }
  bool keyCollHas(K const &k) const { return keyColl_.has(k); }
  std::size_t keyCollCount() const noexcept { return keyColl_.size(); }
  bool keyCollIs(K const &k) { return keyColl_.insert(k); }
  bool keyCollDel(K const &k) { return keyColl_.del(k); }
  void keyCollDelAll() { keyColl_.delAll(); }

 private:
  ::Tunnel::TunnelTable::TunnelId const tunnelId_;
  KeyColl keyColl_{this, attrKeyColl_};
};

// The routes, the routes on interfaces and the trees of one MPLS tunnel.
class MvpnVrfRouteKeyColl : public TunnelIdKeyColl<MvpnVrfRouteKey> {
 public:
  using TunnelIdKeyColl::TunnelIdKeyColl;
};
class MvpnVrfRouteIntfKeyColl : public TunnelIdKeyColl<MvpnVrfRouteIntfKey> {
 public:
  using TunnelIdKeyColl::TunnelIdKeyColl;
};
class TunnelIdToTreeIdColl : public TunnelIdKeyColl<MulticastTreeId> {
 public:
  using TunnelIdKeyColl::TunnelIdKeyColl;
};

class MvpnMapper : public Zel::Notifier {
 public:
  using TunnelId = ::Tunnel::TunnelTable::TunnelId;
  using VrfId = Vrf::VrfIdMap::VrfId;

  ZEL_ATTR_ID(attrReady_, "ready");
  ZEL_ATTR_ID(attrTreeIdToVrfId_, "treeIdToVrfId");
  ZEL_ATTR_ID(attrRouteKeyToTunnelId_, "routeKeyToTunnelId");
  ZEL_ATTR_ID(attrRouteIntfKeyToTunnelId_, "routeIntfKeyToTunnelId");
  ZEL_ATTR_ID(attrTunnelIdToRouteKeys_, "tunnelIdToRouteKeys");
  ZEL_ATTR_ID(attrTunnelIdToRouteIntfKeys_, "tunnelIdToRouteIntfKeys");
  ZEL_ATTR_ID(attrTunnelIdToTreeIdColl_, "tunnelIdToTreeIdColl");

  using TreeIdToVrfIds = Zel::MapAttr<MulticastTreeId, VrfId>;
  using RouteKeyToTunnelIds = Zel::MapAttr<MvpnVrfRouteKey, TunnelId>;
  using RouteIntfKeyToTunnelIds = Zel::MapAttr<MvpnVrfRouteIntfKey, TunnelId>;
  using TunnelIdToRouteKeysColl = Zel::MapAttr<TunnelId, Vorn::Ptr<MvpnVrfRouteKeyColl>>;
  using TunnelIdToRouteIntfKeysColl = Zel::MapAttr<TunnelId, Vorn::Ptr<MvpnVrfRouteIntfKeyColl>>;
  using TunnelIdToTreeIdColls = Zel::MapAttr<TunnelId, Vorn::Ptr<TunnelIdToTreeIdColl>>;

  MvpnMapper(Vorn::PtrConst<MvpnIntfStatus> mvpnIntfStatus, Vorn::PtrConst<Vrf::VrfIdMap::Status> vrfIdMapStatus)
      : mvpnIntfStatus_(std::move(mvpnIntfStatus)), vrfIdMapStatus_(std::move(vrfIdMapStatus)) {}

  Vorn::PtrConst<MvpnIntfStatus> const &mvpnIntfStatus() const noexcept { return mvpnIntfStatus_; }
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdMapStatus() const noexcept { return vrfIdMapStatus_; }

  bool ready() const noexcept { return ready_; }
  void readyIs(bool r) { Zel::assignAttr(*this, ready_, r, attrReady_); }

  // The VRF of a tree, or null when the tree is not mapped.
  TreeIdToVrfIds const &treeIdToVrfIdColl() const noexcept { return treeIdToVrfId_; }
  VrfId const *treeIdToVrfId(MulticastTreeId const &t) const { return treeIdToVrfId_.find(t); }
  void treeIdToVrfIdIs(MulticastTreeId const &t, VrfId v) { treeIdToVrfId_.set(t, v); }
  void treeIdToVrfIdDel(MulticastTreeId const &t) { treeIdToVrfId_.del(t); }

  // The tunnel of a route, or null.
  RouteKeyToTunnelIds const &routeKeyToTunnelIdColl() const noexcept { return routeKeyToTunnelId_; }
  TunnelId const *routeKeyToTunnelId(MvpnVrfRouteKey const &k) const { return routeKeyToTunnelId_.find(k); }
  void routeKeyToTunnelIdIs(MvpnVrfRouteKey const &k, TunnelId id) { routeKeyToTunnelId_.set(k, id); }
  void routeKeyToTunnelIdDel(MvpnVrfRouteKey const &k) { routeKeyToTunnelId_.del(k); }

  RouteIntfKeyToTunnelIds const &routeIntfKeyToTunnelIdColl() const noexcept { return routeIntfKeyToTunnelId_; }
  TunnelId const *routeIntfKeyToTunnelId(MvpnVrfRouteIntfKey const &k) const { return routeIntfKeyToTunnelId_.find(k); }
  void routeIntfKeyToTunnelIdIs(MvpnVrfRouteIntfKey const &k, TunnelId id) { routeIntfKeyToTunnelId_.set(k, id); }
  void routeIntfKeyToTunnelIdDel(MvpnVrfRouteIntfKey const &k) { routeIntfKeyToTunnelId_.del(k); }

  // Set-valued maps: the lookup gives the tunnel's entry or null; xIs(id) gives it, created empty when absent.
  TunnelIdToRouteKeysColl const &tunnelIdToRouteKeysColl() const noexcept { return tunnelIdToRouteKeys_; }
  Vorn::Ptr<MvpnVrfRouteKeyColl> tunnelIdToRouteKeys(TunnelId id) const { return tunnelIdToRouteKeys_.get(id); }
  Vorn::Ptr<MvpnVrfRouteKeyColl> tunnelIdToRouteKeysIs(TunnelId id) { return entryIs(tunnelIdToRouteKeys_, id); }
  void tunnelIdToRouteKeysDel(TunnelId id) { tunnelIdToRouteKeys_.del(id); }

  TunnelIdToRouteIntfKeysColl const &tunnelIdToRouteIntfKeysColl() const noexcept { return tunnelIdToRouteIntfKeys_; }
  Vorn::Ptr<MvpnVrfRouteIntfKeyColl> tunnelIdToRouteIntfKeys(TunnelId id) const {
    return tunnelIdToRouteIntfKeys_.get(id);
  }
  Vorn::Ptr<MvpnVrfRouteIntfKeyColl> tunnelIdToRouteIntfKeysIs(TunnelId id) {
    return entryIs(tunnelIdToRouteIntfKeys_, id);
  }
  void tunnelIdToRouteIntfKeysDel(TunnelId id) { tunnelIdToRouteIntfKeys_.del(id); }

  TunnelIdToTreeIdColls const &tunnelIdToTreeIdCollColl() const noexcept { return tunnelIdToTreeIdColl_; }
  Vorn::Ptr<TunnelIdToTreeIdColl> tunnelIdToTreeIdColl(TunnelId id) const { return tunnelIdToTreeIdColl_.get(id); }
  Vorn::Ptr<TunnelIdToTreeIdColl> tunnelIdToTreeIdCollIs(TunnelId id) { return entryIs(tunnelIdToTreeIdColl_, id); }
  void tunnelIdToTreeIdCollDel(TunnelId id) { tunnelIdToTreeIdColl_.del(id); }

 private:
  template <class Coll>
  static typename Coll::mapped_type entryIs(Coll &coll, TunnelId id) {
    if (auto const *c = coll.find(id)) return *c;
    auto c = Vorn::make<typename Coll::mapped_type::element_type>(id);
    coll.set(id, c);
    return c;
  }

  Vorn::PtrConst<MvpnIntfStatus> const mvpnIntfStatus_;
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const vrfIdMapStatus_;
  bool ready_ = false;
  TreeIdToVrfIds treeIdToVrfId_{this, attrTreeIdToVrfId_};
  RouteKeyToTunnelIds routeKeyToTunnelId_{this, attrRouteKeyToTunnelId_};
  RouteIntfKeyToTunnelIds routeIntfKeyToTunnelId_{this, attrRouteIntfKeyToTunnelId_};
  TunnelIdToRouteKeysColl tunnelIdToRouteKeys_{this, attrTunnelIdToRouteKeys_};
  TunnelIdToRouteIntfKeysColl tunnelIdToRouteIntfKeys_{this, attrTunnelIdToRouteIntfKeys_};
  TunnelIdToTreeIdColls tunnelIdToTreeIdColl_{this, attrTunnelIdToTreeIdColl_};
};

}  // namespace Routing::Multicast
