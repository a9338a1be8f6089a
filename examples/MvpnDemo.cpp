/*
 * Builds the tables an MPLS multicast service reads, starts the service on them, and changes one
 * input at a time to see the effect. One world object owns the tables and hangs them into the
 * mount, which together with the local status is all the service is given. Each VRF adds matching
 * entries to several of these tables, so that its interface, tree, route, tunnel and counter
 * belong together. After a change the event loop runs where the result is deferred, then the maps
 * are printed and compared with expectations. Failed expectations are counted and the count is
 * returned.
 */
#include "MvpnDemo.h"

#include <fmt/core.h>

#include <map>
#include <string>
#include <vector>

#include "service/MiraMount.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/DedupTV.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "tumo/EventLoop.h"
#include "tunnel/MplsService.h"

namespace Example {

namespace {

using Multicast::Tunnel::TunnelId;
using Routing::Multicast::MulticastTreeId;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

TunnelId mpls(std::uint64_t v) { return TunnelId::fromMpls(TableId(v)); }
constexpr std::uint64_t X = 10, Y = 20;

// The tunnels each VRF's change set was asked to recompute.
class VrfMarks : public Fanorel::DirtyChangeHandler {
 public:
  // Notifications are on from construction, so marks made while the service starts are counted
  // too.
  VrfMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs, std::string vrf)
      : Fanorel::DirtyChangeHandler(cs), vrf_(std::move(vrf)) {
    notificationActiveIs(true);
  }
  // The VRF passed in is ignored: each handler watches the change set of one VRF and prints the
  // name it was built with.
  void handleMcastTunnelDirty(L3::VrfName const &, TunnelId const &t) override {
    fmt::print("  recompute in VRF {}: the routes over tunnel {}\n", vrf_, t.mpls().value());
    ++marks;
  }
  int marks = 0;

 private:
  std::string vrf_;
};

// Holds one reference to every table, so the steps can change inputs and read results without
// going through the mount.
struct World {
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<::Tunnel::TunnelTable::MulticastTunnelRib> rib =
      Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib");
  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> intf = Vorn::make<Routing::Multicast::MvpnIntfStatus>("intf");
  Vorn::Ptr<Vrf::VrfIdMap::Status> names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> ids = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("nameToId");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> configs =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir> statuses =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("vpnStatus");
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> encap =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("mvpn");
  Vorn::Ptr<Fanorel::MplsTunnelCounterMapSm::KeyMap> keyMap =
      Fanorel::MplsTunnelCounterMapSm::KeyMap::MrouteCounterKeyMapTableIs("ipv4");
  Vorn::Ptr<Fanorel::MplsTunnelCounterMapSm::Binding> binding =
      Fanorel::MplsTunnelCounterMapSm::Binding::MrouteCounterIndexToTunnelCounterKeyTableIs("binding");
  Vorn::Ptr<Fanorel::DedupTVListTable> dedup = Vorn::make<Fanorel::DedupTVListTable>(nullptr);
  std::map<std::string, Vorn::Ptr<VrfMarks>> marks;

  // Hangs the tables into the mount. This has to be complete before the service is created,
  // because the service gets its tables from the mount.
  World() {
    mount->mcastTunnelRibIs(rib);
    mount->mvpnIntfStatusIs(intf);
    mount->vrfIdToNameStatusIs(names);
    mount->mvpnTunnelConfigDirIs(configs);
    // The same configuration directory is mounted twice, directly and through the collection of
    // directories, so both ways lead to the same entries. The status directory is reached through
    // its collection.
    mount->tunnelConfigDirColl()->tunnelConfigDirIs(configs);
    mount->tunnelStatusDirColl()->tunnelStatusDirIs(statuses);
    auto wrapper = Vorn::make<Vrf::VrfIdMap::NameToIdMapWrapper>("wrapper");
    wrapper->nameToIdMapIs(ids);
    mount->vrfNameToIdMapWrapperIs(wrapper);
    mount->mrouteCounterIndexToTunnelCounterKeyTableIs(binding);
    // The encapsulation status and the counter key map are mounted per address family; this demo
    // fills IPv4 only.
    mount->afMount(Nivo::AddressFamily::ipv4)->mvpnTunnelEncapStatusIs(encap);
    mount->afMount(Nivo::AddressFamily::ipv4)->mrouteCounterKeyMapTableIs(keyMap);
  }

  // A VRF with an MVPN interface, a route on `tree`, the route's table entry over `tunnel` and its counter index.
  void vrf(int id, char const *name, char const *group, char const *tree, std::uint64_t tunnel, std::uint64_t index) {
    // The two maps are inverse to each other and must agree: VRF 1 is "red" in one, and "red" is 1
    // in the other.
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(id), name));
    ids->vrfNameToIdIs(L3::VrfName(name), VrfId(id));
    // The interface name follows from the VRF id: VRF 1 gets Vlan101 and VRF 2 gets Vlan102.
    intf->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(VrfId(id), Nivo::IntfId(fmt::format("Vlan{}", 100 + id))));
    Routing::Multicast::MvpnRouteKey const key(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr(group));
    encap->vrfStatusIs(VrfId(id))->encapTunnelIs(key, Routing::Multicast::MvpnEncapTunnel(MulticastTreeId(tree)));
    // The change set is installed in the local status and watched by a handler, which the map of
    // marks keeps alive.
    auto cs = Vorn::make<Fanorel::DirtyChangeSet>();
    ls->afStatus(Nivo::AddressFamily::ipv4)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName(name), cs);
    marks.emplace(name, Vorn::make<VrfMarks>(cs, name));
    Routing::Multicast::Fib::IpGenRouteKey const route(key.source, key.group);
    Fanorel::DedupTVList::Entries e;
    // The route records its tunnel together with version 1. When tunnel Y's status later goes to
    // version 2, the blue route holds an older version than the status.
    e.emplace(mpls(tunnel), 1);
    ls->afStatus(Nivo::AddressFamily::ipv4)
        ->mrouteTableCollIs()
        ->vrfMrouteTableIs(L3::VrfName(name))
        ->mrouteIs(route)
        ->tunVersionInitIs(dedup->dedup(e));
    // The counter key combines the VRF id with the route, so equal routes in two VRFs would still
    // have separate counters.
    keyMap->mrouteCounterKeyMapEntryIs(Routing::Multicast::MrouteCounterKeyMapEntry(
        Routing::Multicast::MrouteCounterKey(static_cast<std::uint32_t>(id), route),
        FlexCounters::CounterIndex(index)));
  }

  // Prints the mapper's three maps, then the tunnel configurations and counter bindings. A tunnel
  // that is no longer used can still appear here, with its deletion mark set.
  void show() const {
    auto const &m = *ls->mvpnMapper();
    fmt::print("  mapper ready: {}\n", m.ready());
    for (auto const &[t, v] : m.treeIdToVrfIdColl()) fmt::print("  tree {} used by VRF {}\n", t, v);
    for (auto const &[t, c] : m.tunnelIdToTreeIdCollColl()) {
      std::string trees;
      for (auto const &tree : c->keyColl()) trees += " " + tree.stringValue();
      fmt::print("  tunnel {} realises{}\n", t, trees);
    }
    for (auto const &[k, t] : m.routeKeyToTunnelIdColl())
      fmt::print("  VRF {} route {} -> tunnel {}\n", k.vrfId, k.routeKey.group, t);
    for (auto const &[id, c] : configs->config())
      fmt::print("  configuration of tunnel {}: markedForDeletion {}\n", id.mpls().value(), c->markedForDeletion());
    for (auto it = binding->counterKeyMapEntryIter(); !it.atEnd(); ++it)
      fmt::print("  counter {} bound to tunnel counter key {}\n", it->key, it->value.tunnelCounterKey);
  }
};

}  // namespace

// Runs the steps in a fixed order, since each one builds on the state the last one left. An unmet
// expectation is printed and counted, and the run goes on.
int runMvpnDemo() {
  Tumo::eventLoop().resetForTest();
  int failures = 0;
  auto expect = [&](bool ok, char const *what) {
    if (!ok) {
      fmt::print("  UNEXPECTED: {}\n", what);
      ++failures;
    }
  };
  {
    // The world lives in an inner block so that it and the service are gone before the event loop
    // is reset at the end. The service is declared later than the world and is therefore destroyed
    // first.
    World w;
    w.rib->entryIs(MulticastTreeId("TX"), TableId(X));
    w.rib->entryIs(MulticastTreeId("TY"), TableId(Y));
    w.vrf(1, "red", "239.1.1.1", "TX", X, 501);
    w.vrf(2, "blue", "239.2.2.2", "TY", Y, 502);
    auto service = Fanorel::MplsService::MplsServiceIs(w.mount, w.ls);
    Tumo::eventLoop().runUntilIdle();
    fmt::print("MPLS service up: maps, configurations, bindings\n");
    w.show();
    // One binding per VRF, for counter indexes 501 and 502.
    expect(w.binding->counterKeyMapEntryCount() == 2, "two bindings");

    fmt::print("tunnel Y's status version moves on\n");
    w.statuses->tunnelStatusIs(mpls(Y))->versionIs(2);
    // The counters are never cleared, so exactly one mark for blue also shows that starting the
    // service marked nothing. The loop isn't run before this check, as the marks arrive during the
    // version change itself.
    expect(w.marks.at("blue")->marks == 1 && w.marks.at("red")->marks == 0, "only blue recomputes");

    fmt::print("VRF blue loses its MVPN interface\n");
    w.intf->vrfIntfIdDel(VrfId(2));
    Tumo::eventLoop().runUntilIdle();
    w.show();
    // Blue was the only VRF on tree TY, the one tree of tunnel Y. Without its interface the tunnel
    // has no user, and its configuration is marked, not removed.
    expect(w.configs->mcastTunnelConfig(mpls(Y))->markedForDeletion(), "Y marked");

    fmt::print("the RIB moves tree TY to tunnel X\n");
    w.rib->entryIs(MulticastTreeId("TY"), TableId(X));
    Tumo::eventLoop().runUntilIdle();
    w.show();
    // Tunnel X now carries both TX and TY, so the lookup for Y has to return null.
    expect(!w.ls->mvpnMapper()->tunnelIdToTreeIdColl(TableId(Y)), "Y carries no tree");
    // Blue still has no interface, but red uses TX, and that is enough to keep tunnel X unmarked.
    expect(!w.configs->mcastTunnelConfig(mpls(X))->markedForDeletion(), "X in use");
  }
  Tumo::eventLoop().resetForTest();
  return failures;
}

}  // namespace Example
