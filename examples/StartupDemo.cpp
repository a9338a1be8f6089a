/*
 * Starts the library the way a hosting agent does and follows its services through their life. The
 * scenario is published first, then doInit and a run of the event loop complete the mounts, and
 * only then is the configuration filled in and initialised. What was mounted is compared with the
 * library's own list of paths, after which the configuration is switched off and on and the local
 * VTEP address is removed, with ServiceWatch printing the resulting changes. A single flag gathers
 * the checks and decides the return value.
 */
#include "StartupDemo.h"

#include <fmt/core.h>

#include <string>
#include <vector>

#include "kordex/EntityManager.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "startup/MulticastServiceRoot.h"
#include "state/local/MacSecEnabledIntf.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace Example {

namespace {

// Prints each change of the root's service collection as it happens, with the loop time.
class ServiceWatch : public Zel::NotifieeConst {
 public:
  // Subscribes at once, but nothing is printed until printIs(true) is called.
  explicit ServiceWatch(Fanorel::MulticastServiceRoot const *root) : Zel::NotifieeConst(root) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &c) override {
    // Changes to other attributes of the root are ignored, and so is everything while printing is
    // off.
    if (attr != Fanorel::MulticastServiceRoot::attrService_ || !quiet_) return;
    auto const &name = c.key<std::string>();
    auto const *root = static_cast<Fanorel::MulticastServiceRoot const *>(notifier());
    // The sign comes from asking the root whether it holds the service at this moment, not from
    // the change itself: present gives a plus, gone gives a minus.
    fmt::print("  t={:7.1f}s  {} {}\n", Tumo::eventLoop().now(), root->serviceHas(name) ? "+" : "-", name);
  }
  void printIs(bool on) { quiet_ = on; }

 private:
  // True while changes are to be printed. It starts as false, so a new watch is silent.
  bool quiet_ = false;
};

// Prints the label with the item count, then the items in indented lines of about 110 columns. An
// empty list gives just the label, a count of 0 and a line end.
void printWrapped(std::string const &label, std::vector<std::string> const &items) {
  fmt::print("  {} ({}):", label, items.size());
  // Starts beyond the limit, so the first item always opens a new line below the label.
  std::size_t col = 200;
  for (auto const &i : items) {
    // After a break col is 5, for the indentation. A 10-character item moves it to 16, and the
    // next item breaks the line again if 16 plus its length plus 2 exceeds 110. An item too long
    // for any line is still printed whole, on a line of its own.
    if (col + i.size() + 2 > 110) {
      fmt::print("\n     ");
      col = 5;
    }
    fmt::print(" {}", i);
    col += i.size() + 1;
  }
  fmt::print("\n");
}

std::string serviceNames(Fanorel::MulticastServiceRoot const &root) {
  std::string out;
  // The inner parentheses make the separator a plain C string, to which the std::string name is
  // then appended. The separator is empty for the first name.
  for (auto const &[name, s] : root.serviceColl()) out += (out.empty() ? "" : ", ") + name;
  return out.empty() ? "(none)" : out;
}

// The default scenario: the tunnel directories the library writes, the VXLAN enabled status with
// a local VTEP, one VRF in the VRF id map, VLAN and interface state, and the IP statuses.
void publishScenario(Kordex::EntityManager &db, ZelSharedMem::EntityManager &shm) {
  db.entityIs<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlan/multicast/tunnel/config");
  db.entityIs<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("vxlan/multicast/herTunnel/config");
  db.entityIs<Multicast::Vxlan::VxlanBumTunnelConfigDir>("vxlan/multicast/bumTunnel/config");
  db.entityIs<Multicast::Vxlan::VxlanMcastTunnelStatusDir>("vxlan/multicast/tunnel/status");
  db.entityIs<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>("vxlan/multicast/herTunnel/status");
  db.entityIs<Multicast::Vxlan::VxlanBumTunnelStatusDir>("vxlan/multicast/bumTunnel/status");
  db.entityIs<Fanorel::VplsPwEncapConfigDir>("routing/multicast/vpls/config");
  db.entityIs<Fanorel::VplsPwEncapStatusDir>("routing/multicast/vpls/status");
  db.entityIs<Fanorel::GreEncapActiveConfigInfo>("routing/multicast/gre/config");
  db.entityIs<Fanorel::GreEncapStatusInfo>("routing/multicast/gre/status");
  db.entityIs<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("routing/multicast/vpn/config");
  db.entityIs<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("routing/multicast/vpn/status");
  db.entityIs<Fanorel::MulticastHardwareConfig>("routing/multicast/hardwareConfig");

  // The address is given as a number with the first octet on top: 0x0a000001 is 10.0.0.1. The
  // VXLAN service depends on it, as its later removal shows.
  db.entityIs<Vxlan::EnabledStatus>("vxlan/enabledStatus")->vtepAddrV4Is(Nivo::IpAddr(0x0a000001));
  db.entityIs<Bridging::Config>("bridging/config");
  db.entityIs<Bridging::VlanStatusDir>("bridging/vlan/status");
  db.entityIs<Interface::EthIntfStatusDir>("interface/status/eth/intf");
  db.entityIs<L3::Intf::StatusDir>("l3/intf/status");
  db.entityIs<Ip::Status>("ip/status");
  db.entityIs<Ip6::Status>("ip6/status");
  db.entityIs<Zel::Dir>("routing/multicast/fib");
  db.entityIs<Zel::Dir>("routing6/multicast/fib");

  // The hosting agent mounts the VRF id map itself.
  auto const idMap = Vorn::ptrCast<Vrf::VrfIdMap::Status>(shm.entityIs("vrf/vrfIdMapStatus", "Vrf::VrfIdMap::Status"));
  // Maps id 1 to red in shared memory; the demo later reports whether the mount catalogue found
  // this map.
  idMap->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(L3::VrfId(1), "red"));
}

}  // namespace

// The order is fixed by what each stage needs: published state before doInit, completed mounts
// before the configuration, and all features set before initializedIs(true) creates the services
// from them.
int runStartupDemo() {
  auto &loop = Tumo::eventLoop();
  auto db = Vorn::make<Kordex::EntityManager>("mcastAgent", "agent/mcast");
  auto shm = Vorn::make<ZelSharedMem::EntityManager>("mcastAgentShm");
  publishScenario(*db, *shm);

  // Interfaces and VLANs the agent hands in through the configuration.
  auto const vlans = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  vlans->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
  vlans->internalVlanIdIs(Nivo::IntfId("Vlan20"), Bridging::VlanIdOrNone(20));
  // A routed port has no VLAN of its own, so it is entered with an internal one.
  vlans->internalVlanIdIs(Nivo::IntfId("Ethernet3"), Bridging::VlanIdOrNone(4093));
  auto const macSec = Fanorel::macSecEnabledIntfFactory("macSecEnabledIntf");
  macSec->intfIdIs(Nivo::IntfId("Ethernet1"));

  fmt::print(
      "scenario: VRF red (id 1) in the VRF id map; Vlan10 and Vlan20, Ethernet3 routed on internal VLAN 4093;\n"
      "          MACsec on Ethernet1; local VTEP 10.0.0.1; the twelve tunnel directories\n");
  auto root = Fanorel::MulticastServiceRoot::doInit(Fanorel::mountContextFactory(db, shm));
  fmt::print("doInit: root '{}' at {}; initialised: {}\n", root->name(), root->fullName(), root->initialized());
  // The mounts complete inside the loop, not in doInit; the state is printed on both sides of this
  // call to show the difference.
  loop.runUntilIdle();
  fmt::print("mounts complete: initialised {}, catalogue initialised {}\n", root->initialized(),
             root->mount()->initialized());

  // The catalogue's own paths in full; the per-family ones as counts.
  std::vector<std::string> found, missing;
  // The full list holds the catalogue's own entries first and those of the two families behind
  // them, which the loop below relies on.
  auto const all = Fanorel::MiraMount::kordexMountEntries();
  std::size_t perFamily = 0;
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6})
    perFamily += Fanorel::MiraAfMount::kordexMountEntries(af).size();
  // Stops before the per-family tail: with 50 entries of which 20 are per family, i runs from 0 to
  // 29. Adding on the left instead of subtracting on the right keeps the unsigned arithmetic from
  // wrapping round.
  for (std::size_t i = 0; i + perFamily < all.size(); ++i)
    (db->getEntity(all[i].path) ? found : missing).push_back(all[i].path + (all[i].writable ? " (w)" : ""));
  fmt::print("state database, profile \"{}\" ({} paths):\n", Fanorel::MiraMount::mountProfileName(), all.size());
  printWrapped("found", found);
  printWrapped("missing", missing);
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6}) {
    std::size_t n = 0, present = 0;
    for (auto const &e : Fanorel::MiraAfMount::kordexMountEntries(af)) {
      ++n;
      // The bool conversion makes each entity that is found count as exactly 1.
      present += bool(db->getEntity(e.path));
    }
    fmt::print("  {} paths: {} of {} found\n", Zel::enumText(af), present, n);
  }
  std::vector<std::string> tables;
  for (auto const &[path, t] : shm->entities()) tables.push_back(path);
  printWrapped("shared-memory tables", tables);
  auto const &mount = *root->mount();
  fmt::print("  tunnel directories by kind: {} configuration, {} status; VRF id map {}\n",
             mount.tunnelConfigDirColl()->tunnelConfigDirCount(), mount.tunnelStatusDirColl()->tunnelStatusDirCount(),
             mount.vrfIdToNameStatus() ? "found" : "missing");

  auto &config = *root->config();
  config.afIs(Nivo::AddressFamily::ipv4);
  config.afIs(Nivo::AddressFamily::ipv6);
  config.l2EnabledIs(true);
  config.programmerSupportedIs(true);
  config.intfVlanIdTableIs(vlans);
  config.macSecEnabledIntfIs(macSec);
  // Creates the services, so the address families, features and tables above have to be set by
  // now.
  config.initializedIs(true);
  fmt::print("configuration initialised: services {}\n", serviceNames(*root));
  auto const expected = std::vector<std::string>{
      "Glue", "MiraRoutingService::ipv4", "MiraRoutingService::ipv6", "Vxlan", "bridging", "programmer"};
  // An equal count plus each expected name being present means that no other service is running.
  bool ok = root->serviceCount() == expected.size();
  for (auto const &name : expected) ok = ok && root->serviceHas(name);

  // Attached after the first initialisation, so the services created there are listed by
  // serviceNames and not reported one by one.
  ServiceWatch watch(root.get());
  watch.printIs(true);
  fmt::print("configuration no longer initialised:\n");
  config.initializedIs(false);
  ok = ok && root->serviceCount() == 0;
  fmt::print("configuration initialised again:\n");
  config.initializedIs(true);

  fmt::print("local VTEP address removed at t={:.1f}s; the VXLAN service goes when the cleanup runs:\n", loop.now());
  auto const start = loop.now();
  // A default address stands for no VTEP. The service is not removed at once but by a delayed
  // cleanup, which the two time steps below bracket: still there after 14.9 s, gone at 15 s.
  db->getEntity<Vxlan::EnabledStatus>("vxlan/enabledStatus")->vtepAddrV4Is(Nivo::IpAddr());
  loop.advanceTime(14.9);
  fmt::print("  t={:7.1f}s  still running: {}\n", loop.now(), root->serviceHas("Vxlan"));
  ok = ok && root->serviceHas("Vxlan");
  loop.advanceTime(0.1);
  ok = ok && !root->serviceHas("Vxlan") && loop.now() - start >= 15.0;
  fmt::print("services now: {}\n", serviceNames(*root));

  // Stops the watch first, so the services that go during cleanup are not printed as changes.
  watch.notificationActiveIs(false);
  // The pointer is kept across the cleanup, so the root can still be asked for its state before it
  // is released.
  root->cleanup();
  fmt::print("cleanup: root initialised {}, still in its directory: {}\n", root->initialized(),
             bool(db->rootDir()->entityPtr("McastRoot")));
  root = nullptr;
  Zel::globalDir()->deleteEntity("agent");
  if (!ok) fmt::print("startup demo: unexpected services\n");
  return ok ? 0 : 1;
}

}  // namespace Example
