#include "GroupDemo.h"

#include <fmt/core.h>

#include <memory>
#include <string>

#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "l2group/McastGroupProgrammer.h"
#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/MrouteBuilderContext.h"
#include "tumo/EventLoop.h"

namespace Example {

namespace {

using Multicast::Group::GroupKey;
using Host = Fanorel::McastGroupRouteHostOf<Fanorel::MiraRoot, Fanorel::MiraRouteDirector,
                                            Fanorel::MrouteBuilderContext>;

void settle() {
  auto &loop = Tumo::eventLoop();
  loop.runUntilIdle();
  loop.advanceTime(2.0);
  loop.runUntilIdle();
}

std::string members(Fanorel::PortVlanSet const &set) {
  std::string out;
  for (auto const &pv : set) out += fmt::format(" {}.{}", pv.port.stringValue(), pv.vlanId().value());
  return out.empty() ? " -" : out;
}

void show(Fanorel::JoinedHost const &host, GroupKey key) {
  auto const rk = Routing::Multicast::Fib::IpGenRouteKey::makeRouteKeyMcastGroup(key);
  auto const table = host.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
  auto const route = table ? table->mroute(rk) : nullptr;
  if (!route) {
    fmt::print("  group ({}, {}): no route\n", key.kind, key.index);
    return;
  }
  fmt::print("  group ({}, {}): version {} accepting VLAN {} noRpf {} oifs{}\n", key.kind, key.index,
             route->version(), route->acceptingVlanId().value(), route->noRpf(),
             route->oifSet() ? members(route->oifSet()->pvSet()) : " -");
  for (auto const &[name, chip] : host.simFabric()->chipColl())
    for (auto const &[handle, r] : chip->simRouteColl())
      if (r->key().sg == rk)
        fmt::print("    {} holds it:{}\n", name,
                   r->simMtableOifSet() ? members(r->simMtableOifSet()->oifSet()->pvSet()) : " -");
  if (auto const a = host.groupResponses()->response(key))
    fmt::print("    answer: success {} multicast id {} request id {} response id {}\n", a->success(), a->multicastId(),
               a->requestId(), a->responseId());
}

}  // namespace

int runGroupDemo() {
  Toggle::overrideIs("McastGroupProgrammerReview", true);
  Fanorel::JoinedHost host("demo/groups");
  Fanorel::AgentInputs in(*host.db(), *host.shm(), *host.intfVlanIds());
  in.vrfIs("default");
  in.routedVlanIs("default", 10);
  in.vlanIs(10, {"Ethernet1", "Ethernet2", "Port-Channel1"});
  in.lagIs("Port-Channel1", {"Ethernet5", "Ethernet6"});
  host.chipIs("Chip0", 0, 4096, {"Ethernet1", "Ethernet2"});
  host.chipIs("Chip1", 1, 4096, {"Ethernet5", "Ethernet6"});
  host.start([](Fanorel::MiraConfig &c) { c.mcastGroupProgrammerBuilderIs(true); });
  settle();

  // The clients' configuration directory, as the group agents publish it.
  auto const clients = Vorn::make<Zel::Dir>("clients");
  auto request = [&](std::string const &client, GroupKey key, std::uint32_t id,
                     std::initializer_list<char const *> ports) {
    auto dir = clients->entityPtr<Zel::Dir>(client);
    if (!dir) {
      dir = Vorn::make<Zel::Dir>(client);
      dir->entityIs(Vorn::make<Multicast::Group::Config>("ClientConfig"));
      clients->entityIs(dir);
    }
    auto r = Vorn::make<Multicast::Group::Request>(key);
    for (char const *p : ports) r->memberIs(Fanorel::PortVlan(Nivo::IntfId(p), Bridging::VlanId(10)));
    r->requestIdIs(id);
    dir->entityPtr<Multicast::Group::Config>("ClientConfig")->requestIs(r);
  };
  GroupKey const shared(1, 100), lagGroup(1, 200), plain(1, 300);
  request("agentA", shared, 1, {"Ethernet1", "Ethernet2"});
  request("agentB", shared, 1, {"Ethernet2"});
  request("agentA", lagGroup, 1, {"Ethernet1", "Port-Channel1"});
  request("agentB", plain, 1, {"Ethernet2"});

  auto programmer = Fanorel::mcastGroupProgrammerFactory("mcastGroupProgrammer");
  programmer->routeHostIs(Vorn::make<Host>(host.miraRoot()));
  auto const sm = programmer->mcastGroupProgrammerSmIs(
      clients, host.groupResponses(), nullptr, host.mrouteTableColl(), nullptr,
      host.config()->miraHelper(Nivo::AddressFamily::ipv4), host.config(), host.localStatus()->dirtyChangeSet());
  settle();
  fmt::print("two clients request three groups on VLAN 10 (one key shared, one with Port-Channel1):\n");
  for (auto k : {shared, lagGroup, plain}) show(host, k);

  clients->entityPtr<Zel::Dir>("agentB")->entityPtr<Multicast::Group::Config>("ClientConfig")->requestDel(shared);
  settle();
  fmt::print("agentB withdraws the shared key: the route stays, built from agentA's request:\n");
  show(host, shared);

  auto const versions = [&] {
    auto const t = host.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
    std::string out;
    for (auto k : {shared, lagGroup, plain})
      out += fmt::format(" ({},{})=v{}", k.kind, k.index,
                         t->mroute(Routing::Multicast::Fib::IpGenRouteKey::makeRouteKeyMcastGroup(k))->version());
    return out;
  };
  std::string const before = versions();
  in.lagMemberIs("Port-Channel1", "Ethernet6", false);
  settle();
  fmt::print("Ethernet6 leaves Port-Channel1: versions{} ->{}\n", before, versions());
  for (auto k : {shared, lagGroup, plain}) show(host, k);

  programmer->mcastGroupProgrammerSmDel();
  settle();
  Toggle::reset();
  return sm ? 0 : 1;
}

}  // namespace Example
