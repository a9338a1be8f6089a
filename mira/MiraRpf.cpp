// The RPF-failure frames the root's socket hands to the VRF: each decides whether the route the
// frame names gets a fastdrop entry for the VLAN the packet arrived on.

#include <algorithm>
#include <string_view>

#include "mira/Mira.h"
#include "mira/MiraOifSet.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "mira/RpfFailureFrame.h"
#include "nivo/Ip6Addr.h"
#include "nivo/IpAddr.h"
#include "state/config/FastdropLimit.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {

// A length of 4 selects IPv4; any other length reads the full 16 bytes of an IPv6 address, so the
// caller must have that many behind the pointer.
Nivo::IpGenAddr frameAddr(std::uint8_t const *p, std::uint32_t length) {
  if (length == 4) return Nivo::IpGenAddr(Nivo::IpAddr(Nivo::IpAddr::Bytes{p[0], p[1], p[2], p[3]}));
  Nivo::Ip6Addr::Bytes b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = p[i];
  return Nivo::IpGenAddr(Nivo::Ip6Addr(b));
}

}  // namespace

std::uint32_t Mira::fastdropLimitEffective() const {
  auto const config = mfibConfig();
  // Zero stands in for an absent configuration, and effectiveFastdropLimit() turns the configured
  // number into the limit in force.
  std::uint32_t const limit = config ? config->fastdropLimit() : 0;
  return effectiveFastdropLimit(limit);
}

void Mira::handleRpfFailure(std::uint8_t const *frame, std::uint32_t length) {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "handleRpfFailure VRF: {} af: {}", name(), af());
  // Counted before any check, so frames that are ignored below are included.
  ++rpfFailureCount_;
  auto const config = mfibConfig();
  if (config && !config->fastdropEnabled()) {
    DTRACE(th, 8, "fastdrop not enabled.");
    return;
  }
  RpfFailureFrame const f = parseRpfFailureFrame(af(), frame, length);
  // Without a configuration (the root creates none such) a frame is still judged, then dropped.
  if (!config && f.verdict == RpfFrameVerdict::valid) {
    DTRACE(th, 8, "fastdrop not enabled.");
    return;
  }
  switch (f.verdict) {
    case RpfFrameVerdict::valid: break;
    case RpfFrameVerdict::unknownFamily: ZEL_ASSERT(0 && "Unknown Address family"); return;
    case RpfFrameVerdict::tooShort: DTRACE(th, 8, "Ignored short RpfFailure {} bytes", length); return;
    case RpfFrameVerdict::invalidVlan: DTRACE(th, 8, "Ignored RpfFailure for invalid VLAN ID {}", f.vlan); return;
    case RpfFrameVerdict::groupNotMulticast:
    case RpfFrameVerdict::sourceInvalid:
      // Forged or damaged: such a frame names no route that may be dropped in hardware.
      rpfDrops_.drop("RPF-failure frame", rpfFrameVerdictName(f.verdict));
      return;
  }
  // The verdict has confirmed the VLAN's range by now, so narrowing it to 16 bits loses nothing.
  Bridging::VlanId const vlan(static_cast<std::uint16_t>(f.vlan));
  if (noFastdropVlan(vlan)) {
    DTRACE(th, 8, "fastdrop creation disabled on{}", f.vlan);
    return;
  }
  Nivo::IpGenAddr const source = frameAddr(f.source, f.addressLength);
  Nivo::IpGenAddr const group = frameAddr(f.group, f.addressLength);
  DTRACE(th, 8, "Recvd RpfFailure <{},{},{}> {} bytes", source, group, f.vlan, length);
  RouteKey const key(source, group);
  Nivo::IntfId const intf = intfVlanIdTable_ ? intfVlanIdTable_->vlanIdToIntfId(vlan) : Nivo::IntfId();
  auto const route = mrouteTable_->mroute(key);
  // The boundary is asked before the missing-route test, so a group it covers gets neither an
  // (S,G) fastdrop nor a try at the (*,G) route.
  if (miraBoundarySm_ && af() == Nivo::AddressFamily::ipv4 && miraBoundarySm_->isAddrInTrie(group.v4Addr(), intf))
    return;
  // Without an (S,G) route the (*,G) route of the group may still take the fastdrop.
  if (!route) {
    DTRACE(th, 8, "S,G route not found");
    handleRpfFailureWc(f.vlan, group);
    return;
  }
  if (rpfFailureAdmits(route, vlan, intf, "rpfFailure in iif? Ignoring", true)) installFastdrop(route, vlan);
}

void Mira::handleRpfFailureWc(std::uint32_t vlanValue, Nivo::IpGenAddr const &g) {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "handleRpfFailureWc VRF: {}", name());
  // The unspecified source makes this the (*,G) key of the group.
  auto const route = mrouteTable_->mroute(RouteKey(Nivo::IpGenAddr(), g));
  if (!route) {
    DTRACE(th, 8, "*,G route not programmed");
    return;
  }
  std::uint8_t constexpr starG = Routing::Multicast::Fib::RouteFlag::starG;
  // Each form of the route that is present must carry the starG flag. If the Vesk form has it and
  // the Pelgar form does not, the route counts as not programmed; an absent form raises no
  // objection.
  bool const veskLacks =
      route->veskRoute() != Vesk::Multicast::Fib::Route() && !(route->veskRoute().routeFlags & starG);
  bool const pelgarLacks = route->pelgarRoute() && !(route->pelgarRoute()->routeFlags() & starG);
  if (veskLacks || pelgarLacks) {
    DTRACE(th, 8, "*,G route not programmed");
    return;
  }
  DTRACE(th, 9, "handleRpfFailureWc acceptingVlan {}", route->acceptingVlanIdValue());
  DTRACE(th, 9, "handleRpfFailureWc rpaId {}", route->rpaId());
  // A rendezvous-point address identifier on the route marks it as bidirectional. Such a route
  // gets a fastdrop unless the helper says otherwise, and a missing helper does not object.
  bool const bidir = !route->rpaId().isNone();
  if (bidir) {
    auto const &helper = miraRoot_ ? miraRoot_->miraHelper() : nullptr;
    if (helper && !helper->useBidirFastdropRoute()) {
      DTRACE(th, 8, "No need to install fastdrop for Bidir ( {}, {} )", g, vlanValue);
      return;
    }
    DTRACE(th, 8, "Install fastdrop for Bidir ( {}, {} )", g, vlanValue);
  }
  Bridging::VlanId const vlan(static_cast<std::uint16_t>(vlanValue));  // range-checked: 1 to 4094
  Nivo::IntfId const intf = intfVlanIdTable_ ? intfVlanIdTable_->vlanIdToIntfId(vlan) : Nivo::IntfId();
  // The border router rule is switched off for bidirectional routes. The text ends in a space,
  // which makes rpfFailureAdmits() append the VLAN number to it.
  if (rpfFailureAdmits(route, vlan, intf, "rpfFailure in iif? ignoring rpfFailure. iif ", !bidir))
    installFastdrop(route, vlan);
}

// The rules both kinds of route share: true when the failure installs a fastdrop now; the count
// of failures per VLAN is kept from the first failure that passes the rejection rules.
bool Mira::rpfFailureAdmits(Vorn::Ptr<Mroute> const &route, Bridging::VlanId vlan, Nivo::IntfId intf,
                            char const *iifText, bool borderRouterRule) {
  auto const *th = MiraTrace::mira();
  // All rejections come before the count, so a failure that could not lead to a fastdrop does not
  // bring the VLAN closer to the threshold.
  if (route->fastdropHas(vlan)) {
    DTRACE(th, 8, "Fastdrop already added");
    return false;
  }
  // The packet came in on the VLAN the route accepts from; a fastdrop there would hit the route's
  // own traffic.
  if (route->acceptingVlanIdValue() == vlan.value()) {
    std::string_view const text(iifText);
    if (text.ends_with(' '))
      DTRACE(th, 8, "{}{}", text, vlan.value());
    else
      DTRACE(th, 8, "{}", text);
    return false;
  }
  // The interface checks below would have nothing to compare with, so a VLAN without an interface
  // is refused here.
  if (intf.isEmpty()) {
    DTRACE(th, 8, "Ignoring rpfFailure on VLAN {} with no interface", vlan.value());
    return false;
  }
  bool const fastFailover = sparseModeStatus_ && sparseModeStatus_->fastFailoverIntf(intf);
  if (fastFailover) DTRACE(th, 9, "rpfFailure on fast failover interface {}", intf);
  bool const pim = pimEnabled_ && pimEnabled_->pimVlanEnabled(vlan);
  if (!pim) DTRACE(th, 9, "rpfFailure on non-pim enabled interface {}", intf);
  // PIM state is passed as the last argument: a plain output interface blocks the fastdrop only if
  // PIM is enabled on the VLAN and it is no fast-failover interface. Notify and FRR interfaces
  // block it in either case.
  if (isNotifyOrFrrOrOifIntf(intf, route, Vorn::Ptr<Mira>(this), fastFailover, pim)) {
    DTRACE(th, 9, "rpfFailure on notify or frr or oif interface {}; ignoring ", intf);
    return false;
  }
  // has() comes before find() is dereferenced, as the VLAN may have no entry. The rule holds back
  // the fastdrop only while the route has no accepting VLAN but does have output members.
  if (borderRouterRule && mbrVlan_.has(Bridging::VlanIdOrNone(vlan.value())) &&
      *mbrVlan_.find(Bridging::VlanIdOrNone(vlan.value())) && route->acceptingVlanIdValue() == 0 && route->oifSet() &&
      route->oifSet()->pvSet().memberCount() > 0) {
    DTRACE(th, 8, "Not creating fastdrop for mbr interface {} vlan {}", route->key().pretty(), vlan.value());
    return false;
  }
  // From a stored count of 0 and with a threshold of 3, the failures give 1, 2 and 3, and the
  // third passes. The count is stored before the limit is tested, so once a full table has room
  // the next failure passes at once.
  auto const count = static_cast<std::uint16_t>(route->rpfFailureCount(vlan) + 1);
  route->rpfFailureCountIs(vlan, count);
  if (count < fastdropRpfFailureThreshold_) {
    DTRACE(th, 8, "rpfFailureCount hasn't reached threshold for fastdrop");
    return false;
  }
  std::uint16_t const tableCount = mrtCounters_ ? mrtCounters_->fastdropCount() : 0;
  // The limit is exclusive: with a limit of 10, a count of 9 admits one more and 10 refuses.
  // Missing counters read as 0.
  if (tableCount >= fastdropLimitEffective()) {
    DTRACE(th, 8, "fastdropCount reached max limit");
    return false;
  }
  return true;
}

void Mira::installFastdrop(Vorn::Ptr<Mroute> const &route, Bridging::VlanId vlan) {
  DTRACE(MiraTrace::mira(), 8, "rpfFailureCount reached threshold for fastdrop mroute {} vlan {}",
         route->key().pretty(), vlan.value());
  PortVlanSet pvSet;
  pvSet.typeIs(static_cast<std::uint32_t>(Routing::Multicast::Fib::mroute_));
  pvSet.fastdropIs(true);
  // The hash is saved after type and flag are set, and the set is not changed again before
  // getOifSet() looks it up.
  pvSet.saveHash();
  route->fastdropIs(vlan, miraRoot_ ? getOifSet(*miraRoot_, pvSet) : nullptr);
  // The count has served its purpose; if the fastdrop is removed later, the VLAN has to reach the
  // threshold anew.
  route->rpfFailureCountDel(vlan);
  // The refresh follows the recording of the fastdrop, so it works on a route that already has it.
  doRefreshPortVlanSet(route);
  doUpdateFastdropClock();
  // The batch version moves only when the status asks for batch notification and no review is
  // pending.
  if (status_ && status_->batchNotify() && !reviewPending_) mrouteTable_->mrouteBatchVersionInc(1);
}

}  // namespace Fanorel
