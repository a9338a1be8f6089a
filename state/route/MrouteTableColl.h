#pragma once
// Fanorel::MrouteTableColl: the route tables of one address family: one per VRF and the L2
// flood-set table, the platform's route-key kinds, the intern table of output-interface sets
// that all its routes share, and the tunnel bookkeeping of the family (the versions in use per
// tunnel kind and the de-duplication tables that record them), which the family's root creates.
//
// Changes of `vrfMrouteTable` publish the VRF name with the previous table (none for a new VRF).

#include <cstdint>
#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/pvset/OifSet.h"
#include "state/route/MrouteTable.h"
#include "state/shm/OifSetDedupTable.h"
#include "state/tunnel/DedupTV.h"
#include "state/tunnel/TunnelVersionList.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MrouteTableColl : public Zel::Notifier {
 public:
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
  using VrfMrouteTables = Zel::MapAttr<L3::VrfName, Vorn::Ptr<MrouteTable>>;
  using RouteKeyTypes = Zel::SetAttr<RouteKeyType, Zel::HashSet<RouteKeyType>>;

  ZEL_ATTR_ID(attrVrfMrouteTable_, "vrfMrouteTable");
  ZEL_ATTR_ID(attrL2FloodsetTable_, "l2FloodsetTable");
  ZEL_ATTR_ID(attrSupportedRouteKeyTypes_, "supportedRouteKeyTypes");
  ZEL_ATTR_ID(attrSkipProgrammingRouteKeyTypes_, "skipProgrammingRouteKeyTypes");
  ZEL_ATTR_ID(attrComputeFilteredEdgeOifSet_, "computeFilteredEdgeOifSet");
  ZEL_ATTR_ID(attrSetFilteredEdgeInOifSet_, "setFilteredEdgeInOifSet");

  explicit MrouteTableColl(Nivo::AddressFamily af);
  ~MrouteTableColl() override;

  Nivo::AddressFamily af() const noexcept { return af_; }

  // Per-VRF tables. vrfMrouteTableIs(vrf) creates (in this family) or returns.
  // vrfMrouteTableIs(fresh) puts fresh under its own VRF name in one notice carrying the previous
  // table, released after it; null throws Zel::NullArgumentException, a table of the other family
  // Zel::ArgumentException, and neither changes anything; the same table is a no-op.
  VrfMrouteTables const &vrfMrouteTable() const noexcept { return vrfMrouteTable_; }
  Vorn::Ptr<MrouteTable> vrfMrouteTable(L3::VrfName const &vrf) const { return vrfMrouteTable_.get(vrf); }
  bool vrfMrouteTableHas(L3::VrfName const &vrf) const { return vrfMrouteTable_.has(vrf); }
  std::size_t vrfMrouteTableCount() const noexcept { return vrfMrouteTable_.size(); }
  Vorn::Ptr<MrouteTable> vrfMrouteTableIs(L3::VrfName const &vrf);
  Vorn::Ptr<MrouteTable> vrfMrouteTableIs(Vorn::Ptr<MrouteTable> const &fresh);
  Vorn::Ptr<MrouteTable> vrfMrouteTableDel(L3::VrfName const &vrf) { return vrfMrouteTable_.del(vrf); }
  void vrfMrouteTableDelAll() { vrfMrouteTable_.delAll(); }

  // The L2 flood-set table (also called floodsetTable); null until created.
  // l2FloodsetTableIs(name) keeps a present table of that name, otherwise replaces it and
  // publishes. l2FloodsetTableIs(fresh) sets fresh whatever its name, with the checks of
  // vrfMrouteTableIs(fresh); the notice is the attribute's own (no key, no previous value) and
  // the previous table is released after it.
  Vorn::Ptr<MrouteTable> const &l2FloodsetTable() const noexcept { return l2FloodsetTable_; }
  Vorn::Ptr<MrouteTable> const &floodsetTable() const noexcept { return l2FloodsetTable_; }
  Vorn::Ptr<MrouteTable> l2FloodsetTableIs(std::string const &name);
  Vorn::Ptr<MrouteTable> l2FloodsetTableIs(Vorn::Ptr<MrouteTable> const &fresh);
  Vorn::Ptr<MrouteTable> l2FloodsetTableDel() { return Zel::delAttr(*this, l2FloodsetTable_, attrL2FloodsetTable_); }

  // The number of tables, the flood-set table included.
  std::uint32_t mrouteTables() const noexcept;
  // Every table (the flood-set table included) finished its first review; true without tables.
  bool mroutesInitialized() const noexcept;

  // Route-key kinds the platform supports (the hosting agent fills it; kinds 2 and 7 are never
  // both in it), and those the synchronous programmer never programs.
  RouteKeyTypes const &supportedRouteKeyTypes() const noexcept { return supportedRouteKeyTypes_; }
  bool supportedRouteKeyTypesHas(RouteKeyType k) const { return supportedRouteKeyTypes_.has(k); }
  void supportedRouteKeyTypesIs(RouteKeyType k) { supportedRouteKeyTypes_.insert(k); }
  bool supportedRouteKeyTypesDel(RouteKeyType k) { return supportedRouteKeyTypes_.del(k); }
  RouteKeyTypes const &skipProgrammingRouteKeyTypes() const noexcept { return skipProgrammingRouteKeyTypes_; }
  bool skipProgrammingRouteKeyTypesHas(RouteKeyType k) const { return skipProgrammingRouteKeyTypes_.has(k); }
  void skipProgrammingRouteKeyTypesIs(RouteKeyType k) { skipProgrammingRouteKeyTypes_.insert(k); }
  bool skipProgrammingRouteKeyTypesDel(RouteKeyType k) { return skipProgrammingRouteKeyTypes_.del(k); }

  // The one shared output-interface set equal to pvSet (members and flags). It leaves the intern
  // table when its last holder lets go.
  Vorn::PtrConst<OifSet> getOifSet(PortVlanSet const &pvSet) { return oifSets_->oifSet(pvSet); }
  // The interned set equal to pvSet, or null; creates nothing.
  Vorn::PtrConst<OifSet> oifSet(PortVlanSet const &pvSet) const { return oifSets_->find(pvSet); }
  std::size_t oifSetCount() const noexcept { return oifSets_->size(); }

  // Tunnel versions in use: VXLAN multicast and ingress-replication tunnels, VPLS pseudowires,
  // GRE tunnels and MPLS tunnels. Each ...Is() returns the collection, creating it when absent.
  using VersionListColl = Vorn::Ptr<TunnelVersionListColl>;
  VersionListColl const &tunVersionListColl() const noexcept { return tunVersionListColl_; }
  VersionListColl tunVersionListCollIs() { return created(tunVersionListColl_); }
  VersionListColl const &vplsPwVersionListColl() const noexcept { return vplsPwVersionListColl_; }
  VersionListColl vplsPwVersionListCollIs() { return created(vplsPwVersionListColl_); }
  VersionListColl vplsPwVersionListCollDel() { return std::exchange(vplsPwVersionListColl_, nullptr); }
  VersionListColl const &greVersionListColl() const noexcept { return greVersionListColl_; }
  VersionListColl greVersionListCollIs() { return created(greVersionListColl_); }
  VersionListColl greVersionListCollDel() { return std::exchange(greVersionListColl_, nullptr); }
  VersionListColl const &mvpnVersionListColl() const noexcept { return mvpnVersionListColl_; }
  VersionListColl mvpnVersionListCollIs() { return created(mvpnVersionListColl_); }

  // The de-duplication tables on those collections; plain slots.
  Vorn::Ptr<DedupTVListTable> const &dedupTunVersionTable() const noexcept { return dedupTunVersionTable_; }
  void dedupTunVersionTableIs(Vorn::Ptr<DedupTVListTable> t) { dedupTunVersionTable_ = std::move(t); }
  Vorn::Ptr<DedupTVListTable> const &vplsPwDedupTable() const noexcept { return vplsPwDedupTable_; }
  void vplsPwDedupTableIs(Vorn::Ptr<DedupTVListTable> t) { vplsPwDedupTable_ = std::move(t); }
  Vorn::Ptr<DedupTVPairTable> const &mvpnDedupTable() const noexcept { return mvpnDedupTable_; }
  void mvpnDedupTableIs(Vorn::Ptr<DedupTVPairTable> t) { mvpnDedupTable_ = std::move(t); }

  // Output-set settings. While computeFilteredEdgeOifSet is off, OifSet::getFilteredEdgeOifSet
  // answers null.
  bool computeFilteredEdgeOifSet() const noexcept { return oifSets_->computeFilteredEdgeOifSet(); }
  void computeFilteredEdgeOifSetIs(bool v);
  bool setFilteredEdgeInOifSet() const noexcept { return setFilteredEdgeInOifSet_; }
  void setFilteredEdgeInOifSetIs(bool v) {
    Zel::assignAttr(*this, setFilteredEdgeInOifSet_, v, attrSetFilteredEdgeInOifSet_);
  }
  // The de-duplication table of the output-interface sets published for this family's routes;
  // a plain slot, set with the two switches by the programmer service.
  using OifSetDedupTable = Pelgar::Multicast::OifSetDedupTable;
  Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable() const noexcept { return oifSetDedupTable_; }
  void oifSetDedupTableIs(Vorn::Ptr<OifSetDedupTable> t) { oifSetDedupTable_ = std::move(t); }

 private:
  // Refuses null and tables of the other family; `attr` names the setter in the error.
  void checkTable(Vorn::Ptr<MrouteTable> const &t, char const *attr) const;
  static VersionListColl created(VersionListColl &slot) {
    if (!slot) slot = Vorn::make<TunnelVersionListColl>();
    return slot;
  }

  Nivo::AddressFamily const af_;
  VrfMrouteTables vrfMrouteTable_{this, attrVrfMrouteTable_};
  Vorn::Ptr<MrouteTable> l2FloodsetTable_;
  RouteKeyTypes supportedRouteKeyTypes_{this, attrSupportedRouteKeyTypes_};
  RouteKeyTypes skipProgrammingRouteKeyTypes_{this, attrSkipProgrammingRouteKeyTypes_};
  Vorn::Ptr<OifSetTable> oifSets_;
  bool setFilteredEdgeInOifSet_ = false;
  Vorn::Ptr<OifSetDedupTable> oifSetDedupTable_;
  VersionListColl tunVersionListColl_;
  VersionListColl vplsPwVersionListColl_;
  VersionListColl greVersionListColl_;
  VersionListColl mvpnVersionListColl_;
  Vorn::Ptr<DedupTVListTable> dedupTunVersionTable_;
  Vorn::Ptr<DedupTVListTable> vplsPwDedupTable_;
  Vorn::Ptr<DedupTVPairTable> mvpnDedupTable_;
};

}  // namespace Fanorel
