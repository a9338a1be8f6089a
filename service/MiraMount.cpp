/*
 * Mounts the shared inputs and outputs of multicast routing, then collects pointers to them in one
 * catalogue with a child object per address family. The order of calls matters: mountAll or
 * mountAllWithArgs requests the mounts, and initializeMounts may run only when they are complete.
 * It looks up the catalogue's own rows, then those of both children, and finally sets the
 * initialized flag. That flag triggers handleInitialized, which derives the objects that have no
 * path of their own: the IP status wrappers and the two tunnel directory collections.
 */
#include "service/MiraMount.h"

#include "kordex/Cell.h"
#include "service/FeatureToggles.h"
#include "service/MountRows.h"

namespace Fanorel {

namespace {
using namespace MountRows;
using M = MiraMount;

// The catalogue's own state-database entities, in look-up order.
std::vector<KordexRow<M>> kordexRows() {
  // Entities requested with write<> are the ones this side changes; those with read<> are inputs.
  // Six tunnel configuration directories and their six status counterparts are among the writable
  // ones, and handleInitialized later gathers them into collections. The GMP proxy status is the
  // one row here that depends on a toggle.
  return {
      read<&M::vxlanEnabledStatusIs>("vxlan/enabledStatus"),
      read<&M::vtiStatusDirIs>("interface/status/eth/vxlan"),
      read<&M::vxlanMlagStatusIs>(Vxlan::MlagStatus::mountPath()),
      read<&M::l3IntfStatusDirIs>("l3/intf/status"),
      read<&M::bridgingConfigIs>("bridging/config"),
      read<&M::bridgingHwCapabilitiesIs>("bridging/hwcapabilities"),
      read<&M::evpnStatusIs>("evpn/status"),
      read<&M::ethIntfStatusDirIs>("interface/status/eth/intf"),
      read<&M::brTopoIs>("bridging/topology/config"),
      read<&M::vlanStatusDirIs>("bridging/vlan/status"),
      read<&M::lagConfigDirIs>("lag/config"),
      read<&M::lagStatusDirIs>("interface/status/eth/lag"),
      read<&M::redundancyStatusIs>(Cell::path("redundancy/status", 0)),
      read<&M::redundancyConfigIs>("redundancy/config"),
      read<&M::mlagStatusIs>("mlag/status"),
      read<&M::allVrfStatusLocalIs>(Cell::path("ip/vrf/status/local", 0)),
      read<&M::ipStatusIs>("ip/status"),
      read<&M::ip6StatusIs>("ip6/status"),
      write<&M::multicastHardwareConfigIs>("routing/multicast/hardwareConfig"),
      write<&M::vxlanTunnelConfigDirIs>("vxlan/multicast/tunnel/config"),
      write<&M::vxlanHerTunnelConfigDirIs>("vxlan/multicast/herTunnel/config"),
      write<&M::vplsTunnelConfigDirIs>("routing/multicast/vpls/config"),
      write<&M::greTunnelConfigInfoIs>("routing/multicast/gre/config"),
      write<&M::mvpnTunnelConfigDirIs>("routing/multicast/vpn/config"),
      write<&M::vxlanBumTunnelConfigDirIs>("vxlan/multicast/bumTunnel/config"),
      write<&M::vxlanTunnelStatusDirIs>("vxlan/multicast/tunnel/status"),
      write<&M::vxlanHerTunnelStatusDirIs>("vxlan/multicast/herTunnel/status"),
      write<&M::vplsTunnelStatusDirIs>("routing/multicast/vpls/status"),
      write<&M::greTunnelStatusInfoIs>("routing/multicast/gre/status"),
      write<&M::mvpnTunnelStatusDirIs>("routing/multicast/vpn/status"),
      write<&M::vxlanBumTunnelStatusDirIs>("vxlan/multicast/bumTunnel/status"),
      read<&M::mcastTunnelRibIs>(Tunnel::TunnelTable::MulticastTunnelRib::mountPath()),
      read<&M::gmpProxyStatusIs>("irb/multicast/gmpProxyStatus", &FeatureToggles::oismMplsTunnel),
      read<&M::vrfNameToIdMapWrapperIs>(Cell::path("vrf/vrfNameStatus", 0)),
  };
}

// The catalogue's own shared-memory tables, in mount and look-up order.
std::vector<ShmemRow<M>> shmemRows() {
  using Routing::Multicast::MvpnIntfStatus;
  using Routing::Multicast::Evpn::OismFloodSet;
  // Two rows are conditional: the counter key table depends on withIngressCounters, and the OIF
  // set configuration is mounted only when the caller asks for published tables. Unlike the
  // per-family rows these carry no look-up number, so moving a row changes both orders.
  return {
      table<&M::mvpnIntfStatusIs>(MvpnIntfStatus::mountPath(), "Routing::Multicast::MvpnIntfStatus",
                                  veskCollectionReader("vrfIntfId", 1024, true)),
      table<&M::oismFloodSetIs>(OismFloodSet::mountPath(), "Routing::Multicast::Evpn::OismFloodSet", pelgarReader()),
      hostTable<&M::vrfIdToNameStatusIs>("vrf/vrfIdMapStatus", "Vrf::VrfIdMap::Status"),
      table<&M::oismGatewayStatusIs>("irb/multicast/gateway/esStatus", "Irb::Multicast::GatewayEsStatus", veskReader()),
      table<&M::mrouteCounterIndexToTunnelCounterKeyTableIs>(
          "hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable",
          "Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable",
          veskWriter("counterKeyMapEntry", 4096, false), withIngressCounters),
      table<&M::oifSetConfigIs>("routing/multicast/oifset/config", "Pelgar::Multicast::OifSetConfig", pelgarWriter(),
                                withPublishedTables),
  };
}
}  // namespace

// Both children and both collections exist from the start, though still empty. Users can take
// references to them before the mounts complete, and initializeMounts can rely on finding a child
// for each family.
MiraMount::MiraMount() {
  afMountIs(Nivo::AddressFamily::ipv4);
  afMountIs(Nivo::AddressFamily::ipv6);
  tunnelConfigDirCollIs();
  tunnelStatusDirCollIs();
}

MiraMount::~MiraMount() {
  afMountDelAll();
  tunnelConfigDirCollDel();
  tunnelStatusDirCollDel();
}

// Returns the existing child if there is one, with everything already looked up into it. A second
// call for IPv4 therefore gives back the object made by the constructor and doesn't reset it.
Vorn::Ptr<MiraAfMount> MiraMount::afMountIs(Nivo::AddressFamily af) {
  if (auto m = afMount_.get(af)) return m;
  auto m = Vorn::make<MiraAfMount>(af);
  afMount_.set(af, m);
  return m;
}

// Creates the collection on the first call only. handleInitialized calls this too, and so fills
// the very object that earlier callers hold instead of replacing it.
Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> MiraMount::tunnelConfigDirCollIs() {
  if (!tunnelConfigDirColl_)
    Zel::assignAttr(*this, tunnelConfigDirColl_, Vorn::make<Multicast::Tunnel::ConfigDirColl>(),
                    attrTunnelConfigDirColl_);
  return tunnelConfigDirColl_;
}

// Follows the same create-once rule as the configuration collection.
Vorn::Ptr<Multicast::Tunnel::StatusDirColl> MiraMount::tunnelStatusDirCollIs() {
  if (!tunnelStatusDirColl_)
    Zel::assignAttr(*this, tunnelStatusDirColl_, Vorn::make<Multicast::Tunnel::StatusDirColl>(),
                    attrTunnelStatusDirColl_);
  return tunnelStatusDirColl_;
}

// The derived objects are built as part of setting the flag, and only when it becomes true.
// Setting it to false doesn't take them down again.
void MiraMount::initializedIs(bool v) {
  Zel::assignAttr(*this, initialized_, v, attrInitialized_, [this] {
    if (initialized_) handleInitialized();
  });
}

// Lists the catalogue's own entries first, then IPv4, then IPv6. The family entries can be moved
// out because each inner vector is a temporary that nobody else uses.
std::vector<Kordex::MountEntry> MiraMount::kordexMountEntries() {
  auto entries = MountRows::profileEntries(kordexRows());
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6})
    for (auto &e : MiraAfMount::kordexMountEntries(af)) entries.push_back(std::move(e));
  return entries;
}

void MiraMount::mountAll(Kordex::MountGroup &kordexGroup, ZelSharedMem::MountGroup &shmemGroup) {
  mountAllWithArgs(kordexGroup, shmemGroup, true);
}

// The flag affects shared memory only; the state-database profile is the same either way. With
// false, seven tables are left out: the OIF set configuration here, and three tables in each of
// the two families.
void MiraMount::mountAllWithArgs(Kordex::MountGroup &kordexGroup, ZelSharedMem::MountGroup &shmemGroup,
                                 bool publishedTables) {
  // Only the profile's name is passed, not its paths. Those are listed by kordexMountEntries, from
  // the same rows that the look-up uses.
  kordexGroup.doMountProfile(mountProfileName());
  MountRows::mount(shmemGroup, shmemRows(), publishedTables);
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6})
    MiraAfMount::registerShmemMounts(shmemGroup, af, publishedTables);
}

// All look-ups must precede the last step. handleInitialized reads the IP statuses and tunnel
// directories found here, so setting the flag earlier would build wrappers and collections from
// null pointers.
void MiraMount::initializeMounts(Vorn::Ptr<Kordex::EntityManager> const &kordexEm,
                                 Vorn::Ptr<ZelSharedMem::EntityManager> const &shmemEm) {
  setKordexMounts(kordexEm);
  setShmemMounts(shmemEm);
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6}) {
    // Used without a null check, which relies on the constructor having created both families.
    auto const m = afMount(af);
    m->setKordexMounts(kordexEm.get());
    m->setShmemMounts(shmemEm.get());
  }
  initializedIs(true);
}

// Stores the manager in the catalogue as well as using it. The children receive just a raw pointer
// for the duration of their look-up.
void MiraMount::setKordexMounts(Vorn::Ptr<Kordex::EntityManager> const &em) {
  kordexEmIs(em);
  MountRows::lookUp(*this, kordexRows(), em.get());
}

// Works like setKordexMounts, but for the shared-memory manager and the table rows.
void MiraMount::setShmemMounts(Vorn::Ptr<ZelSharedMem::EntityManager> const &em) {
  shmemEmIs(em);
  MountRows::lookUp(*this, shmemRows(), em.get());
}

// Does nothing until the flag is set, so a call made too early can't publish half-filled
// collections.
void MiraMount::handleInitialized() {
  if (!initialized_) return;
  // The IP statuses of the two families are different types at different paths. Each is wrapped
  // behind the common IpGen::Status interface, so per-family code can use one type. The wrapper
  // isn't in the family's row tables, and ipGenStatus is therefore null until this point. Another
  // run makes new wrappers, and a reader that kept the old one doesn't follow.
  afMount(Nivo::AddressFamily::ipv4)->ipGenStatusIs(Vorn::make<IpGen::Ipv4Status>(ipStatus_));
  afMount(Nivo::AddressFamily::ipv6)->ipGenStatusIs(Vorn::make<IpGen::Ipv6Status>(ip6Status_));
  // The function returns by value; binding the result to a const reference keeps that pointer
  // alive to the end of the function.
  auto const &configs = tunnelConfigDirCollIs();
  configs->tunnelConfigDirIs(vxlanTunnelConfigDir_);
  configs->tunnelConfigDirIs(vxlanHerTunnelConfigDir_);
  configs->tunnelConfigDirIs(vplsTunnelConfigDir_);
  configs->tunnelConfigDirIs(greTunnelConfigInfo_);
  configs->tunnelConfigDirIs(mvpnTunnelConfigDir_);
  configs->tunnelConfigDirIs(vxlanBumTunnelConfigDir_);
  // Adds the same six tunnel kinds in the same order as above. A new kind needs a row for its
  // configuration, a row for its status and a line in each of these two groups.
  auto const &statuses = tunnelStatusDirCollIs();
  statuses->tunnelStatusDirIs(vxlanTunnelStatusDir_);
  statuses->tunnelStatusDirIs(vxlanHerTunnelStatusDir_);
  statuses->tunnelStatusDirIs(vplsTunnelStatusDir_);
  statuses->tunnelStatusDirIs(greTunnelStatusInfo_);
  statuses->tunnelStatusDirIs(mvpnTunnelStatusDir_);
  statuses->tunnelStatusDirIs(vxlanBumTunnelStatusDir_);
}

}  // namespace Fanorel
