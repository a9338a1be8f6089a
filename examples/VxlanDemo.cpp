/*
 * Runs the VXLAN overlay part by itself, with hand-made inputs in place of a hosting agent and its
 * mounts. The inputs go into a mount object and a local status, from which the tunnel service and
 * the decapsulation state machine derive tunnel configurations and decapsulation entries. The
 * results are copied into sets of strings once before and once after a remote VTEP and the decap
 * route are withdrawn, and both copies are compared with the expected text at the end. The
 * creators of the tunnel service are shared state, so they are replaced at the start and restored
 * last.
 */
#include "VxlanDemo.h"

#include <fmt/core.h>

#include <set>
#include <string>

#include "log/Toggle.h"
#include "overlay/MrouteVxlanDecapTableSm.h"
#include "overlay/VxlanServiceCreators.h"
#include "overlay/VxlanTunnelService.h"
#include "state/pvset/OifSet.h"
#include "tumo/EventLoop.h"

namespace Example {

namespace {

using Multicast::Tunnel::TunnelId;
using Nivo::AddressFamily;
using Nivo::IpGenAddr;

// The VLAN and underlay-tunnel marks the change tracking hands to the route review.
struct ReviewMarks : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  // Marks are kept as text in a set, so a VLAN or tunnel marked several times appears once.
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { marks.insert("VLAN " + v.stringValue()); }
  void handleIpTunnelDirty(IpGenAddr const &a) override { marks.insert("underlay tunnel " + a.stringValue()); }
  std::set<std::string> marks;
};

// The set is sorted, so the output does not depend on the order in which entries were created.
std::string list(std::set<std::string> const &s) {
  std::string out;
  for (auto const &e : s) out += (out.empty() ? "" : ", ") + e;
  return out.empty() ? "(none)" : out;
}

// Returns one string per remote VTEP. A configuration marked for deletion gets a suffix and so no
// longer equals its plain address, which lets the final check tell the two states apart.
std::set<std::string> herConfigs(Multicast::Vxlan::VxlanMcastHerTunnelConfigDir const &dir) {
  std::set<std::string> out;
  for (auto const &[id, c] : dir.config())
    out.insert(id.vxlan().stringValue() + (c->markedForDeletion() ? " (marked for deletion)" : ""));
  return out;
}
std::set<std::string> bumConfigs(Multicast::Vxlan::VxlanBumTunnelConfigDir const &dir) {
  std::set<std::string> out;
  for (auto const &[id, c] : dir.config()) out.insert(id.vxlan().stringValue());
  return out;
}
std::set<std::string> decapEntries(Fanorel::MrouteVxlanDecapTable const &t) {
  std::set<std::string> out;
  for (auto const &e : t.mrouteVxlanDecapColl())
    out.insert(fmt::format("({}, {}) VLAN {}{}", e.key.sourceAddr().stringValue(), e.key.groupAddr().stringValue(),
                           e.value.vlanId, e.value.budRole ? " bud" : ""));
  return out;
}

}  // namespace

int runVxlanDemo() {
  IpGenAddr const local("10.0.0.100"), vtepA("10.0.0.1"), vtepB("10.0.0.2"), group("239.1.1.1");
  // Kept so that the previous creators can be put back when the demo ends.
  auto const saved = Fanorel::VxlanTunnelService::creators();
  Fanorel::installVxlanServiceCreators();

  // What other agents publish.
  auto const mount = Fanorel::MiraMount::MiraMountIs();
  auto const ls = Fanorel::LocalStatus::LocalStatusIs();
  auto const enabled = Vorn::make<Vxlan::EnabledStatus>("vxlanEnabledStatus");
  enabled->vtepAddrV4Is(Nivo::IpAddr("10.0.0.100"));
  auto const caps = Vorn::make<Bridging::HwCapabilities>("hwCapabilities");
  caps->herSupportedIs(true);
  auto const evpn = Vorn::make<Routing::Multicast::McastEvpnStatus>("mcastEvpnStatus");
  evpn->herEnabledIs(true);
  auto const floodSets = Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oismFloodSet");
  auto const herDir = Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("herTunnelConfig");
  auto const bumDir = Vorn::make<Multicast::Vxlan::VxlanBumTunnelConfigDir>("bumTunnelConfig");
  auto const tunnelDir = Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("tunnelConfig");
  mount->vxlanEnabledStatusIs(enabled);
  mount->bridgingHwCapabilitiesIs(caps);
  mount->afMount(AddressFamily::ipv4)->mcastEvpnStatusIs(evpn);
  mount->oismFloodSetIs(floodSets);
  mount->vxlanHerTunnelConfigDirIs(herDir);
  mount->vxlanBumTunnelConfigDirIs(bumDir);
  mount->vxlanBumTunnelStatusDirIs(Vorn::make<Multicast::Vxlan::VxlanBumTunnelStatusDir>("bumTunnelStatus"));
  mount->vxlanTunnelConfigDirIs(tunnelDir);
  // Both VTEPs are in the flood sets of both VLANs, yet one HER configuration per VTEP is
  // expected, not one per VLAN.
  for (unsigned v : {10u, 20u}) {
    auto const fs = floodSets->floodSetIs(Bridging::VlanId(v));
    fs->vtepIs(vtepA);
    fs->vtepIs(vtepB);
  }
  // The PV-set construction made both VTEPs' BUM configurations with the VLANs' core-side flood sets.
  bumDir->tunnelConfigIs(TunnelId::fromVxlanBum(vtepA));
  bumDir->tunnelConfigIs(TunnelId::fromVxlanBum(vtepB));
  ls->config()->vxlanCoreSideFloodsetIs(true);

  // The default VRF: the underlay route from the local VTEP to the group, and a decap route (*,G)
  // covering the route (S1,G) a remote VTEP sends on.
  auto const table = ls->afStatus(AddressFamily::ipv4)->mrouteTableColl()->vrfMrouteTableIs(L3::VrfName("default"));
  Fanorel::PortVlanSet pv;
  pv.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet1"), Bridging::VlanId(100)));
  // Its source is the local VTEP, so this is the route the encapsulated traffic takes; its
  // outgoing set becomes the tunnel's PV set.
  auto const underlay = table->mrouteIs(Routing::Multicast::Fib::IpGenRouteKey(local, group));
  underlay->oifSetIs(Vorn::make<Fanorel::OifSet>(pv));
  underlay->versionIs(1);
  // Its source is a remote VTEP and it accepts on VLAN 100, the VLAN that the decapsulation entry
  // is expected to carry.
  auto const remote = table->mrouteIs(Routing::Multicast::Fib::IpGenRouteKey(vtepA, group));
  remote->acceptingVlanIdIs(Bridging::VlanIdOrNone(100));
  remote->oifSetIs(Vorn::make<Fanorel::OifSet>(pv));
  remote->versionIs(1);
  // Set after both routes are complete, so the table is declared initialised only with its full
  // content.
  table->mroutesInitializedIs(true);
  auto const decapConfig = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decapConfig");
  // The source is left unset, as the route is for any source. The same key is used again later to
  // withdraw the route, so it is kept in a variable.
  Routing::Multicast::UnderlayRoute const wildcard = Routing::Multicast::UnderlayRoute(IpGenAddr(), group).wcRoute();
  decapConfig->decapRouteIs(Routing::Multicast::IpTunnelDecapRoute(wildcard));
  auto const decapTable = Vorn::make<Fanorel::MrouteVxlanDecapTable>("vxlanDecapTable");
  fmt::print(
      "scenario: local VTEP {}; VLANs 10 and 20 flood to remote VTEPs {} and {}; underlay group {} (local domain);\n"
      "          the default VRF's underlay route ({}, {}) and the route ({}, {}) accepted on VLAN 100;\n"
      "          decap route (*, {})\n",
      local.stringValue(), vtepA.stringValue(), vtepB.stringValue(), group.stringValue(), local.stringValue(),
      group.stringValue(), vtepA.stringValue(), group.stringValue(), group.stringValue());

  auto service = Fanorel::VxlanTunnelService::VxlanTunnelServiceIs(mount, ls);
  // Declares the underlay group in use only after the service exists. The group's tunnel
  // configuration is looked up once the loop has run.
  ls->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse()->groupIs(group, Irb::Multicast::Domain::local);
  auto decapSm = Fanorel::MrouteVxlanDecapTableSm::MrouteVxlanDecapTableSmIs(table, decapConfig, decapTable);
  Tumo::eventLoop().runUntilIdle();
  // Created after the initial state has settled, so it receives no calls made while that state was
  // being built.
  ReviewMarks review(ls->dirtyChangeSet());
  review.hasNotificationActiveIs(true);

  // Can be null if the service made no configuration for the group, so both the printing and the
  // final check test it first.
  auto const tunnel = tunnelDir->vxlanMcastTunnelConfig(TunnelId::fromVxlanMcast(group));
  // These are copies as text, not views of the directories, so they still show the first state
  // after the changes below.
  auto const her0 = herConfigs(*herDir);
  auto const bum0 = bumConfigs(*bumDir);
  auto const decap0 = decapEntries(*decapTable);
  fmt::print("HER tunnel configurations: {}\n", list(her0));
  fmt::print("BUM tunnel configurations: {}\n", list(bum0));
  if (tunnel)
    fmt::print("VXLAN multicast tunnel configuration of {}: source {}, PV set {}, domain {}\n", group.stringValue(),
               tunnel->srcIp().stringValue(), tunnel->underlayPvSet().pretty(), static_cast<int>(tunnel->domain()));
  else
    fmt::print("VXLAN multicast tunnel configuration of {}: missing\n", group.stringValue());
  fmt::print("decapsulation table: {}\n", list(decap0));

  fmt::print("{} leaves the flood sets of VLANs 10 and 20; the decap route (*, {}) goes:\n", vtepB.stringValue(),
             group.stringValue());
  // Asks for the existing flood sets by VLAN and takes vtepB out of both. It has to leave both,
  // since one remaining VLAN would still flood to it.
  for (unsigned v : {10u, 20u}) floodSets->floodSetIs(Bridging::VlanId(v))->vtepDel(vtepB);
  decapConfig->decapRouteDel(wildcard);
  Tumo::eventLoop().runUntilIdle();
  auto const her1 = herConfigs(*herDir);
  auto const bum1 = bumConfigs(*bumDir);
  auto const decap1 = decapEntries(*decapTable);
  fmt::print("HER tunnel configurations: {}\n", list(her1));
  fmt::print("BUM tunnel configurations: {}\n", list(bum1));
  fmt::print("decapsulation table: {}\n", list(decap1));
  fmt::print("marked for the route review: {}\n", list(review.marks));

  bool const ok = her0 == std::set<std::string>{"10.0.0.1", "10.0.0.2"} &&
                  bum0 == std::set<std::string>{"10.0.0.1", "10.0.0.2"} && tunnel && tunnel->srcIp() == local &&
                  decap0 == std::set<std::string>{"(10.0.0.1, 239.1.1.1) VLAN 100 bud"} &&
                  her1 == std::set<std::string>{"10.0.0.1", "10.0.0.2 (marked for deletion)"} &&
                  bum1 == std::set<std::string>{"10.0.0.1"} && decap1.empty() &&
                  review.marks.count("underlay tunnel 10.0.0.2") == 1;
  // Stops the handler before the state machine and the service are released, so it collects
  // nothing from the teardown.
  review.hasNotificationActiveIs(false);
  decapSm = nullptr;
  service = nullptr;
  // Lets work left over from the teardown run before the previous creators are restored.
  Tumo::eventLoop().runUntilIdle();
  Fanorel::VxlanTunnelService::creatorsIs(saved);
  if (!ok) fmt::print("VXLAN demo: the overlay did not follow its inputs\n");
  return ok ? 0 : 1;
}

}  // namespace Example
