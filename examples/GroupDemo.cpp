/*
 * Shows client group requests becoming multicast routes, first with the synchronous programmer and
 * then with the asynchronous one. In both, clients publish requests in a directory of their own,
 * the group programmer follows these and builds routes through a route host, and answers appear in
 * the host's response collection. The first demo mainly prints, covering a shared key, a
 * withdrawal and a change of a LAG. The second checks answers and the out-LIF table, and restarts
 * the agent while clients and table live on.
 */
#include "GroupDemo.h"

#include <fmt/core.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "chip/SimAsyncFabric.h"
#include "l2group/McastGroupProgrammer.h"
#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "pvset/MiraRouteDirector.h"
#include "programmer/async/AsyncMrouteProgrammer.h"
#include "pvset/MrouteBuilderContext.h"
#include "tumo/EventLoop.h"

namespace Example {

namespace {

using Multicast::Group::GroupKey;
using Host = Fanorel::McastGroupRouteHostOf<Fanorel::MiraRoot, Fanorel::MiraRouteDirector,
                                            Fanorel::MrouteBuilderContext>;

// Work already queued is finished before the clock moves 2 s, and whatever the elapsed time
// triggers is finished before returning, so callers read a settled state.
void settle() {
  auto &loop = Tumo::eventLoop();
  loop.runUntilIdle();
  loop.advanceTime(2.0);
  loop.runUntilIdle();
}

// Each member brings its own leading space and an empty set gives " -", so callers put no space
// before the placeholder.
std::string members(Fanorel::PortVlanSet const &set) {
  std::string out;
  for (auto const &pv : set) out += fmt::format(" {}.{}", pv.port.stringValue(), pv.vlanId().value());
  return out.empty() ? " -" : out;
}

// Converts the group key to the route key under which both the route table and the chips hold it.
// Without a route it stops early and prints neither chips nor an answer.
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

// The return value tells only whether the group state machine was created. The printed routes,
// versions and answers are for the reader and do not affect it.
int runGroupDemo() {
  // Set before the host is built, so everything created below sees it. The override is
  // process-wide and is taken back at the end.
  Toggle::overrideIs("McastGroupProgrammerReview", true);
  Fanorel::JoinedHost host("demo/groups");
  Fanorel::AgentInputs in(*host.db(), *host.shm(), *host.intfVlanIds());
  in.vrfIs("default");
  in.routedVlanIs("default", 10);
  in.vlanIs(10, {"Ethernet1", "Ethernet2", "Port-Channel1"});
  // The LAG's ports sit on Chip1 while Ethernet1 and Ethernet2 sit on Chip0, so a group with
  // Port-Channel1 reaches beyond the first chip.
  in.lagIs("Port-Channel1", {"Ethernet5", "Ethernet6"});
  host.chipIs("Chip0", 0, 4096, {"Ethernet1", "Ethernet2"});
  host.chipIs("Chip1", 1, 4096, {"Ethernet5", "Ethernet6"});
  host.start([](Fanorel::MiraConfig &c) { c.mcastGroupProgrammerBuilderIs(true); });
  settle();

  // The clients' configuration directory, as the group agents publish it.
  auto const clients = Vorn::make<Zel::Dir>("clients");
  // Publishes a request the way a client would. A new client's directory gets its ClientConfig
  // before it is linked into clients, and a request gets its members and id before it is added, so
  // a follower does not see either half filled.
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
  // The first two requests use the same key from different clients, so one route has to serve
  // both. agentB's only member, Ethernet2, is also in agentA's request.
  request("agentA", shared, 1, {"Ethernet1", "Ethernet2"});
  request("agentB", shared, 1, {"Ethernet2"});
  request("agentA", lagGroup, 1, {"Ethernet1", "Port-Channel1"});
  request("agentB", plain, 1, {"Ethernet2"});

  auto programmer = Fanorel::mcastGroupProgrammerFactory("mcastGroupProgrammer");
  // The route host is given first, so the state machine created next already has the means to
  // build routes for the requests waiting in clients.
  programmer->routeHostIs(Vorn::make<Host>(host.miraRoot()));
  // The two nullptr arguments are the out-LIF table and the asynchronous root; AsyncGroupAgent
  // passes real ones in the same places.
  auto const sm = programmer->mcastGroupProgrammerSmIs(
      clients, host.groupResponses(), nullptr, host.mrouteTableColl(), nullptr,
      host.config()->miraHelper(Nivo::AddressFamily::ipv4), host.config(), host.localStatus()->dirtyChangeSet());
  settle();
  fmt::print("two clients request three groups on VLAN 10 (one key shared, one with Port-Channel1):\n");
  for (auto k : {shared, lagGroup, plain}) show(host, k);

  // Only agentB's own request goes. agentA's request for the same key is in another ClientConfig
  // and keeps the route alive.
  clients->entityPtr<Zel::Dir>("agentB")->entityPtr<Multicast::Group::Config>("ClientConfig")->requestDel(shared);
  settle();
  fmt::print("agentB withdraws the shared key: the route stays, built from agentA's request:\n");
  show(host, shared);

  // Dereferences the route of each of the three keys, so it may be called only while all of them
  // are still programmed.
  auto const versions = [&] {
    auto const t = host.mrouteTableColl()->vrfMrouteTable(L3::VrfName("default"));
    std::string out;
    for (auto k : {shared, lagGroup, plain})
      out += fmt::format(" ({},{})=v{}", k.kind, k.index,
                         t->mroute(Routing::Multicast::Fib::IpGenRouteKey::makeRouteKeyMcastGroup(k))->version());
    return out;
  };
  // Taken before the LAG changes. Only lagGroup names Port-Channel1, so comparing versions shows
  // which routes the change touched.
  std::string const before = versions();
  in.lagMemberIs("Port-Channel1", "Ethernet6", false);
  settle();
  fmt::print("Ethernet6 leaves Port-Channel1: versions{} ->{}\n", before, versions());
  for (auto k : {shared, lagGroup, plain}) show(host, k);

  // Removed while the host is still alive, because the machine works on the host's tables and
  // responses; the loop then runs off what the removal queued.
  programmer->mcastGroupProgrammerSmDel();
  settle();
  Toggle::reset();
  return sm ? 0 : 1;
}

}  // namespace Example

// ---------------------------------------------------------------------------------------------
// With the asynchronous programmer.

namespace Example {

namespace {

// One run of the agent: the route computation, the asynchronous programmer on simulated chips and
// the group programmer, all of the process. The clients' directory and the out-LIF table live
// outside it (other agents, shared memory) and outlive it.
class AsyncGroupAgent {
 public:
  // Builds the agent in dependency order and returns only once it has settled, so answers can be
  // read right after construction. The input writer is a local helper; what it wrote stays in the
  // host's database.
  AsyncGroupAgent(Vorn::Ptr<Zel::Dir> const &clients, Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> const &outlifs)
      : host_("demo/asyncGroups") {
    Fanorel::AgentInputs in(*host_.db(), *host_.shm(), *host_.intfVlanIds());
    in.vrfIs("default");
    // Only the computation side is started, as the chips and the programmer of this agent are the
    // asynchronous ones created below.
    host_.startComputation([](Fanorel::MiraConfig &c) { c.mcastGroupProgrammerBuilderIs(true); });
    for (std::uint32_t i = 0; i < 2; ++i) fabric_->chipIs(sim_->chipIs("AsyncChip" + std::to_string(i), i, false));
    sim_->reviewConfigIs()->reviewFreqIs(Fanorel::MrouteReviewFreq::mrouteReviewEnabled);
    // Must come before the group programmer's machine, which is handed this root. Both get the
    // host's response collection.
    async_->rootSmIs(Zel::ActivityFacility::clock(), fabric_, host_.mrouteTableColl(), host_.hwStatus(),
                     host_.intfVlanIds(), sim_->reviewConfig(),
                     Vorn::make<Fanorel::AsyncMrouteRootSm::PimIntfStatus>("pimIntfStatus"), host_.groupResponses());
    groups_->routeHostIs(Vorn::make<Host>(host_.miraRoot()));
    groups_->mcastGroupProgrammerSmIs(clients, host_.groupResponses(), outlifs, host_.mrouteTableColl(),
                                      async_->rootSm(), host_.config()->miraHelper(Nivo::AddressFamily::ipv4),
                                      host_.config(), host_.localStatus()->dirtyChangeSet());
    settle();
  }
  // The reverse of construction: the group machine was given the asynchronous root, so it has to
  // go first.
  ~AsyncGroupAgent() {
    groups_->mcastGroupProgrammerSmDel();
    async_->rootSmDel();
  }
  // The chips finish what they were given.
  void settle() {
    // A completed transaction can lead to new work and so to new transactions, hence several
    // rounds of running the loop and completing what the chips hold. The run after the last round
    // handles the final completions.
    for (int i = 0; i < 3; ++i) {
      Tumo::eventLoop().runUntilIdle();
      for (auto const &[name, chip] : sim_->chipColl()) chip->doSetAllOifSetXacts(Tumo::XactResult::success);
    }
    Tumo::eventLoop().runUntilIdle();
  }
  // The process dies: nothing it programmed or published is taken back.
  void kill() { groups_->mcastGroupProgrammerSm()->testKillIs(true); }
  // Prints the group's answer; whether it answers request `requestId` (0: no answer expected).
  bool showAnswer(GroupKey key, std::uint32_t requestId) const {
    auto const a = host_.groupResponses()->response(key);
    if (!a) {
      fmt::print("  group ({}, {}): no answer\n", key.kind, key.index);
      return requestId == 0;
    }
    fmt::print("  group ({}, {}): success {} multicast id {} request id {} response id {}\n", key.kind, key.index,
               a->success(), a->multicastId(), a->requestId(), a->responseId());
    return a->success() && a->requestId() == requestId;
  }

 private:
  // As the first member it is destroyed last, after the programmers that were given its tables.
  Fanorel::JoinedHost host_;
  Vorn::Ptr<Fanorel::SimAsyncFabric> sim_ = Fanorel::simAsyncFabricFactory("simAsync");
  Vorn::Ptr<Fanorel::AsyncFabric> fabric_ = Fanorel::AsyncFabric::AsyncFabricIs("asyncFabric");
  Vorn::Ptr<Fanorel::AsyncMrouteProgrammer> async_ = Fanorel::asyncMrouteProgrammerFactory("asyncMrouteProgrammer");
  Vorn::Ptr<Fanorel::McastGroupProgrammer> groups_ = Fanorel::mcastGroupProgrammerFactory("mcastGroupProgrammer");
};

using OutlifTable = std::map<std::uint32_t, std::set<std::uint16_t>>;

// Prints the table and tells whether it holds what the step expects.
bool showOutlifs(Pelgar::Multicast::McastOutlifSetStatus const &t, OutlifTable const &expected) {
  // Copied into ordered containers, so neither the output nor the comparison depends on the
  // table's own order. An out-LIF whose set is empty gets no entry and counts as absent.
  OutlifTable sorted;
  for (auto const &[o, set] : t.groupKeySetColl())
    for (auto i : set->groupKeyColl()) sorted[o].insert(i);
  fmt::print("  out-LIF table:");
  if (sorted.empty()) fmt::print(" empty");
  for (auto const &[o, indexes] : sorted) {
    fmt::print(" {:#x}={{", o);
    char const *sep = "";
    for (auto i : indexes) {
      fmt::print("{}{}", sep, i);
      sep = ",";
    }
    fmt::print("}}");
  }
  fmt::print("\n");
  if (sorted != expected) fmt::print("  unexpected: the out-LIF table differs from what this step should give\n");
  return sorted == expected;
}

}  // namespace

// Returns 0 only if the answers and the out-LIF table match at each step. showAnswer() and
// showOutlifs() are called to the left of ok, so they print even after an earlier mismatch.
int runAsyncGroupDemo() {
  Toggle::overrideIs("McastGroupProgrammerReview", true);
  // Created outside the agent, like the out-LIF table below, so that both survive its death and
  // meet the second instance.
  auto const clients = Vorn::make<Zel::Dir>("clients");
  auto const outlifs = Vorn::make<Pelgar::Multicast::McastOutlifSetStatus>("mcastOutlifSetStatus");
  auto request = [&](std::string const &client, GroupKey key, std::uint32_t id,
                     std::initializer_list<std::pair<char const *, std::uint32_t>> members) {
    auto dir = clients->entityPtr<Zel::Dir>(client);
    if (!dir) {
      dir = Vorn::make<Zel::Dir>(client);
      dir->entityIs(Vorn::make<Multicast::Group::Config>("ClientConfig"));
      clients->entityIs(dir);
    }
    auto r = Vorn::make<Multicast::Group::Request>(key);
    // For these groups the number paired with the port is an out-LIF, not a VLAN as in the first
    // demo.
    for (auto const &[port, outlif] : members) r->memberIs(Fanorel::PortVlan(Nivo::IntfId(port), outlif));
    r->requestIdIs(id);
    dir->entityPtr<Multicast::Group::Config>("ClientConfig")->requestIs(r);
  };
  GroupKey const red(21, 1), blue(21, 2);
  request("agentA", red, 1, {{"Ethernet1", 0x10001}, {"Ethernet2", 0x10002}});
  request("agentB", blue, 1, {{"Ethernet2", 0x10002}, {"Ethernet3", 0x10003}});

  auto agent = std::make_unique<AsyncGroupAgent>(clients, outlifs);
  fmt::print("two clients request kind-21 groups on out-LIFs; the asynchronous programmer answers:\n");
  bool ok = agent->showAnswer(red, 1);
  ok = agent->showAnswer(blue, 1) && ok;
  // The table lists group indexes by out-LIF. Red (index 1) uses 0x10001 and 0x10002, blue (index
  // 2) uses 0x10002 and 0x10003, so 0x10002 holds both.
  ok = showOutlifs(*outlifs, {{0x10001, {1}}, {0x10002, {1, 2}}, {0x10003, {2}}}) && ok;

  // Same client and key with a new id: this takes the place of request 1, and the answer must
  // carry id 2 to count.
  request("agentA", red, 2, {{"Ethernet1", 0x10001}, {"Ethernet4", 0x10004}});
  agent->settle();
  fmt::print("group (21, 1) moves from out-LIF 0x10002 to 0x10004: only 0x10002 loses index 1:\n");
  ok = agent->showAnswer(red, 2) && ok;
  // Index 1 has left 0x10002, where blue's index 2 must remain, and has appeared under 0x10004.
  // The same value is used again after the kill to show that nothing changed.
  OutlifTable const moved{{0x10001, {1}}, {0x10002, {2}}, {0x10003, {2}}, {0x10004, {1}}};
  ok = showOutlifs(*outlifs, moved) && ok;

  agent->kill();
  agent.reset();
  fmt::print("the agent dies (testKill): the shared-memory table stays as it was:\n");
  ok = showOutlifs(*outlifs, moved) && ok;
  // Withdrawn while no agent runs, so no one sees the deletion. The next agent can only notice it
  // by comparing the table with the requests still present.
  clients->entityPtr<Zel::Dir>("agentB")->entityPtr<Multicast::Group::Config>("ClientConfig")->requestDel(blue);
  agent = std::make_unique<AsyncGroupAgent>(clients, outlifs);
  fmt::print("agentB withdrew group (21, 2) meanwhile; the restarted agent reconciles the table:\n");
  // The response collection belonged to the old host, so this answer has to be produced anew by
  // the restarted agent from agentA's unchanged request.
  ok = agent->showAnswer(red, 2) && ok;
  ok = agent->showAnswer(blue, 0) && ok;
  // Index 2 has no request behind it any more, so 0x10002 and 0x10003 vanish, while red's entries
  // under 0x10001 and 0x10004 stay.
  ok = showOutlifs(*outlifs, {{0x10001, {1}}, {0x10004, {1}}}) && ok;
  // Destroyed before the toggle is reset, so the override stays in force for as long as the agent
  // exists.
  agent.reset();
  Toggle::reset();
  return ok ? 0 : 1;
}

}  // namespace Example
