/*
 * Lists, mounts and binds the state-database and shared-memory entities used by the multicast
 * code. kordexMountEntries() lists the database paths, while mountAllWithArgs() asks for a
 * database profile and registers shared-memory paths one by one. initializeMounts() then looks the
 * entities up, stores them, passes both managers to the per-family children and raises the
 * initialized switch. That switch runs handleInitialized(), which builds on the entities already
 * bound, so binding has to come first. Paths, access kinds and toggles appear on both the mounting
 * and the look-up side and have to agree.
 */
#include "startup/MiraMount.h"

#include "kordex/Cell.h"
#include "startup/FeatureToggles.h"
#include "startup/MountLookup.h"

namespace Fanorel {

namespace {
using namespace MountLookup::Selectors;

// The catalogue's own state-database paths, in look-up order.
struct KordexPaths {
  // kordexMountEntries() and setKordexMounts() each build this struct, so the path listed for
  // mounting and the path looked up come from one string. A new entity needs a field here, an
  // entry in the list and a look-up.
  std::string vxlanEnabledStatus = "vxlan/enabledStatus";
  std::string vtiStatusDir = "interface/status/eth/vxlan";
  std::string vxlanMlagStatus = Vxlan::MlagStatus::mountPath();
  std::string l3IntfStatusDir = "l3/intf/status";
  std::string bridgingConfig = "bridging/config";
  std::string bridgingHwCapabilities = "bridging/hwcapabilities";
  std::string evpnStatus = "evpn/status";
  std::string ethIntfStatusDir = "interface/status/eth/intf";
  std::string brTopo = "bridging/topology/config";
  std::string vlanStatusDir = "bridging/vlan/status";
  std::string lagConfigDir = "lag/config";
  std::string lagStatusDir = "interface/status/eth/lag";
  // Cell::path() builds this path from the name and the number 0, as it does for allVrfStatusLocal
  // and vrfNameToIdMapWrapper; the literal alone is not the path to search for.
  std::string redundancyStatus = Cell::path("redundancy/status", 0);
  std::string redundancyConfig = "redundancy/config";
  std::string mlagStatus = "mlag/status";
  std::string allVrfStatusLocal = Cell::path("ip/vrf/status/local", 0);
  std::string ipStatus = "ip/status";
  std::string ip6Status = "ip6/status";
  // The thirteen paths from here through vxlanBumTunnelStatusDir are the ones kordexMountEntries()
  // lists with true. The fields before and after them are listed with false.
  std::string multicastHardwareConfig = "routing/multicast/hardwareConfig";
  std::string vxlanTunnelConfigDir = "vxlan/multicast/tunnel/config";
  std::string vxlanHerTunnelConfigDir = "vxlan/multicast/herTunnel/config";
  std::string vplsTunnelConfigDir = "routing/multicast/vpls/config";
  std::string greTunnelConfigInfo = "routing/multicast/gre/config";
  std::string mvpnTunnelConfigDir = "routing/multicast/vpn/config";
  std::string vxlanBumTunnelConfigDir = "vxlan/multicast/bumTunnel/config";
  std::string vxlanTunnelStatusDir = "vxlan/multicast/tunnel/status";
  std::string vxlanHerTunnelStatusDir = "vxlan/multicast/herTunnel/status";
  std::string vplsTunnelStatusDir = "routing/multicast/vpls/status";
  std::string greTunnelStatusInfo = "routing/multicast/gre/status";
  std::string mvpnTunnelStatusDir = "routing/multicast/vpn/status";
  std::string vxlanBumTunnelStatusDir = "vxlan/multicast/bumTunnel/status";
  std::string mcastTunnelRib = Tunnel::TunnelTable::MulticastTunnelRib::mountPath();
  // Listed for mounting whatever the toggles say, but bound in setKordexMounts() only while
  // oismMplsTunnel is on.
  std::string gmpProxyStatus = "irb/multicast/gmpProxyStatus";
  std::string vrfNameToIdMapWrapper = Cell::path("vrf/vrfNameStatus", 0);
};

// The catalogue's own shared-memory paths.
std::string const gatewayEsStatusPath = "irb/multicast/gateway/esStatus";
std::string const vrfIdMapStatusPath = "vrf/vrfIdMapStatus";
std::string const counterKeyTablePath = "hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable";
std::string const oifSetConfigPath = "routing/multicast/oifset/config";

// Gives no collection name or capacity, unlike veskWriter() and the collection reader in
// mountAllWithArgs().
ZelVesk::MountInfo veskReader() { return ZelVesk::MountInfo(ZelVesk::ZelVeskType::reader); }
// Collection name, capacity and flag go unchanged into CollectionInfo. The flag is not the same
// for every table: mrouteCounterKeyMapEntry passes true, the other callers pass false.
ZelVesk::MountInfo veskWriter(char const *collection, std::uint32_t capacity, bool flag) {
  return ZelVesk::MountInfo(ZelVesk::ZelVeskType::writer, ZelVesk::CollectionInfo(collection, capacity, flag));
}
}  // namespace

// Both family children and both tunnel collections exist from construction on. initializeMounts()
// and handleInitialized() rely on this, since they dereference afMount(af) without a null check.
MiraMount::MiraMount() {
  afMountIs(Nivo::AddressFamily::ipv4);
  afMountIs(Nivo::AddressFamily::ipv6);
  tunnelConfigDirCollIs();
  tunnelStatusDirCollIs();
}

// Drops the family children first, then the two tunnel collections that handleInitialized()
// filled.
MiraMount::~MiraMount() {
  afMountDelAll();
  tunnelConfigDirCollDel();
  tunnelStatusDirCollDel();
}

// Creates the child on first request and returns the same one afterwards: a second afMountIs(ipv4)
// finds the entry in afMount_ and makes nothing new, so what was bound to the child is kept.
Vorn::Ptr<MiraAfMount> MiraMount::afMountIs(Nivo::AddressFamily af) {
  if (auto m = afMount_.get(af)) return m;
  auto m = Vorn::make<MiraAfMount>(af);
  afMount_.set(af, m);
  return m;
}

// Creates the collection only while none is held, so the call in handleInitialized() gets the one
// made by the constructor. The pointer is set through Zel::assignAttr with its attribute id, not
// by plain assignment as in afMountIs().
Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> MiraMount::tunnelConfigDirCollIs() {
  if (!tunnelConfigDirColl_)
    Zel::assignAttr(*this, tunnelConfigDirColl_, Vorn::make<Multicast::Tunnel::ConfigDirColl>(),
                    attrTunnelConfigDirColl_);
  return tunnelConfigDirColl_;
}

// Status counterpart of tunnelConfigDirCollIs(), with the same create-once rule and its own
// attribute id.
Vorn::Ptr<Multicast::Tunnel::StatusDirColl> MiraMount::tunnelStatusDirCollIs() {
  if (!tunnelStatusDirColl_)
    Zel::assignAttr(*this, tunnelStatusDirColl_, Vorn::make<Multicast::Tunnel::StatusDirColl>(),
                    attrTunnelStatusDirColl_);
  return tunnelStatusDirColl_;
}

// The callback tests the stored member, not v, so it depends on assignAttr having written the new
// value before calling it. Passing false does not undo anything handleInitialized() set up.
void MiraMount::initializedIs(bool v) {
  Zel::assignAttr(*this, initialized_, v, attrInitialized_, [this] {
    if (initialized_) handleInitialized();
  });
}

// Builds a fresh list on each call: 18 + 13 + 3 = 34 entries, one for each KordexPaths field,
// followed by whatever MiraAfMount adds for IPv4 and then IPv6. A field left out of the three
// loops would be looked up later without having been listed here.
std::vector<Kordex::MountEntry> MiraMount::kordexMountEntries() {
  KordexPaths const p;
  std::vector<Kordex::MountEntry> e;
  for (auto const *r : {&p.vxlanEnabledStatus, &p.vtiStatusDir, &p.vxlanMlagStatus, &p.l3IntfStatusDir,
                        &p.bridgingConfig, &p.bridgingHwCapabilities, &p.evpnStatus, &p.ethIntfStatusDir, &p.brTopo,
                        &p.vlanStatusDir, &p.lagConfigDir, &p.lagStatusDir, &p.redundancyStatus, &p.redundancyConfig,
                        &p.mlagStatus, &p.allVrfStatusLocal, &p.ipStatus, &p.ip6Status})
    e.push_back({*r, false});
  // One hardware configuration plus a config and a status path for six tunnel kinds (vxlan,
  // vxlanHer, vpls, gre, mvpn, vxlanBum): 1 + 6 + 6 = 13 entries, all flagged true.
  for (auto const *w :
       {&p.multicastHardwareConfig, &p.vxlanTunnelConfigDir, &p.vxlanHerTunnelConfigDir, &p.vplsTunnelConfigDir,
        &p.greTunnelConfigInfo, &p.mvpnTunnelConfigDir, &p.vxlanBumTunnelConfigDir, &p.vxlanTunnelStatusDir,
        &p.vxlanHerTunnelStatusDir, &p.vplsTunnelStatusDir, &p.greTunnelStatusInfo, &p.mvpnTunnelStatusDir,
        &p.vxlanBumTunnelStatusDir})
    e.push_back({*w, true});
  // These are flagged false like the first group but stand after the flagged paths, which keeps
  // the list in the field order of KordexPaths.
  for (auto const *r : {&p.mcastTunnelRib, &p.gmpProxyStatus, &p.vrfNameToIdMapWrapper}) e.push_back({*r, false});
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6})
    for (auto &m : MiraAfMount::kordexMountEntries(af)) e.push_back(std::move(m));
  return e;
}

// Shorthand that includes the published tables; a caller that must not mount them as writer uses
// mountAllWithArgs() with false.
void MiraMount::mountAll(Kordex::MountGroup &kordexGroup, ZelSharedMem::MountGroup &shmemGroup) {
  mountAllWithArgs(kordexGroup, shmemGroup, true);
}

// Registers 3 + 2 * 7 = 17 shared-memory mounts in every case. publishedTables adds 1 + 2 * 3 = 7
// writers, and the counter toggle adds 1 + 2 * 1 = 3 more, so the full set is 27.
void MiraMount::mountAllWithArgs(Kordex::MountGroup &kordexGroup, ZelSharedMem::MountGroup &shmemGroup,
                                 bool publishedTables) {
  using namespace Routing::Multicast;
  // The database side is requested as one named profile; the single paths from
  // kordexMountEntries() are not passed to the group here.
  kordexGroup.doMountProfile(mountProfileName());

  // Read once, so the shared key table and both per-family counter tables are mounted together or
  // not at all within one call. setShmemMounts() reads the same toggle again, and its look-up
  // matches this mount only if the answer has not changed in between.
  bool const counters = FeatureToggles::mvpnTunnelIngressCounters();
  shmemGroup.mount(
      MvpnIntfStatus::mountPath(), "Routing::Multicast::MvpnIntfStatus",
      ZelVesk::MountInfo(ZelVesk::ZelVeskType::collectionReader, ZelVesk::CollectionInfo("vrfIntfId", 1024, true)));
  // The mount kind has to fit the look-up: what is mounted with ZelPelgar::MountInfo here is
  // fetched with L::pelgar in setShmemMounts(), and what is mounted with ZelVesk::MountInfo is
  // fetched with L::vesk.
  shmemGroup.mount(Routing::Multicast::Evpn::OismFloodSet::mountPath(), "Routing::Multicast::Evpn::OismFloodSet",
                   ZelPelgar::MountInfo::reader());
  shmemGroup.mount(gatewayEsStatusPath, "Irb::Multicast::GatewayEsStatus", veskReader());
  if (counters)
    shmemGroup.mount(counterKeyTablePath, "Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable",
                     veskWriter("counterKeyMapEntry", 4096, false));
  if (publishedTables)
    shmemGroup.mount(oifSetConfigPath, "Pelgar::Multicast::OifSetConfig", ZelPelgar::MountInfo::writer());

  // Each path below is derived from af, so both passes mount the same types at separate places for
  // IPv4 and IPv6.
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6}) {
    using Irb::Multicast::IgmpProxyStatus;
    using Irb::Multicast::McastIrbStatus;
    // One type is mounted twice for each family: the merged status here, and next the status kept
    // under proxyClient6. Only the path tells them apart.
    shmemGroup.mount(IgmpProxyStatus::mergedAfMountPath(af), "Irb::Multicast::IgmpProxyStatus", veskReader());
    shmemGroup.mount(IgmpProxyStatus::afMountPath(af, proxyClient6), "Irb::Multicast::IgmpProxyStatus", veskReader());
    shmemGroup.mount(IpTunnelDecapConfig::mountPath(af), "Routing::Multicast::IpTunnelDecapConfig", veskReader());
    shmemGroup.mount(McastIrbStatus::mountPath(af, irbClient3), "Irb::Multicast::McastIrbStatus", veskReader());
    shmemGroup.mount(IpTunnelForwardingStatus::mountPath(af), "Routing::Multicast::IpTunnelForwardingStatus",
                     ZelPelgar::MountInfo::reader());
    // Same type and access as the mount before it, but at the remote-domain path.
    shmemGroup.mount(IpTunnelForwardingStatus::remoteDomainMountPath(af),
                     "Routing::Multicast::IpTunnelForwardingStatus", ZelPelgar::MountInfo::reader());
    // Writers only. The decapsulation table is sized for 4096 entries and the L2 route table for
    // 20480, in each family; the L3 route table goes through ZelPelgar and gets no capacity here.
    if (publishedTables) {
      shmemGroup.mount(MrouteVxlanDecapTable::mountPath(af), "Fanorel::MrouteVxlanDecapTable",
                       veskWriter("mrouteVxlanDecap", 4096, false));
      shmemGroup.mount(Pelgar::Multicast::L3MrouteConfig::mountPath(af), "Pelgar::Multicast::L3MrouteConfig",
                       ZelPelgar::MountInfo::writer());
      shmemGroup.mount(Vesk::Multicast::L2MrouteConfig::mountPath(af), "Vesk::Multicast::L2MrouteConfig",
                       veskWriter("mroute", 20480, false));
    }
    shmemGroup.mount(MvpnVrfStatus::mountPath(af, mvpnClient3), "Routing::Multicast::MvpnVrfStatus", veskReader());
    // Sized per family: with the toggle on, IPv4 and IPv6 each get a table of 131072 entries.
    if (counters)
      shmemGroup.mount(MrouteCounterKeyMapTable::mountPath(af), "Routing::Multicast::MrouteCounterKeyMapTable",
                       veskWriter("mrouteCounterKeyMapEntry", 131072, true));
  }
}

// Binds this object's entities, then gives both managers to each family child, and only then
// raises the switch.
void MiraMount::initializeMounts(Vorn::Ptr<Kordex::EntityManager> const &kordexEm,
                                 Vorn::Ptr<ZelSharedMem::EntityManager> const &shmemEm) {
  setKordexMounts(kordexEm);
  setShmemMounts(shmemEm);
  // The children are taken through afMount(), which the constructor has already filled for both
  // families.
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6}) {
    auto const m = afMount(af);
    m->setKordexMounts(kordexEm.get());
    m->setShmemMounts(shmemEm.get());
  }
  // Must stay last: it triggers handleInitialized(), which reads ipStatus_, ip6Status_ and the
  // twelve tunnel members. Raised earlier, it would pass on members that are not yet bound.
  initializedIs(true);
}

// Looks each path up under the type named in the template argument and stores the result through
// the matching setter. Type and path are paired by hand, so a changed path needs its type checked
// here as well.
void MiraMount::setKordexMounts(Vorn::Ptr<Kordex::EntityManager> const &em) {
  namespace L = MountLookup;
  kordexEmIs(em);
  auto const *k = em.get();
  KordexPaths const p;
  vxlanEnabledStatusIs(L::kordex<Vxlan::EnabledStatus>(k, p.vxlanEnabledStatus));
  vtiStatusDirIs(L::kordex<Vxlan::VtiStatusDir>(k, p.vtiStatusDir));
  vxlanMlagStatusIs(L::kordex<Vxlan::MlagStatus>(k, p.vxlanMlagStatus));
  l3IntfStatusDirIs(L::kordex<L3::Intf::StatusDir>(k, p.l3IntfStatusDir));
  bridgingConfigIs(L::kordex<Bridging::Config>(k, p.bridgingConfig));
  bridgingHwCapabilitiesIs(L::kordex<Bridging::HwCapabilities>(k, p.bridgingHwCapabilities));
  evpnStatusIs(L::kordex<Evpn::EvpnStatus>(k, p.evpnStatus));
  ethIntfStatusDirIs(L::kordex<Interface::EthIntfStatusDir>(k, p.ethIntfStatusDir));
  brTopoIs(L::kordex<Bridging::Topology::Config>(k, p.brTopo));
  vlanStatusDirIs(L::kordex<Bridging::VlanStatusDir>(k, p.vlanStatusDir));
  lagConfigDirIs(L::kordex<Lag::Config>(k, p.lagConfigDir));
  lagStatusDirIs(L::kordex<Interface::EthLagIntfStatusDir>(k, p.lagStatusDir));
  redundancyStatusIs(L::kordex<Redundancy::RedundancyStatus>(k, p.redundancyStatus));
  redundancyConfigIs(L::kordex<Redundancy::RedundancyConfig>(k, p.redundancyConfig));
  mlagStatusIs(L::kordex<Mlag::Status>(k, p.mlagStatus));
  allVrfStatusLocalIs(L::kordex<Ip::AllVrfStatusLocal>(k, p.allVrfStatusLocal));
  ipStatusIs(L::kordex<Ip::Status>(k, p.ipStatus));
  ip6StatusIs(L::kordex<Ip6::Status>(k, p.ip6Status));
  multicastHardwareConfigIs(L::kordex<MulticastHardwareConfig>(k, p.multicastHardwareConfig));
  vxlanTunnelConfigDirIs(L::kordex<Multicast::Vxlan::VxlanMcastTunnelConfigDir>(k, p.vxlanTunnelConfigDir));
  vxlanHerTunnelConfigDirIs(L::kordex<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>(k, p.vxlanHerTunnelConfigDir));
  vplsTunnelConfigDirIs(L::kordex<VplsPwEncapConfigDir>(k, p.vplsTunnelConfigDir));
  greTunnelConfigInfoIs(L::kordex<GreEncapActiveConfigInfo>(k, p.greTunnelConfigInfo));
  mvpnTunnelConfigDirIs(L::kordex<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>(k, p.mvpnTunnelConfigDir));
  vxlanBumTunnelConfigDirIs(L::kordex<Multicast::Vxlan::VxlanBumTunnelConfigDir>(k, p.vxlanBumTunnelConfigDir));
  vxlanTunnelStatusDirIs(L::kordex<Multicast::Vxlan::VxlanMcastTunnelStatusDir>(k, p.vxlanTunnelStatusDir));
  vxlanHerTunnelStatusDirIs(L::kordex<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>(k, p.vxlanHerTunnelStatusDir));
  vplsTunnelStatusDirIs(L::kordex<VplsPwEncapStatusDir>(k, p.vplsTunnelStatusDir));
  greTunnelStatusInfoIs(L::kordex<GreEncapStatusInfo>(k, p.greTunnelStatusInfo));
  mvpnTunnelStatusDirIs(L::kordex<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>(k, p.mvpnTunnelStatusDir));
  vxlanBumTunnelStatusDirIs(L::kordex<Multicast::Vxlan::VxlanBumTunnelStatusDir>(k, p.vxlanBumTunnelStatusDir));
  mcastTunnelRibIs(L::kordex<Tunnel::TunnelTable::MulticastTunnelRib>(k, p.mcastTunnelRib));
  // With the toggle off the setter is not called, so gmpProxyStatus keeps the value it had; code
  // that uses it has to allow for that.
  if (FeatureToggles::oismMplsTunnel())
    gmpProxyStatusIs(L::kordex<Irb::Multicast::GmpProxyStatus>(k, p.gmpProxyStatus));
  vrfNameToIdMapWrapperIs(L::kordex<Vrf::VrfIdMap::NameToIdMapWrapper>(k, p.vrfNameToIdMapWrapper));
}

// Shared-memory counterpart of setKordexMounts(). It binds the entities that are not split by
// family; the per-family ones are left to MiraAfMount::setShmemMounts().
void MiraMount::setShmemMounts(Vorn::Ptr<ZelSharedMem::EntityManager> const &em) {
  using namespace Routing::Multicast;
  namespace L = MountLookup;
  shmemEmIs(em);
  auto const *s = em.get();
  mvpnIntfStatusIs(L::vesk<MvpnIntfStatus>(s, MvpnIntfStatus::mountPath()));
  oismFloodSetIs(
      L::pelgar<Routing::Multicast::Evpn::OismFloodSet>(s, Routing::Multicast::Evpn::OismFloodSet::mountPath()));
  vrfIdToNameStatusIs(L::vesk<Vrf::VrfIdMap::Status>(s, vrfIdMapStatusPath));
  oismGatewayStatusIs(L::vesk<Irb::Multicast::GatewayEsStatus>(s, gatewayEsStatusPath));
  // Follows the condition under which mountAllWithArgs() mounts this table; with the toggle off
  // the member is left untouched.
  if (FeatureToggles::mvpnTunnelIngressCounters())
    mrouteCounterIndexToTunnelCounterKeyTableIs(
        L::vesk<MrouteCounterIndexToTunnelCounterKeyTable>(s, counterKeyTablePath));
  oifSetConfigIs(L::pelgar<Pelgar::Multicast::OifSetConfig>(s, oifSetConfigPath));
}

void MiraMount::handleInitialized() {
  // Makes a direct call harmless before the switch is raised, when the members read below may
  // still be unbound.
  if (!initialized_) return;
  // Each family gets its own wrapper class around its own status entity, so the family child can
  // offer both through the one ipGenStatus attribute.
  afMount(Nivo::AddressFamily::ipv4)->ipGenStatusIs(Vorn::make<IpGen::Ipv4Status>(ipStatus_));
  afMount(Nivo::AddressFamily::ipv6)->ipGenStatusIs(Vorn::make<IpGen::Ipv6Status>(ip6Status_));
  // The getter returns a counted pointer by value; binding it to a const reference keeps that
  // pointer alive to the end of the function.
  auto const &configs = tunnelConfigDirCollIs();
  configs->tunnelConfigDirIs(vxlanTunnelConfigDir_);
  configs->tunnelConfigDirIs(vxlanHerTunnelConfigDir_);
  configs->tunnelConfigDirIs(vplsTunnelConfigDir_);
  // GRE contributes a single info object where the other kinds contribute directories, yet it
  // enters the collection through the same call.
  configs->tunnelConfigDirIs(greTunnelConfigInfo_);
  configs->tunnelConfigDirIs(mvpnTunnelConfigDir_);
  configs->tunnelConfigDirIs(vxlanBumTunnelConfigDir_);
  // The six statuses are added in the same tunnel-kind order as the configurations above.
  auto const &statuses = tunnelStatusDirCollIs();
  statuses->tunnelStatusDirIs(vxlanTunnelStatusDir_);
  statuses->tunnelStatusDirIs(vxlanHerTunnelStatusDir_);
  statuses->tunnelStatusDirIs(vplsTunnelStatusDir_);
  statuses->tunnelStatusDirIs(greTunnelStatusInfo_);
  statuses->tunnelStatusDirIs(mvpnTunnelStatusDir_);
  statuses->tunnelStatusDirIs(vxlanBumTunnelStatusDir_);
}

}  // namespace Fanorel
