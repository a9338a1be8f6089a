#pragma once
// Fanorel::PrefixMrouteBaseSm: the common machine of the prefix route programmers. It follows
// every interface status of a PIM interface status and each interface's prefix route entries,
// asks its subclass to add a route for each entry that appears and to withdraw it when the entry
// goes, and records the outcomes: a success is an entry of the prefix mroute status, a failure
// raises "PREFIX_MROUTE_HW_RESOURCE_FULL", is undone and waits in the retry list.
//
//   sm->updatePrefixRouteStatus(prefix, intf, /*failed=*/true);  // subclass: chip refused
//   sm->handleTcamFree();                                         // subclass: room may have freed
//
// A room signal arms the retry clock 0.0001 s ahead (never inside the signal); the clock pass
// retries the waiting routes in order, stops at the first that fails again, and raises
// "PREFIX_MROUTE_HW_RESOURCE_NORMAL" once nothing waits or is outstanding, here or in another
// TCAM machine of the same fabric (the boundary machines).
//
// Bookkeeping and the retry list are keyed by (prefix, interface): one prefix may fail on several
// interfaces, and IPv6 prefixes are kept as they are.
//
// When an interface's internal VLAN changes, its routes are withdrawn under the previous VLAN
// (VLAN 0 when it had none, so a route programmed before the VLAN came does not stay behind) and
// added again under the new one.

#include <cstdint>

#include "nivo/IntfId.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/PimIntfStatus.h"
#include "programmer/common/TcamResourceDomain.h"
#include "programmer/common/TcamRetryBackoff.h"
#include "tumo/Clock.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"
#include "zel/ValueFields.h"

namespace Fanorel {

class PrefixMrouteBaseSm : public Vorn::Node {
 public:
  using PimIntfStatus = Routing::Multicast::Fib::PimIntf::Status;
  using IntfStatus = Routing::Multicast::Fib::PimIntf::IntfStatus;
  using PrefixRouteInfo = Routing::Multicast::Fib::PimIntf::PrefixRouteInfo;
  using PrefixMrouteStatus = Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus;

  // One prefix route: the prefix on one interface.
  struct PrefixIntf {
    Nivo::IpGenPrefix prefix;
    Nivo::IntfId intfId;
    PrefixIntf() = default;
    PrefixIntf(Nivo::IpGenPrefix const &p, Nivo::IntfId i) : prefix(p), intfId(i) {}
    ZEL_VALUE_FIELDS(PrefixIntf, "Fanorel::PrefixMrouteBaseSm::PrefixIntf", prefix, intfId);
  };
  using IntfInfo = Zel::OrderedSet<Nivo::IpGenPrefix>;
  using UnprogrammedRoutes = Zel::OrderedMap<PrefixIntf, Vorn::PtrConst<PrefixRouteInfo>>;

  // The delay between a room signal and the retry, and the longest back-off.
  static constexpr double retryDelay = TcamRetryBackoff::firstDelay;
  static constexpr double maxRetryDelay = TcamRetryBackoff::maxDelay;

  PrefixMrouteBaseSm(Vorn::Ptr<PimIntfStatus> mfibStatus, Vorn::PtrConst<Zel::Clock> clock,
                     Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<PrefixMrouteStatus> status);
  ~PrefixMrouteBaseSm() override;
  PrefixMrouteBaseSm(PrefixMrouteBaseSm const &) = delete;
  PrefixMrouteBaseSm &operator=(PrefixMrouteBaseSm const &) = delete;

  Vorn::Ptr<PimIntfStatus> const &mfibStatus() const noexcept { return mfibStatus_; }
  Vorn::PtrConst<Zel::Clock> const &clock() const noexcept { return clock_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  Vorn::Ptr<PrefixMrouteStatus> const &status() const noexcept { return status_; }
  bool initialized() const noexcept { return initialized_; }

  // The prefixes recorded for an interface (null when it has none yet).
  IntfInfo const *intfInfo(Nivo::IntfId intf) const { return intfInfo_.find(intf); }
  UnprogrammedRoutes const &unprogrammedRoute() const noexcept { return unprogrammedRoute_; }
  std::size_t intfStatusCount() const noexcept { return intfStatus_.size(); }
  // The retry clock's deadline; +infinity while idle.
  double retryTime() const noexcept;
  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

  // Program or request the route; report through updatePrefixRouteStatus, now or later.
  virtual void doAddMroute(Vorn::PtrConst<PrefixRouteInfo> const &route) = 0;
  // Withdraw the route and deleteIntfInfo(pfx, intfId).
  virtual void doDeleteMrouteUtil(Nivo::IpGenPrefix const &pfx, Nivo::IntfId intfId, Bridging::VlanIdOrNone vlanId) = 0;
  void doDeleteMroute(Nivo::IpGenPrefix const &pfx, Nivo::IntfId intfId);

  void updatePrefixRouteStatus(Nivo::IpGenPrefix const &prefix, Nivo::IntfId intfId, bool failed);
  void deleteIntfInfo(Nivo::IpGenPrefix const &prefix, Nivo::IntfId intfId);
  // Room may have freed: arms the retry clock 0.0001 s ahead when routes wait.
  void handleTcamFree();
  // Adds every route entry of every interface (once initialized).
  void handleIntfStatus();
  void handleClock();
  void handleInternalVlanId(Nivo::IntfId intfId, Bridging::VlanIdOrNone previous, Bridging::VlanIdOrNone next);

 protected:
  class ZelIntfStatus;
  class ZelClock;

  // The subclass's initialization: the clock idle, initialized set, every present route added.
  void initializedIs();
  // Called once a failed route is queued; the subclass may arm a retry of its own.
  virtual void routeQueued() {}
  // Whether a retried request still awaits its answer (NORMAL waits for it).
  virtual bool retryOutstanding() const { return false; }
  // True while a clock pass retries.
  bool retrying() const noexcept { return retrying_; }
  // Arms the retry clock at t, or keeps an earlier deadline.
  void retryAt(double t);
  double now() const;
  Zel::Clock::NotifieeConst *clockReactor() const noexcept;
  // Raises NORMAL when nothing waits and nothing is outstanding, here or on the fabric.
  void raiseNormalIfDone();
  // The fabric whose other TCAM machines NORMAL waits for.
  void resourceFabricIs(void const *fabric) noexcept { resourceDomain_.fabricIs(fabric); }
  // Runs handleRoute(prefix) of the interface's reactor; false when the interface has none.
  bool routeHandle(Nivo::IntfId intf, Nivo::IpGenPrefix const &prefix);
  // The route entry of (prefix, interface) in the PIM interface status, or null.
  Vorn::PtrConst<PrefixRouteInfo> routeEntry(Nivo::IpGenPrefix const &prefix, Nivo::IntfId intf) const;
  Bridging::VlanIdOrNone vlanOf(Nivo::IntfId intf) const {
    return intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  }
  // Ends notifications and the reactors; the subclass's destructor runs it first.
  void teardown();

 private:
  void mfibDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vlanDispatch(Zel::AttrId attr, Zel::Change const &change);
  void intfStatusIs(Vorn::PtrConst<IntfStatus> const &s);
  void intfStatusDel(Nivo::IntfId intf);
  // Nothing of this machine left for the resource-full state to wait on.
  bool nothingWaits() const { return unprogrammedRoute_.empty() && !retryOutstanding(); }

  Vorn::Ptr<PimIntfStatus> const mfibStatus_;
  Vorn::PtrConst<Zel::Clock> const clock_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::Ptr<PrefixMrouteStatus> const status_;
  Zel::OrderedMap<Nivo::IntfId, IntfInfo> intfInfo_;
  Zel::OrderedMap<Nivo::IntfId, Vorn::Ptr<ZelIntfStatus>> intfStatus_;
  UnprogrammedRoutes unprogrammedRoute_;
  Vorn::Ptr<ZelClock> clockReactor_;
  Vorn::Ptr<Zel::Subscription<PrefixMrouteBaseSm>> mfibReactor_;
  Vorn::Ptr<Zel::Subscription<PrefixMrouteBaseSm>> vlanReactor_;
  bool initialized_ = false;
  bool active_ = false;
  bool retrying_ = false;
  bool tornDown_ = false;
  TcamResourceDomain resourceDomain_{[this] { return !nothingWaits(); }};
};

}  // namespace Fanorel
