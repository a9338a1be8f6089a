/*
 * Plays the other agents around the multicast routing roots and drives both address families
 * through one scripted scenario. The published state sits in one FamilyState per family, mostly
 * written before the configuration is initialised and then changed to provoke reactions. Each step
 * changes an input, lets the loop run or advances its time, prints what the roots hold and folds a
 * check into a single result flag. Later steps build on the state and loop time left by earlier
 * ones, so their order matters.
 */
#include "RoutingDemo.h"

#include <arpa/inet.h>
#include <fmt/core.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "kordex/Cell.h"
#include "kordex/EntityManager.h"
#include "routing/MiraRoutingService.h"
#include "startup/MulticastServiceRoot.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"
#include "vesk/EntityManager.h"

namespace Example {

namespace {

using Nivo::AddressFamily;

constexpr AddressFamily families[] = {AddressFamily::ipv4, AddressFamily::ipv6};

// First element of the directory paths of a family, so the MFIB directory is routing/multicast/fib
// for IPv4 and routing6/multicast/fib for IPv6. Any value other than ipv4 ends up in the IPv6
// tree.
char const *familyRoot(AddressFamily af) { return af == AddressFamily::ipv4 ? "routing" : "routing6"; }

// What the other agents publish for one family: the MFIB configuration, the routing
// information and the MFIB directory per VRF, the statuses NSF waits for, and the MFIB hardware
// status the hardware side writes.
struct FamilyState {
  Vorn::Ptr<Routing::Multicast::Fib::VrfConfig> vrfConfig;
  Vorn::Ptr<Zel::Dir> routingInfo;
  Vorn::Ptr<Zel::Dir> mfib;
  // Not written by vrfIs; the demo fills it in separately, and only for the VRFs it configures at
  // the start.
  Vorn::Ptr<Routing::Multicast::Fib::VrfEnabledStatus> enabled;
  Vorn::Ptr<Routing::Multicast::Pim::Status> pim;
  // Same type as stat, told apart only by the mount path. The scenario expects a VRF to wait for
  // this one only if pim has sparse mode enabled for it: default completes without it, red does
  // not.
  Vorn::Ptr<Routing::Multicast::Fib::ReadyStatus> sparse;
  Vorn::Ptr<Routing::Multicast::Fib::ReadyStatus> stat;
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> hardware;

  // Configures one VRF for this family in three places: multicast routing on, unicast routing on,
  // and an empty MFIB directory named after the VRF, where application statuses can be placed
  // later. The local VRF status is shared by both families and is left to the caller, which adds
  // it for red and blue; default is expected to get its route state without one.
  void vrfIs(char const *vrf) {
    vrfConfig->configIs(vrf)->mcastRoutingEnabledIs(true);
    auto info = Vorn::make<Routing::RoutingGenInfo>(vrf);
    info->vrfRoutingEnabledIs(true);
    routingInfo->entityIs(info);
    mfib->entityIs(Vorn::make<Zel::Dir>(vrf));
  }
};

// Creates the family's entities in the database and keeps the pointers, so that later steps can
// change the very objects the roots watch. It has to run before doInit is called, as the demo
// does, for the mounts to find them.
FamilyState publishFamily(Kordex::EntityManager &db, AddressFamily af) {
  using namespace Routing::Multicast;
  // A std::string rather than the bare pointer, because the paths below are built by appending
  // literals to it.
  std::string const r = familyRoot(af);
  FamilyState s;
  s.vrfConfig = db.entityIs<Fib::VrfConfig>(Fib::VrfConfig::mountPath(af));
  s.routingInfo = db.entityIs<Zel::Dir>(r + "/vrf/routingInfo/status");
  s.mfib = db.entityIs<Zel::Dir>(r + "/multicast/fib");
  s.enabled = db.entityIs<Fib::VrfEnabledStatus>(Fib::VrfEnabledStatus::mountPath(af));
  s.pim = db.entityIs<Pim::Status>(Pim::Status::mountPath(af));
  s.sparse = db.entityIs<Fib::ReadyStatus>(Fib::ReadyStatus::mountPath(af, "sparsemode"));
  s.stat = db.entityIs<Fib::ReadyStatus>(Fib::ReadyStatus::mountPath(af, "static"));
  s.hardware = db.entityIs<Fib::Hardware::Status>(Fib::Hardware::Status::mountPath(af));
  return s;
}

// Creates the tunnel configuration and status directories and the hardware configuration. The
// returned pointers are dropped, since this demo never changes these entities; they only have to
// exist in the database when the library mounts its paths.
void publishTunnelDirs(Kordex::EntityManager &db) {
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
}

// Lists the VRFs that have a route state in this root, in the order of the collection. A state
// that is on its way out but still held is listed with a mark, which tells it apart from one
// already removed.
std::string vrfNames(Fanorel::MiraRoot const &root) {
  std::string out;
  for (auto const &[vrf, m] : root.miraColl()) {
    out += out.empty() ? "" : ", ";
    out += fmt::format("{}{}", vrf.value(), m->markedForDeletion() ? " (marked)" : "");
  }
  return out.empty() ? "(none)" : out;
}

// Prints one line per family with the state of its root, under the current loop time. It only
// reads and does not run the loop, so it shows what has taken effect by the moment of the call.
void show(Fanorel::MulticastServiceRoot const &services, char const *what) {
  auto &loop = Tumo::eventLoop();
  fmt::print("  t={:7.1f}s  {}\n", loop.now(), what);
  for (auto af : families) {
    // There is no root while the configuration is not initialised, so the pointer is tested before
    // anything is read from it.
    auto const root = services.deprecatedMiraRoot(af);
    if (!root) {
      fmt::print("               {}: no root\n", Zel::enumText(af));
      continue;
    }
    // The order of the tests matters: a root that is not initialised has not started NSF, and the
    // timer's time is only asked for while some VRF is still waiting.
    std::string const nsf = !root->initialized() ? std::string("not started")
                            : root->nsfMiraEnabledForAllVrfs()
                                ? std::string("complete")
                                : fmt::format("waiting until t={:.1f}s", root->nsfTimerTimeMin());
    fmt::print("               {}: root {}, socket {}, NSF {}; route state of VRFs: {}\n", Zel::enumText(af),
               root->initialized() ? "initialised" : "waiting for its hook", root->socket() >= 0 ? "open" : "closed",
               nsf, vrfNames(*root));
  }
}

using Routing::Multicast::Fib::IpGenRouteKey;

// Builds an (S,G) key from two address strings, source first.
IpGenRouteKey sg(char const *source, char const *group) {
  return IpGenRouteKey(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group));
}

// An application's MFIB status with its (S,G) routes, all accepting on `iif`.
Vorn::Ptr<Vesk::Multicast::Fib::Status> mfibStatus(char const *app, std::uint8_t priority, char const *iif,
                                                   std::vector<IpGenRouteKey> const &keys) {
  auto s = Vorn::make<Vesk::Multicast::Fib::Status>(app);
  for (auto const &k : keys) {
    Vesk::Multicast::Fib::Route r(k);
    r.iif = Nivo::IntfId(iif);
    // Every route of the status gets the same priority, so an application wins or loses a key as a
    // whole when another one publishes the same key.
    r.routePriority = priority;
    s->routeIs(r);
  }
  return s;
}

// The route table of a VRF: per key, the accepting interface and priority of the route held, and
// its fastdrop VLANs.
std::string routeTable(Fanorel::MrouteTable const &table) {
  std::string out;
  for (auto const &[key, e] : table.mroute()) {
    // The route as held in the table, so with several applications publishing a key, the interface
    // and priority printed here show which of them was chosen.
    auto const &r = e->veskRoute();
    out +=
        fmt::format("{}{} iif {} prio {}", out.empty() ? "" : "; ", key.pretty(), r.iif.stringValue(), r.routePriority);
    for (auto const &[vlan, set] : e->fastdrop()) out += fmt::format(" fastdrop Vlan{}", vlan);
    if (e->markedForDeletion()) out += " (deleted)";
  }
  return out.empty() ? "(empty)" : out;
}

// An RPF-failure frame of the forwarding plane: (source, group) arriving on `vlan`.
std::array<std::uint8_t, 26> rpfFailureFrame(std::array<std::uint8_t, 4> source, std::array<std::uint8_t, 4> group,
                                             std::uint32_t vlan) {
  // Zero-filled, so the first 14 bytes stay zero. The source takes bytes 14 to 17, the group 18 to
  // 21 and the VLAN 22 to 25.
  std::array<std::uint8_t, 26> f{};
  std::copy(source.begin(), source.end(), f.begin() + 14);
  std::copy(group.begin(), group.end(), f.begin() + 18);
  // Writes the VLAN with the most significant byte first, whatever the host's byte order. For VLAN
  // 40 the shifts of 24, 16, 8 and 0 bits give the bytes 0, 0, 0 and 40.
  for (int i = 0; i < 4; ++i) f[22 + i] = static_cast<std::uint8_t>(vlan >> (24 - 8 * i));
  return f;
}

// True if the family's root holds route states for exactly the given VRFs. Equal counts together
// with each name being found exclude extra VRFs, which holds only if the names passed are
// distinct. A missing root counts as a mismatch, even for an empty list.
bool miras(Fanorel::MulticastServiceRoot const &services, AddressFamily af, std::vector<std::string> const &vrfs) {
  auto const root = services.deprecatedMiraRoot(af);
  if (!root || root->miraCount() != vrfs.size()) return false;
  for (auto const &v : vrfs)
    if (!root->mira(L3::VrfName(v))) return false;
  return true;
}

}  // namespace

// Runs the scenario to its end even after a failed check. Each check is joined to ok with &&, so
// after the first failure the later conditions are not evaluated, but the steps and the printing
// between them still happen.
int runRoutingDemo() {
  auto &loop = Tumo::eventLoop();
  auto db = Vorn::make<Kordex::EntityManager>("routingAgent", "agent/routing");
  auto shm = Vorn::make<ZelSharedMem::EntityManager>("routingAgentShm");
  publishTunnelDirs(*db);
  auto const ip = db->entityIs<Ip::Status>("ip/status");
  db->entityIs<Ip6::Status>("ip6/status");
  auto const local = db->entityIs<Ip::AllVrfStatusLocal>(Cell::path("ip/vrf/status/local", 0));
  // Index 0 is IPv4 and index 1 is IPv6, the same order as in families; the steps below rely on
  // these positions.
  FamilyState state[] = {publishFamily(*db, AddressFamily::ipv4), publishFamily(*db, AddressFamily::ipv6)};
  // The forwarding plane's RPF-failure frames come through a simulated packet socket.
  std::vector<int> planeEnds;
  int plane4 = -1;
  // Must be in place before the services start, so that the sockets they open are served by it.
  // The callback holds references to planeEnds and plane4, so it must not outlive this function.
  Zel::Sys::packetSocketBackendIs([&](int end, int, int protocol) {
    planeEnds.push_back(end);
    // The protocol arrives in network byte order, as packet sockets take it, hence the conversion
    // of the constant. The IPv4 end is remembered separately because the demo sends frames for
    // that family only.
    if (protocol == htons(Fanorel::RpfFailureSocket::protocolIpv4)) plane4 = end;
  });

  auto services = Fanorel::MulticastServiceRoot::doInit(Fanorel::mountContextFactory(db, shm));
  // Lets the mounts finish before the configuration is filled in.
  loop.runUntilIdle();
  auto &config = *services->config();
  auto const vlans = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  vlans->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
  ip->ipIntfStatusIs(Nivo::IntfId("Vlan10"), L3::VrfName("red"));
  config.intfVlanIdTableIs(vlans);
  config.nsfSupportedIs(true);
  for (auto af : families) config.afIs(af);
  fmt::print(
      "scenario: both families configured, NSF supported; VRFs default (both families) and red (IPv4, local\n"
      "          status and MFIB); every VRF multicast-enabled, red runs sparse mode; no MFIB ready yet\n");
  // Default is configured for both families, red below for IPv4 only, which is why the first check
  // expects two route states in one root and one in the other.
  for (auto &s : state) {
    s.vrfIs("default");
    s.enabled->vrfIs(L3::VrfName("default"));
  }
  state[0].vrfIs("red");
  local->vrfIs(L3::VrfName("red"));
  state[0].enabled->vrfIs(L3::VrfName("red"));
  state[0].pim->pimEnabledSparseModeVrfIs(L3::VrfName("red"), true);

  config.initializedIs(true);
  show(*services, "configuration initialised, no platform hook objects yet:");
  // The roots exist as soon as the configuration is initialised, but they must not initialise
  // themselves before their hook objects arrive.
  bool ok = !services->deprecatedMiraRoot(AddressFamily::ipv4)->initialized();
  for (auto af : families) config.miraHelperIs(af, Fanorel::MiraHelper::MiraHelperIs(nullptr));
  show(*services, "hook objects of both families given: the roots initialise and the NSF windows open");
  ok = ok && miras(*services, AddressFamily::ipv4, {"default", "red"}) &&
       miras(*services, AddressFamily::ipv6, {"default"});

  loop.advanceTime(5);
  // Default needs nothing more after this, while red has sparse mode enabled and so keeps the
  // whole IPv4 family waiting.
  for (char const *vrf : {"default", "red"}) state[0].stat->vrfReadyIs(L3::VrfName(vrf), true);
  show(*services, "IPv4 static MFIBs ready; red still waits for its sparse-mode MFIB");
  ok = ok && !services->deprecatedMiraRoot(AddressFamily::ipv4)->nsfMiraEnabledForAllVrfs();
  state[0].sparse->vrfReadyIs(L3::VrfName("red"), true);
  show(*services, "red's sparse-mode MFIB ready: IPv4 NSF completes early");
  ok = ok && services->deprecatedMiraRoot(AddressFamily::ipv4)->nsfMiraEnabledForAllVrfs();
  // No IPv6 ready status is ever set, so only the timer can end that window. The loop is now 905 s
  // past the opening of the windows, beyond the 900 s limit.
  loop.advanceTime(900);
  show(*services, "900 s after the restart: the IPv6 window closes by its timer");
  ok = ok && services->deprecatedMiraRoot(AddressFamily::ipv6)->nsfMiraEnabledForAllVrfs();

  // MFIB routes of two applications in the IPv4 VRF default; the hardware side allows routing.
  state[0].hardware->routingAllowedIs(true);
  // Gives each interface a VLAN id and places it in VRF default, before the routes below name
  // these interfaces.
  for (unsigned v : {30u, 40u}) {
    vlans->internalVlanIdIs(Nivo::IntfId(fmt::format("Vlan{}", v)), Bridging::VlanIdOrNone(v));
    ip->ipIntfStatusIs(Nivo::IntfId(fmt::format("Vlan{}", v)), L3::VrfName("default"));
  }
  // The directory that vrfIs created for default; statuses added to it are picked up as
  // applications of that VRF.
  auto const mfibDefault = state[0].mfib->entityPtr<Zel::Dir>("default");
  auto const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.1.1");
  mfibDefault->entityIs(mfibStatus("sparsemode", 1, "Vlan30", {k1, k2}));
  // Both applications now publish k1, and the check below expects priority 5 to win over 1. k2
  // comes from sparsemode alone and is unaffected.
  mfibDefault->entityIs(mfibStatus("static", 5, "Vlan40", {k1}));
  loop.runUntilIdle();
  auto const table = services->deprecatedMiraRoot(AddressFamily::ipv4)->mira(L3::VrfName("default"))->mrouteTable();
  fmt::print("  MFIB of IPv4 default: sparsemode (priority 1) publishes {} and {} on Vlan30,\n", k1.pretty(),
             k2.pretty());
  fmt::print("        static (priority 5) {} on Vlan40\n", k1.pretty());
  fmt::print("        IPv4 default: {}\n", routeTable(*table));
  ok = ok && table->mroute(k1) && table->mroute(k1)->veskRoute().routePriority == 5;
  mfibDefault->deleteEntity("static");
  loop.runUntilIdle();
  fmt::print("  MFIB: static withdrawn, its key falls back to sparsemode\n");
  fmt::print("        IPv4 default: {}\n", routeTable(*table));
  ok = ok && table->mroute(k1) && table->mroute(k1)->veskRoute().routePriority == 1;

  // RPF failures of the forwarding plane: (10.0.0.1, 239.1.1.1) arriving on Vlan40.
  auto const frame = rpfFailureFrame({10, 0, 0, 1}, {239, 1, 1, 1}, 40);
  for (int i = 0; i < 3; ++i) Zel::Sys::packetSocketSend(plane4, frame.data(), frame.size(), 0);
  loop.runUntilIdle();
  fmt::print("  t={:7.1f}s  3 RPF-failure frames of {} on Vlan40 through the packet socket\n", loop.now(), k1.pretty());
  fmt::print("        IPv4 default: {}\n", routeTable(*table));
  ok = ok && table->mroute(k1) && table->mroute(k1)->fastdropHas(Bridging::VlanId(40));
  // The route itself has to survive the poll; only its fastdrop entry for VLAN 40 may go.
  loop.advanceTime(60);
  fmt::print("  t={:7.1f}s  the fastdrop poll, no hardware hit seen: the entry ages out\n", loop.now());
  fmt::print("        IPv4 default: {}\n", routeTable(*table));
  ok = ok && table->mroute(k1) && !table->mroute(k1)->fastdropHas(Bridging::VlanId(40));

  // Red already has its local status, so configuring it for IPv6 is enough for a second route
  // state. Blue is new and needs both the local status and the IPv4 configuration.
  state[1].vrfIs("red");
  local->vrfIs(L3::VrfName("blue"));
  state[0].vrfIs("blue");
  show(*services, "red configured for IPv6 as well, blue added for IPv4");
  ok = ok && miras(*services, AddressFamily::ipv4, {"blue", "default", "red"}) &&
       miras(*services, AddressFamily::ipv6, {"default", "red"});
  // The local status is shared, so this one removal takes red out of both families although its
  // configuration is still published in each.
  local->vrfDel(L3::VrfName("red"));
  show(*services, "red's local VRF status removed: its empty route state goes in both families");
  ok = ok && miras(*services, AddressFamily::ipv4, {"blue", "default"}) &&
       miras(*services, AddressFamily::ipv6, {"default"});

  config.initializedIs(false);
  show(*services, "configuration no longer initialised: the routing services and their roots are gone");
  ok = ok && !services->deprecatedMiraRoot(AddressFamily::ipv4);
  // The published state was left untouched while the services were down, so the new roots rebuild
  // from it: blue and default return, and red stays away for lack of a local status.
  config.initializedIs(true);
  show(*services, "initialised again: new roots, rebuilt route state, a new NSF window");
  ok = ok && miras(*services, AddressFamily::ipv4, {"blue", "default"});

  // The services are shut down and released before the directory they were mounted from is
  // deleted.
  services->cleanup();
  services = nullptr;
  Zel::globalDir()->deleteEntity("agent");
  // Drops the callback, and with it the references to local variables, before this function
  // returns.
  Zel::Sys::packetSocketBackendIs({});
  // The demo owns the ends it was handed, so it closes each of them once nothing can send on them
  // any more.
  for (int end : planeEnds) ::close(end);
  if (!ok) fmt::print("routing demo: unexpected route state\n");
  return ok ? 0 : 1;
}

}  // namespace Example
