#include "RoadDemo.h"

#include <fmt/core.h>
#include <fmt/format.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "log/Recorder.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"

namespace Example {

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::MfibAppType;

IpGenRouteKey sg(char const *source, char const *group) {
  return IpGenRouteKey(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group));
}

// "Ethernet2.20 Ethernet3.20 ...": a set's members as port.VLAN, in set order.
std::string text(Fanorel::PortVlanSet const &set) {
  std::vector<std::string> m;
  for (auto const &pv : set) m.push_back(fmt::format("{}.{}", pv.port.stringValue(), pv.vlanId().value()));
  return m.empty() ? "(none)" : fmt::format("{}", fmt::join(m, " "));
}

// Per chip, per route key: "VLAN <accepting> {members}" of each hardware route of the key.
using ChipView = std::map<std::string, std::map<std::string, std::string>>;

ChipView chipView(Fanorel::JoinedHost const &host) {
  ChipView out;
  for (auto const &[name, chip] : host.simFabric()->chipColl()) {
    auto &routes = out[name];
    for (auto const &[handle, r] : chip->simRouteColl()) {
      auto const &set = r->simMtableOifSet();
      auto &line = routes[r->key().sg.pretty()];
      line += fmt::format("{}VLAN {} {{{}}}{}", line.empty() ? "" : ", ", r->key().vlanId.value(),
                          set ? text(set->oifSet()->pvSet()) : "", r->activated() ? "" : " (inactive)");
    }
  }
  return out;
}

// Per route: the computed output set, what each chip holds ("= computed" when it is the same
// main route) and the hardware status.
void printRoutes(Fanorel::JoinedHost const &host) {
  auto const table = host.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
  auto const view = chipView(host);
  auto const vs = host.hwStatus()->vrfStatus(L3::VrfName("default"));
  for (auto const &[key, r] : table->mroute()) {
    std::string const computed = r->oifSet() ? text(r->oifSet()->pvSet()) : "(none)";
    fmt::print("  {}  accepting Vlan{}  computed {{{}}}\n", key.pretty(), r->acceptingVlanIdValue(), computed);
    std::string const main = fmt::format("VLAN {} {{{}}}", r->acceptingVlanIdValue(), computed);
    for (auto const &[chip, routes] : view) {
      auto const it = routes.find(key.pretty());
      std::string const held = it == routes.end() ? "nothing" : it->second;
      fmt::print("    {}: {}\n", chip, held == main ? "= computed" : held);
    }
    auto const rs = vs ? vs->route(key) : nullptr;
    fmt::print("    status: {}\n", !rs ? "none"
                                   : rs->hwFlags().value() == 0
                                       ? "programmed, accepting " + rs->acceptingIntfId().stringValue()
                                       : "failed");
  }
}

// Per flood-set route of the L2 flood-set table: its computed set and what each chip holds on
// the route's VLAN ("= computed" when it is the same).
void printFloodsets(Fanorel::JoinedHost const &host) {
  auto const table = host.mrouteTableColl()->l2FloodsetTable();
  if (!table) return;
  auto const view = chipView(host);
  for (auto const &[key, r] : table->mroute()) {
    std::string const computed = r->oifSet() ? text(r->oifSet()->pvSet()) : "(none)";
    fmt::print("  {}  computed {{{}}}\n", key.pretty(), computed);
    std::string const main = fmt::format("VLAN {} {{{}}}", r->acceptingVlanIdValue(), computed);
    for (auto const &[chip, routes] : view) {
      auto const it = routes.find(key.pretty());
      std::string const held = it == routes.end() ? "nothing" : it->second;
      fmt::print("    {}: {}\n", chip, held == main ? "= computed" : held);
    }
  }
}

// What changed on the chips between two views; chips that changed alike share a line.
void printChanges(ChipView const &before, ChipView const &after) {
  std::map<std::pair<std::string, std::pair<std::string, std::string>>, std::vector<std::string>> changes;
  for (auto const &[chip, routes] : after) {
    auto const &old = before.at(chip);
    std::set<std::string> keys;
    for (auto const &[k, v] : old) keys.insert(k);
    for (auto const &[k, v] : routes) keys.insert(k);
    for (auto const &k : keys) {
      auto const o = old.find(k);
      auto const n = routes.find(k);
      std::string const was = o == old.end() ? "nothing" : o->second;
      std::string const now = n == routes.end() ? "nothing" : n->second;
      if (was != now) changes[{k, {was, now}}].push_back(chip);
    }
  }
  for (auto const &[change, chips] : changes)
    fmt::print("  {} on {}:\n      was {}\n      now {}\n", change.first, fmt::join(chips, ", "), change.second.first,
               change.second.second);
  if (changes.empty()) fmt::print("  no chip changed\n");
}

// The shared-memory tables the programmer service wrote: the VRF's route configuration and
// the output sets its entries name.
void printSharedMemory(Fanorel::JoinedHost const &host) {
  auto const &mount = *host.services()->mount();
  auto const l3 = mount.afMount(Nivo::AddressFamily::ipv4)->l3MrouteConfig();
  auto const vrf = l3 ? l3->vrfConfig(Pelgar::Multicast::Fib::MfibVrfName(L3::VrfName("default"))) : nullptr;
  fmt::print("  shared memory \"{}\", VRF default:\n",
             Pelgar::Multicast::L3MrouteConfig::mountPath(Nivo::AddressFamily::ipv4));
  std::set<Pelgar::Multicast::OifSetId> ids;
  if (vrf) {
    for (auto const &[key, e] : vrf->routeColl()) {
      fmt::print("    {}  version {}  accepting VLAN {}  output set #{}\n", key.pretty(), e.version, e.acceptingVlanId,
                 e.oifSetId);
      ids.insert(e.oifSetId);
    }
  }
  fmt::print("  shared memory \"routing/multicast/oifset/config\", the sets those entries name:\n");
  for (auto id : ids) {
    auto const set = mount.oifSetConfig()->oifSet(id);
    fmt::print("    #{}  {{{}}}\n", id, set ? text(set->members()) : "(not written)");
  }
}

// Whether every chip holds every route of the VRF's table and of the flood-set table as its main
// route.
bool chipsAgree(Fanorel::JoinedHost const &host) {
  auto const coll = host.mrouteTableColl();
  for (auto const &table : {coll->vrfMrouteTable(L3::VrfName("default")), coll->l2FloodsetTable()}) {
    if (!table) return false;
    for (auto const &[chip, routes] : chipView(host)) {
      for (auto const &[key, r] : table->mroute()) {
        auto const it = routes.find(key.pretty());
        if (!r->oifSet() || it == routes.end() ||
            it->second != fmt::format("VLAN {} {{{}}}", r->acceptingVlanIdValue(), text(r->oifSet()->pvSet())))
          return false;
      }
    }
  }
  return true;
}

}  // namespace

int runRoadDemo() {
  auto &loop = Tumo::eventLoop();
  Log::stderrIs(false);
  // The RPF-failure sockets get a simulated packet plane.
  std::vector<int> planeEnds;
  Zel::Sys::packetSocketBackendIs([&](int end, int, int) { planeEnds.push_back(end); });
  bool ok = true;
  {
    Fanorel::JoinedHost host("agent/joined");
    Fanorel::AgentInputs in(*host.db(), *host.shm(), *host.intfVlanIds());
    in.vrfIs("default");
    for (std::uint16_t v : {10, 20, 30}) in.routedVlanIs("default", v);
    in.vlanIs(10, {"Ethernet1"});
    in.vlanIs(20, {"Ethernet2", "Ethernet3", "Port-Channel1"});
    in.lagIs("Port-Channel1", {"Ethernet5", "Ethernet6"});
    in.vlanIs(30, {"Ethernet4", "Ethernet7", "Ethernet8"});
    in.snoopedMemberIs(30, "239.1.1.1", "Ethernet7", true);
    in.mrouterPortIs(30, "Ethernet8", true);
    host.chipIs("Chip0", 0, 1024, {"Ethernet1", "Ethernet2", "Ethernet3"});
    host.chipIs("Chip1", 1, 1024, {"Ethernet4", "Ethernet5", "Ethernet6"});
    host.chipIs("Chip2", 2, 1024, {"Ethernet7", "Ethernet8"});
    fmt::print(
        "scenario: VRF default routes Vlan10, Vlan20 and Vlan30\n"
        "  Vlan10 Ethernet1; Vlan20 Ethernet2 Ethernet3 Port-Channel1 (Ethernet5 Ethernet6)\n"
        "  Vlan30 Ethernet4 Ethernet7 Ethernet8, snooped: 239.1.1.1 on Ethernet7, mrouter port Ethernet8\n"
        "  chips: Chip0 Ethernet1-3, Chip1 Ethernet4-6, Chip2 Ethernet7-8\n");
    host.start();
    loop.runUntilIdle();
    fmt::print("\n-- the bridged VLANs' flood sets and the snooped group's set, before any MFIB route\n");
    printFloodsets(host);
    ok = chipsAgree(host);
    {
      auto const before = chipView(host);
      in.snoopedMemberIs(30, "239.1.1.1", "Ethernet4", true);
      loop.runUntilIdle();
      fmt::print("\n-- snooped member Ethernet4 joins 239.1.1.1 in Vlan30: the group's set changes\n");
      printChanges(before, chipView(host));
      ok = ok && chipsAgree(host);
    }

    auto const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.2.1");
    in.mfibRouteIs("default", MfibAppType::sparsemode, 1, k1, 10, {20, 30});
    in.mfibRouteIs("default", MfibAppType::sparsemode, 1, k2, 10, {20, 30});
    in.mfibRouteIs("default", MfibAppType::staticMroute, 5, k1, 20, {30});
    loop.runUntilIdle();
    fmt::print(
        "\nMFIB: sparsemode (priority 1) {} and {} on Vlan10 to Vlan20, Vlan30;\n"
        "      static (priority 5) {} on Vlan20 to Vlan30\n",
        k1.pretty(), k2.pretty(), k1.pretty());
    fmt::print("\n-- computed routes and what each chip holds\n");
    printRoutes(host);
    printSharedMemory(host);
    ok = ok && chipsAgree(host);

    struct Change {
      char const *what;
      std::function<void()> apply;
    };
    Change const changes[] = {
        {"Ethernet3 leaves forwarding in Vlan20", [&] { in.portForwardingIs(20, "Ethernet3", false); }},
        {"snooped member Ethernet7 leaves 239.1.1.1 in Vlan30",
         [&] { in.snoopedMemberIs(30, "239.1.1.1", "Ethernet7", false); }},
        {"static, the winning application, withdraws: its route falls back to sparsemode",
         [&] { in.mfibAppDel("default", MfibAppType::staticMroute); }},
    };
    for (auto const &c : changes) {
      auto const before = chipView(host);
      c.apply();
      loop.runUntilIdle();
      fmt::print("\n-- {}\n", c.what);
      printChanges(before, chipView(host));
      ok = ok && chipsAgree(host);
    }
    fmt::print("\n-- the shared-memory tables now\n");
    printSharedMemory(host);
    auto const table = host.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
    ok = ok && table->mroute(k1) && table->mroute(k1)->acceptingVlanIdValue() == 10;
  }
  Zel::Sys::packetSocketBackendIs({});
  for (int end : planeEnds) ::close(end);
  Log::stderrIs(true);
  if (!ok) fmt::print("road demo: a chip does not hold what the route table says\n");
  return ok ? 0 : 1;
}

}  // namespace Example
