#include "HardwareDemo.h"

#include <fmt/core.h>

#include <string>

#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "log/Recorder.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "programmer/MrouteProgrammer.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/EventLoop.h"

namespace Example {

namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;

struct Scenario {
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> mfib =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("hwStatus");
  Vorn::Ptr<IntfVlanId::Table> intfVlanIds = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Multicast::Group::Status> groups = Vorn::make<Multicast::Group::Status>("groupResponse");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("sim");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
  Vorn::Ptr<Fanorel::MrouteProgrammer> programmer;

  Vorn::Ptr<Fanorel::SimSwitchChip> chip(std::string const &name, std::uint32_t index, std::uint32_t routes) {
    auto c = sim->chipIs(name, index);
    c->routeTotalIs(routes);
    c->pvTotalIs(64);
    c->pvNumFreeIs(64);
    for (int p = 1; p <= 4; ++p) c->portIs(Nivo::IntfId(fmt::format("Ethernet{}", p)), true);
    c->opLog().enabledIs(false);
    fabric->chipIs(c);
    return c;
  }

  // A computed route: its values, then its version.
  void route(char const *vrf, char const *source, char const *group, std::uint16_t vlan,
             std::initializer_list<std::pair<int, std::uint16_t>> members) {
    auto table = coll->vrfMrouteTableIs(L3::VrfName(vrf));
    auto r = table->mrouteIs(Key(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group)));
    Fanorel::PortVlanSet pvs;
    for (auto const &[port, v] : members)
      pvs.portVlanIs(Fanorel::PortVlan(Nivo::IntfId(fmt::format("Ethernet{}", port)), Bridging::VlanId(v)));
    r->oifSetIs(coll->getOifSet(pvs));
    r->acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan));
    r->versionInc();
  }
};

void printChips(Scenario const &s) {
  for (auto const &[name, chip] : s.sim->chipColl()) {
    fmt::print("  chip {} (index {}): {} of {} route entries in use, {} of {} port/VLAN entries free\n", name,
               chip->index(), chip->simRouteCount(), chip->routeTotal(), chip->pvNumFree(), chip->pvTotal());
    for (auto const &[handle, r] : chip->simRouteColl()) {
      std::string members;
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
      unsigned const flags = rs->hwFlags().value();
      fmt::print("      {:<26} accepting {:<7} {}\n", key.pretty(), rs->acceptingIntfId().stringValue(),
                 flags == 0 ? "programmed" : (flags & 1) ? "route allocation failed" : "output set allocation failed");
    }
  }
}

std::size_t printLog(std::size_t from) {
  auto const &entries = Log::recorder().entries();
  for (std::size_t i = from; i < entries.size(); ++i)
    fmt::print("  log: {} {}\n", entries[i].name, entries[i].text);
  return entries.size();
}

}  // namespace

int runHardwareDemo() {
  auto &loop = Tumo::eventLoop();
  Log::stderrIs(false);
  std::size_t logSeen = Log::recorder().entries().size();
  Scenario s;
  s.intfVlanIds->internalVlanIdIs(Nivo::IntfId("Vlan10"), Bridging::VlanIdOrNone(10));
  s.intfVlanIds->internalVlanIdIs(Nivo::IntfId("Vlan20"), Bridging::VlanIdOrNone(20));
  s.route("default", "10.1.1.1", "239.1.1.1", 10, {{1, 100}, {2, 100}});
  s.route("default", "10.1.1.2", "239.1.1.2", 10, {{2, 100}, {3, 200}});
  s.route("default", "10.1.1.3", "239.1.1.3", 20, {{4, 300}});
  s.route("red", "10.2.2.1", "239.2.2.1", 20, {{1, 400}, {3, 400}});
  s.chip("Chip0", 0, 16);
  auto small = s.chip("Chip1", 1, 3);  // one route entry short

  s.programmer = Fanorel::mrouteProgrammerFactory("mrouteProgrammer");
  s.programmer->rootSmIs(Zel::ActivityFacility::clock(), s.fabric, s.coll, s.mfib, s.intfVlanIds, false, s.groups,
                         false);
  loop.runUntilIdle();
  fmt::print("four routes in two VRFs, two chips; Chip1 has room for three routes\n");
  printChips(s);
  printStatus(s);
  logSeen = printLog(logSeen);

  fmt::print("route (10.1.1.1, 239.1.1.1) leaves the table: Chip1 frees an entry, the review reprograms\n");
  s.coll->vrfMrouteTable(L3::VrfName("default"))->mrouteDel(Key(Nivo::IpGenAddr("10.1.1.1"), Nivo::IpGenAddr("239.1.1.1")));
  loop.advanceTime(1.0);
  printChips(s);
  printStatus(s);
  logSeen = printLog(logSeen);

  bool const ok = !s.mfib->hwResourceFull() && small->simRouteCount() == 3;
  s.programmer.reset();
  Log::stderrIs(true);
  if (!ok) fmt::print("unexpected: the failed route was not recovered\n");
  return ok ? 0 : 1;
}

}  // namespace Example
