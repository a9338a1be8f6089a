#pragma once
// The Pelgar form of an MFIB: Pelgar::Multicast::Fib::Status, the shared-memory table in which one
// routing application publishes the routes of one VRF as shared route objects (collection
// "route"), each changing in place and publishing its own attributes.
//
//   auto r = Pelgar::Multicast::Fib::Route::RouteIs(key, priority);
//   r->iifIs(vlan10); r->intfIs(vlan20, IntfFlag::forward);
//   status->routeIs(key, r);
//
// A route's priority, RPA index, programmability and wildcard field are fixed when it is made
// (the application publishes a new object to change them); iif, iifFrr, notify, fastdrop and the
// route flags change in place. Every read of the collections may report corruption.

#include <cstdint>
#include <vector>

#include "nivo/IntfId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/routing/MfibAppType.h"
#include "vesk/Entity.h"
#include "vesk/PelgarValueMap.h"
#include "zel/Attr.h"

namespace Pelgar::Multicast::Fib {

class Route : public Zel::Notifier {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using RpaIndex = Routing::Multicast::Fib::RpaIndex;

  ZEL_ATTR_ID(attrIif_, "iif");
  ZEL_ATTR_ID(attrIifFrr_, "iifFrr");
  ZEL_ATTR_ID(attrNotify_, "notify");
  ZEL_ATTR_ID(attrFastdrop_, "fastdrop");
  ZEL_ATTR_ID(attrRouteFlags_, "routeFlags");

  explicit Route(Key const &key, std::uint8_t routePriority = 1, RpaIndex rpaId = RpaIndex(), bool programmable = true,
                 std::uint16_t wildcard = 0)
      : key_(key), routePriority_(routePriority), rpaId_(rpaId), programmable_(programmable), wildcard_(wildcard) {}
  static Vorn::Ptr<Route> RouteIs(Key const &key, std::uint8_t routePriority = 1, RpaIndex rpaId = RpaIndex(),
                                  bool programmable = true, std::uint16_t wildcard = 0) {
    return Vorn::make<Route>(key, routePriority, rpaId, programmable, wildcard);
  }

  Key const &key() const noexcept { return key_; }
  std::uint8_t routePriority() const noexcept { return routePriority_; }
  RpaIndex rpaId() const noexcept { return rpaId_; }
  bool programmable() const noexcept { return programmable_; }
  std::uint16_t wildcard() const noexcept { return wildcard_; }

  Nivo::IntfId iif() const noexcept { return iif_; }
  void iifIs(Nivo::IntfId v) { Zel::assignAttr(*this, iif_, v, attrIif_); }
  Nivo::IntfId iifFrr() const noexcept { return iifFrr_; }
  void iifFrrIs(Nivo::IntfId v) { Zel::assignAttr(*this, iifFrr_, v, attrIifFrr_); }
  Nivo::IntfId notify() const noexcept { return notify_; }
  void notifyIs(Nivo::IntfId v) { Zel::assignAttr(*this, notify_, v, attrNotify_); }
  // The static-fastdrop interface.
  Nivo::IntfId fastdrop() const noexcept { return fastdrop_; }
  void fastdropIs(Nivo::IntfId v) { Zel::assignAttr(*this, fastdrop_, v, attrFastdrop_); }
  std::uint8_t routeFlags() const noexcept { return routeFlags_; }
  void routeFlagsIs(std::uint8_t v) { Zel::assignAttr(*this, routeFlags_, v, attrRouteFlags_); }

  // Interface -> flag byte (Routing::Multicast::Fib::IntfFlag).
  ZEL_PELGAR_MAP(intf, Intf, Nivo::IntfId, std::uint8_t)
  // The interface's flags, 0 when absent or when the map reports corruption (handled by the map).
  std::uint8_t getIntfFlags(Nivo::IntfId intf) const;

  std::string describe() const override { return "Pelgar::Multicast::Fib::Route " + key_.pretty(); }

 private:
  Key const key_;
  std::uint8_t const routePriority_;
  RpaIndex const rpaId_;
  bool const programmable_;
  std::uint16_t const wildcard_;
  Nivo::IntfId iif_;
  Nivo::IntfId iifFrr_;
  Nivo::IntfId notify_;
  Nivo::IntfId fastdrop_;
  std::uint8_t routeFlags_ = 0;
};

class Status : public ZelPelgar::Entity {
 public:
  ZEL_ATTR_ID(attrAppType_, "appType");
  using ZelPelgar::Entity::Entity;

  Routing::Multicast::Fib::MfibAppType appType() const noexcept { return appType_; }
  void appTypeIs(Routing::Multicast::Fib::MfibAppType v) { Zel::assignAttr(*this, appType_, v, attrAppType_); }

  ZEL_PELGAR_MAP(route, Route, Route::Key, Vorn::PtrConst<Route>)

 private:
  Routing::Multicast::Fib::MfibAppType appType_ = Routing::Multicast::Fib::MfibAppType::none;
};

// The interfaces of a route's list with their flag bytes, in the list's order. A non-empty `only`
// restricts the walk to those interfaces, in the given order, each with its flag byte in the list;
// one the list does not hold is passed over. A corrupt read of the list is reported to it and ends
// the walk with error() set, keeping what was read before.
class RouteIntfIteratorConst {
 public:
  struct Intf {
    Nivo::IntfId intf;
    std::uint8_t flags;
  };
  RouteIntfIteratorConst(Status const &status, Route const &route, std::vector<Nivo::IntfId> const &only = {});
  // The same read into storage the caller keeps (emptied first), for a caller that reads many
  // routes; false after a corrupt read (reported; `out` keeps what was read before it).
  static bool read(Route const &route, std::vector<Nivo::IntfId> const &only, std::vector<Intf> &out);
  auto begin() const noexcept { return intfs_.begin(); }
  auto end() const noexcept { return intfs_.end(); }
  bool error() const noexcept { return error_; }

 private:
  std::vector<Intf> intfs_;
  bool error_ = false;
};

}  // namespace Pelgar::Multicast::Fib
