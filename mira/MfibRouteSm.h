#pragma once
// Fanorel::MfibRouteSm: the MFIB intake of one routing application in one VRF. It copies the
// routes the application publishes (Vesk or Pelgar table form, exactly one) into the VRF's route
// table, keeps them current while the application changes them and withdraws them when the
// application does; among applications publishing one key the route of the higher priority wins,
// and a withdrawn route falls back to the next-best application. Every route it creates, changes
// or withdraws is marked dirty and the VRF's review is started. The same machine keeps the
// per-interface (*,G) registrations, owns one prefix publisher per registered interface and turns
// the interfaces' published subnet prefixes into prefix routes of the table.
//
//   auto sm = MfibRouteSm::MfibRouteSmIs(app, nullptr, veskStatus, table, ipGen, pimIntf, mira);
//   sm->forceDelRoutesIs(true); sm->handleRoute();   // hand every route over before dropping it
//
// Outside input (the application's table, written by another process) never throws out of a
// reaction: a key of the wrong kind or family, or a table read that reports corruption, is
// dropped, counted (drops()) and traced; a walk that met corruption is incomplete and retried.
//
// Never: create one without an initialised owning Mira, or keep one after its Mira is gone.

#include <cstdint>
#include <optional>
#include <string>

#include "mira/PrefixIntfSm.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/routing/MfibRoute.h"
#include "pkg/routing/PimIntfStatus.h"
#include "state/route/MrouteTable.h"
#include "state/route/RouteReactorIndex.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "zel/Collections.h"
#include "zel/FollowedColl.h"
#include "zel/Subscription.h"

namespace Fanorel {

class Mira;

// The group prefixes of the (*,G) routes registered on one interface.
class IntfToWcColl : public Vorn::Node {
 public:
  explicit IntfToWcColl(Nivo::IntfId intf) : intfId_(intf) {}
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  Zel::OrderedSet<Nivo::IpGenPrefix> const &group() const noexcept { return group_; }
  bool groupHas(Nivo::IpGenPrefix const &g) const { return group_.has(g); }
  void groupIs(Nivo::IpGenPrefix const &g) { group_.insert(g); }
  bool groupDel(Nivo::IpGenPrefix const &g) { return group_.erase(g); }
  void groupDelAll() { group_.clear(); }

 private:
  Nivo::IntfId const intfId_;
  Zel::OrderedSet<Nivo::IpGenPrefix> group_;
};

class MfibRouteSm : public Vorn::Node {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using AppType = Routing::Multicast::Fib::MfibAppType;
  using PelgarStatus = Pelgar::Multicast::Fib::Status;
  using VeskStatus = Vesk::Multicast::Fib::Status;
  using PimIntfStatus = Routing::Multicast::Fib::PimIntf::Status;

  // The resumable walk's slice, and how often it looks at the time.
  static constexpr Zel::Seconds walkSlice = 30.0;
  static constexpr unsigned walkTimeCheckEvery = 50;
  // A walk that met a corrupt table tries again this long after.
  static constexpr Zel::Seconds corruptWalkRetry = 1.0;

  MfibRouteSm(AppType appType, Vorn::PtrConst<PelgarStatus> mfibPelgar, Vorn::PtrConst<VeskStatus> mfibVesk,
              Vorn::Ptr<MrouteTable> mrouteTable, Vorn::Ptr<IpGen::Status> ipGenStatus,
              Vorn::Ptr<PimIntfStatus> pimIntfStatus, Mira *mira);
  ~MfibRouteSm() override;
  // Constructs (which initialises and walks) and switches notifications on.
  static Vorn::Ptr<MfibRouteSm> MfibRouteSmIs(AppType appType, Vorn::PtrConst<PelgarStatus> mfibPelgar,
                                              Vorn::PtrConst<VeskStatus> mfibVesk, Vorn::Ptr<MrouteTable> mrouteTable,
                                              Vorn::Ptr<IpGen::Status> ipGenStatus,
                                              Vorn::Ptr<PimIntfStatus> pimIntfStatus, Mira *mira);

  AppType appType() const noexcept { return appType_; }
  Vorn::PtrConst<PelgarStatus> const &mfibPelgar() const noexcept { return mfibPelgar_; }
  Vorn::PtrConst<VeskStatus> const &mfibVesk() const noexcept { return mfibVesk_; }
  Vorn::Ptr<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  Vorn::Ptr<IpGen::Status> const &ipGenStatus() const noexcept { return ipGenStatus_; }
  Vorn::Ptr<PimIntfStatus> const &pimIntfStatus() const noexcept { return pimIntfStatus_; }
  Mira *mira() const noexcept { return mira_; }
  bool initialized() const noexcept { return initialized_; }

  // Set by the owner before it drops the machine while routing stays enabled: every handled
  // route is then handed to the next-best application or deleted.
  bool forceDelRoutes() const noexcept { return forceDelRoutes_; }
  void forceDelRoutesIs(bool v) noexcept { forceDelRoutes_ = v; }

  void handleInitialized();
  // Takes one key of the application into the route table.
  void handleRoute(RouteKey const &key);
  // The full walk: every route of the VRF's table, of the application and every prefix route.
  void handleRoute();
  // The resumable walk over the application's table in slices; true starts it from the beginning.
  void handleRouteWithCodef(bool restart);
  void handleClock();
  // Where the resumable walk resumes; the all-zero key for the beginning.
  RouteKey const &bookmark() const noexcept { return bookmark_; }
  bool walkPending() const noexcept;

  // The Pelgar route's iif-FRR, notify or fastdrop changed: the next computation of the route
  // may not be incremental.
  void handleDisableMiraOptimize(RouteKey const &key);
  // The same with the key's route record when the caller has it at hand (null: look it up).
  void handleDisableMiraOptimize(RouteKey const &key, Mroute *stored);
  // An output interface of the watched Pelgar route changed in place.
  void handleOifSetChange(RouteKey const &key, Nivo::IntfId intf);

  // (*,G) registrations.
  void handleWcRouteAdd(RouteKey const &key, Nivo::IntfId iif, Nivo::IntfId notify);
  void handleWcRouteDel(RouteKey const &key);
  void addWcToIntfStatus(Nivo::IntfId intf, RouteKey const &key);
  void delWcFromIntfStatus(Nivo::IntfId intf, RouteKey const &key);
  // A change of an interface's IP status marks its VLAN dirty.
  void handleIpIntfStatus(Nivo::IntfId intf);
  // One prefix of the interface's published prefix routes came or went.
  void handleIntfStatusRoute(Nivo::IntfId intf, Nivo::IpGenPrefix const &prefix);

  Vorn::Ptr<IntfToWcColl> intfToWcColl(Nivo::IntfId intf) const;
  std::size_t intfToWcCollCount() const noexcept { return intfToWcColl_.size(); }
  Vorn::Ptr<PrefixIntfSm> prefixIntfSm(Nivo::IntfId intf) const;
  std::size_t prefixIntfSmCount() const noexcept { return prefixIntfSm_.size(); }
  std::size_t pelgarRouteCount() const noexcept { return pelgarRoute_.size(); }
  bool pelgarRouteHas(RouteKey const &key) const;
  std::size_t intfStatusCount() const noexcept;

  // Value collection kept for the type's users; nothing here reads or writes it.
  Vesk::Multicast::Fib::Route prefixVeskRoute(RouteKey const &key) const;
  bool prefixVeskRouteHas(RouteKey const &key) const { return prefixVeskRoute_.has(key); }
  void prefixVeskRouteIs(Vesk::Multicast::Fib::Route const &r) { prefixVeskRoute_.put(r.key, r); }
  void prefixVeskRouteDel(RouteKey const &key) { prefixVeskRoute_.erase(key); }
  void prefixVeskRouteDelAll() { prefixVeskRoute_.clear(); }

  // Outside input dropped: bad keys, corrupt reads.
  std::uint64_t drops() const noexcept { return drops_.drops(); }

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool zombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

 private:
  class NestedSm_PelgarRoute;
  class NestedSm_IntfStatus;
  class ZelClock;
  using IntfStatusColl =
      Zel::FollowedColl<PimIntfStatus, Nivo::IntfId, Routing::Multicast::Fib::PimIntf::IntfStatus, NestedSm_IntfStatus>;

  void veskDispatch(Zel::AttrId attr, Zel::Change const &change);
  void pelgarDispatch(Zel::AttrId attr, Zel::Change const &change);
  void ipGenDispatch(Zel::AttrId attr, Zel::Change const &change);
  void reactorsAttachedIs(bool attach);
  // routeHandled: the caller has just handled the route's key, so attaching does not again.
  // stored: the key's route record the handling just stored, if any, spares its look-up.
  void pelgarRouteIs(Vorn::PtrConst<Pelgar::Multicast::Fib::Route> const &route, bool routeHandled = false,
                     Mroute *stored = nullptr);
  void pelgarRouteDel(RouteKey const &key);
  void clockIs(Zel::Clock const *clock);

  // handleRoute(key) with the Vesk entry a walk has just read (null: read it). A Pelgar route the
  // handling reads is kept in *pelgarRead, if given, for the caller's next step. Returns the
  // route record the handling stored the route in; null when it stored none.
  using PelgarRead = std::optional<Vorn::PtrConst<Pelgar::Multicast::Fib::Route>>;
  Vorn::Ptr<Mroute> handleRoute(RouteKey const &key, Vesk::Multicast::Fib::Route const *read,
                                PelgarRead *pelgarRead = nullptr);
  // The steps of handleRoute(key).
  bool readRoute(RouteKey const &key, Routing::Multicast::Fib::MfibRoute &route, Vesk::Multicast::Fib::Route const *read,
                 PelgarRead *pelgarRead = nullptr);
  bool routeProgrammable(Routing::Multicast::Fib::MfibRoute const &route) const;
  // The interface of the present prefix route has publishers of other applications.
  bool prefixKeptByOthers(RouteKey const &key) const;
  Vorn::Ptr<Mroute> addRoute(RouteKey const &key, Routing::Multicast::Fib::MfibRoute const &route,
                             Nivo::IntfId acceptIntf);
  void removeRoute(RouteKey const &key);
  void deleteRoute(RouteKey const &key);
  bool storedRouteWins(Mroute const &e, Routing::Multicast::Fib::MfibRoute const &route) const;
  void storeRoute(Mroute &e, Routing::Multicast::Fib::MfibRoute const &route);
  bool storedIsWildcard(Mroute const &e) const;
  Bridging::VlanIdOrNone vlanOf(Nivo::IntfId intf) const;
  // The owner's VRF, family and name for traces.
  L3::VrfName vrfName() const;
  std::string appName() const;

  // The walks over the application's table; false when a corrupt read ended them.
  bool walkApplication();
  void walkPrefixRoutes();
  // Arms the clock reactor to run the resumable walk at `when`.
  void resumeWalkAt(Zel::Seconds when);

  AppType const appType_;
  Vorn::PtrConst<PelgarStatus> const mfibPelgar_;
  Vorn::PtrConst<VeskStatus> const mfibVesk_;
  Vorn::Ptr<MrouteTable> const mrouteTable_;
  Vorn::Ptr<IpGen::Status> const ipGenStatus_;
  Vorn::Ptr<PimIntfStatus> const pimIntfStatus_;
  Mira *const mira_;

  Vorn::Ptr<Zel::Subscription<MfibRouteSm>> veskReactor_;
  Vorn::Ptr<Zel::Subscription<MfibRouteSm>> pelgarReactor_;
  Vorn::Ptr<Zel::Subscription<MfibRouteSm>> ipGenReactor_;
  Vorn::Ptr<IntfStatusColl> intfStatus_;
  // By key's word hash: a new route costs one probe, not a descent to a cold leaf. No walk of
  // them needs the key order (each reactor is alone on its route).
  RouteReactorIndex<NestedSm_PelgarRoute> pelgarRoute_;
  Zel::OrderedMap<RouteKey, Vesk::Multicast::Fib::Route> prefixVeskRoute_;
  Vorn::Ptr<ZelClock> clock_;
  Zel::OrderedMap<Nivo::IntfId, Vorn::Ptr<IntfToWcColl>> intfToWcColl_;
  Zel::OrderedMap<Nivo::IntfId, Vorn::Ptr<PrefixIntfSm>> prefixIntfSm_;
  // Each machine walks with its own bookmark: machines walking interleaved never move each
  // other's position.
  RouteKey bookmark_;
  Zel::DropCounter drops_;

  bool forceDelRoutes_ = false;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
  bool tornDown_ = false;
};

inline Vorn::Ptr<MfibRouteSm> mfibRouteSmFactory(auto &&...args) {
  return MfibRouteSm::MfibRouteSmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel
