/*
 * Resolves the outside state of one address family into the attributes of its mount part. One set
 * of state-database paths, built from the family, feeds both the list of mount entries and the
 * look-ups, so a path is spelled once for both uses. The entries must be mounted before the
 * look-ups can find anything; shared-memory tables are looked up separately by paths computed on
 * the spot. An entity that is not found arrives as null, and for the per-application ready
 * statuses null means that the entry is removed.
 */
#include "startup/MiraAfMount.h"

#include "startup/FeatureToggles.h"
#include "startup/MountLookup.h"

namespace Fanorel {

using namespace MountLookup::Selectors;

// Gives null for an application without an entry. As the setter never stores null, a null result
// always means that no entry exists.
MiraAfMount::ReadyStatusPtr MiraAfMount::mfibReadyStatus(std::string const &app) const {
  auto const *s = mfibReadyStatus_.find(app);
  return s ? *s : nullptr;
}

// Null is the way to delete: a repeated look-up that no longer finds the status of "static" drops
// that key instead of keeping a stale pointer.
void MiraAfMount::mfibReadyStatusIs(std::string const &app, ReadyStatusPtr const &status) {
  if (!status) {
    mfibReadyStatus_.erase(app);
    return;
  }
  // Storing the same pointer again is skipped, so repeating the look-ups with unchanged entities
  // does not touch the collection.
  if (auto const *cur = mfibReadyStatus_.find(app); cur && *cur == status) return;
  mfibReadyStatus_.put(app, status);
}

namespace {
// The family's state-database paths, in look-up order; the literal pairs are IPv4 first, then any
// other family.
struct KordexPaths {
  explicit KordexPaths(Nivo::AddressFamily af) : v4(af == Nivo::AddressFamily::ipv4) {
    using namespace Routing::Multicast;
    localIpTunnelVlanGroupStatus = IpTunnelVlanGroupStatus::mountPath(af, groupStatusType0);
    remoteIpTunnelVlanGroupStatus = IpTunnelVlanGroupStatus::mountPath(af, groupStatusType3);
    mbrIntf = Fib::MbrIntf::mountPath(af);
    mcastEnabledStatus = Fib::VrfEnabledStatus::mountPath(af);
    mcastPimStatus = Pim::Status::mountPath(af);
    mfibDir = v4 ? "routing/multicast/fib" : "routing6/multicast/fib";
    mfibHardwareStatus = Fib::Hardware::Status::mountPath(af);
    // Keeps the paths parallel to readyStatusApps: index 1 is the path for "static". The look-up
    // pairs the two by index, so both must keep the same order and length.
    for (char const *app : readyStatusApps) mfibReadyStatus.push_back(Fib::ReadyStatus::mountPath(af, app));
    mfibVrfConfig = Fib::VrfConfig::mountPath(af);
    multicastIntfsAppDir = v4 ? "multicastIntfs/application" : "multicastIntfs6/application";
    pimIntfStatus = Fib::PimIntf::Status::mountPath(af);
    pimVxlanStatus = Routing::Multicast::Vxlan::Status::mountPath(af);
    prefixMrouteStatusDir =
        v4 ? "routing/hardware/multicast/prefix/status" : "routing6/hardware/multicast/prefix/status";
    routingInfoDir = v4 ? "routing/vrf/routingInfo/status" : "routing6/vrf/routingInfo/status";
    snoopingStatus = Bridging::IgmpSnooping::Status::mountPath(af);
    sparseModeStatus = Fib::SparseModeStatus::mountPath(af);
    vrfLeakConfig = VrfLeak::McastVrfLeakConfig::mountPath(af);
    vxlanSnoopingConfig = Bridging::Gmp::VxlanGmpSnoopingConfig::mountPath(af);
    mcastEvpnStatus = McastEvpnStatus::mountPath(af);
    // For other families these three paths stay empty, so every user of them has to test v4 first.
    if (v4) {
      oismTunnelEncapStatus = MvpnTunnelEncapStatus::mountPath(af, mvpnClient3);
      staticMvpnTunnelEncapStatus = MvpnTunnelEncapStatus::mountPath(af, mvpnClient2);
      mvpnTunnelEncapStatus = MvpnTunnelEncapStatus::mountPath(af, mvpnClient0);
    }
  }
  // These names serve twice, as part of the mount path and as the key under which the status is
  // stored. A name added here gains its mount entry and its look-up without further changes.
  static constexpr char const *readyStatusApps[] = {"sparsemode", "static", "bidir"};
  bool v4;
  std::string localIpTunnelVlanGroupStatus, remoteIpTunnelVlanGroupStatus, mbrIntf, mcastEnabledStatus, mcastPimStatus,
      mfibDir, mfibHardwareStatus, mfibVrfConfig, multicastIntfsAppDir, pimIntfStatus, pimVxlanStatus,
      prefixMrouteStatusDir, routingInfoDir, snoopingStatus, sparseModeStatus, vrfLeakConfig, vxlanSnoopingConfig,
      mcastEvpnStatus, oismTunnelEncapStatus, staticMvpnTunnelEncapStatus, mvpnTunnelEncapStatus;
  std::vector<std::string> mfibReadyStatus;
};
}  // namespace

// Gives 21 entries for IPv6 (7, then 3 ready statuses, 2, 1 and 8) and 24 for IPv4, which adds the
// encapsulation statuses. The flag marks write access and is true for just two paths, the hardware
// status and the PIM interface status. No feature toggle is consulted, so the entries are the same
// whatever the toggles say.
std::vector<Kordex::MountEntry> MiraAfMount::kordexMountEntries(Nivo::AddressFamily af) {
  KordexPaths const p(af);
  std::vector<Kordex::MountEntry> e = {{p.localIpTunnelVlanGroupStatus, false},
                                       {p.remoteIpTunnelVlanGroupStatus, false},
                                       {p.mbrIntf, false},
                                       {p.mcastEnabledStatus, false},
                                       {p.mcastPimStatus, false},
                                       {p.mfibDir, false},
                                       {p.mfibHardwareStatus, true}};
  for (auto const &r : p.mfibReadyStatus) e.push_back({r, false});
  // Walks pointers to the strings, so a path is copied only once, into its entry.
  for (auto const *r : {&p.mfibVrfConfig, &p.multicastIntfsAppDir}) e.push_back({*r, false});
  e.push_back({p.pimIntfStatus, true});
  for (auto const *r : {&p.pimVxlanStatus, &p.prefixMrouteStatusDir, &p.routingInfoDir, &p.snoopingStatus,
                        &p.sparseModeStatus, &p.vrfLeakConfig, &p.vxlanSnoopingConfig, &p.mcastEvpnStatus})
    e.push_back({*r, false});
  if (p.v4) {
    for (auto const *r : {&p.oismTunnelEncapStatus, &p.staticMvpnTunnelEncapStatus, &p.mvpnTunnelEncapStatus})
      e.push_back({*r, false});
  }
  return e;
}

// Each look-up overwrites its attribute, with null if the entity is absent or of another type; a
// null manager therefore clears what is looked up here. A path added to KordexPaths needs both an
// entry in kordexMountEntries and a line here, as an entity that is not mounted cannot be found.
void MiraAfMount::setKordexMounts(Kordex::EntityManager const *em) {
  using namespace Routing::Multicast;
  namespace L = MountLookup;
  KordexPaths const p(af_);
  localIpTunnelVlanGroupStatusIs(L::kordex<IpTunnelVlanGroupStatus>(em, p.localIpTunnelVlanGroupStatus));
  remoteIpTunnelVlanGroupStatusIs(L::kordex<IpTunnelVlanGroupStatus>(em, p.remoteIpTunnelVlanGroupStatus));
  mbrIntfIs(L::kordex<Fib::MbrIntf>(em, p.mbrIntf));
  mcastEnabledStatusIs(L::kordex<Fib::VrfEnabledStatus>(em, p.mcastEnabledStatus));
  mcastPimStatusIs(L::kordex<Pim::Status>(em, p.mcastPimStatus));
  mfibDirIs(L::kordex<Zel::Dir>(em, p.mfibDir));
  mfibHardwareStatusIs(L::kordex<Fib::Hardware::Status>(em, p.mfibHardwareStatus));
  for (std::size_t i = 0; i < p.mfibReadyStatus.size(); ++i)
    mfibReadyStatusIs(KordexPaths::readyStatusApps[i], L::kordex<Fib::ReadyStatus>(em, p.mfibReadyStatus[i]));
  mfibVrfConfigIs(L::kordex<Fib::VrfConfig>(em, p.mfibVrfConfig));
  multicastIntfsAppDirIs(L::kordex<Zel::Dir>(em, p.multicastIntfsAppDir));
  pimIntfStatusIs(L::kordex<Fib::PimIntf::Status>(em, p.pimIntfStatus));
  pimVxlanStatusIs(L::kordex<Routing::Multicast::Vxlan::Status>(em, p.pimVxlanStatus));
  prefixMrouteStatusDirIs(L::kordex<Zel::Dir>(em, p.prefixMrouteStatusDir));
  routingInfoDirIs(L::kordex<Zel::Dir>(em, p.routingInfoDir));
  snoopingStatusIs(L::kordex<Bridging::IgmpSnooping::Status>(em, p.snoopingStatus));
  sparseModeStatusIs(L::kordex<Fib::SparseModeStatus>(em, p.sparseModeStatus));
  vrfLeakConfigIs(L::kordex<VrfLeak::McastVrfLeakConfig>(em, p.vrfLeakConfig));
  vxlanSnoopingConfigIs(L::kordex<Bridging::Gmp::VxlanGmpSnoopingConfig>(em, p.vxlanSnoopingConfig));
  mcastEvpnStatusIs(L::kordex<McastEvpnStatus>(em, p.mcastEvpnStatus));
  if (!p.v4) return;  // only IPv4 holds the MVPN encapsulation statuses
  // Either toggle is enough. With both off the two attributes are not set to null but keep what
  // they held, although their paths are still among the mount entries.
  if (FeatureToggles::mvpnMiraRefactor() || FeatureToggles::oismMplsTunnel()) {
    oismTunnelEncapStatusIs(L::kordex<MvpnTunnelEncapStatus>(em, p.oismTunnelEncapStatus));
    staticMvpnTunnelEncapStatusIs(L::kordex<MvpnTunnelEncapStatus>(em, p.staticMvpnTunnelEncapStatus));
  }
  mvpnTunnelEncapStatusIs(L::kordex<MvpnTunnelEncapStatus>(em, p.mvpnTunnelEncapStatus));
}

// The helper has to match the kind of table: pelgar runs the access check before the look-up if
// the manager asks for it, while vesk goes straight to the look-up. Three tables take the checked
// way: the two tunnel forwarding statuses and the L3 route configuration.
void MiraAfMount::setShmemMounts(ZelSharedMem::EntityManager const *em) {
  using namespace Routing::Multicast;
  using Irb::Multicast::IgmpProxyStatus;
  using Irb::Multicast::McastIrbStatus;
  namespace L = MountLookup;
  // The merged proxy status has a path for the family alone, while the static one below is also
  // selected by client.
  evpnGmpProxyStatusIs(L::vesk<IgmpProxyStatus>(em, IgmpProxyStatus::mergedAfMountPath(af_)));
  staticGmpProxyStatusIs(L::vesk<IgmpProxyStatus>(em, IgmpProxyStatus::afMountPath(af_, proxyClient6)));
  ipTunnelDecapConfigIs(L::vesk<IpTunnelDecapConfig>(em, IpTunnelDecapConfig::mountPath(af_)));
  irbStatusIs(L::vesk<McastIrbStatus>(em, McastIrbStatus::mountPath(af_, irbClient3)));
  mrouteVxlanDecapTableIs(L::vesk<MrouteVxlanDecapTable>(em, MrouteVxlanDecapTable::mountPath(af_)));
  ipTunnelForwardingStatusIs(L::pelgar<IpTunnelForwardingStatus>(em, IpTunnelForwardingStatus::mountPath(af_)));
  ipTunnelForwardingStatusRemoteDomainIs(
      L::pelgar<IpTunnelForwardingStatus>(em, IpTunnelForwardingStatus::remoteDomainMountPath(af_)));
  mplsVrfStatusIs(L::vesk<MvpnVrfStatus>(em, MvpnVrfStatus::mountPath(af_, mvpnClient3)));
  l2MrouteConfigIs(L::vesk<Vesk::Multicast::L2MrouteConfig>(em, Vesk::Multicast::L2MrouteConfig::mountPath(af_)));
  l3MrouteConfigIs(L::pelgar<Pelgar::Multicast::L3MrouteConfig>(em, Pelgar::Multicast::L3MrouteConfig::mountPath(af_)));
  // With the toggle off the attribute is left as it was, not cleared.
  if (FeatureToggles::mvpnTunnelIngressCounters())
    mrouteCounterKeyMapTableIs(L::vesk<MrouteCounterKeyMapTable>(em, MrouteCounterKeyMapTable::mountPath(af_)));
}

}  // namespace Fanorel
