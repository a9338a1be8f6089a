/*
 * Feeds bridging state, multicast routes and PIM settings into one host and checks that the
 * simulated chips end up with what the route tables compute. Inputs go in through AgentInputs, the
 * event loop runs until idle, and the host's tables, chips and shared memory are then read back.
 * Comparison is by text: chipView renders what the chips hold, and the printers and chipsAgree
 * render the computed route the same way and compare strings. For a change, a chipView taken
 * before it is set against one taken after. The checks feed one flag, and a single failure makes
 * the result 1.
 */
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
  // This text is compared as well as printed, so a format change has to reach both sides of a
  // comparison; both call this function. An empty set gives "(none)".
  std::vector<std::string> m;
  for (auto const &pv : set) m.push_back(fmt::format("{}.{}", pv.port.stringValue(), pv.vlanId().value()));
  return m.empty() ? "(none)" : fmt::format("{}", fmt::join(m, " "));
}

// Per chip, per route key: "VLAN <accepting> {members}" of each hardware route of the key.
using ChipView = std::map<std::string, std::map<std::string, std::string>>;

// Builds a snapshot of strings, which later chip changes don't touch. If a key has several
// hardware routes their texts are joined, as in "VLAN 10 {...}, VLAN 20 {...}", and that never
// equals a single computed route. An inactive route differs too, by its suffix.
ChipView chipView(Fanorel::JoinedHost const &host) {
  ChipView out;
  for (auto const &[name, chip] : host.simFabric()->chipColl()) {
    // Creates the chip's entry even when it holds no routes; printChanges looks chips up with at()
    // and relies on it.
    auto &routes = out[name];
    for (auto const &[handle, r] : chip->simRouteColl()) {
      auto const &set = r->simMtableOifSet();
      auto &line = routes[r->key().sg.pretty()];
      // A route with no output set gives "{}", whereas an empty one gives "{(none)}", so the two
      // do not compare equal.
      line += fmt::format("{}VLAN {} {{{}}}{}", line.empty() ? "" : ", ", r->key().vlanId.value(),
                          set ? text(set->oifSet()->pvSet()) : "", r->activated() ? "" : " (inactive)");
    }
  }
  return out;
}

// Per route: the computed output set, what each chip holds ("= computed" when it is the same
// main route) and the hardware status.
void printRoutes(Fanorel::JoinedHost const &host, Nivo::AddressFamily af) {
  auto const table = host.mrouteTableColl(af)->vrfMrouteTable(L3::VrfName("default"));
  auto const view = chipView(host);
  auto const vs = host.hwStatus(af)->vrfStatus(L3::VrfName("default"));
  for (auto const &[key, r] : table->mroute()) {
    if (!key.group().isHost()) continue;  // a subnet's prefix route: the prefix section shows it
    std::string const computed = r->oifSet() ? text(r->oifSet()->pvSet()) : "(none)";
    fmt::print("  {}  accepting Vlan{}  computed {{{}}}\n", key.pretty(), r->acceptingVlanIdValue(), computed);
    // The text a chip would show if it held exactly this one active route; a match prints as "=
    // computed", anything else is printed in full.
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

// Per flood-set route of a flood-set table (IPv4's, or the merged one): its computed set and
// what each chip holds on the route's VLAN ("= computed" when it is the same). The kinds a
// family's programmer leaves to the merge are shown with the merged table.
void printFloodsets(Fanorel::JoinedHost const &host, Fanorel::MrouteTableColl const &coll) {
  auto const table = coll.l2FloodsetTable();
  if (!table) return;
  auto const view = chipView(host);
  for (auto const &[key, r] : table->mroute()) {
    if (coll.skipProgrammingRouteKeyTypesHas(key.kind())) continue;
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
  // Grouped by route key, old text and new text together, with the chips as the value. If Chip0
  // and Chip2 go from the same old text to the same new one they share an entry; a chip with a
  // different old text gets its own.
  std::map<std::pair<std::string, std::pair<std::string, std::string>>, std::vector<std::string>> changes;
  for (auto const &[chip, routes] : after) {
    // at() throws for a chip that the earlier view lacks, so the earlier view must cover the later
    // one's chips. The demo adds its chips before the first view.
    auto const &old = before.at(chip);
    // Keys of both views are needed: a route that went is only in the old view and one that came
    // only in the new one, and the missing side reads "nothing".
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
  // A set, so an output set named by several routes is printed once.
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

// Whether every chip holds every route of the VRF's tables (both families) and of the flood-set
// tables (IPv4's and the merged one) as its main route; a kind left to the merge is not on a chip
// as its family's route, and a subnet's route to a group prefix is the prefix programmer's.
bool chipsAgree(Fanorel::JoinedHost const &host) {
  using Af = Nivo::AddressFamily;
  // Each table travels with its collection, since the collection knows which route kinds are left
  // to the merge.
  std::vector<std::pair<Vorn::Ptr<Fanorel::MrouteTableColl>, Vorn::Ptr<Fanorel::MrouteTable>>> tables;
  for (Af af : host.families())
    tables.emplace_back(host.mrouteTableColl(af), host.mrouteTableColl(af)->vrfMrouteTable(L3::VrfName("default")));
  tables.emplace_back(host.mrouteTableColl(), host.mrouteTableColl()->l2FloodsetTable());
  if (host.mergedColl()) tables.emplace_back(host.mergedColl(), host.mergedColl()->l2FloodsetTable());
  for (auto const &[coll, table] : tables) {
    // A missing table counts as disagreement, not as nothing to compare.
    if (!table) return false;
    for (auto const &[chip, routes] : chipView(host)) {
      for (auto const &[key, r] : table->mroute()) {
        // Among the group-prefix routes, those with a source prefix are passed over; one whose
        // source length is zero must still be on the chips.
        if (coll->skipProgrammingRouteKeyTypesHas(key.kind()) ||
            (key.kind() == Routing::Multicast::Fib::mroute_ && !key.group().isHost() && key.source().len()))
          continue;
        auto const it = routes.find(key.pretty());
        // The strings must match in full, so an extra hardware route for the key, an inactive one
        // or a missing output set each fail the check.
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
  // The callback keeps its first argument, a descriptor, so that the demo can close it at the end.
  // It captures planeEnds by reference, so it must not be called after this function returns.
  Zel::Sys::packetSocketBackendIs([&](int end, int, int) { planeEnds.push_back(end); });
  bool ok = true;
  {
    using Af = Nivo::AddressFamily;
    // The block ends the host's life before the backend is reset and the descriptors are closed
    // below.
    Fanorel::JoinedHost host("agent/joined");
    host.ipv6Is(true);
    Fanorel::AgentInputs in(*host.db(), *host.shm(), *host.intfVlanIds());
    in.vrfIs("default");
    in.vrfIs("default", Af::ipv6);
    for (std::uint16_t v : {10, 20, 30}) in.routedVlanIs("default", v);
    in.vlanIs(10, {"Ethernet1"});
    in.vlanIs(20, {"Ethernet2", "Ethernet3", "Port-Channel1"});
    in.lagIs("Port-Channel1", {"Ethernet5", "Ethernet6"});
    in.vlanIs(30, {"Ethernet4", "Ethernet7", "Ethernet8"});
    in.snoopedMemberIs(30, "239.1.1.1", "Ethernet7", true);
    in.mrouterPortIs(30, "Ethernet8", true);
    // Ports are spread over the chips, but each chip is expected to hold a route's whole output
    // set, not just its own ports.
    host.chipIs("Chip0", 0, 1024, {"Ethernet1", "Ethernet2", "Ethernet3"});
    host.chipIs("Chip1", 1, 1024, {"Ethernet4", "Ethernet5", "Ethernet6"});
    host.chipIs("Chip2", 2, 1024, {"Ethernet7", "Ethernet8"});
    auto const groupChip = host.bidirGroupChipIs("GroupChip0", 0, 16);
    auto const dfChip = host.bidirDfChipIs("DfChip0", 0, 16);
    fmt::print(
        "scenario: VRF default routes Vlan10, Vlan20 and Vlan30, for IPv4 and IPv6\n"
        "  Vlan10 Ethernet1; Vlan20 Ethernet2 Ethernet3 Port-Channel1 (Ethernet5 Ethernet6)\n"
        "  Vlan30 Ethernet4 Ethernet7 Ethernet8, snooped: 239.1.1.1 on Ethernet7, mrouter port Ethernet8\n"
        "  chips: Chip0 Ethernet1-3, Chip1 Ethernet4-6, Chip2 Ethernet7-8; GroupChip0 (bidirectional ranges),\n"
        "         DfChip0 (IPv4 designated-forwarder profiles)\n");
    host.start();
    // Running until idle after the inputs lets the pending reactions finish; the printers and
    // checks read state directly and could otherwise see a half-done update.
    loop.runUntilIdle();
    fmt::print("\n-- the bridged VLANs' flood sets and the snooped group's set, before any MFIB route\n");
    printFloodsets(host, *host.mrouteTableColl());
    fmt::print(
        "\n-- the unknown-multicast flood sets of both families, merged: one entry per VLAN on the chips\n"
        "   (IPv4 snoops Vlan30, so its set there is the mrouter port; IPv6 floods the VLAN)\n");
    // Shows each family's own set for the same key ahead of the merged result. A family with no
    // route for the key prints "(none)".
    for (auto const &[key, r] : host.mergedColl()->floodsetTable()->mroute()) {
      for (Af af : host.families()) {
        auto const fr = host.mrouteTableColl(af)->floodsetTable()->mroute(key);
        fmt::print("  {}  {} {{{}}}\n", key.pretty(), Zel::enumText(af),
                   fr && fr->oifSet() ? text(fr->oifSet()->pvSet()) : "(none)");
      }
    }
    printFloodsets(host, *host.mergedColl());
    ok = chipsAgree(host);
    {
      auto const before = chipView(host);
      in.snoopedMemberIs(30, "239.1.1.1", "Ethernet4", true);
      loop.runUntilIdle();
      fmt::print("\n-- snooped member Ethernet4 joins 239.1.1.1 in Vlan30: the group's set changes\n");
      printChanges(before, chipView(host));
      // Here && skips chipsAgree once a step has failed; it prints nothing, so no output is lost
      // and ok stays false.
      ok = ok && chipsAgree(host);
    }

    auto const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.2.1");
    in.mfibRouteIs("default", MfibAppType::sparsemode, 1, k1, 10, {20, 30});
    in.mfibRouteIs("default", MfibAppType::sparsemode, 1, k2, 10, {20, 30});
    // Two applications now offer k1. Static has priority 5 against 1 and wins, so k1 is computed
    // as accepting Vlan20 with output to Vlan30, while k2 keeps sparsemode's Vlan10.
    in.mfibRouteIs("default", MfibAppType::staticMroute, 5, k1, 20, {30});
    loop.runUntilIdle();
    fmt::print(
        "\nMFIB: sparsemode (priority 1) {} and {} on Vlan10 to Vlan20, Vlan30;\n"
        "      static (priority 5) {} on Vlan20 to Vlan30\n",
        k1.pretty(), k2.pretty(), k1.pretty());
    fmt::print("\n-- computed routes and what each chip holds\n");
    printRoutes(host, Af::ipv4);
    printSharedMemory(host);
    ok = ok && chipsAgree(host);

    auto const k6 = sg("2001:db8::1", "ff0e::1:1");
    in.mfibRouteIs("default", MfibAppType::sparsemode, 1, k6, 10, {20, 30});
    loop.runUntilIdle();
    fmt::print("\n-- IPv6: sparsemode {} on Vlan10 to Vlan20, Vlan30, in the IPv6 route table\n", k6.pretty());
    printRoutes(host, Af::ipv6);
    ok = ok && chipsAgree(host);

    struct Change {
      char const *what;
      std::function<void()> apply;
    };
    // The order matters: each change builds on the state the previous one left, and the last
    // returns k1 to sparsemode's route, which the final check relies on.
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

    // A (*,G) registration makes Vlan10 a PIM interface: its connected subnets become prefix routes.
    in.activeAddrIs("Vlan10", "10.1.1.5/24");
    in.secondaryAddrIs("Vlan10", "10.2.2.1/24", true);
    IpGenRouteKey const starG(Nivo::IpGenAddr(), Nivo::IpGenAddr("239.5.5.5"));
    in.mfibRouteIs("default", MfibAppType::sparsemode, 1, starG, 10, {20});
    loop.runUntilIdle();
    fmt::print("\n-- prefix routes: Vlan10 has 10.1.1.5/24 and 10.2.2.1/24, sparsemode registers {} on it\n",
               starG.pretty());
    std::set<std::string> subnets;
    // A missing interface status leaves subnets empty, and the check for that further down fails.
    if (auto const is = host.pimIntfStatus()->intfStatus(Fanorel::AgentInputs::vlanIntf(10)))
      for (auto const &[pfx, info] : is->route()) subnets.insert(fmt::format("{}", pfx));
    fmt::print("  PIM interface status of Vlan10: {}\n", fmt::join(subnets, ", "));
    for (auto const &[chip, routes] : chipView(host)) {
      std::vector<std::string> held;
      for (auto const &[key, line] : routes)
        if (key.find("224.0.0.0/4") != std::string::npos) held.push_back(fmt::format("{} {}", key, line));
      fmt::print("    {}: {}\n", chip, held.empty() ? "nothing" : fmt::format("{}", fmt::join(held, "; ")));
      ok = ok && held.size() == subnets.size();
    }
    std::vector<std::string> programmed;
    for (auto const &[r, on] : host.prefixStatus()->route())
      programmed.push_back(fmt::format("{} {}", r.intfId.stringValue(), r.prefix));
    fmt::print("  prefix mroute status: {}\n", fmt::join(programmed, ", "));
    // The test for an empty set is needed: if nothing were published or programmed, zero would
    // equal zero and the step would pass.
    ok = ok && programmed.size() == subnets.size() && !subnets.empty();

    // The PIM agent runs bidirectional PIM in VRF default: a group range and Vlan20's profile.
    in.bidirVrfIs("default", true);
    in.bidirGroupIs("default", "239.100.0.0/16", true);
    in.bidirGroupIs("default", "ff3e:100::/32", true);
    in.bidirVrfIs("default", true, Af::ipv6);
    in.dfProfileIs("default", "Vlan20", 0x3);
    loop.runUntilIdle();
    fmt::print(
        "\n-- bidirectional PIM in VRF default: ranges 239.100.0.0/16 (IPv4) and ff3e:100::/32 (IPv6), Vlan20's\n"
        "   designated-forwarder profile 0x3\n");
    std::vector<std::string> ranges;
    // An add in the operation log need not have lasted, so each is checked against the chip: its
    // result is parsed as a decimal handle, and the range counts only if that handle is not null
    // and the chip still has it.
    for (auto const &op : groupChip->opLog().of("doAddBidirGroup")) {
      Fanorel::RouteHandle const h(static_cast<std::uint32_t>(std::stoul(op.result)));
      if (!h.isNull() && groupChip->handle(h)) ranges.push_back(op.arg("prefix"));
    }
    fmt::print("    GroupChip0: {}\n", ranges.empty() ? "nothing" : fmt::format("{}", fmt::join(ranges, ", ")));
    std::vector<std::string> profiles;
    for (auto const &op : dfChip->opLog().of("doAddDfProfile"))
      if (op.result == "stored") profiles.push_back(fmt::format("VLAN {} {}", op.arg("vlanId"), op.arg("bitmap")));
    fmt::print("    DfChip0: {}\n", profiles.empty() ? "nothing" : fmt::format("{}", fmt::join(profiles, ", ")));
    ok = ok && ranges.size() == 2 && profiles == std::vector<std::string>{"VLAN 20 0x3"};
    auto const table = host.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
    // With static gone, k1 must accept on sparsemode's Vlan10 again; static's route had Vlan20.
    ok = ok && table->mroute(k1) && table->mroute(k1)->acceptingVlanIdValue() == 10;
  }
  // Drops the callback that refers to planeEnds, then closes the descriptors it collected.
  Zel::Sys::packetSocketBackendIs({});
  for (int end : planeEnds) ::close(end);
  Log::stderrIs(true);
  if (!ok) fmt::print("road demo: a chip does not hold what the route table says\n");
  return ok ? 0 : 1;
}

}  // namespace Example
