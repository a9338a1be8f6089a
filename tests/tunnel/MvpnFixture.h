/*
 * Keeps the inputs, the mapper and the scheduler as members, so a test can destroy a state machine
 * and start another over the same objects. Data flows one way: the publishers write the
 * encapsulation status and the RIB, a machine started by the derived test fills the mapper, and
 * the dump turns the result into text. Control settings come in a synchronous and an asynchronous
 * form; with the latter, work waits until the test turns the event loop. The watcher attaches to a
 * mapper separately and logs what leaves it.
 */
#pragma once
// The MVPN tests' world: an encapsulation status, a multicast tunnel RIB and a mapper output, with short
// publishers for routes, routes on interfaces and RIB entries, a text dump of the mapper's maps (so two runs can be
// compared), and a fresh virtual loop with a scheduler whose yield policy the test sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nivo/IntfIdKinds.h"
#include "nivo/IpGenAddr.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "quorx/SmControl.h"
#include "state/tunnel/MvpnMapper.h"
#include "tumo/EventLoop.h"
#include "tumo/Task.h"
#include "zel/Assert.h"

namespace MvpnTest {

using Routing::Multicast::MulticastTreeId;
using Routing::Multicast::MvpnMapper;
using Routing::Multicast::MvpnRouteIntfKey;
using Routing::Multicast::MvpnRouteKey;
using Routing::Multicast::MvpnVrfRouteIntfKey;
using Routing::Multicast::MvpnVrfRouteKey;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

inline MulticastTreeId tree(char const *t) { return MulticastTreeId(t); }
// Tests tell routes apart by group alone; the source is the same unless given.
inline MvpnRouteKey rk(char const *group, char const *source = "10.0.0.1") {
  return MvpnRouteKey(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group));
}
// The VLAN number is cut to 16 bits before it becomes an interface id, so pass values that fit.
inline MvpnRouteIntfKey rik(char const *group, int vlan) {
  return MvpnRouteIntfKey(rk(group), Nivo::VlanIntfId::vlanIdToIntfId(static_cast<std::uint16_t>(vlan)));
}
inline MvpnVrfRouteKey vrk(int vrf, char const *group) { return MvpnVrfRouteKey(VrfId(vrf), rk(group)); }

class MvpnWorld : public ::testing::Test {
 public:
  // The throwing handler turns a failed assertion into an exception that EXPECT_THROW can catch.
  // The loop is shared by the whole process, so it is reset before the scheduler is made and again
  // in teardown.
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    scheduler = Vorn::make<Tumo::TaskScheduler>();
  }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }

  // Writing a key that already has a tree replaces the tree; that is how tests move a route.
  void route(int vrf, char const *group, char const *t) {
    encap->vrfStatusIs(VrfId(vrf))->encapTunnelIs(rk(group), Routing::Multicast::MvpnEncapTunnel(tree(t)));
  }
  // Looks the VRF up without creating it, so deleting from an unknown VRF does nothing.
  void routeDel(int vrf, char const *group) {
    if (auto s = encap->vrfStatus(VrfId(vrf))) s->encapTunnelDel(rk(group));
  }
  void intfRoute(int vrf, char const *group, int vlan, char const *t) {
    encap->vrfStatusIs(VrfId(vrf))
        ->encapIntfTunnelIs(rik(group, vlan), Routing::Multicast::MvpnEncapIntfTunnel(tree(t)));
  }
  void ribIs(char const *t, std::uint64_t tunnel) { rib->entryIs(tree(t), TableId(tunnel)); }
  void ribDel(char const *t) { rib->entryDel(tree(t)); }

  Quorx::SmControl sync() const {
    Quorx::SmControl c;
    c.synchronous = Quorx::SmControl::synchronousMode;
    c.priority = 3;
    return c;
  }
  // Same priority as the synchronous form, but the work is handed to the fixture's scheduler and
  // progresses when the loop runs.
  Quorx::SmControl async() const {
    Quorx::SmControl c;
    c.scheduler = scheduler;
    c.priority = 3;
    c.synchronous = Quorx::SmControl::asynchronousMode;
    return c;
  }
  // Call it before starting a machine, or the initial scans may already have run under the earlier
  // policy.
  void yieldAlways() { scheduler->yieldPolicyIs(Tumo::YieldPolicy::always()); }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

  // Every map of the mapper, one line per entry, in key order.
  static std::string dump(MvpnMapper const &m) {
    std::string out;
    for (auto const &[t, v] : m.treeIdToVrfIdColl())
      out += "tree " + t.stringValue() + " vrf " + v.stringValue() + "\n";
    for (auto const &[k, t] : m.routeKeyToTunnelIdColl())
      out += "route " + k.vrfId.stringValue() + " " + k.routeKey.group.stringValue() + " -> " + t.stringValue() + "\n";
    for (auto const &[k, t] : m.routeIntfKeyToTunnelIdColl())
      out += "intf " + k.vrfId.stringValue() + " " + k.routeIntfKey.routeKey.group.stringValue() + " " +
             k.routeIntfKey.intfId.stringValue() + " -> " + t.stringValue() + "\n";
    // A tunnel entry with an empty set prints no line here, so tests that care about emptied sets
    // look up the entry itself.
    for (auto const &[t, c] : m.tunnelIdToRouteKeysColl())
      for (auto const &k : c->keyColl())
        out += "tunnel " + t.stringValue() + " route " + k.vrfId.stringValue() + " " + k.routeKey.group.stringValue() +
               "\n";
    for (auto const &[t, c] : m.tunnelIdToRouteIntfKeysColl())
      for (auto const &k : c->keyColl())
        out += "tunnel " + t.stringValue() + " intf " + k.vrfId.stringValue() + " " +
               k.routeIntfKey.routeKey.group.stringValue() + "\n";
    for (auto const &[t, c] : m.tunnelIdToTreeIdCollColl())
      for (auto const &k : c->keyColl()) out += "tunnel " + t.stringValue() + " tree " + k.stringValue() + "\n";
    return out;
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler;
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> encap =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("MergedTunnelEncapStatus");
  Vorn::Ptr<::Tunnel::TunnelTable::MulticastTunnelRib> rib =
      Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib");
  Vorn::Ptr<MvpnMapper> mapper = Vorn::make<MvpnMapper>(nullptr, nullptr);
};

// Records the removals of the mapper's flat maps and of its tunnel entries, and every value of `ready`.
class MapperWatch : public Zel::NotifieeConst {
 public:
  explicit MapperWatch(MvpnMapper const *m) : Zel::NotifieeConst(m) { notificationActiveIs(true); }
  // A change carries only the key, so the current map is consulted: a key that is no longer found
  // was removed, and additions or new values pass unrecorded. The maps watched are tree to VRF,
  // route to tunnel and tunnel to trees; the interface route map is not among them.
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    auto const *m = static_cast<MvpnMapper const *>(notifier());
    if (a == MvpnMapper::attrReady_) readies.push_back(m->ready());
    if (a == MvpnMapper::attrTreeIdToVrfId_ && !m->treeIdToVrfId(c.key<MulticastTreeId>()))
      removed.push_back("tree " + c.key<MulticastTreeId>().stringValue());
    if (a == MvpnMapper::attrRouteKeyToTunnelId_ && !m->routeKeyToTunnelId(c.key<MvpnVrfRouteKey>()))
      removed.push_back("route " + c.key<MvpnVrfRouteKey>().routeKey.group.stringValue());
    if (a == MvpnMapper::attrTunnelIdToTreeIdColl_ && !m->tunnelIdToTreeIdColl(c.key<TableId>()))
      removed.push_back("trees of " + c.key<TableId>().stringValue());
  }
  std::vector<bool> readies;
  std::vector<std::string> removed;
};

}  // namespace MvpnTest
