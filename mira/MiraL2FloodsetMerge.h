#pragma once
// Fanorel::MultiFloodsetMergeSm: for a platform that programs one unknown-multicast flood set per
// VLAN for both address families, keeps in the flood-set table of a third route-table collection
// one merged route per unknown-multicast key (kind 2) of the IPv4 and IPv6 flood-set tables, whose
// output set is the union of the two families' sets. A hardware agent creates it and programs the
// merged table; the platform tunes the IPv6 side through MultiFloodsetMergeSmHelper.
//
//   auto helper = multiFloodsetMergeSmHelperFactory("merge");
//   auto sm = multiFloodsetMergeSmFactory(v4Coll->floodsetTable(), v6Coll->floodsetTable(), helper, mergedColl);
//
// Only kind 2 is merged: merge platforms use kind 2 in both tables. A change of one input route
// merges exactly its key; every merge raises the merged route's version (never to 0), changed or
// not. The merged route goes only when both inputs are gone. A route object that replaced another
// under its key is taken as the old one's removal and its own addition; switched on again (or
// revived from the zombie state) the machine merges the keys that changed while it did not listen.

#include <cstdint>
#include <string>

#include "pkg/routing/IpGenRouteKey.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/MrouteTable.h"
#include "state/route/MrouteTableColl.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"
#include "zel/Subscription.h"

namespace Fanorel {

// The platform's tuning of the merge; both answers false by default.
class MultiFloodsetMergeSmHelper : public Zel::Entity {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  ZEL_ATTR_ID(attrSkipV6Merge_, "skipV6Merge");
  ZEL_ATTR_ID(attrMergeV6MrouterEdge_, "mergeV6MrouterEdge");

  explicit MultiFloodsetMergeSmHelper(std::string name) : Zel::Entity(std::move(name)) {}
  static Vorn::Ptr<MultiFloodsetMergeSmHelper> MultiFloodsetMergeSmHelperIs(std::string const &name) {
    return Vorn::make<MultiFloodsetMergeSmHelper>(name);
  }

  bool skipV6Merge() const noexcept { return skipV6Merge_; }
  void skipV6MergeIs(bool v) { Zel::assignAttr(*this, skipV6Merge_, v, attrSkipV6Merge_); }
  bool mergeV6MrouterEdge() const noexcept { return mergeV6MrouterEdge_; }
  void mergeV6MrouterEdgeIs(bool v) { Zel::assignAttr(*this, mergeV6MrouterEdge_, v, attrMergeV6MrouterEdge_); }

  // Whether the IPv6 set is left out of the key's merge (pvSet: the set merged so far), and, when
  // it is, whether its edge and router ports still go in.
  virtual bool skipV6PvSetMerge(RouteKey const &rk, PortVlanSet const &pvSet) const;
  virtual bool shouldMergeV6MrouterEdgePorts(RouteKey const &rk) const;

 private:
  bool skipV6Merge_ = false;
  bool mergeV6MrouterEdge_ = false;
};

class MultiFloodsetMergeSm : public Vorn::Node {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  class ChangeSm;
  using ChangeSms = Zel::OrderedMap<RouteKey, Vorn::Ptr<ChangeSm>>;

  // All four are required: a missing one, or an output collection without a flood-set table, is
  // refused with Zel::NullArgumentException.
  MultiFloodsetMergeSm(Vorn::PtrConst<MrouteTable> v4FloodsetTable, Vorn::PtrConst<MrouteTable> v6FloodsetTable,
                       Vorn::Ptr<MultiFloodsetMergeSmHelper> helper, Vorn::Ptr<MrouteTableColl> multiFloodsetColl);
  ~MultiFloodsetMergeSm() override;
  static Vorn::Ptr<MultiFloodsetMergeSm> MultiFloodsetMergeSmIs(Vorn::PtrConst<MrouteTable> v4FloodsetTable,
                                                                Vorn::PtrConst<MrouteTable> v6FloodsetTable,
                                                                Vorn::Ptr<MultiFloodsetMergeSmHelper> helper,
                                                                Vorn::Ptr<MrouteTableColl> multiFloodsetColl);

  Vorn::PtrConst<MrouteTable> const &v4FloodsetTable() const noexcept { return v4FloodsetTable_; }
  Vorn::PtrConst<MrouteTable> const &v6FloodsetTable() const noexcept { return v6FloodsetTable_; }
  Vorn::Ptr<MultiFloodsetMergeSmHelper> const &multiFloodsetMergeSmHelper() const noexcept { return helper_; }
  Vorn::Ptr<MrouteTableColl> const &multiFloodsetColl() const noexcept { return multiFloodsetColl_; }
  ChangeSms const &v4ChangeSm() const noexcept { return v4ChangeSm_; }
  ChangeSms const &v6ChangeSm() const noexcept { return v6ChangeSm_; }

  void handleInitialized();
  void handleV4Route(RouteKey const &key);
  void handleV6Route(RouteKey const &key);
  void mergePvSet(RouteKey const &key);
  static PortVlanSet mergePvSetHelper(PortVlanSet const &v4PvSet, PortVlanSet const &v6PvSet, bool skipTunnelPorts,
                                      RouteKey const &key);

  // The route reactors; a present one built for another route or parent is refused with
  // Zel::ReinstantiationException.
  ChangeSm *v4ChangeSmIs(RouteKey const &key, Vorn::PtrConst<Mroute> const &mroute, MultiFloodsetMergeSm *parent);
  void v4ChangeSmDel(RouteKey const &key);
  void v4ChangeSmDelAll();
  ChangeSm *v6ChangeSmIs(RouteKey const &key, Vorn::PtrConst<Mroute> const &mroute, MultiFloodsetMergeSm *parent);
  void v6ChangeSmDel(RouteKey const &key);
  void v6ChangeSmDelAll();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool active);
  bool zombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool zombie);

 private:
  void v4Dispatch(Zel::AttrId attr, Zel::Change const &change);
  void v6Dispatch(Zel::AttrId attr, Zel::Change const &change);
  void handleRoute(MrouteTable const &table, ChangeSms &sms, RouteKey const &key, char const *what);
  // Drops the key's reactor when it was built for another route object than `route`.
  void dropStaleChangeSm(ChangeSms &sms, RouteKey const &key, Mroute const &route);
  // The key's reactor made to follow the table's route without merging; true when the key needs
  // a merge for it.
  bool syncChangeSm(MrouteTable const &table, ChangeSms &sms, RouteKey const &key);
  // After the machine did not listen: every key whose routes came, went, were replaced or moved
  // their version meanwhile is merged once.
  void resync();
  ChangeSm *changeSmIs(ChangeSms &sms, RouteKey const &key, Vorn::PtrConst<Mroute> const &mroute,
                       MultiFloodsetMergeSm *parent, bool merge = true);
  void changeSmDel(ChangeSms &sms, RouteKey const &key);

  Vorn::PtrConst<MrouteTable> const v4FloodsetTable_;
  Vorn::PtrConst<MrouteTable> const v6FloodsetTable_;
  Vorn::Ptr<MultiFloodsetMergeSmHelper> const helper_;
  Vorn::Ptr<MrouteTableColl> const multiFloodsetColl_;
  ChangeSms v4ChangeSm_;
  ChangeSms v6ChangeSm_;
  Vorn::Ptr<Zel::Subscription<MultiFloodsetMergeSm>> v4Reactor_;
  Vorn::Ptr<Zel::Subscription<MultiFloodsetMergeSm>> v6Reactor_;
  bool active_ = false;
  bool zombie_ = false;
};

// One input route: its version changes re-merge its key.
class MultiFloodsetMergeSm::ChangeSm : public Zel::NotifieeConst {
 public:
  ChangeSm(RouteKey const &key, Mroute const *mroute, MultiFloodsetMergeSm *parentSm)
      : Zel::NotifieeConst(mroute), key_(key), parentSm_(parentSm) {}

  RouteKey const &key() const noexcept { return key_; }
  Mroute const *mroute() const noexcept { return static_cast<Mroute const *>(notifier()); }
  MultiFloodsetMergeSm *parentSm() const noexcept { return parentSm_; }
  void ownerDel() noexcept { parentSm_ = nullptr; }
  void handleChange();
  // The route's version the key was last merged with.
  std::uint32_t mergedVersion() const noexcept { return mergedVersion_; }
  void mergedVersionIs(std::uint32_t v) noexcept { mergedVersion_ = v; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 private:
  RouteKey const key_;
  MultiFloodsetMergeSm *parentSm_;
  std::uint32_t mergedVersion_ = 0;
};

inline Vorn::Ptr<MultiFloodsetMergeSm> multiFloodsetMergeSmFactory(Vorn::PtrConst<MrouteTable> v4FloodsetTable,
                                                                   Vorn::PtrConst<MrouteTable> v6FloodsetTable,
                                                                   Vorn::Ptr<MultiFloodsetMergeSmHelper> helper,
                                                                   Vorn::Ptr<MrouteTableColl> multiFloodsetColl) {
  return MultiFloodsetMergeSm::MultiFloodsetMergeSmIs(std::move(v4FloodsetTable), std::move(v6FloodsetTable),
                                                      std::move(helper), std::move(multiFloodsetColl));
}

inline Vorn::Ptr<MultiFloodsetMergeSmHelper> multiFloodsetMergeSmHelperFactory(std::string const &name) {
  return MultiFloodsetMergeSmHelper::MultiFloodsetMergeSmHelperIs(name);
}

}  // namespace Fanorel
