// Fanorel::MfibRouteSm: the (*,G) registrations per interface, the prefix publishers they keep,
// the prefix routes those publish, and the reaction to IP status changes.

#include "mira/MfibRouteSm.h"
#include "mira/MfibRouteSmTrace.h"
#include "mira/Mira.h"
#include "nivo/IntfIdKinds.h"

namespace Fanorel {

using MfibTrace::fh;
using MfibTrace::th;

namespace {
struct IntfPair {
  Nivo::IntfId iif;
  Nivo::IntfId notify;
};
// The iif and notify interface the entry stores: those seen with its Pelgar object, otherwise
// those of its Vesk value (empty for the blank value).
IntfPair storedPair(Mroute const &e) {
  if (e.pelgarRoute()) return {e.lastSeenIif(), e.lastSeenNotify()};
  return {e.veskRoute().iif, e.veskRoute().notify};
}
}  // namespace

// Moves the group's registrations from the interfaces the stored entry names to iif and notify,
// touching only those that differ. It must run before the table entry takes the new values: with
// the new pair already stored, oldIif would equal iif, addIif would turn false and the new
// interface would stay unregistered.
void MfibRouteSm::handleWcRouteAdd(RouteKey const &key, Nivo::IntfId iif, Nivo::IntfId notify) {
  DTRACE(th(), 8, "handleWcRouteAdd, route key: {}", key.pretty());
  Nivo::IntfId const pmsi = mira_->pmsiIntfId();
  bool addIif = true;
  bool addNotify = true;
  auto const e = mrouteTable_->mroute(key);
  // An entry marked for deletion counts as absent: nothing is withdrawn for it and both new
  // interfaces are added.
  if (e && !e->markedForDeletion()) {
    auto const [oldIif, oldNotify] = storedPair(*e);
    bool delOldIif = false;
    // Stored iif A and notify B becoming iif B and notify C first gives addIif, addNotify and
    // delOldIif all true. The notify check below then finds B in its new role and clears addIif,
    // so A is withdrawn, C is added and B keeps its publisher.
    if (!oldIif.isEmpty()) {
      addIif = oldIif != iif;
      addNotify = oldIif != notify;
      delOldIif = oldIif != iif && oldIif != notify;
    }
    bool oldNotifyGone = false;
    if (!oldNotify.isEmpty()) {
      if (oldNotify == iif && notify == iif) {
        addIif = addNotify = false;
      } else if (oldNotify == iif) {
        addIif = false;
      } else if (oldNotify == notify) {
        addNotify = false;
      } else {
        // The old notify interface has neither role now. oldNotifyGone keeps the line after this
        // block from withdrawing oldIif a second time.
        if (delOldIif) delWcFromIntfStatus(oldIif, key);
        delWcFromIntfStatus(oldNotify, key);
        oldNotifyGone = true;
      }
    }
    if (!oldNotifyGone && delOldIif) delWcFromIntfStatus(oldIif, key);
  }
  // The PMSI interface is left out here; withdrawals need no such test, because
  // delWcFromIntfStatus returns for an interface without a collection. When iif and notify are
  // equal, this line makes the one registration.
  if (!iif.isEmpty() && iif != pmsi && addIif) addWcToIntfStatus(iif, key);
  if (!notify.isEmpty() && notify != iif && notify != pmsi && addNotify) addWcToIntfStatus(notify, key);
}

// Withdraws the registrations but leaves the entry in the table. The interfaces are read from that
// entry, so this has to run before the entry is removed.
void MfibRouteSm::handleWcRouteDel(RouteKey const &key) {
  DTRACE(th(), 8, "handleWcRouteDel, request to delete from mrouteTable key: {}", key.pretty());
  auto const e = mrouteTable_->mroute(key);
  if (!e) return;
  if (!e->pelgarRoute() && e->veskRoute() == Vesk::Multicast::Fib::Route()) return;
  auto const [oldIif, oldNotify] = storedPair(*e);
  DTRACE(th(), 8, "handleWcRouteDel iif: {}, notify: {}", oldIif, oldNotify);
  if (!oldIif.isEmpty()) delWcFromIntfStatus(oldIif, key);
  if (!oldNotify.isEmpty() && oldNotify != oldIif) delWcFromIntfStatus(oldNotify, key);
}

void MfibRouteSm::addWcToIntfStatus(Nivo::IntfId intf, RouteKey const &key) {
  Vorn::Ptr<IntfToWcColl> wc = intfToWcColl(intf);
  if (!wc) {
    DUOTRACE(th(), fh(), 8, "addWcToIntfStatus Create Prefix intfSm for intf: {}", intf);
    // The collection and the publisher are created together here and dropped together in
    // delWcFromIntfStatus once the last group is gone.
    wc = Vorn::make<IntfToWcColl>(intf);
    intfToWcColl_.put(intf, wc);
    prefixIntfSm_.put(intf, PrefixIntfSm::PrefixIntfSmIs(intf, ipGenStatus_, pimIntfStatus_));
  }
  DTRACE(th(), 8, "addWcToIntfStatus adding, {}, to intfToWcColl : {}", key.group(), intf);
  FLTRACE(fh(), 8, "addWcToIntfStatus adding, %s, to intfToWcColl: %s", key.group(), intf);
  wc->groupIs(key.group());
}

void MfibRouteSm::delWcFromIntfStatus(Nivo::IntfId intf, RouteKey const &key) {
  Vorn::Ptr<IntfToWcColl> const wc = intfToWcColl(intf);
  if (!wc) return;
  DTRACE(th(), 8, "delWcFromIntfStatus deleting, {} from intfToWcColl: {}", key.group(), intf);
  wc->groupDel(key.group());
  if (!wc->group().empty()) return;
  DTRACE(th(), 8, "delWcFromIntfStatus Deleting prefixIntfSm for intf: {}", intf);
  intfToWcColl_.erase(intf);
  // Dropping the publisher withdraws the interface's prefix routes.
  Vorn::Ptr<PrefixIntfSm> publisher;
  prefixIntfSm_.take(intf, &publisher);
  publisher = nullptr;
}

Vorn::Ptr<IntfToWcColl> MfibRouteSm::intfToWcColl(Nivo::IntfId intf) const {
  auto const *wc = intfToWcColl_.find(intf);
  return wc ? *wc : nullptr;
}

Vorn::Ptr<PrefixIntfSm> MfibRouteSm::prefixIntfSm(Nivo::IntfId intf) const {
  auto const *p = prefixIntfSm_.find(intf);
  return p ? *p : nullptr;
}

void MfibRouteSm::handleIntfStatusRoute(Nivo::IntfId intf, Nivo::IpGenPrefix const &prefix) {
  DTRACE(th(), 8, "handleIntfStatusRoute af: {} vrf: {} intfId: {}", mrouteTable_->af(), vrfName(), intf);
  if (prefix.af() != mrouteTable_->af()) {
    drops_.drop("prefix route", prefix.stringValue());
    return;
  }
  RouteKey const key(prefix, Routing::Multicast::Fib::PimIntf::PrefixRouteInfo::prefixGroup(prefix.af()));
  handleRoute(key);
  // handleRoute can leave this machine torn down, and then the entry is not touched. Otherwise the
  // entry is looked up only now, since it may not have existed before the call.
  if (tornDown_) return;
  if (auto const e = mrouteTable_->mroute(key)) {
    e->acceptingVlanIdIs(vlanOf(intf));
    e->acceptingIntfIdIs(intf);
  }
}

void MfibRouteSm::handleIpIntfStatus(Nivo::IntfId intf) {
  if (Nivo::VlanIntfId::isVlanIntfId(intf)) {
    std::uint16_t const vlan = Nivo::VlanIntfId::vlanId(intf);
    // VLAN ids from 4096 to 16383 are ignored: 4095 and 16384 go on, 4096 and 16383 return.
    // Interfaces that are not VLAN interfaces skip this test.
    if (vlan >= 4096 && vlan <= 16383) return;
  }
  DTRACE(th(), 8, "handleIpIntfStatus af: {} vrf: {}", mrouteTable_->af(), vrfName());
  if (mira_ && ipGenStatus_ && ipGenStatus_->ipIntfStatusHas(intf)) mira_->doMarkVlanDirty(vlanOf(intf));
}

}  // namespace Fanorel
