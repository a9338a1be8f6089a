#pragma once
// Routing::Multicast::Fib::PimIntf::Status: the PIM interface status of one address family,
// mounted writable and handed to the route programmers and reviews. It holds the prefix routes of
// the PIM interfaces: per interface an IntfStatus whose `route` set names the interface's
// connected subnet prefixes, and the map `srcToIntfMap` from (VRF name, prefix) to the interface.
// A publisher writes the map entry before the route entry and withdraws them in the same order,
// so a reader of the route set finds the map entry while the prefix is there.
//
//   auto is = status->intfStatusIs(intf);
//   status->srcToIntfMapIs(PrefixKey(vrf, prefix), intf);
//   is->routeIs(prefix);

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast::Fib::PimIntf {

class IntfStatus;

// The key of the source-to-interface map: the interface's VRF name and a prefix.
struct PrefixKey {
  L3::VrfName vrfName;
  Nivo::IpGenPrefix prefix;

  PrefixKey() = default;
  PrefixKey(L3::VrfName v, Nivo::IpGenPrefix p) : vrfName(std::move(v)), prefix(p) {}
  ZEL_VALUE_FIELDS(PrefixKey, "Routing::Multicast::Fib::PimIntf::PrefixKey", vrfName, prefix);
};

// One prefix route of an interface; its owner is the interface's status.
class PrefixRouteInfo : public Vorn::Node {
 public:
  PrefixRouteInfo(Nivo::IpGenPrefix const &prefix, IntfStatus const *owner) : prefix_(prefix), owner_(owner) {}
  Nivo::IpGenPrefix const &prefix() const noexcept { return prefix_; }
  IntfStatus const *owner() const noexcept { return owner_; }

  // The group prefix that stands for the prefix routes of a family: 224.0.0.0/4, ff00::/8 (the
  // empty prefix for other families).
  static Nivo::IpGenPrefix prefixGroup(Nivo::AddressFamily af);
  static bool isPrefixGroup(Nivo::IpGenPrefix const &group);

 private:
  Nivo::IpGenPrefix const prefix_;
  IntfStatus const *owner_;
};

// The PIM status of one interface; its name is the interface's name.
class IntfStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrRoute_, "route");
  using Routes = Zel::MapAttr<Nivo::IpGenPrefix, Vorn::Ptr<PrefixRouteInfo>>;

  explicit IntfStatus(Nivo::IntfId intf) : Zel::Entity(intf.stringValue()), intfId_(intf) {}
  Nivo::IntfId intfId() const noexcept { return intfId_; }

  Routes const &route() const noexcept { return route_; }
  bool routeHas(Nivo::IpGenPrefix const &p) const { return route_.has(p); }
  std::size_t routeCount() const noexcept { return route_.size(); }
  // Creates the prefix's entry (owned by this status) or returns the present one.
  Vorn::Ptr<PrefixRouteInfo> routeIs(Nivo::IpGenPrefix const &p);
  // Nothing happens when absent.
  Vorn::Ptr<PrefixRouteInfo> routeDel(Nivo::IpGenPrefix const &p) { return route_.del(p); }

 private:
  Nivo::IntfId const intfId_;
  Routes route_{this, attrRoute_};
};

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfStatus_, "intfStatus");
  ZEL_ATTR_ID(attrSrcToIntfMap_, "srcToIntfMap");
  using IntfStatuses = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<IntfStatus>>;
  using SrcToIntfMap = Zel::MapAttr<PrefixKey, Nivo::IntfId>;

  using Zel::Entity::Entity;

  IntfStatuses const &intfStatus() const noexcept { return intfStatus_; }
  Vorn::Ptr<IntfStatus> intfStatus(Nivo::IntfId intf) const { return intfStatus_.get(intf); }
  // Creates the interface's entry or returns the present one.
  Vorn::Ptr<IntfStatus> intfStatusIs(Nivo::IntfId intf);
  Vorn::Ptr<IntfStatus> intfStatusDel(Nivo::IntfId intf) { return intfStatus_.del(intf); }

  SrcToIntfMap const &srcToIntfMap() const noexcept { return srcToIntfMap_; }
  bool srcToIntfMapHas(PrefixKey const &k) const { return srcToIntfMap_.has(k); }
  // The interface, or the empty id.
  Nivo::IntfId srcToIntfMap(PrefixKey const &k) const {
    auto const *v = srcToIntfMap_.find(k);
    return v ? *v : Nivo::IntfId();
  }
  void srcToIntfMapIs(PrefixKey const &k, Nivo::IntfId intf) { srcToIntfMap_.set(k, intf); }
  // Nothing happens when absent.
  void srcToIntfMapDel(PrefixKey const &k) { srcToIntfMap_.del(k); }

  // "routing/multicast/fib/pimIntf/status" for IPv4, "routing6/multicast/fib/pimIntf/status"
  // for IPv6; other families fail the assertion "Unsupported address family".
  static std::string mountPath(Nivo::AddressFamily af);

 private:
  IntfStatuses intfStatus_{this, attrIntfStatus_};
  SrcToIntfMap srcToIntfMap_{this, attrSrcToIntfMap_};
};

// The key of the prefix mroute status: the interface, then the prefix.
struct PrefixMroute {
  Nivo::IntfId intfId;
  Nivo::IpGenPrefix prefix;

  PrefixMroute() = default;
  PrefixMroute(Nivo::IntfId i, Nivo::IpGenPrefix const &p) : intfId(i), prefix(p) {}
  ZEL_VALUE_FIELDS(PrefixMroute, "Routing::Multicast::Fib::PimIntf::PrefixMroute", intfId, prefix);
};

// The prefix-route status of one slice of the hardware, an entity of the prefix-route status
// directory named after the slice: the prefix routes the slice's programmer has programmed (or
// its platform has confirmed), each written with true.
class PrefixMrouteStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrRoute_, "route");
  using Routes = Zel::MapAttr<PrefixMroute, bool>;

  using Zel::Entity::Entity;

  Routes const &route() const noexcept { return route_; }
  bool route(PrefixMroute const &r) const { return route_.get(r); }
  bool routeHas(PrefixMroute const &r) const { return route_.has(r); }
  std::size_t routeCount() const noexcept { return route_.size(); }
  void routeIs(PrefixMroute const &r, bool programmed) { route_.set(r, programmed); }
  // Nothing happens when absent.
  void routeDel(PrefixMroute const &r) { route_.del(r); }
  void routeDelAll() { route_.delAll(); }

 private:
  Routes route_{this, attrRoute_};
};

}  // namespace Routing::Multicast::Fib::PimIntf
