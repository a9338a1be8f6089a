/*
 * Fills route tables by hand, starts the synchronous programmer on two simulated chips, and prints
 * chips, route status and new log entries as the tables change. The scenario object holds all
 * shared state: the steps write to its tables and chips, and the print helpers only read what the
 * programmer made of them. The first routes and both chips are in place before the programmer
 * starts, and the event loop then runs until idle. The exit code rests on two checks: that Chip1
 * recovered from its shortage, and that it ends with the expected number of routes.
 */
#include "HardwareDemo.h"

#include <fmt/core.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "HardwareHost.h"
#include "log/Recorder.h"
#include "tumo/EventLoop.h"

namespace Example {

namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;

struct Scenario : HardwareHost {
  // Creates a simulated chip with the given number of route entries, 64 port/VLAN entries that are
  // all free, and ports Ethernet1 to Ethernet4. An output set that names a port above 4 would
  // refer to a port these chips don't have.
  Vorn::Ptr<Fanorel::SimSwitchChip> chip(std::string const &name, std::uint32_t index, std::uint32_t routes) {
    auto c = sim->chipIs(name, index);
    c->routeTotalIs(routes);
    c->pvTotalIs(64);
    c->pvNumFreeIs(64);
    for (int p = 1; p <= 4; ++p) c->portIs(Nivo::IntfId(fmt::format("Ethernet{}", p)), true);
    c->opLog().enabledIs(false);
    // The chip joins the fabric last, so whoever finds it there sees its limits and ports already
    // set.
    fabric->chipIs(c);
    return c;
  }

  // Turns pairs of port number and VLAN into an output set obtained from the collection: {1, 100}
  // becomes Ethernet1 in VLAN 100. An empty list gives a set without members, which the boundary
  // fastdrops use.
  Vorn::PtrConst<Fanorel::OifSet> oifSet(std::initializer_list<std::pair<int, std::uint16_t>> members) {
    Fanorel::PortVlanSet pvs;
    for (auto const &[port, v] : members)
      pvs.portVlanIs(Fanorel::PortVlan(Nivo::IntfId(fmt::format("Ethernet{}", port)), Bridging::VlanId(v)));
    return coll->getOifSet(pvs);
  }

  // A computed route: its values, then its version.
  Vorn::Ptr<Fanorel::Mroute> route(char const *vrf, char const *source, char const *group, std::uint16_t vlan,
                                   std::initializer_list<std::pair<int, std::uint16_t>> members) {
    auto table = coll->vrfMrouteTableIs(L3::VrfName(vrf));
    auto r = table->mrouteIs(Key(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group)));
    r->oifSetIs(oifSet(members));
    r->acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan));
    // The version moves after the output set and the accepting VLAN, so a reader that reacts to it
    // finds both in place.
    r->versionInc();
    return r;
  }
};

void printChips(Scenario const &s) {
  for (auto const &[name, chip] : s.sim->chipColl()) {
    fmt::print("  chip {} (index {}): {} of {} route entries in use, {} of {} port/VLAN entries free\n", name,
               chip->index(), chip->simRouteCount(), chip->routeTotal(), chip->pvNumFree(), chip->pvTotal());
    for (auto const &[handle, r] : chip->simRouteColl()) {
      std::string members;
      // A route without an output set and one whose set is empty both print as empty braces.
      if (auto const &set = r->simMtableOifSet()) {
        for (auto const &pv : set->oifSet()->pvSet())
          members += fmt::format("{}{}.{}", members.empty() ? "" : " ", pv.port.stringValue(), pv.vlanId().value());
      }
      fmt::print("    handle {:>2}  source {:<10} group {:<11} accepting VLAN {:>3}  oif {{{}}}{}\n", handle.value(),
                 r->key().sg.source().addr(), r->key().sg.group().addr(), r->key().vlanId.value(), members,
                 r->activated() ? "" : "  (not active)");
    }
  }
}

void printStatus(Scenario const &s) {
  fmt::print("  hardware route status (resource full: {}):\n", s.mfib->hwResourceFull() ? "yes" : "no");
  for (auto const &[vrf, vs] : s.mfib->vrfStatus()) {
    fmt::print("    vrf {:<8} failed routes {}\n", vrf.empty() ? "(L2)" : std::string(vrf), vs->failedMroutes());
    for (auto const &[key, rs] : vs->route()) {
      // Zero means programmed. Otherwise the lowest bit decides: 1 or 3 prints a failed route
      // allocation, while 2 prints a failed output set allocation.
      unsigned const flags = rs->hwFlags().value();
      fmt::print("      {:<26} accepting {:<7} {}\n", key.pretty(), rs->acceptingIntfId().stringValue(),
                 flags == 0    ? "programmed"
                 : (flags & 1) ? "route allocation failed"
                               : "output set allocation failed");
    }
  }
}

// What a chip route of the key is for, read from the default VRF's table.
std::string role(Scenario const &s, Key const &key, std::uint16_t vlan) {
  // Only the default VRF is searched, and its table must exist by now. Routes of another VRF can't
  // be told apart here.
  auto table = s.coll->vrfMrouteTable(L3::VrfName("default"));
  if (auto r = table->mroute(key)) {
    // The first matching VLAN wins. For a route accepting on 10, notifying on 20 and with FRR on
    // 30, a chip route on VLAN 20 is the notify route, and one on VLAN 40 would count as a
    // fastdrop.
    if (vlan == r->acceptingVlanIdValue()) return "main route";
    if (vlan == r->notifyingVlanIdValue()) return "notify route";
    if (vlan == r->frrVlanIdValue()) return "FRR route";
    return "fastdrop";
  }
  // A key in neither table still has a chip route although its table entry is gone, which is what
  // the last step of the demo looks for.
  return table->boundaryMroute(key) ? "boundary fastdrop" : "left over";
}

// The chip routes of one key, and its route status.
void printKey(Scenario const &s, Key const &key) {
  for (auto const &[name, chip] : s.sim->chipColl()) {
    std::vector<std::string> routes;
    for (auto const &[handle, r] : chip->simRouteColl()) {
      // Source and group are compared without the VLAN, because one table route can own several
      // chip routes that differ in VLAN alone.
      if (r->key().sg != key) continue;
      std::uint16_t const vlan = r->key().vlanId.value();
      routes.push_back(fmt::format("{} on VLAN {} (handle {}{})", role(s, key, vlan), vlan, handle.value(),
                                   r->activated() ? "" : ", not active"));
    }
    if (routes.empty()) routes.push_back("nothing");
    fmt::print("  chip {}: {}\n", name, fmt::join(routes, ", "));
  }
  auto rs = s.mfib->vrfStatus(L3::VrfName("default"))->route(key);
  // No status entry is a normal result here, as after the route has been deleted.
  if (!rs) {
    fmt::print("  status of {}: none\n", key.pretty());
    return;
  }
  std::vector<std::string> fields;
  // Interfaces that aren't set are left out, so a key that has nothing but fastdrops shows just
  // those.
  for (auto const &[what, intf] : {std::pair{"accepting", rs->acceptingIntfId()},
                                   std::pair{"notify", rs->notifyingIntfId()}, std::pair{"FRR", rs->frrIntfId()}})
    if (!intf.isEmpty()) fields.push_back(fmt::format("{} {}", what, intf.stringValue()));
  for (auto const &[intf, time] : rs->fastdropLastPollTime()) fields.push_back(fmt::format("fastdrop on {}", intf));
  fmt::print("  status of {}: {}; {}\n", key.pretty(), fmt::join(fields, ", "),
             rs->hwFlags().value() == 0 ? "programmed" : "failed");
}

// Prints the entries from the given index on and returns the new total. The caller passes that
// total to the next call, so no entry is printed twice.
std::size_t printLog(std::size_t from) {
  auto const &entries = Log::recorder().entries();
  for (std::size_t i = from; i < entries.size(); ++i) fmt::print("  log: {} {}\n", entries[i].name, entries[i].text);
  return entries.size();
}

}  // namespace

int runHardwareDemo() {
  auto &loop = Tumo::eventLoop();
  // Log output to standard error is off during the run, as the demo prints the recorded entries
  // itself. It must be turned on again before returning.
  Log::stderrIs(false);
  std::size_t logSeen = Log::recorder().entries().size();
  Scenario s;
  // Routes carry VLAN numbers while the printed status shows interface names; this table links the
  // two. VLAN 30 is added later, before the first route that uses it.
  s.intfVlanIds->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
  s.intfVlanIds->internalVlanIdIs(Nivo::IntfId("Vlan20"), Bridging::VlanIdOrNone(20));
  s.route("default", "10.1.1.1", "239.1.1.1", 10, {{1, 100}, {2, 100}});
  s.route("default", "10.1.1.2", "239.1.1.2", 10, {{2, 100}, {3, 200}});
  s.route("default", "10.1.1.3", "239.1.1.3", 20, {{4, 300}});
  s.route("red", "10.2.2.1", "239.2.2.1", 20, {{1, 400}, {3, 400}});
  s.chip("Chip0", 0, 16);
  auto small = s.chip("Chip1", 1, 3);  // one route entry short

  s.start();
  loop.runUntilIdle();
  auto const table = s.coll->vrfMrouteTable(L3::VrfName("default"));
  fmt::print("four routes in two VRFs, two chips; Chip1 has room for three routes\n");
  printChips(s);
  printStatus(s);
  logSeen = printLog(logSeen);

  fmt::print("route (10.1.1.1, 239.1.1.1) leaves the table: Chip1 frees an entry, the review reprograms\n");
  table->mrouteDel(Key(Nivo::IpGenAddr("10.1.1.1"), Nivo::IpGenAddr("239.1.1.1")));
  // Simulated time moves on by one second, so that work waiting on a timer can run before the
  // chips are printed.
  loop.advanceTime(1.0);
  printChips(s);
  printStatus(s);
  logSeen = printLog(logSeen);

  // Chip1 has three entries, so a count of three could also be seen while the fourth route was
  // failing. The cleared resource flag is what tells recovery from that state.
  bool const recovered = !s.mfib->hwResourceFull() && small->simRouteCount() == 3;

  fmt::print(
      "Chip1 gets room for 16 routes; route (10.1.1.4, 239.1.1.4) gets a notify route on VLAN 20 "
      "and an FRR route on VLAN 30\n");
  small->routeTotalIs(16);
  s.intfVlanIds->internalVlanIdIs(Nivo::IntfId("Vlan30"), Bridging::VlanIdOrNone(30));
  Key const side(Nivo::IpGenAddr("10.1.1.4"), Nivo::IpGenAddr("239.1.1.4"));
  {
    auto r = table->mrouteIs(side);
    r->oifSetIs(s.oifSet({{1, 100}}));
    r->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
    r->notifyingVlanIdIs(Bridging::VlanIdOrNone(20));
    r->notifyOifSetIs(s.oifSet({{2, 100}}));
    r->frrVlanIdIs(Bridging::VlanIdOrNone(30));
    r->frrOifSetIs(s.oifSet({{3, 100}}));
    // The event loop isn't run from here on: the synchronous programmer has acted by the time each
    // change returns, and the prints read the result directly.
    r->versionInc();
  }
  printKey(s, side);

  fmt::print("boundary (10.9.9.9, 239.9.9.9) drops on VLANs 20 and 30; then VLAN 30 no more\n");
  Key const edge(Nivo::IpGenAddr("10.9.9.9"), Nivo::IpGenAddr("239.9.9.9"));
  auto boundary = table->boundaryMrouteIs(edge);
  boundary->fastdropIs(Bridging::VlanId(20), s.oifSet({}));
  boundary->fastdropIs(Bridging::VlanId(30), s.oifSet({}));
  printKey(s, edge);
  // Removes the drop on VLAN 30 alone; the one on VLAN 20 stays and is counted in the final check.
  boundary->fastdropDel(Bridging::VlanId(30));
  printKey(s, edge);

  fmt::print("route (10.1.1.4, 239.1.1.4) leaves the table: its main, notify and FRR routes leave every chip\n");
  table->mrouteDel(side);
  printKey(s, side);

  bool const ok = recovered && small->simRouteCount() == 4;
  // The programmer is released while the tables and chips it was given still exist, and before
  // logging to standard error resumes.
  s.programmer.reset();
  Log::stderrIs(true);
  if (!ok) fmt::print("unexpected: the failed route was not recovered or a route was left on a chip\n");
  return ok ? 0 : 1;
}

}  // namespace Example
