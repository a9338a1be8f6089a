/*
 * Drives a joined host through four steps on one flow and returns 0 only if each gave the expected
 * state. A step changes an input or injects an upcall, lets the loop settle in virtual time, then
 * takes a View of the record, the boundary route and the chips, prints it and folds the comparison
 * into one flag. The host lives in an inner block, so it is gone before the packet socket backend
 * is cleared and the collected descriptors are closed.
 */
#include "BoundaryRouteDemo.h"

#include <fmt/core.h>
#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "boundary/MrtUpcall.h"
#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "log/Recorder.h"
#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"

namespace Example {

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;

std::vector<std::uint8_t> noCacheUpcall(std::uint16_t vif, char const *source, char const *group) {
  return Fanorel::BoundaryFastdrop::mrtUpcallMessage(vif, source, group);
}

// Members come out in the set's own order, and the steps below compare the result with literal
// strings, so a change of order or format fails them. An empty set gives "(none)" rather than an
// empty string, because View uses the empty string for an absent entry.
std::string text(Fanorel::PortVlanSet const &set) {
  std::vector<std::string> m;
  for (auto const &pv : set) m.push_back(fmt::format("{}.{}", pv.port.stringValue(), pv.vlanId().value()));
  return m.empty() ? "(none)" : fmt::format("{}", fmt::join(m, " "));
}

struct View {
  bool recorded = false;
  std::string entry;                // the boundary route's VLAN 10 entry, empty when none
  std::vector<std::string> chips;   // per chip, its drop of the flow on VLAN 10, empty when none
};

// Reads the three places without changing them, so it can be called between steps. The table of
// VRF default must already exist, which is why the first call comes after the host has started and
// settled.
View look(Fanorel::JoinedHost const &host, Fanorel::BoundaryFastdrop::Status const &status, IpGenRouteKey const &key,
          Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g) {
  View v;
  auto const fd = status.fastdrop(Nivo::IntfId("Vlan10"));
  auto const group = fd ? fd->group(g) : nullptr;
  v.recorded = group && group->source(s);
  auto const table = host.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
  auto const route = table->boundaryMroute(key);
  if (route && route->fastdropHas(Bridging::VlanId(10))) {
    auto const set = route->fastdrop(Bridging::VlanId(10));
    // A route that has the VLAN 10 entry but no set yields "(no set)", so it is not mistaken for a
    // missing entry.
    v.entry = set ? text(set->pvSet()) : "(no set)";
  }
  for (auto const &[name, chip] : host.simFabric()->chipColl()) {
    std::string held;
    for (auto const &[handle, r] : chip->simRouteColl())
      if (r->key().sg == key && r->key().vlanId.value() == 10)
        held = r->simMtableOifSet() ? text(r->simMtableOifSet()->oifSet()->pvSet()) : "(no set)";
    // One string is pushed per chip, even an empty one, because print() pairs chips[i] with the
    // i-th chip of the same collection.
    v.chips.push_back(held);
  }
  return v;
}

void print(Fanorel::JoinedHost const &host, View const &v) {
  fmt::print("    record: {}\n", v.recorded ? "Vlan10 drops (10.1.1.1, 239.1.2.3)" : "none");
  fmt::print("    boundary route (10.1.1.1/32, 239.1.2.3/32): {}\n",
             v.entry.empty() ? "none" : "VLAN 10 {" + v.entry + "}");
  std::size_t i = 0;
  for (auto const &[name, chip] : host.simFabric()->chipColl()) {
    fmt::print("    chip {}: {}\n", name, v.chips[i].empty() ? "no drop" : "drop on VLAN 10 {" + v.chips[i] + "}");
    ++i;
  }
}

// With held true each chip must have a drop, with held false none may. For example, an empty
// string with held true makes c.empty() == held and fails.
bool allChips(View const &v, bool held) {
  for (auto const &c : v.chips)
    if (c.empty() == held) return false;
  return true;
}

}  // namespace

int runBoundaryRouteDemo() {
  auto &loop = Tumo::eventLoop();
  Log::stderrIs(false);
  std::vector<int> kernelEnds;
  // The callback holds kernelEnds by reference, so the backend has to be cleared before that
  // vector goes out of scope.
  Zel::Sys::packetSocketBackendIs([&](int end, int, int) { kernelEnds.push_back(end); });
  bool ok = true;
  {
    Fanorel::JoinedHost host("demo/boundaryRoute");
    Fanorel::AgentInputs in(*host.db(), *host.shm(), *host.intfVlanIds());
    in.vrfIs("default");
    in.routedVlanIs("default", 10);
    in.vlanIs(10, {"Ethernet1", "Ethernet2", "Ethernet3"});
    host.chipIs("Chip0", 0, 64, {"Ethernet1", "Ethernet2", "Ethernet3"});
    // Ethernet4 is the only port of Chip1 and starts outside VLAN 10, yet the first step already
    // expects the drop on both chips.
    host.chipIs("Chip1", 1, 64, {"Ethernet4"});
    host.start();
    auto &b = host.boundaryIs();
    // An upcall names its interface by vif number only. This mapping is what ties the injected vif
    // 1 to Vlan10 and its boundary.
    b.kernel->statusIs(L3::VrfName("default"))->vifIs(1, Nivo::IntfId("Vlan10"));
    b.mfibStatus->intfBoundaryStatusIs("Vlan10")->boundaryIs(Nivo::IpGenPrefix("239.0.0.0/8"), true);
    loop.runUntilIdle();
    auto const status = host.localStatus()
                            ->afStatus(Nivo::AddressFamily::ipv4)
                            ->boundaryFastdropStatusCollIs()
                            ->vrfStatus(L3::VrfName("default"));
    auto const sm = b.selection->fastdropBoundarySm()->boundaryFastdropSm(L3::VrfName("default"));
    Nivo::IpGenAddr const s("10.1.1.1"), g("239.1.2.3");
    IpGenRouteKey const key(Nivo::IpGenPrefix(s, 32), Nivo::IpGenPrefix(g, 32));
    // The first run finishes pending work before the clock moves, and the last one drains what the
    // passing time set off.
    auto settle = [&](double seconds) {
      loop.runUntilIdle();
      loop.advanceTime(seconds);
      loop.runUntilIdle();
    };

    fmt::print("Vlan10 (VLAN 10: Ethernet1-3) has the boundary 239.0.0.0/8; an upcall for (10.1.1.1, 239.1.2.3)\n");
    sm->mrtPam()->pam()->inject(noCacheUpcall(1, "10.1.1.1", "239.1.2.3"));
    settle(1.0);
    View v = look(host, *status, key, s, g);
    print(host, v);
    ok = ok && v.recorded && v.entry == "Ethernet1.10 Ethernet2.10 Ethernet3.10" && allChips(v, true);

    fmt::print("Ethernet4 joins VLAN 10: the review refreshes the entry\n");
    in.vlanPortIs(10, "Ethernet4", Fanorel::AgentInputs::PortState::forwarding);
    settle(1.0);
    v = look(host, *status, key, s, g);
    print(host, v);
    ok = ok && v.entry == "Ethernet1.10 Ethernet2.10 Ethernet3.10 Ethernet4.10" && allChips(v, true);

    fmt::print("the prefix goes: the record, the boundary route and the drops go\n");
    b.mfibStatus->intfBoundaryStatus("Vlan10")->boundaryDel(Nivo::IpGenPrefix("239.0.0.0/8"));
    settle(1.0);
    v = look(host, *status, key, s, g);
    print(host, v);
    ok = ok && !v.recorded && v.entry.empty() && allChips(v, false);

    fmt::print("the prefix returns and the flow comes again; the hardware never refreshes its poll time\n");
    b.mfibStatus->intfBoundaryStatus("Vlan10")->boundaryIs(Nivo::IpGenPrefix("239.0.0.0/8"), true);
    sm->mrtPam()->pam()->inject(noCacheUpcall(1, "10.1.1.1", "239.1.2.3"));
    settle(1.0);
    double const t0 = loop.now();
    bool const programmed = allChips(look(host, *status, key, s, g), true);
    // By the limits printed below, the flow is about 301 s old here, under 359.5 s, so it must
    // still be programmed. After 240 s more it is about 541 s old. A pass follows the limit by at
    // most 180 s, at 539.5 s, so by then it must be gone.
    settle(300.0);
    bool const kept = allChips(look(host, *status, key, s, g), true);
    settle(240.0);
    v = look(host, *status, key, s, g);
    fmt::print("  after {:.0f} s of virtual time (passes every 180 s, at most 359.5 s old):\n", loop.now() - t0);
    print(host, v);
    ok = ok && programmed && kept && !v.recorded && v.entry.empty() && allChips(v, false);
    host.stop();
  }
  // Clearing comes after the host's end and before the closes, so no new descriptor is collected
  // while the list is being closed.
  Zel::Sys::packetSocketBackendIs({});
  for (int end : kernelEnds) ::close(end);
  Log::stderrIs(true);
  if (!ok) fmt::print("unexpected: a step did not reach the record, the route or the chips as shown\n");
  return ok ? 0 : 1;
}

}  // namespace Example
