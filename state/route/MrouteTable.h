#pragma once
// Fanorel::MrouteTable: the route table of one VRF, or the L2 flood-set table ("MiraL2"), of one
// address family: its routes and boundary routes by route key, its dirty information, the
// initialised flag, the batch version and its counters. Fanorel::MrouteTableCounters: the table's
// counters.
//
// Changes of `mroute` and `boundaryMroute` publish the key with the previous entry (none for a new
// key); writes of a route's own attributes publish on the route.

#include <array>
#include <cstdint>
#include <vector>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/dirty/DirtyInfo.h"
#include "state/route/BoundaryMroute.h"
#include "state/route/Mroute.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"

namespace Fanorel {

class MrouteTableCounters : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrFastdropCount_, "fastdropCount");

  // The number of fastdrops of the table's routes (modulo 2^16).
  std::uint16_t fastdropCount() const noexcept { return fastdropCount_; }
  void fastdropCountIs(std::uint16_t v) { Zel::assignAttr(*this, fastdropCount_, v, attrFastdropCount_); }
  std::uint16_t fastdropCountInc(std::uint16_t n = 1) {
    return Zel::incAttr(*this, fastdropCount_, n, attrFastdropCount_);
  }
  std::uint16_t fastdropCountDec(std::uint16_t n = 1) {
    return Zel::decAttr(*this, fastdropCount_, n, attrFastdropCount_);
  }

 private:
  std::uint16_t fastdropCount_ = 0;
};

class MrouteTable : public Zel::Entity {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using Mroutes = Zel::MapAttr<Key, Vorn::Ptr<Mroute>>;
  using BoundaryMroutes = Zel::MapAttr<Key, Vorn::Ptr<BoundaryMroute>>;
  using MrouteCursor = Zel::Cursor<Mroutes::container_type>;
  using BoundaryMrouteCursor = Zel::Cursor<BoundaryMroutes::container_type>;

  ZEL_ATTR_ID(attrMroute_, "mroute");
  ZEL_ATTR_ID(attrBoundaryMroute_, "boundaryMroute");
  ZEL_ATTR_ID(attrDirtyInfo_, "dirtyInfo");
  ZEL_ATTR_ID(attrBoundaryDirtyInfo_, "boundaryDirtyInfo");
  ZEL_ATTR_ID(attrMroutesInitialized_, "mroutesInitialized");
  ZEL_ATTR_ID(attrMrouteBatchVersion_, "mrouteBatchVersion");

  // The entity's name is the VRF name ("MiraL2" for the flood-set table).
  MrouteTable(L3::VrfName const &vrfName, Nivo::AddressFamily af);
  ~MrouteTable() override;

  L3::VrfName vrfName() const { return L3::VrfName(name()); }
  Nivo::AddressFamily af() const noexcept { return af_; }

  // Routes. Lookup never creates; mrouteIs(key) creates or returns; mrouteDel returns the removed
  // route (null when absent), which no longer belongs to the table.
  Mroutes const &mroute() const noexcept { return mroute_; }
  Vorn::Ptr<Mroute> mroute(Key const &key) const { return mroute_.get(key); }
  bool mrouteHas(Key const &key) const { return mroute_.has(key); }
  std::size_t mrouteCount() const noexcept { return mroute_.size(); }
  Vorn::Ptr<Mroute> mrouteIs(Key const &key);
  // mrouteIs(key) for a caller that has just found the key absent: one look-up fewer.
  Vorn::Ptr<Mroute> mrouteIsAbsent(Key const &key);
  // mrouteIs(key) in one look-up; *created tells whether the route is new.
  Vorn::Ptr<Mroute> mrouteIs(Key const &key, bool *created);
  // Puts `fresh` under its own key in one notice carrying the previous route (none for a new
  // key), as a reader of another process's table sees an entry replaced. The previous route
  // leaves the table with its fastdrops before the notice and is released after it. Null throws
  // Zel::NullArgumentException, a route of another table Zel::ArgumentException; neither changes
  // anything. The route already there is a no-op. Returns `fresh`.
  Vorn::Ptr<Mroute> mrouteIs(Vorn::Ptr<Mroute> const &fresh);
  Vorn::Ptr<Mroute> mrouteDel(Key const &key);
  void mrouteDelAll();
  // Positioned walks: at the first route, or at key (the route after it when absent). They
  // survive the removal of their route and compare equal at the same route.
  MrouteCursor mrouteCursor() const { return MrouteCursor(mroute_.container()); }
  MrouteCursor mrouteCursor(Key const &key) const { return MrouteCursor(mroute_.container(), key); }

  // Boundary routes; boundaryMrouteIs(key) creates an empty one or returns the present one;
  // boundaryMrouteIs(fresh) puts fresh under its own key in one notice carrying the previous
  // one (null throws Zel::NullArgumentException, the same object is a no-op) and returns it.
  BoundaryMroutes const &boundaryMroute() const noexcept { return boundaryMroute_; }
  Vorn::Ptr<BoundaryMroute> boundaryMroute(Key const &key) const { return boundaryMroute_.get(key); }
  bool boundaryMrouteHas(Key const &key) const { return boundaryMroute_.has(key); }
  std::size_t boundaryMrouteCount() const noexcept { return boundaryMroute_.size(); }
  Vorn::Ptr<BoundaryMroute> boundaryMrouteIs(Key const &key);
  Vorn::Ptr<BoundaryMroute> boundaryMrouteIs(Vorn::Ptr<BoundaryMroute> const &fresh);
  Vorn::Ptr<BoundaryMroute> boundaryMrouteDel(Key const &key) { return boundaryMroute_.del(key); }
  void boundaryMrouteDelAll() { boundaryMroute_.delAll(); }
  BoundaryMrouteCursor boundaryMrouteCursor() const { return BoundaryMrouteCursor(boundaryMroute_.container()); }
  BoundaryMrouteCursor boundaryMrouteCursor(Key const &key) const {
    return BoundaryMrouteCursor(boundaryMroute_.container(), key);
  }

  // Dirty information of the route review (may be absent until first asked for), and the
  // separate record of the boundary review.
  Vorn::Ptr<DirtyInfo> const &dirtyInfo() const noexcept { return dirtyInfo_; }
  Vorn::Ptr<DirtyInfo> dirtyInfoIs();
  Vorn::Ptr<DirtyInfo> const &boundaryDirtyInfo() const noexcept { return boundaryDirtyInfo_; }
  Vorn::Ptr<DirtyInfo> boundaryDirtyInfoIs();

  // Set by the review once the table finished its first review.
  bool mroutesInitialized() const noexcept { return mroutesInitialized_; }
  void mroutesInitializedIs(bool v) { Zel::assignAttr(*this, mroutesInitialized_, v, attrMroutesInitialized_); }

  // Bumped after a batch of route writes; readers use only its change.
  std::uint32_t mrouteBatchVersion() const noexcept { return mrouteBatchVersion_; }
  std::uint32_t mrouteBatchVersionInc(std::uint32_t n = 1) {
    return Zel::incAttr(*this, mrouteBatchVersion_, n, attrMrouteBatchVersion_);
  }

  Vorn::Ptr<MrouteTableCounters> const &counters() const noexcept { return counters_; }

  // Route recomputations: all, those that changed nothing, and those abandoned (the route was
  // left dirty for the next review). Each Inc returns the new total.
  std::uint64_t recomputations() const noexcept { return recomputations_; }
  std::uint64_t recomputationsInc(std::uint64_t n = 1) noexcept { return recomputations_ += n; }
  std::uint64_t noChangeRecomputations() const noexcept { return noChangeRecomputations_; }
  std::uint64_t noChangeRecomputationsInc(std::uint64_t n = 1) noexcept { return noChangeRecomputations_ += n; }
  std::uint64_t failedRecomputations() const noexcept { return failedRecomputations_; }
  std::uint64_t failedRecomputationsInc(std::uint64_t n = 1) noexcept { return failedRecomputations_ += n; }

  // The VRF MVPN tunnel filter: the union of the MVPN tunnel words of the table's routes. A route
  // adds its word with (bits, bits), changes it with (new, old ^ new) and withdraws it with
  // (0, bits); each bit is counted, and set while its count is above zero.
  std::uint64_t vrfMvpnTunnelFilter() const noexcept { return vrfMvpnTunnelFilter_; }
  void doUpdateVrfMvpnTunnelFilter(std::uint64_t newBits, std::uint64_t changedBits);
  // The VRF VLAN filter: the union of the VLAN words of the table's routes, kept the same way.
  // Marks of VLANs no route uses are dropped against it.
  std::uint64_t vrfVlanFilter() const noexcept { return vrfVlanFilter_; }
  void doUpdateVrfVlanFilter(std::uint64_t newBits, std::uint64_t changedBits);

  // The routes filed under each bit of their LAG word, by key, so that a review whose dirt is
  // LAG bits alone visits the routes those bits can concern instead of every route. A route is
  // filed when it joins the table and whenever its word changes, and leaves with its removal.
  // The first filed key under any of `bits` at or after `from` (after it, unless inclusive);
  // null for none. The key is the table's: copy it before the table changes.
  Key const *lagRouteFrom(std::uint32_t bits, Key const &from, bool inclusive) const;
  Key const *lagRouteFirst(std::uint32_t bits) const;
  std::size_t lagRouteCount(unsigned bit) const { return bit < lagRoutes_.size() ? lagRoutes_[bit].size() : 0; }
  // Refiles a route of the table whose LAG word changes from `was` to `now` (Mroute::lagFilterIs).
  void lagRoutesIs(Key const &key, std::uint32_t was, std::uint32_t now);

 private:
  Nivo::AddressFamily const af_;
  Mroutes mroute_{this, attrMroute_};
  BoundaryMroutes boundaryMroute_{this, attrBoundaryMroute_};
  Vorn::Ptr<DirtyInfo> dirtyInfo_;
  Vorn::Ptr<DirtyInfo> boundaryDirtyInfo_;
  bool mroutesInitialized_ = false;
  std::uint32_t mrouteBatchVersion_ = 0;
  Vorn::Ptr<MrouteTableCounters> counters_;
  std::uint64_t recomputations_ = 0;
  std::uint64_t noChangeRecomputations_ = 0;
  std::uint64_t failedRecomputations_ = 0;
  std::uint64_t vrfMvpnTunnelFilter_ = 0;
  std::array<std::uint32_t, 64> vrfMvpnTunnelBitCount_{};
  std::uint64_t vrfVlanFilter_ = 0;
  std::array<std::uint32_t, 64> vrfVlanBitCount_{};
  std::array<Zel::OrderedSet<Key>, 32> lagRoutes_;
};

}  // namespace Fanorel
