// The smallest hosting agent of the route-computation side: the state database and shared memory
// in memory, the tunnel directories the library requires, the start-up root, and the event loop
// until the mounts complete. Prints one line and exits 0 when the root came up.
#include <fmt/core.h>

#include "kordex/EntityManager.h"
#include "startup/MulticastServiceRoot.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace {
void publishTunnelDirs(Kordex::EntityManager &db) {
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
}  // namespace

int main() {
  auto db = Vorn::make<Kordex::EntityManager>("mcastHost", "agent/mcastHost");
  auto shm = Vorn::make<ZelSharedMem::EntityManager>("mcastHostShm");
  publishTunnelDirs(*db);
  // The root is created by type name, so this also shows the library's registrations arrived.
  auto root = Fanorel::MulticastServiceRoot::doInit(Fanorel::mountContextFactory(db, shm));
  Tumo::eventLoop().runUntilIdle();
  bool const up = root && root->initialized() && root->mount()->initialized();
  fmt::print("mcast host: root '{}' initialised {}, profile \"{}\"\n", root ? root->name() : "", up,
             Fanorel::MiraMount::mountProfileName());
  if (root) root->cleanup();
  root = nullptr;
  Zel::globalDir()->deleteEntity("agent");
  return up ? 0 : 1;
}
