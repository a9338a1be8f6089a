/*
 * Walks one interface's connected subnets from its addresses to the simulated chips and checks the
 * outcome of the steps. The publisher turns the addresses into prefix routes in the PIM interface
 * status; the programmer reads that status and writes chip routes and the mroute status. Both
 * sides work on the objects that Scenario holds. A step changes an input, runs the event loop
 * until idle or moves its time on, prints the state and compares it with the expected subnets and
 * VLAN. One failed comparison makes the return value 1.
 */
#include "PrefixDemo.h"

#include <fmt/core.h>
#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "mira/PrefixIntfSm.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "prefix/PrefixMrouteSm.h"
#include "tumo/EventLoop.h"

namespace Example {

namespace {

using Nivo::IpGenAddrWithMask;
using Nivo::IpGenPrefix;
using Routing::Multicast::Fib::PimIntf::PrefixKey;

Nivo::IntfId const vlan10("Vlan10");
L3::VrfName const defaultVrf("default");

struct Scenario {
  // Route-computation side: the IP status the publisher reads, the PIM interface status it writes.
  Vorn::Ptr<Ip::Status> ip = Vorn::make<Ip::Status>("ip/status");
  Vorn::Ptr<IpGen::Ipv4Status> ipGen = Vorn::make<IpGen::Ipv4Status>(ip);
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pim =
      Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pimIntfStatus");
  // Hardware side: internal VLANs, the prefix mroute status, the chips and the programmer.
  Vorn::Ptr<IntfVlanId::Table> vlans = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus> status =
      Vorn::make<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus>("prefixMrouteStatus");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("simPrefix");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabricPrefix");

  // Capacity is set before the chip joins the fabric. The returned pointer lets a caller change it
  // later, as the demo does to give Chip1 more room.
  Vorn::Ptr<Fanorel::SimSwitchChip> chip(std::string const &name, std::uint32_t index, std::uint32_t routes) {
    auto c = sim->chipIs(name, index);
    c->routeTotalIs(routes);
    c->opLog().enabledIs(false);
    fabric->chipIs(c);
    return c;
  }
};

void printPublished(Scenario const &s) {
  auto const is = s.pim->intfStatus(vlan10);
  std::vector<std::string> routes;
  // With no status for the interface the list stays empty and the line says there are no prefix
  // routes.
  if (is)
    for (auto const &[p, info] : is->route())
      routes.push_back(
          fmt::format("{} (map {} -> {})", p, defaultVrf, s.pim->srcToIntfMap(PrefixKey(defaultVrf, p)).stringValue()));
  fmt::print("  PIM interface status of Vlan10: {}\n",
             routes.empty() ? "no prefix routes" : fmt::format("{}", fmt::join(routes, ", ")));
}

void printChips(Scenario const &s) {
  for (auto const &[name, chip] : s.sim->chipColl()) {
    fmt::print("  chip {}: {} of {} route entries in use\n", name, chip->simRouteCount(), chip->routeTotal());
    for (auto const &[handle, r] : chip->simRouteColl())
      fmt::print("    handle {:>2}  source {:<12} group {:<11} accepting VLAN {:>2}{}\n", handle.value(),
                 fmt::format("{}", r->key().sg.source()), fmt::format("{}", r->key().sg.group()),
                 r->key().vlanId.value(), r->activated() ? "" : "  (not active)");
  }
  std::vector<std::string> programmed;
  for (auto const &[route, on] : s.status->route())
    programmed.push_back(fmt::format("{} {}", route.intfId.stringValue(), route.prefix));
  fmt::print("  prefix mroute status: {}\n",
             programmed.empty() ? "empty" : fmt::format("{}", fmt::join(programmed, ", ")));
}

// Prints the entries from the given index on and returns the new total, so passing the result to
// the next call prints each entry once.
std::size_t printLog(std::size_t from) {
  auto const &entries = Log::recorder().entries();
  for (std::size_t i = from; i < entries.size(); ++i) fmt::print("  log: {} {}\n", entries[i].name, entries[i].text);
  return entries.size();
}

// Every chip holds exactly one active route per expected subnet, on that VLAN, and the status
// lists exactly those subnets.
bool holds(Scenario const &s, std::set<std::string> const &subnets, std::uint32_t vlan) {
  bool ok = true;
  for (auto const &[name, chip] : s.sim->chipColl()) {
    std::multiset<std::string> held;
    for (auto const &[handle, r] : chip->simRouteColl()) {
      if (!r->activated() || r->key().vlanId.value() != vlan) ok = false;
      held.insert(fmt::format("{}", r->key().sg.source()));
    }
    ok = ok && held == std::multiset<std::string>(subnets.begin(), subnets.end());
  }
  std::set<std::string> programmed;
  for (auto const &[route, on] : s.status->route()) programmed.insert(fmt::format("{}", route.prefix));
  ok = ok && programmed == subnets;
  if (!ok) fmt::print("  unexpected: the chips or the status do not hold exactly {}\n", fmt::join(subnets, ", "));
  return ok;
}

}  // namespace

int runPrefixDemo() {
  auto &loop = Tumo::eventLoop();
  Log::stderrIs(false);
  // Starts after whatever was logged earlier, so only entries made from here on are printed.
  std::size_t logSeen = Log::recorder().entries().size();
  bool ok = true;
  {
    // The inner block destroys the scenario before the last printLog, so entries logged while it
    // is torn down are printed too.
    Scenario s;
    s.vlans->internalVlanIdIs(vlan10, Bridging::VlanIdOrNone(10));
    s.chip("Chip0", 0, 16);
    auto small = s.chip("Chip1", 1, 2);  // room for two routes
    auto programmer =
        Fanorel::prefixMrouteSmFactory(s.pim, Zel::ActivityFacility::clock(), s.vlans, s.status, s.fabric);

    auto ipIntf = s.ip->ipIntfStatusIs(vlan10, defaultVrf);
    ipIntf->activeAddrIs(IpGenAddrWithMask("10.1.1.5/24"));
    ipIntf->addrIs(IpGenAddrWithMask("10.1.1.5/24"));
    ipIntf->addrIs(IpGenAddrWithMask("10.1.1.9/24"));
    ipIntf->addrIs(IpGenAddrWithMask("10.2.2.1/24"));
    // The MFIB intake creates one when an application registers a (*,G) route on the interface.
    auto publisher = Fanorel::prefixIntfSmFactory(vlan10, s.ipGen, s.pim);
    loop.runUntilIdle();
    fmt::print(
        "Vlan10 (internal VLAN 10) has 10.1.1.5/24, 10.1.1.9/24 and 10.2.2.1/24: two subnets, one TCAM route each on "
        "every chip; Chip1 has room for two routes\n");
    printPublished(s);
    printChips(s);
    // The check stands before "&& ok" so that it runs, and can print its complaint, even after an
    // earlier step failed.
    ok = holds(s, {"10.1.1.0/24", "10.2.2.0/24"}, 10) && ok;

    fmt::print("10.1.1.9/24 is removed: 10.1.1.5/24 still holds its subnet, nothing changes\n");
    ipIntf->addrDel(IpGenAddrWithMask("10.1.1.9/24"));
    loop.runUntilIdle();
    printPublished(s);
    ok = holds(s, {"10.1.1.0/24", "10.2.2.0/24"}, 10) && ok;

    fmt::print("10.3.3.1/24 is added: Chip1 is full and refuses, Chip0's new route is taken back, the route waits\n");
    ipIntf->addrIs(IpGenAddrWithMask("10.3.3.1/24"));
    loop.runUntilIdle();
    printPublished(s);
    printChips(s);
    fmt::print("  waiting for room: {}\n", programmer->unprogrammedRoute().size());
    logSeen = printLog(logSeen);
    // The third subnet must be on neither chip, although Chip0 has 16 entries and room for it: a
    // route is kept on every chip or on none.
    ok = holds(s, {"10.1.1.0/24", "10.2.2.0/24"}, 10) && programmer->unprogrammedRoute().size() == 1 && ok;

    fmt::print("Chip1's driver gains room for 16 routes and says so\n");
    // Read before the signal, so that subtracting it from retryTime() gives the armed delay. The
    // loop is not run again until the waiting count has been printed.
    double const signalled = loop.now();
    small->routeTotalIs(16);
    small->boundaryTcamFreeIs(true);
    fmt::print("  retry armed {:.4f} s after the signal; inside it nothing was retried ({} waiting)\n",
               programmer->retryTime() - signalled, programmer->unprogrammedRoute().size());
    // Moves the loop's time on by the retry delay instead of running until idle, which brings the
    // armed retry due.
    loop.advanceTime(Fanorel::PrefixMrouteSm::retryDelay);
    printChips(s);
    logSeen = printLog(logSeen);
    ok = holds(s, {"10.1.1.0/24", "10.2.2.0/24", "10.3.3.0/24"}, 10) && ok;

    fmt::print("Vlan10 moves to internal VLAN 30: each route leaves VLAN 10 and comes back on VLAN 30\n");
    s.vlans->internalVlanIdIs(vlan10, Bridging::VlanIdOrNone(30));
    loop.runUntilIdle();
    printChips(s);
    // The same three subnets must now sit on VLAN 30; a route left on VLAN 10 fails the check.
    ok = holds(s, {"10.1.1.0/24", "10.2.2.0/24", "10.3.3.0/24"}, 30) && ok;

    fmt::print("the last application lets Vlan10 go: its publisher withdraws every subnet\n");
    publisher = nullptr;
    loop.runUntilIdle();
    printPublished(s);
    printChips(s);
    // An empty expectation means each chip and the status must hold nothing, so the VLAN argument
    // plays no part in a pass.
    ok = holds(s, {}, 30) && ok;

    programmer = nullptr;
  }
  printLog(logSeen);
  Log::stderrIs(true);
  return ok ? 0 : 1;
}

}  // namespace Example
