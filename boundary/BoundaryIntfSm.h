#pragma once
// The boundary of one interface on every chip of a fabric: Fanorel::BoundaryIntfSm on synchronous
// chips, Fanorel::AsyncBoundaryIntfSm on asynchronous ones, one design (BoundaryIntfMachine) for
// both chip kinds. Each boundary (group) prefix of the interface becomes one drop route per source
// prefix and chip: key (source, boundary prefix), accepting VLAN the interface's VLAN, allocated
// with the bridge action set and no output set, then set not to the CPU and activated.
//
// The source prefixes are the connected prefixes of the interface's PIM status (synchronous chips
// only), or the IPv4 prefix 0.0.0.0/0 while there are none; an IPv6 boundary prefix is paired with
// 0.0.0.0/0 as well.
//
//   auto sm = BoundaryIntfSm::BoundaryIntfSmIs("Vlan10", Bridging::VlanId(10), fabric, boundary, owner);
//   sm->prefixIntfStatusIs(pimIntfStatus);   // one more pair per connected prefix
//
// A pair is programmed on every chip or on none: a chip that refuses (a null handle) ends the
// pair's chip loop, the routes already allocated on earlier chips are deleted, no record is kept,
// "PREFIX_MROUTE_HW_RESOURCE_FULL" is raised and the owner queues the interface for a retry. A
// record therefore always names a route that is allocated, set and activated on that chip; a chip
// is never called with a null handle. The refused pair stays owed (PrefixInfo::refused) until it
// is made or its boundary or source prefix goes, so the retry makes exactly the missing pairs and
// the interface waits until it has them all.
//
// Only the owner creates and removes these machines (its intfSmIs and intfSmDel): removal deletes
// every route of the interface unless the owner's testKill is set.

#include <concepts>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "boundary/BoundaryChipKinds.h"
#include "chip/RouteHandle.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/routing/MfibStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel {

template <class Kind>
class BoundaryMachine;

template <class Kind>
class BoundaryIntfMachine : public Vorn::Node {
 public:
  using Fabric = typename Kind::Fabric;
  using Chip = typename Kind::Chip;
  using IntfKey = typename Kind::IntfKey;
  using Owner = BoundaryMachine<Kind>;
  using PimIntfStatus = Routing::Multicast::Fib::PimIntf::IntfStatus;
  using RouteHandles = std::vector<std::pair<Vorn::Ptr<Chip>, RouteHandle>>;

  // One (boundary prefix, source prefix) pair: its route on each chip, in fabric order.
  struct SPrefixInfo {
    RouteHandles routeHandle;
  };
  // One boundary prefix: its pairs by source prefix, and the source prefixes of the pairs a chip
  // refused that the prefix still owes (a 0.0.0.0/0 pair made before the PIM status came among
  // them): a retry makes these with the pairs of the current source prefixes.
  struct PrefixInfo {
    Zel::OrderedMap<Nivo::IpGenPrefix, SPrefixInfo> sPrefixInfo;
    Zel::OrderedSet<Nivo::IpGenPrefix> refused;
  };
  using PrefixInfos = Zel::OrderedMap<Nivo::IpGenPrefix, PrefixInfo>;

  // Constructs the machine, programs the interface's boundary and switches it on.
  static Vorn::Ptr<BoundaryIntfMachine> BoundaryIntfSmIs(IntfKey key, Bridging::VlanId vlanId, Vorn::Ptr<Fabric> fabric,
                                                         Vorn::PtrConst<Nivo::IntfBoundaryStatus> intf,
                                                         Owner *parentSm);
  BoundaryIntfMachine(IntfKey key, Bridging::VlanId vlanId, Vorn::Ptr<Fabric> fabric,
                      Vorn::PtrConst<Nivo::IntfBoundaryStatus> intf, Owner *parentSm);
  ~BoundaryIntfMachine() override;
  BoundaryIntfMachine(BoundaryIntfMachine const &) = delete;
  BoundaryIntfMachine &operator=(BoundaryIntfMachine const &) = delete;

  // The interface: its name on synchronous chips, its id on asynchronous ones.
  IntfKey const &key() const noexcept { return key_; }
  std::string const &name() const noexcept
    requires std::same_as<IntfKey, std::string>
  {
    return key_;
  }
  Nivo::IntfId intfId() const noexcept
    requires std::same_as<IntfKey, Nivo::IntfId>
  {
    return key_;
  }
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  Vorn::Ptr<Fabric> const &fabric() const noexcept { return fabric_; }
  Vorn::PtrConst<Nivo::IntfBoundaryStatus> const &intf() const noexcept { return intf_; }
  Vorn::PtrConst<PimIntfStatus> const &prefixIntfStatus() const noexcept
    requires Kind::followsPimStatus
  {
    return prefixIntfStatus_;
  }
  bool initialized() const noexcept { return initialized_; }
  Owner *parentSm() const noexcept { return parentSm_; }

  PrefixInfo const *prefixInfo(Nivo::IpGenPrefix const &b) const { return prefixInfo_.find(b); }
  std::size_t prefixInfoCount() const noexcept { return prefixInfo_.size(); }
  PrefixInfos const &prefixInfoColl() const noexcept { return prefixInfo_; }
  // The route handles of pair (b, s), or null when the pair has no record.
  RouteHandles const *routeHandle(Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s) const;
  // Pairs recorded, over every boundary prefix.
  std::size_t pairCount() const noexcept;

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

  // Attaches the interface's PIM status (null detaches). Another status than the attached one
  // moves the subscription and, once initialized, adds the pairs of its routes; detaching removes
  // no pair.
  void prefixIntfStatusIs(Vorn::PtrConst<PimIntfStatus> const &status)
    requires Kind::followsPimStatus;
  void prefixIntfStatusDel()
    requires Kind::followsPimStatus
  {
    prefixIntfStatusIs(nullptr);
  }

  // A boundary prefix changed: added when its value is true, removed otherwise.
  void handleBoundary(Nivo::IpGenPrefix const &p);
  // Every boundary prefix again: programs the pairs that have no record, the refused ones
  // included (the owner's retry).
  void handleBoundary();
  void handleIntfStatus()
    requires Kind::followsPimStatus;
  void handleRoute()
    requires Kind::followsPimStatus;
  void handleRoute(Nivo::IpGenPrefix const &s)
    requires Kind::followsPimStatus;
  void doAddPrefix(Nivo::IpGenPrefix const &b);
  void doDeletePrefix(Nivo::IpGenPrefix const &b);
  void doAddPrefixMroute(Nivo::IpGenPrefix const &s)
    requires Kind::followsPimStatus;
  void doDeletePrefixMroute(Nivo::IpGenPrefix const &s)
    requires Kind::followsPimStatus;
  void doAddBoundaryPrefixMroute(Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s);
  void doDeleteBoundaryPrefixMroute(Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s);
  void handleInitialized();
  // Deletes every route of the interface and takes it off the owner's waiting list (both unless
  // the owner's testKill is set).
  void handleDel();

  // The owner's removal: notifications off, handleDel, the inputs and the owner let go.
  void removed();

 private:
  void intfDispatch(Zel::AttrId attr, Zel::Change const &change);
  void pimDispatch(Zel::AttrId attr, Zel::Change const &change);
  // The source prefixes a boundary prefix is paired with now.
  std::vector<Nivo::IpGenPrefix> sourcePrefixes() const;
  // A chip refused pair (b, s): undo the earlier chips, trace, raise, queue the interface.
  void refused(Nivo::IpGenPrefix const &b, Nivo::IpGenPrefix const &s, Chip const &chip, RouteHandles &allocated);
  bool testKill() const noexcept;

  IntfKey const key_;
  Bridging::VlanId const vlanId_;
  Vorn::Ptr<Fabric> const fabric_;
  Vorn::PtrConst<Nivo::IntfBoundaryStatus> intf_;
  Vorn::PtrConst<PimIntfStatus> prefixIntfStatus_;
  PrefixInfos prefixInfo_;
  Owner *parentSm_;
  Vorn::Ptr<Zel::Subscription<BoundaryIntfMachine>> intfReactor_;
  Vorn::Ptr<Zel::Subscription<BoundaryIntfMachine>> pimReactor_;
  bool initialized_ = false;
  bool active_ = false;
  bool removed_ = false;
};

using BoundaryIntfSm = BoundaryIntfMachine<SyncBoundaryChips>;
using AsyncBoundaryIntfSm = BoundaryIntfMachine<AsyncBoundaryChips>;

extern template class BoundaryIntfMachine<SyncBoundaryChips>;
extern template class BoundaryIntfMachine<AsyncBoundaryChips>;

}  // namespace Fanorel
