/*
 * Follows one route through the life of a GRE tunnel: built with encapsulation version 1, rebuilt
 * for version 2, then withdrawn. GreHook turns a version into an output port, so a version change
 * becomes visible as a different port on the chip. Demo owns the host and the inputs, and run()
 * changes one input at a time, settles, and compares the computed route, the tunnel versions
 * recorded in it, the published configuration and the chip. runGreDemo wraps this in the simulated
 * packet plane and resets the shared loop afterwards.
 */
#include "GreDemo.h"

#include <fmt/core.h>
#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "log/Recorder.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/GreEncapDirs.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"

namespace Example {

namespace {

using Multicast::Tunnel::TunnelId;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::MfibAppType;

// The platform's GRE encapsulation: Tunnel1 leaves by Ethernet2 at odd versions and by Ethernet3
// at even ones, both in Vlan20. A tunnel without status has none.
class GreHook : public Fanorel::MiraHelper {
 public:
  // The version is returned together with the ports it produced, so a route can be matched to the
  // encapsulation it was built from. Version 1 gives Ethernet2.20 and version 2 gives
  // Ethernet3.20.
  Fanorel::TunnelPortVlanSet doGetMcastGreEncapInfo(
      Nivo::IntfId, Vorn::PtrConst<Fanorel::GreEncapStatus> const &status) const override {
    if (!status) return {};
    Fanorel::PortVlanSet set;
    set.portVlanIs(Fanorel::PortVlan(Nivo::IntfId(status->version() % 2 ? "Ethernet2" : "Ethernet3"), 20));
    return Fanorel::TunnelPortVlanSet(status->version(), set);
  }
};

std::string text(Fanorel::PortVlanSet const &set) {
  std::vector<std::string> m;
  for (auto const &pv : set) m.push_back(fmt::format("{}.{}", pv.port.stringValue(), pv.vlanId().value()));
  return m.empty() ? "(none)" : fmt::format("{}", fmt::join(m, " "));
}

class Demo {
 public:
  // in_ keeps working on the host's database, so host_ has to be constructed first; the order of
  // the members below ensures that.
  Demo() : in_(*host_.db(), *host_.shm(), *host_.intfVlanIds()) {}

  // The steps depend on each other: each starts from the state the previous one left. A failed
  // check does not end the run, so the later steps are still printed.
  bool run() {
    in_.vrfIs("default");
    for (std::uint16_t v : {10, 20, 30}) in_.routedVlanIs("default", v);
    in_.routedIntfIs("default", "Tunnel1", 101);
    in_.vlanIs(10, {"Ethernet1"});
    in_.vlanIs(20, {"Ethernet2", "Ethernet3"});
    in_.vlanIs(30, {"Ethernet4"});
    host_.chipIs("Chip0", 0, 1024, {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"});
    host_.start([](Fanorel::MiraConfig &c) { c.greMcastSupportedIs(true); });
    // The hook is installed before a tunnel version or a route exists, so the first computation
    // already uses it.
    host_.config()->miraHelperIs(Nivo::AddressFamily::ipv4, Vorn::make<GreHook>());
    status_ = host_.db()->entityIs<Fanorel::GreEncapStatusInfo>("routing/multicast/gre/status");
    config_ = host_.db()->entityIs<Fanorel::GreEncapActiveConfigInfo>("routing/multicast/gre/config");
    fmt::print(
        "scenario: VRF default routes Vlan10 (Ethernet1), Vlan20 (Ethernet2 Ethernet3), Vlan30 (Ethernet4)\n"
        "  and the GRE tunnel interface Tunnel1; GRE multicast on (the \"greMcast\" service: {})\n"
        "  the platform sends Tunnel1 out of Ethernet2 at odd encapsulation versions, Ethernet3 at even ones\n",
        host_.services()->service("greMcast") ? "running" : "MISSING");
    // Encapsulation and configuration are published before the route, so Tunnel1 can be resolved
    // when the route first asks for it.
    versionIs(1);
    config_->tunnelConfigIs(tunnel_);
    settle();
    fmt::print("  Tunnel1's owner publishes its encapsulation, version 1, and its configuration; no route uses Tunnel1 yet\n");
    showConfig();

    in_.mfibRouteIs("default", MfibAppType::sparsemode, 1, key_, 10, {30}, {"Tunnel1"});
    settle();
    fmt::print("\n-- MFIB: {} on Vlan10 to Vlan30 and Tunnel1\n", key_.pretty());
    // showRoute() stands first so that the state is printed, and the checks after it run only if a
    // route exists and the chip agrees.
    bool ok = showRoute() && uses(1) && activeVersion() == 1;

    // Kept to prove that the route is really recomputed: its version must grow although the MFIB
    // stays untouched.
    std::uint32_t const before = route() ? route()->version() : 0;
    versionIs(2);
    settle();
    fmt::print("\n-- Tunnel1's encapsulation moves on to version 2; no MFIB change\n");
    fmt::print("  the GRE multicast service marks Tunnel1 dirty in VRF default; the review recomputes the route\n");
    fmt::print("  route version {} -> {}\n", before, route() ? route()->version() : 0);
    // showRoute() is evaluated before ok, so the step is printed even after an earlier failure.
    // Its success also guarantees that route() is not null in the comparison that follows. Version
    // 1 must be gone, not merely joined by version 2.
    ok = showRoute() && ok && route()->version() > before && uses(2) && !uses(1) && activeVersion() == 2;

    in_.mfibRouteDel("default", MfibAppType::sparsemode, key_);
    settle();
    fmt::print("\n-- sparsemode withdraws {}\n", key_.pretty());
    fmt::print("  route {}; Tunnel1 {}\n", route() ? "still there" : "gone",
               tunnelInUse() ? "still in use" : "used by no route");
    showConfig();
    // The configuration must disappear with the last route that uses the tunnel, although its
    // owner did not withdraw it.
    ok = ok && !route() && !config_->tunnelConfigHas(tunnel_) && chipHolds() == "nothing";
    fmt::print("  Chip0: {}\n", chipHolds());
    return ok;
  }

 private:
  void settle() {
    auto &loop = Tumo::eventLoop();
    loop.runUntilIdle();
    loop.advanceTime(2.0);
    loop.runUntilIdle();
  }
  // A new encapsulation, in both of the tunnel's status collections.
  void versionIs(std::uint64_t v) {
    status_->greEncapStatusIs(tunnel_)->versionIs(v);
    status_->tunnelStatusIs(tunnel_)->versionIs(v);
  }
  // Looked up afresh at each call, so a recomputed or removed route is noticed. Null means that
  // the VRF has no table or the table no such route.
  Vorn::Ptr<Fanorel::Mroute> route() const {
    auto const table = host_.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
    return table ? table->mroute(key_) : nullptr;
  }
  bool uses(std::uint64_t version) const {
    auto const r = route();
    return r && r->tunVersionInit() && r->tunVersionInit()->has(tunnel_, version);
  }
  bool tunnelInUse() const {
    auto const &use = host_.localStatus()->mcastTunnelUseStatus();
    return use && use->tunnel(tunnel_);
  }
  // -1 stands for no configuration; the result is signed for that reason, and it matches no
  // version the steps compare with.
  std::int64_t activeVersion() const {
    auto const c = config_->tunnelConfig(tunnel_);
    return c ? static_cast<std::int64_t>(c->activeVersion()) : -1;
  }
  void showConfig() const {
    auto const c = config_->tunnelConfig(tunnel_);
    if (c)
      fmt::print("  configuration of Tunnel1 (\"routing/multicast/gre/config\"): active version {}\n", c->activeVersion());
    else
      fmt::print("  configuration of Tunnel1 (\"routing/multicast/gre/config\"): removed\n");
  }
  // What the chip holds for the route: "VLAN <accepting> {members}", or "nothing".
  std::string chipHolds() const {
    for (auto const &[name, chip] : host_.simFabric()->chipColl())
      for (auto const &[handle, r] : chip->simRouteColl())
        if (r->key().sg == key_) {
          auto const &set = r->simMtableOifSet();
          return fmt::format("VLAN {} {{{}}}", r->key().vlanId.value(), set ? text(set->oifSet()->pvSet()) : "");
        }
    return "nothing";
  }
  // The route's output set, the tunnel versions it was built with, the configuration and the chip.
  bool showRoute() const {
    auto const r = route();
    if (!r || !r->oifSet()) {
      fmt::print("  route not computed\n");
      return false;
    }
    std::vector<std::string> versions;
    if (auto const &l = r->tunVersionInit())
      for (auto const &[t, v] : l->entries()) versions.push_back(fmt::format("{} version {}", t, v));
    fmt::print("  computed {{{}}}, of which from Tunnel1 {{{}}}\n", text(r->oifSet()->pvSet()), text(r->tunnelPvSet()));
    fmt::print("  built with {}\n", versions.empty() ? "no tunnel" : fmt::format("{}", fmt::join(versions, ", ")));
    showConfig();
    std::string const held = chipHolds();
    std::string const computed = fmt::format("VLAN {} {{{}}}", r->acceptingVlanIdValue(), text(r->oifSet()->pvSet()));
    fmt::print("  Chip0: {}\n", held == computed ? "= computed" : held);
    return held == computed;
  }

  // Declared before in_, so it is constructed earlier and destroyed later than the inputs that
  // refer to it.
  Fanorel::JoinedHost host_{"agent/greDemo"};
  Fanorel::AgentInputs in_;
  Vorn::Ptr<Fanorel::GreEncapStatusInfo> status_;
  Vorn::Ptr<Fanorel::GreEncapActiveConfigInfo> config_;
  TunnelId const tunnel_ = TunnelId::fromGreIntf(Nivo::IntfId("Tunnel1"));
  IpGenRouteKey const key_{Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1")};
};

}  // namespace

int runGreDemo() {
  Log::stderrIs(false);
  // The RPF-failure sockets get a simulated packet plane.
  std::vector<int> planeEnds;
  Zel::Sys::packetSocketBackendIs([&](int end, int, int) { planeEnds.push_back(end); });
  bool ok = false;
  {
    Demo demo;
    ok = demo.run();
  }
  // Demo has ended with the block above, so nothing of it still uses the plane whose ends are now
  // closed.
  Zel::Sys::packetSocketBackendIs({});
  for (int end : planeEnds) ::close(end);
  Log::stderrIs(true);
  // The loop is shared with other demos in the process, so it is reset only once the host that
  // worked on it is gone.
  Tumo::eventLoop().resetForTest();
  if (!ok) fmt::print("GRE demo: a step did not show what it should\n");
  return ok ? 0 : 1;
}

}  // namespace Example
