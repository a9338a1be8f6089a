#pragma once
// The MFIB hardware status of one address family (Routing::Multicast::Fib::Hardware::Status): per
// VRF a VrfStatus, per programmed route a RouteStatus. The route programmers write it; the route
// review and the boundary machines read it; the platform sets its switches.

#include <cstdint>
#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/FibHardwareStatusRoutes.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "vorn/RecordPool.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/FlagSet.h"
#include "zel/System.h"

namespace Routing::Multicast::Fib::Hardware {

class RouteStatus : public Zel::Notifier {
 public:
  // One route record each: from a pool.
  static void *operator new(std::size_t n) { return Vorn::RecordPool<RouteStatus>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<RouteStatus>::give(p, n); }

  ZEL_ATTR_ID(attrAcceptingIntfId_, "acceptingIntfId");
  ZEL_ATTR_ID(attrNotifyingIntfId_, "notifyingIntfId");
  ZEL_ATTR_ID(attrStaticFastdropIntfId_, "staticFastdropIntfId");
  ZEL_ATTR_ID(attrFrrIntfId_, "frrIntfId");
  ZEL_ATTR_ID(attrNoRpf_, "noRpf");
  ZEL_ATTR_ID(attrHwFlags_, "hwFlags");
  ZEL_ATTR_ID(attrFastdropLastPollTime_, "fastdropLastPollTime");

  // 0: programmed on every chip.
  ZEL_FLAG_SET(HwFlags, "Routing::Multicast::Fib::Hardware::RouteStatus::HwFlags", routeAllocFailed, oifSetAllocFailed);

  explicit RouteStatus(IpGenRouteKey const &key) : key_(key) {}

  IpGenRouteKey const &key() const noexcept { return key_; }

  // The empty id clears.
  Nivo::IntfId acceptingIntfId() const noexcept { return acceptingIntfId_; }
  void acceptingIntfIdIs(Nivo::IntfId v) { Zel::assignAttr(*this, acceptingIntfId_, v, attrAcceptingIntfId_); }
  Nivo::IntfId notifyingIntfId() const noexcept { return notifyingIntfId_; }
  void notifyingIntfIdIs(Nivo::IntfId v) { Zel::assignAttr(*this, notifyingIntfId_, v, attrNotifyingIntfId_); }
  Nivo::IntfId staticFastdropIntfId() const noexcept { return staticFastdropIntfId_; }
  void staticFastdropIntfIdIs(Nivo::IntfId v) {
    Zel::assignAttr(*this, staticFastdropIntfId_, v, attrStaticFastdropIntfId_);
  }
  Nivo::IntfId frrIntfId() const noexcept { return frrIntfId_; }
  void frrIntfIdIs(Nivo::IntfId v) { Zel::assignAttr(*this, frrIntfId_, v, attrFrrIntfId_); }
  bool noRpf() const noexcept { return noRpf_; }
  void noRpfIs(bool v) { Zel::assignAttr(*this, noRpf_, v, attrNoRpf_); }
  HwFlags hwFlags() const noexcept { return hwFlags_; }
  void hwFlagsIs(HwFlags v) { Zel::assignAttr(*this, hwFlags_, v, attrHwFlags_); }

  // Interface name -> time of the last fastdrop poll.
  using PollTimes = Zel::MapAttr<std::string, Zel::Seconds>;
  PollTimes const &fastdropLastPollTime() const noexcept { return fastdropLastPollTime_; }
  Zel::Seconds fastdropLastPollTime(std::string const &intfName) const { return fastdropLastPollTime_.get(intfName); }
  bool fastdropLastPollTimeHas(std::string const &intfName) const { return fastdropLastPollTime_.has(intfName); }
  std::size_t fastdropLastPollTimeCount() const noexcept { return fastdropLastPollTime_.size(); }
  void fastdropLastPollTimeIs(std::string const &intfName, Zel::Seconds t) { fastdropLastPollTime_.set(intfName, t); }
  Zel::Seconds fastdropLastPollTimeDel(std::string const &intfName) { return fastdropLastPollTime_.del(intfName); }
  void fastdropLastPollTimeDelAll() { fastdropLastPollTime_.delAll(); }

  std::string describe() const override;

 private:
  IpGenRouteKey const key_;
  Nivo::IntfId acceptingIntfId_;
  Nivo::IntfId notifyingIntfId_;
  Nivo::IntfId staticFastdropIntfId_;
  Nivo::IntfId frrIntfId_;
  bool noRpf_ = false;
  HwFlags hwFlags_;
  PollTimes fastdropLastPollTime_{this, attrFastdropLastPollTime_};
};

// The status of one VRF; its name is the VRF name.
class VrfStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrRoute_, "route");
  ZEL_ATTR_ID(attrFailedMroutes_, "failedMroutes");
  ZEL_ATTR_ID(attrFastdropCount_, "fastdropCount");

  using Zel::Entity::Entity;

  // Keys arriving in order, as a review programs them, are appended (FibHardwareStatusRoutes.h).
  using Routes =
      Zel::MapAttr<IpGenRouteKey, Vorn::Ptr<RouteStatus>, AppendingOrderedMap<IpGenRouteKey, Vorn::Ptr<RouteStatus>>>;
  Routes const &route() const noexcept { return route_; }
  Vorn::Ptr<RouteStatus> route(IpGenRouteKey const &key) const { return route_.get(key); }
  bool routeHas(IpGenRouteKey const &key) const { return route_.has(key); }
  std::size_t routeCount() const noexcept { return route_.size(); }
  // Returns the entry, creating it when absent.
  Vorn::Ptr<RouteStatus> routeIs(IpGenRouteKey const &key);
  // Nothing happens when absent.
  Vorn::Ptr<RouteStatus> routeDel(IpGenRouteKey const &key) { return route_.del(key); }
  void routeDelAll() { route_.delAll(); }

  std::uint32_t failedMroutes() const noexcept { return failedMroutes_; }
  void failedMroutesIs(std::uint32_t v) { Zel::assignAttr(*this, failedMroutes_, v, attrFailedMroutes_); }
  std::uint16_t fastdropCount() const noexcept { return fastdropCount_; }
  void fastdropCountIs(std::uint16_t v) { Zel::assignAttr(*this, fastdropCount_, v, attrFastdropCount_); }

 private:
  Routes route_{this, attrRoute_};
  std::uint32_t failedMroutes_ = 0;
  std::uint16_t fastdropCount_ = 0;
};

// Mounted per family; created by name.
class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfStatus_, "vrfStatus");
  ZEL_ATTR_ID(attrHwResourceFull_, "hwResourceFull");
  ZEL_ATTR_ID(attrBatchNotify_, "batchNotify");
  ZEL_ATTR_ID(attrDeleteOldRouteFirst_, "deleteOldRouteFirst");
  ZEL_ATTR_ID(attrClearFloodsetOnFailure_, "clearFloodsetOnFailure");
  ZEL_ATTR_ID(attrRoutingAllowed_, "routingAllowed");
  ZEL_ATTR_ID(attrRoutingEnabled_, "routingEnabled");
  ZEL_ATTR_ID(attrWaitForRoutingDisabledCnt_, "waitForRoutingDisabledCnt");
  ZEL_ATTR_ID(attrAcceptingVlanRequired_, "acceptingVlanRequired");

  using Zel::Entity::Entity;

  // "routing/multicast/fib/hardware/status" for IPv4, "routing6/multicast/fib/hardware/status"
  // for IPv6; other families fail the assertion "Unsupported address family".
  static std::string mountPath(Nivo::AddressFamily af);

  using VrfStatuses = Zel::MapAttr<L3::VrfName, Vorn::Ptr<VrfStatus>>;
  VrfStatuses const &vrfStatus() const noexcept { return vrfStatus_; }
  Vorn::Ptr<VrfStatus> vrfStatus(L3::VrfName const &vrf) const { return vrfStatus_.get(vrf); }
  bool vrfStatusHas(L3::VrfName const &vrf) const { return vrfStatus_.has(vrf); }
  std::size_t vrfStatusCount() const noexcept { return vrfStatus_.size(); }
  // Creates or returns.
  Vorn::Ptr<VrfStatus> vrfStatusIs(L3::VrfName const &vrf);
  Vorn::Ptr<VrfStatus> vrfStatusDel(L3::VrfName const &vrf) { return vrfStatus_.del(vrf); }
  void vrfStatusDelAll() { vrfStatus_.delAll(); }

  bool hwResourceFull() const noexcept { return hwResourceFull_; }
  void hwResourceFullIs(bool v) { Zel::assignAttr(*this, hwResourceFull_, v, attrHwResourceFull_); }

  // Platform switches. batchNotify: the route review bumps a table's batch version after each
  // batch of route writes. deleteOldRouteFirst: a main-route handle that cannot be reused is
  // deleted before its replacement is allocated. clearFloodsetOnFailure: routes of key kinds 1
  // and 2 are torn down on failure like all others (false: they keep their state).
  bool batchNotify() const noexcept { return batchNotify_; }
  void batchNotifyIs(bool v) { Zel::assignAttr(*this, batchNotify_, v, attrBatchNotify_); }
  bool deleteOldRouteFirst() const noexcept { return deleteOldRouteFirst_; }
  void deleteOldRouteFirstIs(bool v) { Zel::assignAttr(*this, deleteOldRouteFirst_, v, attrDeleteOldRouteFirst_); }
  bool clearFloodsetOnFailure() const noexcept { return clearFloodsetOnFailure_; }
  void clearFloodsetOnFailureIs(bool v) {
    Zel::assignAttr(*this, clearFloodsetOnFailure_, v, attrClearFloodsetOnFailure_);
  }

  // The platform needs the accepting VLAN of routes whose incoming interface is a VLAN interface
  // in their output sets.
  bool acceptingVlanRequired() const noexcept { return acceptingVlanRequired_; }
  void acceptingVlanRequiredIs(bool v) {
    Zel::assignAttr(*this, acceptingVlanRequired_, v, attrAcceptingVlanRequired_);
  }

  // Routing handshake with the hardware side: routingAllowed (written there) permits multicast
  // routing; the route computation reports routingEnabled and acknowledges each disable while
  // routing is not allowed by incrementing waitForRoutingDisabledCnt.
  bool routingAllowed() const noexcept { return routingAllowed_; }
  void routingAllowedIs(bool v) { Zel::assignAttr(*this, routingAllowed_, v, attrRoutingAllowed_); }
  bool routingEnabled() const noexcept { return routingEnabled_; }
  void routingEnabledIs(bool v) { Zel::assignAttr(*this, routingEnabled_, v, attrRoutingEnabled_); }
  std::uint32_t waitForRoutingDisabledCnt() const noexcept { return waitForRoutingDisabledCnt_; }
  std::uint32_t waitForRoutingDisabledCntInc(std::uint32_t n = 1) {
    return Zel::incAttr(*this, waitForRoutingDisabledCnt_, n, attrWaitForRoutingDisabledCnt_);
  }

 private:
  VrfStatuses vrfStatus_{this, attrVrfStatus_};
  bool hwResourceFull_ = false;
  bool batchNotify_ = false;
  bool deleteOldRouteFirst_ = false;
  bool clearFloodsetOnFailure_ = false;
  bool routingAllowed_ = false;
  bool routingEnabled_ = false;
  std::uint32_t waitForRoutingDisabledCnt_ = 0;
  bool acceptingVlanRequired_ = false;
};

}  // namespace Routing::Multicast::Fib::Hardware
