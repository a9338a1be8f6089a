/*
 * Describes one address family's mounts as tables of rows and uses those tables twice. The static
 * functions first turn the rows into mount requests, before any object of the family is needed.
 * Once the mounts are complete, the set functions build the same rows again, look each path up and
 * pass the result to the setter named in the row. Path, condition and target field therefore stand
 * together, and a change to a row reaches mounting and look-up alike. Ready statuses take the same
 * route but end in a map keyed by application name.
 */
#include "service/MiraAfMount.h"

#include "service/FeatureToggles.h"
#include "service/MountRows.h"

namespace Fanorel {

using namespace MountLookup::Selectors;

// Returns null for an application that has no entry. The setter erases on null instead of storing
// it, so null here means "no status" and not "known, but empty".
MiraAfMount::ReadyStatusPtr MiraAfMount::mfibReadyStatus(std::string const &app) const {
  auto const *s = mfibReadyStatus_.find(app);
  return s ? *s : nullptr;
}

// Keeps the map free of null values: a look-up that finds nothing for "bidir", for example,
// removes an earlier "bidir" entry, so readers don't go on getting the old status.
void MiraAfMount::mfibReadyStatusIs(std::string const &app, ReadyStatusPtr const &status) {
  if (!status) {
    mfibReadyStatus_.erase(app);
    return;
  }
  // The comparison is by pointer, not by content. Setting the object that is already stored leaves
  // the map untouched.
  if (auto const *cur = mfibReadyStatus_.find(app); cur && *cur == status) return;
  mfibReadyStatus_.put(app, status);
}

namespace {
using namespace MountRows;
using A = MiraAfMount;

// The first path for IPv4, the second for any other family.
std::string byFamily(Nivo::AddressFamily af, char const *ipv4Path, char const *otherPath) {
  // Needed for entities whose path is written out here; the others get theirs from a mountPath
  // function that takes the family itself.
  return af == Nivo::AddressFamily::ipv4 ? ipv4Path : otherPath;
}

// One toggle is enough: with MvpnMiraRefactor off and OismMplsTunnel on, this is still true. The
// answers stay the same for the life of the process, so mounting and look-up can't disagree about
// the rows that depend on it.
bool mvpnEncapToggles() { return FeatureToggles::mvpnMiraRefactor() || FeatureToggles::oismMplsTunnel(); }

// The ready status of one routing application, kept under the application's name.
KordexRow<A> readyStatus(Nivo::AddressFamily af, char const *app) {
  using Routing::Multicast::Fib::ReadyStatus;
  // Written out by hand because the setter needs the application's name besides the status, while
  // the setters given to read<> take the status alone. The lambda keeps only the pointer `app` and
  // runs after this function has returned, so callers must pass text that outlives the row, as the
  // string literals below do.
  return {ReadyStatus::mountPath(af, app), false, [app](A &m, Kordex::EntityManager const *em, std::string const &p) {
            m.mfibReadyStatusIs(app, MountLookup::kordex<ReadyStatus>(em, p));
          }};
}

// The family's state-database entities, in look-up order.
std::vector<KordexRow<A>> kordexRows(Nivo::AddressFamily af) {
  using namespace Routing::Multicast;
  // Marks the three MVPN tunnel encapsulation rows at the end of the list as IPv4 only; in the
  // IPv6 object those fields stay null. Two of the three also depend on mvpnEncapToggles, while
  // the row for mvpnClient0 has no such condition.
  auto const v4 = Families::ipv4Only;
  return forFamily<A>(
      {
          read<&A::localIpTunnelVlanGroupStatusIs>(IpTunnelVlanGroupStatus::mountPath(af, groupStatusType0)),
          read<&A::remoteIpTunnelVlanGroupStatusIs>(IpTunnelVlanGroupStatus::mountPath(af, groupStatusType3)),
          read<&A::mbrIntfIs>(Fib::MbrIntf::mountPath(af)),
          read<&A::mcastEnabledStatusIs>(Fib::VrfEnabledStatus::mountPath(af)),
          read<&A::mcastPimStatusIs>(Pim::Status::mountPath(af)),
          read<&A::mfibDirIs>(byFamily(af, "routing/multicast/fib", "routing6/multicast/fib")),
          write<&A::mfibHardwareStatusIs>(Fib::Hardware::Status::mountPath(af)),
          readyStatus(af, "sparsemode"),
          readyStatus(af, "static"),
          readyStatus(af, "bidir"),
          read<&A::mfibVrfConfigIs>(Fib::VrfConfig::mountPath(af)),
          read<&A::multicastIntfsAppDirIs>(byFamily(af, "multicastIntfs/application", "multicastIntfs6/application")),
          write<&A::pimIntfStatusIs>(Fib::PimIntf::Status::mountPath(af)),
          read<&A::pimVxlanStatusIs>(Routing::Multicast::Vxlan::Status::mountPath(af)),
          read<&A::prefixMrouteStatusDirIs>(
              byFamily(af, "routing/hardware/multicast/prefix/status", "routing6/hardware/multicast/prefix/status")),
          read<&A::routingInfoDirIs>(byFamily(af, "routing/vrf/routingInfo/status", "routing6/vrf/routingInfo/status")),
          read<&A::snoopingStatusIs>(Bridging::IgmpSnooping::Status::mountPath(af)),
          read<&A::sparseModeStatusIs>(Fib::SparseModeStatus::mountPath(af)),
          read<&A::vrfLeakConfigIs>(VrfLeak::McastVrfLeakConfig::mountPath(af)),
          read<&A::vxlanSnoopingConfigIs>(Bridging::Gmp::VxlanGmpSnoopingConfig::mountPath(af)),
          read<&A::mcastEvpnStatusIs>(McastEvpnStatus::mountPath(af)),
          read<&A::oismTunnelEncapStatusIs>(MvpnTunnelEncapStatus::mountPath(af, mvpnClient3), mvpnEncapToggles, v4),
          read<&A::staticMvpnTunnelEncapStatusIs>(MvpnTunnelEncapStatus::mountPath(af, mvpnClient2), mvpnEncapToggles,
                                                  v4),
          read<&A::mvpnTunnelEncapStatusIs>(MvpnTunnelEncapStatus::mountPath(af, mvpnClient0), nullptr, v4),
      },
      af);
}

// The family's shared-memory tables, in mount order; the last number is the look-up order.
std::vector<ShmemRow<A>> shmemRows(Nivo::AddressFamily af) {
  using namespace Routing::Multicast;
  using Irb::Multicast::IgmpProxyStatus;
  using Irb::Multicast::McastIrbStatus;
  using Pelgar::Multicast::L3MrouteConfig;
  using Vesk::Multicast::L2MrouteConfig;
  // Position and number are independent. The VXLAN decapsulation table, for instance, is mounted
  // seventh but looked up fifth, and the L3 route table is mounted eighth but looked up tenth. The
  // numbers run from 1 to 11 without gaps or repeats, which a new row should preserve.
  return {
      table<&A::evpnGmpProxyStatusIs>(IgmpProxyStatus::mergedAfMountPath(af), "Irb::Multicast::IgmpProxyStatus",
                                      veskReader(), always, 1),
      table<&A::staticGmpProxyStatusIs>(IgmpProxyStatus::afMountPath(af, proxyClient6),
                                        "Irb::Multicast::IgmpProxyStatus", veskReader(), always, 2),
      table<&A::ipTunnelDecapConfigIs>(IpTunnelDecapConfig::mountPath(af), "Routing::Multicast::IpTunnelDecapConfig",
                                       veskReader(), always, 3),
      table<&A::irbStatusIs>(McastIrbStatus::mountPath(af, irbClient3), "Irb::Multicast::McastIrbStatus", veskReader(),
                             always, 4),
      table<&A::ipTunnelForwardingStatusIs>(IpTunnelForwardingStatus::mountPath(af),
                                            "Routing::Multicast::IpTunnelForwardingStatus", pelgarReader(), always, 6),
      table<&A::ipTunnelForwardingStatusRemoteDomainIs>(IpTunnelForwardingStatus::remoteDomainMountPath(af),
                                                        "Routing::Multicast::IpTunnelForwardingStatus", pelgarReader(),
                                                        always, 7),
      table<&A::mrouteVxlanDecapTableIs>(MrouteVxlanDecapTable::mountPath(af), "Fanorel::MrouteVxlanDecapTable",
                                         veskWriter("mrouteVxlanDecap", 4096, false), withPublishedTables, 5),
      table<&A::l3MrouteConfigIs>(L3MrouteConfig::mountPath(af), "Pelgar::Multicast::L3MrouteConfig", pelgarWriter(),
                                  withPublishedTables, 10),
      table<&A::l2MrouteConfigIs>(L2MrouteConfig::mountPath(af), "Vesk::Multicast::L2MrouteConfig",
                                  veskWriter("mroute", 20480, false), withPublishedTables, 9),
      table<&A::mplsVrfStatusIs>(MvpnVrfStatus::mountPath(af, mvpnClient3), "Routing::Multicast::MvpnVrfStatus",
                                 veskReader(), always, 8),
      table<&A::mrouteCounterKeyMapTableIs>(
          MrouteCounterKeyMapTable::mountPath(af), "Routing::Multicast::MrouteCounterKeyMapTable",
          veskWriter("mrouteCounterKeyMapEntry", 131072, true), withIngressCounters, 11),
  };
}
}  // namespace

// Static, so the mount profile can be put together before a MiraAfMount exists. The family has to
// be passed in for the same reason.
std::vector<Kordex::MountEntry> MiraAfMount::kordexMountEntries(Nivo::AddressFamily af) {
  return MountRows::profileEntries(kordexRows(af));
}

// With `publishedTables` false, the rows marked withPublishedTables are left out: the VXLAN
// decapsulation table and the L2 and L3 route tables. The later look-up isn't told about the flag;
// it finds nothing at those paths, and the three fields are null.
void MiraAfMount::registerShmemMounts(ZelSharedMem::MountGroup &group, Nivo::AddressFamily af, bool publishedTables) {
  MountRows::mount(group, shmemRows(af), publishedTables);
}

// Uses the object's own family, which is fixed at construction, so an IPv4 object can't be filled
// from IPv6 paths.
void MiraAfMount::setKordexMounts(Kordex::EntityManager const *em) { MountRows::lookUp(*this, kordexRows(af_), em); }

// Call this only after the group filled by registerShmemMounts has finished mounting; a table that
// isn't there yet is recorded as null, and nothing here tries again.
void MiraAfMount::setShmemMounts(ZelSharedMem::EntityManager const *em) {
  MountRows::lookUp(*this, shmemRows(af_), em);
}

}  // namespace Fanorel
