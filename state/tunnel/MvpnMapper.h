#pragma once
// Routing::Multicast::MvpnMapper: the MVPN mapping of tunnels, multicast trees and VRFs, kept in
// the local shared state and filled by the MVPN mapper machine. It is built on the MVPN interface
// status and the VRF id map it reads. Setters replace the value of an existing key, removers of
// a missing key do nothing; nothing fails. Only the maps read so far are here: the trees of each
// tunnel and the VRF of each tree.

#include "pkg/ip/VrfIdMap.h"
#include "pkg/mvpn/MulticastTreeId.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/mvpn/TunnelTableId.h"
#include "zel/Attr.h"

namespace Routing::Multicast {

// The multicast trees that one MPLS tunnel carries.
class TunnelIdToTreeIdColl : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrTreeId_, "treeId");

  explicit TunnelIdToTreeIdColl(::Tunnel::TunnelTable::TunnelId id) : tunnelId_(id) {}

  ::Tunnel::TunnelTable::TunnelId tunnelId() const noexcept { return tunnelId_; }
  auto const &treeId() const noexcept { return treeId_; }
  bool treeIdHas(MulticastTreeId const &t) const { return treeId_.has(t); }
  bool treeIdIs(MulticastTreeId const &t) { return treeId_.insert(t); }
  bool treeIdDel(MulticastTreeId const &t) { return treeId_.del(t); }

 private:
  ::Tunnel::TunnelTable::TunnelId const tunnelId_;
  Zel::SetAttr<MulticastTreeId> treeId_{this, attrTreeId_};
};

class MvpnMapper : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrTunnelIdToTreeIdColl_, "tunnelIdToTreeIdColl");
  ZEL_ATTR_ID(attrTreeIdToVrfId_, "treeIdToVrfId");

  MvpnMapper(Vorn::PtrConst<MvpnIntfStatus> mvpnIntfStatus, Vorn::PtrConst<Vrf::VrfIdMap::Status> vrfIdMapStatus)
      : mvpnIntfStatus_(std::move(mvpnIntfStatus)), vrfIdMapStatus_(std::move(vrfIdMapStatus)) {}

  Vorn::PtrConst<MvpnIntfStatus> const &mvpnIntfStatus() const noexcept { return mvpnIntfStatus_; }
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdMapStatus() const noexcept { return vrfIdMapStatus_; }

  // The trees of a tunnel, or null.
  Vorn::Ptr<TunnelIdToTreeIdColl> tunnelIdToTreeIdColl(::Tunnel::TunnelTable::TunnelId id) const {
    return tunnelIdToTreeIdColl_.get(id);
  }
  // The tunnel's (empty) tree set, created when absent.
  Vorn::Ptr<TunnelIdToTreeIdColl> tunnelIdToTreeIdCollIs(::Tunnel::TunnelTable::TunnelId id);
  void tunnelIdToTreeIdCollDel(::Tunnel::TunnelTable::TunnelId id) { tunnelIdToTreeIdColl_.del(id); }

  // The VRF of a tree, or null when the tree is not mapped.
  Vrf::VrfIdMap::VrfId const *treeIdToVrfId(MulticastTreeId const &t) const { return treeIdToVrfId_.find(t); }
  void treeIdToVrfIdIs(MulticastTreeId const &t, Vrf::VrfIdMap::VrfId v) { treeIdToVrfId_.set(t, v); }
  void treeIdToVrfIdDel(MulticastTreeId const &t) { treeIdToVrfId_.del(t); }

 private:
  Vorn::PtrConst<MvpnIntfStatus> const mvpnIntfStatus_;
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const vrfIdMapStatus_;
  Zel::MapAttr<::Tunnel::TunnelTable::TunnelId, Vorn::Ptr<TunnelIdToTreeIdColl>> tunnelIdToTreeIdColl_{
      this, attrTunnelIdToTreeIdColl_};
  Zel::MapAttr<MulticastTreeId, Vrf::VrfIdMap::VrfId> treeIdToVrfId_{this, attrTreeIdToVrfId_};
};

}  // namespace Routing::Multicast
