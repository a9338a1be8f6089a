// Read-only questions about one route of a VRF, answered from the VRF's MFIB (through its MFIB
// adapter) and its MVPN state: is an interface a notify, FRR or output interface of the route,
// is the VRF's SBD VLAN among its interfaces, and which MPLS tunnel carries it.

#include "log/Toggle.h"
#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

using Routing::Multicast::Fib::MfibAppType;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

namespace {

Toggle::Cached const toggleOismMplsTunnel("OismMplsTunnel", "MvpnLib.json");

MfibAppType routeApp(Mira const &mira, Mroute const &route) {
  auto const &adapter = mira.mfibVrfAdapter();
  return adapter ? adapter->mfibAppKey(route.key()) : MfibAppType::none;
}

// The route's entry in its application's Vesk status, with the status; none without one. A
// corrupt read is handed to the table and reads as the empty route.
struct VeskEntry {
  Vesk::Multicast::Fib::Status const *status = nullptr;
  Vesk::Multicast::Fib::Route route;
};
VeskEntry veskEntry(Mira const &mira, MfibAppType app, Mroute const &route) {
  VeskEntry e;
  if (app == MfibAppType::none) return e;
  auto const status = mira.mfibVrfAdapter()->veskPtr(app);
  if (!status) return e;
  e.status = status.get();
  e.route = ZelSharedMem::lookup(status->routeColl(), route.key());
  return e;
}

Vorn::PtrConst<Pelgar::Multicast::Fib::Route> pelgarEntry(Mira const &mira, MfibAppType app, Mroute const &route) {
  if (app == MfibAppType::none) return nullptr;
  auto const status = mira.mfibVrfAdapter()->pelgarPtr(app);
  return status ? ZelSharedMem::lookup(status->routeColl(), route.key()) : nullptr;
}

}  // namespace

bool isNotifyOrFrrOrOifIntf(Nivo::IntfId intf, Vorn::Ptr<Mroute> const &mroute, Vorn::Ptr<Mira> const &mira,
                            bool fastFailover, bool oifCounts) {
  DTRACE(MiraTrace::mira(), 9, "isNotifyOrFrrOrOifIntf(intf: {}, fastFailover: {}, oifCounts: {})", intf, fastFailover,
         oifCounts);
  if (!mroute || !mira) return false;
  bool const oif = oifCounts && !fastFailover;
  MfibAppType const app = routeApp(*mira, *mroute);
  if (mroute->veskRoute() != Vesk::Multicast::Fib::Route()) {
    VeskEntry const e = veskEntry(*mira, app, *mroute);
    if (e.status) {
      for (auto const &i : Vesk::Multicast::Fib::RouteIntfIteratorConst(*e.status, e.route)) {
        if (i.intf != intf) continue;
        if (i.flags & IntfFlag::frr) return true;
        if (intf == mroute->veskRoute().notify) return true;
        if ((i.flags & IntfFlag::forward) && oif) return true;
      }
    }
  }
  if (mroute->pelgarRoute()) {
    auto const status = app != MfibAppType::none ? mira->mfibVrfAdapter()->pelgarPtr(app) : nullptr;
    if (status) {
      auto const r = ZelSharedMem::lookup(status->routeColl(), mroute->key());
      std::uint8_t const flags = r ? r->getIntfFlags(intf) : 0;
      if (flags & (IntfFlag::frr | IntfFlag::notify)) return true;
      if ((flags & IntfFlag::forward) && oif) return true;
    }
  }
  return false;
}

bool Mira::sbdVlanInIntfList(Vorn::Ptr<Mroute> const &mroute) const {
  if (!mroute) return false;
  Bridging::VlanIdOrNone const sbd = miraRoot_ ? miraRoot_->vrfToSBDVlan(vrfName()) : Bridging::VlanIdOrNone();
  MfibAppType const app = routeApp(*this, *mroute);
  VeskEntry const e = veskEntry(*this, app, *mroute);
  if (e.status && intfVlanIdTable_) {
    for (auto const &i : Vesk::Multicast::Fib::RouteIntfIteratorConst(*e.status, e.route)) {
      Bridging::VlanIdOrNone const vlan = intfVlanIdTable_->intfIdToVlanId(i.intf);
      if (vlan.value() != 0 && vlan == sbd) return true;
    }
  }
  if (auto const r = pelgarEntry(*this, app, *mroute))
    return sbd.value() != 0 && r->getIntfFlags(Nivo::VlanIntfId::vlanIdToIntfId(sbd.value())) != 0;
  return false;
}

Multicast::Tunnel::TunnelId Mira::getMvpnTunnelId(Routing::Multicast::Fib::IpGenRouteKey const &routeKey,
                                                  Nivo::IntfId iif) const {
  DTRACE(MiraTrace::mira(), 9, "getMvpnTunnelId ( {} )", routeKey.pretty());
  // A (*,G) key carries the unspecified source of its family: the MVPN wildcard-source form.
  Routing::Multicast::MvpnRouteKey const key(routeKey.sourceAddr(), routeKey.groupAddr());
  Tunnel::TunnelTable::TunnelId tunnel;
  auto const rib = miraRoot_ ? miraRoot_->mcastTunnelRib() : nullptr;
  if (mvpnVrfTunnelEncapStatus_ && rib) {
    if (auto const *t = mvpnVrfTunnelEncapStatus_->lookupEncapTunnel(key))
      tunnel = rib->entry(t->encapTunnel).tunnelId;
    if (tunnel.value() == 0 && toggleOismMplsTunnel()) {
      Routing::Multicast::MvpnRouteIntfKey const intfKey(key, iif);
      if (auto const *t = mvpnVrfTunnelEncapStatus_->lookupEncapIntfTunnel(intfKey))
        tunnel = rib->entry(t->encapTunnel).tunnelId;
    }
  }
  return Multicast::Tunnel::TunnelId::fromMpls(tunnel);
}

}  // namespace Fanorel
