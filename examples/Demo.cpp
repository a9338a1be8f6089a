// The demo hosting agent: the whole road in one process (both sides joined on one route-table
// collection), then the parts of the road on their own: the framework layer at work (a followed
// collection with per-entry reactors and clock deadlines in virtual time), the route-computation
// side's start-up and routing roots, and the hardware side on hand-built route tables.
#include <fmt/core.h>

#include "PortWatch.h"
#include "kordex/EntityManager.h"
#include "tumo/EventLoop.h"

#include "BidirDemo.h"
#include "BoundaryDemo.h"
#include "BoundaryRouteDemo.h"
#include "FastdropDemo.h"
#include "GreDemo.h"
#include "GroupDemo.h"
#include "HardwareDemo.h"
#include "MvpnDemo.h"
#include "OverlayDemo.h"
#include "PrefixDemo.h"
#include "RoadDemo.h"
#include "RoutingDemo.h"
#include "StartupDemo.h"
#include "VxlanDemo.h"

namespace {
// Shows a state machine following a port directory, with a hold time measured on the virtual
// clock. It returns nothing, so unlike the other parts it cannot stop main(). The printed times
// come from the process-wide loop and may start above zero, since another demo ran before.
void frameworkDemo() {
  auto &loop = Tumo::eventLoop();
  auto em = Vorn::make<Kordex::EntityManager>("demo", "agent/demo");
  auto dir = em->entityIs<Example::PortStatusDir>("interface/status/port");
  fmt::print("state database '{}' at {}: published {}\n", em->name(), em->rootPath(), dir->fullName());

  auto sm = Example::portWatchSmFactory(Zel::ActivityFacility::clock().get(), 5.0);
  // The directory is attached while still empty, so the ports below reach the state machine as
  // changes rather than as initial content.
  sm->portStatusDirIs(dir.get());
  for (auto const *name : {"Ethernet1", "Ethernet2", "Ethernet3"}) dir->portIs(name)->operUpIs(true);
  // Ethernet4 is created without setting operUp, which makes it the one port of the four not
  // reported up.
  dir->portIs("Ethernet4");
  // Reads the counters as they stand at the call. The loop is not run in between, so a change has
  // to be reflected at once to show up in the next line.
  auto show = [&](char const *what) {
    fmt::print("t={:7.1f}s  {:<32} up {}  stable {}\n", loop.now(), what, sm->upPorts(), sm->stablePorts());
  };
  show("four ports, three up");
  loop.advanceTime(3);
  show("3 s later");
  // This happens 3 s after the port came up, before the 5 s hold time given to the factory has run
  // out.
  dir->portIs("Ethernet2")->operUpIs(false);
  show("Ethernet2 went down");
  // 3 s and 2 s add up to the 5 s hold time for the ports that stayed up since the start.
  loop.advanceTime(2);
  show("hold-down of 5 s reached");
  dir->portDel("Ethernet3");
  show("Ethernet3 removed");
}
}  // namespace

// Runs the parts in order and stops at the first one that returns non-zero, handing its code to
// the shell, so later parts are skipped after a failure. The parts share one process and one event
// loop; each must therefore undo its process-wide settings, such as toggles or a socket backend,
// before returning.
int main() {
  fmt::print(
      "== the whole road in one process: route computation and synchronous programming joined, both families,\n"
      "   prefix routes and bidirectional PIM\n");
  if (int rc = Example::runRoadDemo()) return rc;
  fmt::print("\n== framework\n");
  frameworkDemo();
  fmt::print("\n== route-computation side: start-up, mounts and services\n");
  if (int rc = Example::runStartupDemo()) return rc;
  fmt::print("\n== route-computation side: the routing roots of both families\n");
  if (int rc = Example::runRoutingDemo()) return rc;
  fmt::print("\n== route-computation side: MPLS multicast tunnels (MVPN)\n");
  if (int rc = Example::runMvpnDemo()) return rc;
  fmt::print("\n== route-computation side: a route replicating into a GRE tunnel\n");
  if (int rc = Example::runGreDemo()) return rc;
  fmt::print("\n== route-computation side: the multicast tunnel policy\n");
  if (int rc = Example::runOverlayDemo()) return rc;
  fmt::print("\n== route-computation side: the VXLAN service, HER and BUM tunnels, the decapsulation table\n");
  if (int rc = Example::runVxlanDemo()) return rc;
  fmt::print("\n== hardware side: chips and the synchronous route programmer\n");
  if (int rc = Example::runHardwareDemo()) return rc;
  fmt::print("\n== hardware side: L2 multicast groups of other agents\n");
  if (int rc = Example::runGroupDemo()) return rc;
  fmt::print("\n== hardware side: L2 multicast groups answered by the asynchronous programmer\n");
  if (int rc = Example::runAsyncGroupDemo()) return rc;
  fmt::print("\n== hardware side: prefix multicast routes of a PIM interface\n");
  if (int rc = Example::runPrefixDemo()) return rc;
  fmt::print("\n== hardware side: multicast boundaries as TCAM drop routes\n");
  if (int rc = Example::runBoundaryDemo()) return rc;
  fmt::print("\n== hardware side: boundaries from kernel upcalls where the card has no TCAM boundaries\n");
  if (int rc = Example::runFastdropDemo()) return rc;
  fmt::print("\n== both sides: boundary fastdrops from the upcall to the chips, refreshed and aged out\n");
  if (int rc = Example::runBoundaryRouteDemo()) return rc;
  fmt::print("\n== hardware side: bidirectional PIM group ranges and designated forwarders\n");
  if (int rc = Example::runBidirDemo()) return rc;
  return 0;
}
