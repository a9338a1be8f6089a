/*
 * Runs the boundary machine against three simulated chips, the last too small for all routes, and
 * checks that a refused pair is retried and that routes follow an interface to another VLAN.
 * Boundaries holds the status tables, the chips and the machine; a step changes a table and
 * printChips shows the outcome. Table changes take effect within the call, so the event loop is
 * used just to let the retry delay pass.
 */
#include "BoundaryDemo.h"

#include <fmt/core.h>

#include <string>

#include "boundary/BoundarySm.h"
#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/MfibStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "tumo/EventLoop.h"

namespace Example {

namespace {

Nivo::IpGenPrefix prefix(char const *text) { return Nivo::IpGenPrefix(text); }

struct Boundaries {
  Vorn::Ptr<Routing::Multicast::Fib::Status> mfib = Vorn::make<Routing::Multicast::Fib::Status>("mfibStatus");
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pim =
      Vorn::make<Routing::Multicast::Fib::PimIntf::Status>("pimIntfStatus");
  Vorn::Ptr<IntfVlanId::Table> intfVlanIds = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("boundarySim");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("boundaryFabric");
  // Declared last, so it is destroyed before the tables, chips and fabric it works with.
  Vorn::Ptr<Fanorel::BoundarySm> sm;

  void chip(std::string const &name, std::uint32_t index, std::uint32_t routes) {
    auto c = sim->chipIs(name, index);
    c->routeTotalIs(routes);
    c->opLog().enabledIs(false);
    // The machine finds chips through fabric; sim keeps the same chip so that its routes can be
    // printed and counted.
    fabric->chipIs(c);
  }
  void vlan(char const *intf, unsigned v) { intfVlanIds->internalVlanIdIs(Nivo::IntfId(intf), Bridging::VlanIdOrNone(v)); }
};

void printChips(Boundaries const &b) {
  for (auto const &[name, chip] : b.sim->chipColl()) {
    fmt::print("  chip {} (index {}): {} of {} route entries in use\n", name, chip->index(), chip->simRouteCount(),
               chip->routeTotal());
    for (auto const &[handle, r] : chip->simRouteColl())
      fmt::print("    handle {:>2}  drop source {:<14} group {:<14} accepting VLAN {}{}\n", handle.value(),
                 r->key().sg.source().stringValue(), r->key().sg.group().stringValue(), r->key().vlanId.value(),
                 r->activated() ? "" : "  (not active)");
  }
  for (auto const &[name, waiting] : b.sm->unprogrammedIntfColl())
    fmt::print("  {} waits for room: a pair a chip refused is on no chip\n", name);
}

// Takes the index of the first entry not yet printed and returns the index after the last one; the
// caller passes that back, so an entry is not printed twice.
std::size_t printLog(std::size_t from) {
  auto const &entries = Log::recorder().entries();
  for (std::size_t i = from; i < entries.size(); ++i) fmt::print("  log: {} {}\n", entries[i].name, entries[i].text);
  return entries.size();
}

}  // namespace

int runBoundaryDemo() {
  auto &loop = Tumo::eventLoop();
  Log::stderrIs(false);
  std::size_t logSeen = Log::recorder().entries().size();
  // The recorder may hold messages from before this run, so the check below looks for exactly one
  // more than this count.
  std::uint64_t const normalsBefore = Log::recorder().count("PREFIX_MROUTE_HW_RESOURCE_NORMAL");
  Boundaries b;
  b.chip("Chip0", 0, 16);
  b.chip("Chip1", 1, 16);
  b.chip("Chip2", 2, 6);  // room for six boundary routes
  b.vlan("Ethernet5", 10);
  b.vlan("Ethernet6", 30);
  b.mfib->intfBoundaryStatusIs("Ethernet6")->boundaryIs(prefix("239.9.0.0/16"), true);
  auto const boundary = b.mfib->intfBoundaryStatusIs("Ethernet5");
  boundary->boundaryIs(prefix("239.1.0.0/16"), true);
  boundary->boundaryIs(prefix("239.2.0.0/16"), true);
  // Built after the tables and chips are filled, so its first routes come from what is already
  // there.
  b.sm = Fanorel::boundarySmFactory(b.mfib, b.pim, b.fabric, Zel::ActivityFacility::clock(), b.intfVlanIds);

  fmt::print("Ethernet5 on VLAN 10 has two boundary prefixes, Ethernet6 one; no PIM status yet: source 0.0.0.0/0\n");
  printChips(b);

  fmt::print("Ethernet5's PIM status gets two connected prefixes: one drop route per prefix pair; Chip2 is full\n");
  auto const pimIntf = b.pim->intfStatusIs(Nivo::IntfId("Ethernet5"));
  pimIntf->routeIs(prefix("10.10.1.0/24"));
  pimIntf->routeIs(prefix("10.10.2.0/24"));
  printChips(b);
  logSeen = printLog(logSeen);
  // Kept now, because the retry below clears the interface from the waiting collection.
  bool const refused = b.sm->unprogrammedIntf("Ethernet5");

  fmt::print("Ethernet6's boundary goes: Chip2 frees a route, the retry programs the refused pair\n");
  b.mfib->intfBoundaryStatusDel("Ethernet6");
  loop.advanceTime(Fanorel::BoundarySm::retryDelay);
  printChips(b);
  logSeen = printLog(logSeen);
  bool const recovered = b.sm->unprogrammedIntfCount() == 0 &&
                         Log::recorder().count("PREFIX_MROUTE_HW_RESOURCE_NORMAL") == normalsBefore + 1;

  fmt::print("Ethernet5 moves to VLAN 20: its routes are rebuilt under the new VLAN in the same reaction\n");
  b.vlan("Ethernet5", 20);
  printChips(b);
  logSeen = printLog(logSeen);
  bool moved = true;
  // Ethernet6's routes on VLAN 30 are gone by now, so every route left on any chip must carry VLAN
  // 20.
  for (auto const &[name, chip] : b.sim->chipColl())
    for (auto const &[handle, r] : chip->simRouteColl()) moved = moved && r->key().vlanId.value() == 20;

  // Letting the machine go removes its routes; sim stays, so Chip0 can still be counted.
  b.sm.reset();
  bool const cleared = b.sim->chip("Chip0")->simRouteCount() == 0;
  Log::stderrIs(true);
  bool const ok = refused && recovered && moved && cleared;
  if (!ok) fmt::print("unexpected: a refused pair was not retried, a route kept its VLAN or stayed behind\n");
  return ok ? 0 : 1;
}

}  // namespace Example
