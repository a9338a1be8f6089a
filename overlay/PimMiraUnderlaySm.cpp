/*
 * Turns a change of a VXLAN multicast tunnel's hardware revision or software version into dirty
 * marks on the overlay state that uses that tunnel. A revision change enters through
 * revisionDispatch, and handleVersion then decides through underlayChanged whether the tunnel is
 * ready to be acted on. If it is, the local VTEP address and the tunnel's group form the (S, G)
 * looked up in the VLAN-group status maps. The VLANs found there are marked in the shared
 * dirtyChangeSet_; nothing is reprogrammed here. Handlers run only after
 * hasNotificationActiveIs(true), which the factory calls.
 */
#include "overlay/PimMiraUnderlaySm.h"

#include "vesk/SafeRead.h"
#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::TunnelType;
using Routing::Multicast::UnderlayRoute;

namespace {
// The key of (S, G) in the local VLAN-group status maps.
UnderlayRoute underlayKey(Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g, std::uint8_t trailing) {
  // Must be built exactly as the maps' own keys are, or the look-ups below miss; callers vary only
  // the addresses and trailing.
  return UnderlayRoute(0, s, g, TunnelType::none, trailing);
}

template <class T>
void required(T const &p, char const *name) {
  if (!p) throw Zel::NullArgumentException("Fanorel::PimMiraUnderlaySm", name);
}
}  // namespace

PimMiraUnderlaySm::PimMiraUnderlaySm(Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirColl,
                                     Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
                                     Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> hwTunnelRevision,
                                     Vorn::PtrConst<LocalStatus> tunnelVlanGrpLocalStatus,
                                     Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                                     Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : MiraUnderlaySmBase(Multicast::Tunnel::TunnelType::vxlanMcast, statusDirColl),
      vxlanEnabledStatus_(std::move(vxlanEnabledStatus)),
      hwTunnelRevision_(std::move(hwTunnelRevision)),
      tunnelVlanGrpLocalStatus_(std::move(tunnelVlanGrpLocalStatus)),
      gmpProxyStatus_(std::move(gmpProxyStatus)),
      dirtyChangeSet_(std::move(dirtyChangeSet)),
      drops_(trace()) {
  // The other parameters were moved into members, so the members are tested; this one was only
  // passed by reference to the base.
  required(statusDirColl, "statusDirColl");
  required(vxlanEnabledStatus_, "vxlanEnabledStatus");
  required(hwTunnelRevision_, "hwTunnelRevision");
  required(tunnelVlanGrpLocalStatus_, "tunnelVlanGrpLocalStatus");
  required(gmpProxyStatus_, "gmpProxyStatus");
  required(dirtyChangeSet_, "dirtyChangeSet");
  // Made after the checks, since it takes the raw pointer of hwTunnelRevision_.
  revisionSub_ = Vorn::make<Zel::Subscription<PimMiraUnderlaySm>>(this, &PimMiraUnderlaySm::revisionDispatch,
                                                                    hwTunnelRevision_.get());
  initializedIs(true);
}

PimMiraUnderlaySm::~PimMiraUnderlaySm() {
  // In a destructor these calls resolve to this class's versions, so the base and the revision
  // subscription are both switched off while the members still exist.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  if (revisionSub_) {
    // The subscription was given a bare this, so it must lose its owner before the machine is
    // gone, even if something else still holds it.
    revisionSub_->ownerDel();
    revisionSub_->notifierIs(nullptr);
  }
}

Vorn::Ptr<PimMiraUnderlaySm> PimMiraUnderlaySm::PimMiraUnderlaySmIs(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirColl,
    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
    Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> hwTunnelRevision, Vorn::PtrConst<LocalStatus> tunnelVlanGrpLocalStatus,
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto sm = Vorn::make<PimMiraUnderlaySm>(statusDirColl, std::move(vxlanEnabledStatus), std::move(hwTunnelRevision),
                                          std::move(tunnelVlanGrpLocalStatus), std::move(gmpProxyStatus),
                                          std::move(dirtyChangeSet));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void PimMiraUnderlaySm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  MiraUnderlaySmBase::hasNotificationActiveIs(on);
  if (revisionSub_) revisionSub_->notificationActiveIs(on);
}

// The revision subscription is not told; revisionDispatch tests isZombie itself.
void PimMiraUnderlaySm::zelDoZombieReactors(bool z) { MiraUnderlaySmBase::zelDoZombieReactors(z); }

void PimMiraUnderlaySm::revisionDispatch(Zel::AttrId a, Zel::Change const &c) {
  // usedForVersionUpdate alone changes nothing: the next version or revision change decides.
  if (isZombie() || a != VxlanMcastTunnelToRevisionColl::attrTunnelToRevision_ || !c.keyIs<Nivo::IpGenAddr>()) return;
  handleVersion(TunnelId::fromVxlanMcast(c.key<Nivo::IpGenAddr>()));
}

void PimMiraUnderlaySm::handleVersion(TunnelId const &id) {
  DTRACE(trace(), 8, "handleVersion({})", id.stringValue());
  // Only this type's id is read as a group address below; other ids are counted as drops and
  // change nothing.
  if (id.tunnelType() != Multicast::Tunnel::TunnelType::vxlanMcast) {
    drops_.drop("tunnel id", "not a VXLAN multicast tunnel: " + id.stringValue());
    return;
  }
  if (!underlayChanged(id)) return;
  Nivo::IpGenAddr const uGroup = id.vxlan();
  // The source has to be of the group's address family, IPv4 or IPv6, to form one key with it.
  Nivo::IpGenAddr const uSource = vxlanEnabledStatus_->vtepAddr(uGroup.af());
  scheduleOverlayRouteReview(uSource, uGroup);
}

bool PimMiraUnderlaySm::underlayChanged(TunnelId const &id) const {
  // Without version tracking, every notification counts as a change.
  if (!hwTunnelRevision_->usedForVersionUpdate()) return true;
  Nivo::IpGenAddr const &addr = id.vxlan();
  auto const status = tunnelStatusDir() ? tunnelStatusDir()->tunnelStatus(id) : nullptr;
  if (!status) {
    DTRACE(trace(), 9, "underlayChanged({}) => false: No tunnel status", addr.stringValue());
    return false;
  }
  VxlanMcastTunnelToRevision const hw = hwTunnelRevision_->tunnelToRevision(addr);
  // A default-constructed record stands for no entry in the hardware collection.
  if (hw == VxlanMcastTunnelToRevision()) {
    DTRACE(trace(), 9, "underlayChanged({}) => false: No Hw revision", addr.stringValue());
    return false;
  }
  // Acts only once hardware has caught up: with software at version 7, revision 6 gives false, and
  // the later change to revision 7 gives true.
  if (static_cast<std::uint64_t>(hw.revision) != status->version()) {
    DTRACE(trace(), 9, "underlayChanged({}) => false : Sw: {} Hw: {})", id.stringValue(), status->version(),
           hw.revision);
    return false;
  }
  return true;
}

void PimMiraUnderlaySm::scheduleOverlayRouteReview(Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup) {
  DTRACE(trace(), 8, "scheduleOverlayRouteReview({}, {})", uSource.stringValue(), uGroup.stringValue());
  // Both run before the test, because a group can carry flood and multicast routes at once; the
  // tunnel-wide mark is only for a group found in neither map.
  bool const flood = scheduleFloodsetReview(uSource, uGroup);
  bool const mroute = scheduleMrouteReview(uSource, uGroup);
  if (!flood && !mroute) dirtyChangeSet_->markIpTunnelDirty(uGroup);
}

bool PimMiraUnderlaySm::scheduleFloodsetReview(Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup) {
  DTRACE(trace(), 8, "scheduleFloodsetReview({}, {})", uSource.stringValue(), uGroup.stringValue());
  UnderlayRoute const key = underlayKey(uSource, uGroup, 1);
  auto const entry = tunnelVlanGrpLocalStatus_->floodGroupToVlan(key);
  if (!entry) {
    DTRACE(trace(), 9, "scheduleFloodsetReview: No floodGroupToVlan {}", key);
    return false;
  }
  // The VLANs first: a mark's handlers may change the map.
  std::vector<Bridging::VlanId> const vlans(entry->vlan().begin(), entry->vlan().end());
  for (auto const vlan : vlans) {
    // With VLANs 10 and 20 and only 10 in the proxy collection, 10 gets its flood and
    // unknown-multicast routes marked, while 20 gets just the mark for this group's tunnel.
    if (ZelSharedMem::contains(gmpProxyStatus_->igmpProxyVlanColl(), vlan)) {
      dirtyChangeSet_->markFloodRouteDirty(vlan);
      dirtyChangeSet_->markUnknownMcastRouteDirty(vlan);
    } else {
      dirtyChangeSet_->markVlanIpTunnelDirty(vlan, uGroup);
    }
  }
  // True means an entry exists, even one with no VLANs, and that alone suppresses the caller's
  // fallback mark.
  return true;
}

Vorn::Ptr<Routing::Multicast::MulticastGroupToVlanGroup> PimMiraUnderlaySm::getMulticastGroupToVlanGroup(
    Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup) const {
  DTRACE(trace(), 8, "getMulticastGroupToVlanGroup({}, {})", uSource.stringValue(), uGroup.stringValue());
  // The order matters: an entry under 1 hides one under 0. The flood look-up tries 1 only.
  for (std::uint8_t trailing : {std::uint8_t{1}, std::uint8_t{0}}) {
    UnderlayRoute const key = underlayKey(uSource, uGroup, trailing);
    if (auto entry = tunnelVlanGrpLocalStatus_->multicastGroupToVlanGroup(key)) {
      DTRACE(trace(), 8, "getMulticastGroupToVlanGroup found : ({}", key);
      return entry;
    }
  }
  return nullptr;
}

bool PimMiraUnderlaySm::scheduleMrouteReview(Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup) {
  DTRACE(trace(), 8, "scheduleMrouteReview({}, {})", uSource.stringValue(), uGroup.stringValue());
  auto const entry = getMulticastGroupToVlanGroup(uSource, uGroup);
  if (!entry) return false;
  // Copied for the same reason as the flood VLANs: marking may change the map while it is being
  // walked.
  std::vector<Routing::Multicast::OverlayVlanGroup> const groups(entry->vlanGroup().begin(), entry->vlanGroup().end());
  for (auto const &g : groups) dirtyChangeSet_->markVlanIpTunnelDirty(g.vlanId, uGroup);
  return true;
}

}  // namespace Fanorel
