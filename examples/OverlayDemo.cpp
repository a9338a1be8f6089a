/*
 * Starts the multicast service on a hand-made set of VLANs and checks which of them the tunnel
 * policy lets in, before and after an MLAG peer link is set. Inputs are written to two entity
 * managers, one of them for shared memory, and the mount context made from both is what the
 * service starts on. The policy and the change set are then read from the service's local status.
 * Two watchers follow the peer link change: one prints VLANs entering or leaving the policy, the
 * other collects the VLANs marked for route review.
 */
#include "OverlayDemo.h"

#include <fmt/core.h>

#include <set>
#include <string>

#include "changes/MiraGlueService.h"
#include "kordex/EntityManager.h"
#include "overlay/McastTunnelPolicySm.h"
#include "startup/MulticastServiceRoot.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace Example {

namespace {

// Prints every VLAN entering or leaving the policy.
class PolicyWatch : public Zel::NotifieeConst {
 public:
  explicit PolicyWatch(Irb::Multicast::McastTunnelPolicy const *p) : Zel::NotifieeConst(p) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &c) override {
    // Other attributes of the policy are skipped, as their change key need not be a VLAN.
    if (attr != Irb::Multicast::McastTunnelPolicy::attrIngressVlanAllowed_) return;
    auto const v = c.key<Bridging::ExtendedVlanId>();
    // Adding and removing a VLAN arrive through the same call, so the policy is asked whether it
    // holds the VLAN now: present prints a plus, absent a minus.
    auto const *p = static_cast<Irb::Multicast::McastTunnelPolicy const *>(notifier());
    fmt::print("  {} VLAN {}\n", p->ingressVlanAllowed(v) ? "+" : "-", v.value());
  }
};

// The VLANs the change tracking hands to the route review.
struct VlanMarks : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  // Marks go into a set, so a VLAN marked several times counts once.
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { vlans.insert(v.value()); }
  std::set<unsigned> vlans;
};

// The tunnel directories the library writes; the mount catalogue needs them.
void publishTunnelDirs(Kordex::EntityManager &db) {
  // These directories must exist before the mount context is built and the service starts.
  db.entityIs<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlan/multicast/tunnel/config");
  db.entityIs<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("vxlan/multicast/herTunnel/config");
  db.entityIs<Multicast::Vxlan::VxlanBumTunnelConfigDir>("vxlan/multicast/bumTunnel/config");
  db.entityIs<Multicast::Vxlan::VxlanMcastTunnelStatusDir>("vxlan/multicast/tunnel/status");
  db.entityIs<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>("vxlan/multicast/herTunnel/status");
  db.entityIs<Multicast::Vxlan::VxlanBumTunnelStatusDir>("vxlan/multicast/bumTunnel/status");
  db.entityIs<Fanorel::VplsPwEncapConfigDir>("routing/multicast/vpls/config");
  db.entityIs<Fanorel::VplsPwEncapStatusDir>("routing/multicast/vpls/status");
  db.entityIs<Fanorel::GreEncapActiveConfigInfo>("routing/multicast/gre/config");
  db.entityIs<Fanorel::GreEncapStatusInfo>("routing/multicast/gre/status");
  db.entityIs<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("routing/multicast/vpn/config");
  db.entityIs<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("routing/multicast/vpn/status");
}

// Copies the policy's VLANs into plain numbers. The copy is needed because the policy changes in
// place, and the state before the peer link is compared later.
std::set<unsigned> allowed(Irb::Multicast::McastTunnelPolicy const &p) {
  std::set<unsigned> out;
  for (auto const &v : p.ingressVlanAllowed()) out.insert(v.value());
  return out;
}
std::string text(std::set<unsigned> const &vlans) {
  std::string out;
  for (unsigned v : vlans) out += fmt::format("{}{}", out.empty() ? "" : ", ", v);
  return out.empty() ? "(none)" : out;
}

}  // namespace

int runOverlayDemo() {
  auto db = Vorn::make<Kordex::EntityManager>("mcastOverlay", "agent/overlay");
  auto shm = Vorn::make<ZelSharedMem::EntityManager>("mcastOverlayShm");
  publishTunnelDirs(*db);
  auto const vlans = db->entityIs<Bridging::VlanStatusDir>("bridging/vlan/status");
  auto const mlag = db->entityIs<Mlag::Status>("mlag/status");
  auto const vti = db->entityIs<Vxlan::VtiStatusDir>("interface/status/eth/vxlan");
  // The shared-memory manager takes the type by name, so the result has to be cast to the type the
  // demo uses.
  auto const gateway = Vorn::ptrCast<Irb::Multicast::GatewayEsStatus>(
      shm->entityIs("irb/multicast/gateway/esStatus", "Irb::Multicast::GatewayEsStatus"));
  auto member = [&](unsigned vlan, char const *port) {
    vlans->vlanStatusIs(Bridging::VlanId(vlan))->vlanPortStatusIs(Nivo::IntfId(port), Bridging::VlanPortStatus(2));
  };
  // VLANs 10 and 30 have an edge port, and VLAN 20 has none but is served by the gateway, so these
  // three are expected in the policy. VLAN 40 has the CPU alone and must stay out.
  member(10, "Cpu");
  member(10, "Ethernet1");
  member(20, "Cpu");
  member(20, "Vxlan1");
  member(30, "Cpu");
  member(30, "Vxlan1");
  member(30, "Port-Channel10");
  member(40, "Cpu");
  gateway->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(20)));
  vti->vtiStatusIs(Nivo::IntfId("Vxlan1"));
  fmt::print(
      "scenario: VLAN 10 on Ethernet1; VLAN 20 on the CPU and Vxlan1, served by the EVPN gateway;\n"
      "          VLAN 30 on the CPU, Vxlan1 and Port-Channel10; VLAN 40 on the CPU; no MLAG peer link\n");

  auto root = Fanorel::MulticastServiceRoot::doInit(Fanorel::mountContextFactory(db, shm));
  Tumo::eventLoop().runUntilIdle();
  auto const &ls = root->localStatus();
  // The change set comes from the service's local status, so this handler can't be made before the
  // service exists.
  VlanMarks marks(ls->dirtyChangeSet());
  marks.hasNotificationActiveIs(true);
  // The address family is set before the configuration is declared initialized, so it is already
  // there when the services start.
  root->config()->afIs(Nivo::AddressFamily::ipv4);
  root->config()->initializedIs(true);
  // Either lookup may give null. The null is carried along, printed as "missing", and makes the
  // final check fail instead of being dereferenced.
  auto const glue = Vorn::ptrCast<Fanorel::MiraGlueService>(root->service("Glue"));
  auto const sm = glue ? glue->tunnelPolicySm<Irb::Multicast::McastTunnelPolicySm>() : nullptr;
  auto const &policy = *ls->mcastTunnelPolicy();
  auto const before = allowed(policy);
  fmt::print("glue service up; tunnel policy machine {}; the policy allows VLANs {}\n",
             sm && sm->ready() ? "ready" : "missing", text(before));

  fmt::print("MLAG peer link set to Port-Channel10, VLAN 30's only edge port:\n");
  PolicyWatch watch(&policy);
  // Marks from the start-up are dropped, so that the set holds what the peer link change alone
  // causes.
  marks.vlans.clear();
  // The policy and the marks are read right after this call, without running the event loop.
  mlag->peerLinkIs(Nivo::IntfId("Port-Channel10"));
  auto const after = allowed(policy);
  fmt::print("the policy allows VLANs {}; VLANs marked for the route review: {}\n", text(after), text(marks.vlans));

  // As the peer link, Port-Channel10 no longer counts as an edge port, which leaves VLAN 30 with
  // none. It alone must leave the policy and be marked; a mark on VLAN 10 or 20 would fail the
  // check too.
  bool const ok = sm && before == std::set<unsigned>{10, 20, 30} && after == std::set<unsigned>{10, 20} &&
                  marks.vlans == std::set<unsigned>{30};
  // Both watchers are silenced before the cleanup, so that changes made while the service shuts
  // down are neither printed nor collected.
  watch.notificationActiveIs(false);
  marks.hasNotificationActiveIs(false);
  root->cleanup();
  root = nullptr;
  // Removes the directory the first entity manager was created under, so its entities don't remain
  // for later code in the same process.
  Zel::globalDir()->deleteEntity("agent");
  if (!ok) fmt::print("overlay demo: the policy did not follow its inputs\n");
  return ok ? 0 : 1;
}

}  // namespace Example
