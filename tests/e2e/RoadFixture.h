#pragma once
// The fixture of the whole-road tests: a joined host (both roles in one process on one
// route-table collection) with three simulated chips, the other agents' state published through
// AgentInputs, and the checks a user of the switch would make: what each chip holds against
// what the route tables say, its output sets and free entries against what its routes use, the
// hardware route status and the failure counters against the chips, the tables against a full
// recomputation, and the shared-memory tables against the route tables. The tables are those of
// every family the host routes (IPv4 alone by default; `ipv6 = true` before startDefault adds
// IPv6 with the merged unknown-multicast flood sets), and the chips synchronous or, with
// `programming` asynchronous, asynchronous ones. The prefix routes of the PIM interface status
// are on every synchronous chip too, on their interface's internal VLAN.
//
// The default scenario: VRF default routes VLANs 10, 20 and 30.
//   VLAN 10  Ethernet1                    (the sources' VLAN)
//   VLAN 20  Ethernet2, Ethernet3, Port-Channel1 (members Ethernet5, Ethernet6)
//   VLAN 30  Ethernet4, Ethernet7, Ethernet8; snooping: 239.1.1.1 on Ethernet7, mrouter Ethernet8
// Chip0 holds Ethernet1-3, Chip1 Ethernet4-6, Chip2 Ethernet7-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bidir/BidirStatusRead.h"
#include "host/AgentInputs.h"
#include "host/JoinedHost.h"
#include "log/Recorder.h"
#include "log/Toggle.h"
#include "mira/Mira.h"
#include "mira/MiraL2.h"
#include "mira/MiraRoot.h"
#include "mira/RpfFailureSocket.h"
#include "programmer/common/MrouteLog.h"
#include "tumo/EventLoop.h"

namespace E2e {

using Fanorel::AgentInputs;
using Fanorel::JoinedHost;
using Fanorel::SimAsyncSwitchChip;
using Fanorel::SimSwitchChip;
using Af = Nivo::AddressFamily;
using Programming = JoinedHost::Programming;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::MfibAppType;

inline IpGenRouteKey sg(std::string const &source, std::string const &group) {
  return IpGenRouteKey(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group));
}

// Members of a set as "port.vlan" texts, sorted.
inline std::set<std::string> members(Fanorel::PortVlanSet const &set) {
  std::set<std::string> out;
  for (auto const &pv : set) out.insert(fmt::format("{}.{}", pv.port.stringValue(), pv.vlanId().value()));
  return out;
}

// One hardware route as a chip holds it, or as the tables say a chip must hold it.
struct ChipRoute {
  std::set<std::string> members;
  bool activated = true;
  bool operator==(ChipRoute const &) const = default;
};
// (route key text, accepting VLAN) -> route.
using ChipRoutes = std::map<std::pair<std::string, std::uint16_t>, ChipRoute>;

// Whether the route computation is attached to the route state (routes get output sets). The
// scenarios that need it skip with this text while it is not.
inline constexpr char const *noComputation =
    "the route computation is not attached to the per-VRF route state yet: reviewed routes get no output set";

class RoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    Toggle::reset();
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(true);
    Fanorel::MrouteLog::resetForTest();
    Log::stderrIs(false);
    auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
    host = std::make_unique<JoinedHost>(std::string("e2e/") + info->test_suite_name() + "." + info->name());
    in = std::make_unique<AgentInputs>(*host->db(), *host->shm(), *host->intfVlanIds());
  }
  void TearDown() override {
    in.reset();
    host.reset();
    Fanorel::RpfFailureSocket::noFastdropsIsForTest(false);
    Toggle::reset();
    Log::stderrIs(true);
    Tumo::eventLoop().resetForTest();
  }

  // The default scenario's bridging state, chips and VRF (in each family the host routes), then
  // both sides started. Asynchronous chips have no room limit.
  void startDefault(std::uint32_t routesPerChip = 4096,
                    std::function<void(Fanorel::MiraConfig &)> const &configure = {}) {
    host->ipv6Is(ipv6);
    host->programmingIs(programming);
    for (Af af : host->families()) in->vrfIs("default", af);
    for (std::uint16_t v : {10, 20, 30}) in->routedVlanIs("default", v);
    in->vlanIs(10, {"Ethernet1"});
    in->vlanIs(20, {"Ethernet2", "Ethernet3", "Port-Channel1"});
    in->lagIs("Port-Channel1", {"Ethernet5", "Ethernet6"});
    in->vlanIs(30, {"Ethernet4", "Ethernet7", "Ethernet8"});
    in->snoopedMemberIs(30, "239.1.1.1", "Ethernet7", true);
    in->mrouterPortIs(30, "Ethernet8", true);
    if (programming == Programming::synchronous) {
      chips.push_back(host->chipIs("Chip0", 0, routesPerChip, {"Ethernet1", "Ethernet2", "Ethernet3"}));
      chips.push_back(host->chipIs("Chip1", 1, routesPerChip, {"Ethernet4", "Ethernet5", "Ethernet6"}));
      chips.push_back(host->chipIs("Chip2", 2, routesPerChip, {"Ethernet7", "Ethernet8"}));
    } else {
      for (std::uint32_t i = 0; i < 3; ++i) asyncChips.push_back(host->asyncChipIs(fmt::format("Chip{}", i), i));
    }
    host->start(configure);
  }

  // A quiet period: everything due runs, the programmers' review timers included.
  void settle(double seconds = 2.0) {
    auto &loop = Tumo::eventLoop();
    loop.runUntilIdle();
    loop.advanceTime(seconds);
    loop.runUntilIdle();
  }

  Vorn::Ptr<Fanorel::MrouteTable> table(char const *vrf = "default", Af af = Af::ipv4) const {
    auto const coll = host->mrouteTableColl(af);
    return coll ? coll->vrfMrouteTable(L3::VrfName(vrf)) : nullptr;
  }
  // The route of the key's family.
  Vorn::Ptr<Fanorel::Mroute> route(IpGenRouteKey const &key, char const *vrf = "default") const {
    auto const t = table(vrf, key.af() == Af::ipv6 ? Af::ipv6 : Af::ipv4);
    return t ? t->mroute(key) : nullptr;
  }
  // True once a reviewed route carries an output set.
  bool computed(IpGenRouteKey const &key, char const *vrf = "default") const {
    auto const r = route(key, vrf);
    return r && r->version() > 0 && r->oifSet();
  }
  std::set<std::string> oifs(IpGenRouteKey const &key, char const *vrf = "default") const {
    auto const r = route(key, vrf);
    return r && r->oifSet() ? members(r->oifSet()->pvSet()) : std::set<std::string>{};
  }

  // The IPv4 VRF tables and the flood-set table (VRF name empty), as the programmer keeps them.
  std::vector<std::pair<L3::VrfName, Vorn::Ptr<Fanorel::MrouteTable>>> tables() const {
    std::vector<std::pair<L3::VrfName, Vorn::Ptr<Fanorel::MrouteTable>>> out;
    auto const coll = host->mrouteTableColl();
    for (auto const &[vrf, t] : coll->vrfMrouteTable()) out.emplace_back(vrf, t);
    if (auto const &l2 = coll->l2FloodsetTable()) out.emplace_back(L3::VrfName(""), l2);
    return out;
  }

  // One table a programmer programs, with the status it writes and the routes it holds as failed.
  struct Programmed {
    std::string coll;  // "ipv4", "ipv6" or "merged"
    L3::VrfName vrf;   // empty: the flood-set table
    Vorn::Ptr<Fanorel::MrouteTable> table;
    Vorn::Ptr<Fanorel::MrouteTableColl const> tables;
    Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status;
    bool hasProgrammer = false;
    std::set<IpGenRouteKey> failed;  // the programmer's failed routes
  };
  std::vector<Programmed> programmed() const {
    std::vector<Programmed> out;
    auto add = [&](std::string const &name, Vorn::Ptr<Fanorel::MrouteTableColl> const &coll, auto const &status,
                   Fanorel::MrouteProgrammer const *sync, Fanorel::AsyncMrouteProgrammer const *async) {
      if (!coll) return;
      auto one = [&](L3::VrfName const &vrf, Vorn::Ptr<Fanorel::MrouteTable> const &t) {
        Programmed p{name, vrf, t, coll, status, false, {}};
        if (auto const *root = sync ? sync->rootSm() : nullptr; root && root->mrouteSm(vrf)) {
          p.hasProgrammer = true;
          for (auto const &[k, f] : root->mrouteSm(vrf)->failedMrouteColl()) p.failed.insert(k);
        }
        if (auto const *root = async ? async->rootSm() : nullptr; root && root->asyncMrouteSm(vrf)) {
          p.hasProgrammer = true;
          for (auto const &[k, f] : root->asyncMrouteSm(vrf)->failedMrouteColl()) p.failed.insert(k);
        }
        out.push_back(std::move(p));
      };
      for (auto const &[vrf, t] : coll->vrfMrouteTable()) one(vrf, t);
      if (auto const &l2 = coll->l2FloodsetTable()) one(L3::VrfName(""), l2);
    };
    for (Af af : host->families())
      add(Zel::enumText(af), host->mrouteTableColl(af), host->hwStatus(af), host->programmer(af).get(),
          host->asyncProgrammer(af).get());
    add("merged", host->mergedColl(), host->mergedHwStatus(), host->mergedProgrammer().get(),
        host->mergedAsyncProgrammer().get());
    return out;
  }
  // The driver's chip gets room for `routes` routes and says so, as a driver that frees room does.
  static void roomIs(SimSwitchChip &chip, std::uint32_t routes) {
    chip.routeTotalIs(routes);
    if (chip.simRouteCount() < routes) chip.mrouteTcamFreeIs(true);
  }

  // The chip's routes of the VRF tables ((S,G) keys), and those of the flood-set table.
  static std::size_t sgRoutes(SimSwitchChip const &chip) {
    std::size_t n = 0;
    for (auto const &[handle, r] : chip.simRouteColl())
      if (r->key().sg.kind() == Routing::Multicast::Fib::RouteKeyType::mroute) ++n;
    return n;
  }
  static std::size_t floodsetRoutes(SimSwitchChip const &chip) { return chip.simRouteCount() - sgRoutes(chip); }

  static ChipRoutes held(SimSwitchChip const &chip) {
    ChipRoutes out;
    for (auto const &[handle, r] : chip.simRouteColl()) {
      ChipRoute cr;
      if (auto const &set = r->simMtableOifSet()) cr.members = members(set->oifSet()->pvSet());
      cr.activated = r->activated();
      out[{r->key().sg.pretty(), r->key().vlanId.value()}] = cr;
    }
    return out;
  }
  // What an asynchronous chip holds as routes: each (S,G) handle's key and VLAN, with the output
  // set of the transaction its ingress waits behind. The asynchronous programmer installs a
  // route by its transactions (it activates none), and an L2 key as an output set of the chip.
  static ChipRoutes held(SimAsyncSwitchChip const &chip) {
    ChipRoutes out;
    for (auto const &[handle, srh] : chip.inUseRouteHandle()) {
      if (srh.routeKey.kind() != Routing::Multicast::Fib::RouteKeyType::mroute) continue;
      ChipRoute cr;
      if (auto const x = chip.routeHandleXact(handle)) {
        auto const blocking = chip.blockingOifSetXactId(Fanorel::IngressXactId(x->id()));
        for (auto const &[set, sim] : chip.inUseOifSet())
          if (sim.ptr && sim.ptr->id() == blocking && set) cr.members = members(set->pvSet());
      }
      out[{srh.routeKey.pretty(), srh.vlan}] = cr;
    }
    return out;
  }
  // What one chip holds for one key, by accepting VLAN.
  ChipRoutes held(SimSwitchChip const &chip, IpGenRouteKey const &key) const {
    ChipRoutes out;
    for (auto const &[k, r] : held(chip))
      if (k.first == key.pretty()) out[k] = r;
    return out;
  }

  // What every chip must hold for the route tables: per route its main route on the accepting
  // VLAN and its side routes; the keys of failed routes (hardware status flags set) apart. The
  // prefix routes of the PIM interface status that are not waiting for room are on every
  // synchronous chip as activated routes without output set.
  struct Expected {
    ChipRoutes routes;
    std::set<std::string> failedKeys;                               // what chips may lack
    std::map<std::string, std::vector<IpGenRouteKey>> failedByVrf;  // what the programmers must hold
    std::set<Fanorel::OifSet const *> sets;                         // the output sets routes use
    std::set<Fanorel::OifSet const *> firstChipSets;                // asynchronous: L2 keys programmed with ingress
  };
  // A subnet's route to a group prefix: the route programmers leave it to the prefix-route
  // machines, which program it from the interface's prefix request.
  static bool prefixRoute(IpGenRouteKey const &key) {
    return key.kind() == Routing::Multicast::Fib::mroute_ && !key.group().isHost() && key.source().len() != 0;
  }
  Expected expected() const {
    Expected e;
    for (auto const &p : programmed()) {
      auto const vs = p.status->vrfStatus(p.vrf);
      for (auto const &[key, r] : p.table->mroute()) {
        if (r->version() == 0 || !r->oifSet() || prefixRoute(key) ||
            p.tables->skipProgrammingRouteKeyTypesHas(key.kind()))
          continue;
        auto const rs = vs ? vs->route(key) : nullptr;
        if (rs && rs->hwFlags().value() != 0) {
          e.failedKeys.insert(key.pretty());
          e.failedByVrf[p.coll + " " + p.vrf.value()].push_back(key);
          continue;
        }
        auto add = [&](std::uint16_t vlan, Fanorel::Mroute::OifSetPtr const &set) {
          if (!set) return;
          // The asynchronous programmer gives an L2 key that needs ingress to the first chip only.
          bool const l2 = key.kind() != Routing::Multicast::Fib::mroute_;
          (l2 && !asyncChips.empty() && asyncChips.front()->needIngressProgramming(key.kind()) ? e.firstChipSets
                                                                                               : e.sets)
              .insert(set.get());
          if (key.kind() == Routing::Multicast::Fib::mroute_ || asyncChips.empty())
            e.routes[{key.pretty(), vlan}] = ChipRoute{members(set->pvSet()), true};
        };
        add(r->acceptingVlanIdValue(), r->oifSet());
        if (r->notifyingVlanIdValue()) add(r->notifyingVlanIdValue(), r->notifyOifSet());
        if (r->staticFastdropVlanIdValue()) add(r->staticFastdropVlanIdValue(), r->staticFastdropOifSet());
        if (r->frrVlanIdValue()) add(r->frrVlanIdValue(), r->frrOifSet());
        for (auto const &[vlan, set] : r->fastdrop()) add(vlan, set);
      }
    }
    for (auto const &p : expectedPrefixRoutes()) e.routes[{prefixKey(p.prefix).pretty(), p.vlan}] = ChipRoute{{}, true};
    return e;
  }
  // The prefix routes the synchronous chips must hold: every route of the IPv4 PIM interface
  // status on an interface with an internal VLAN, but those waiting for room.
  struct PrefixOnChips {
    Nivo::IntfId intf;
    Nivo::IpGenPrefix prefix;
    std::uint16_t vlan;
  };
  std::vector<PrefixOnChips> expectedPrefixRoutes() const {
    std::vector<PrefixOnChips> out;
    auto const &sm = host->prefixProgrammer();
    if (!sm) return out;
    for (auto const &[intf, is] : host->pimIntfStatus()->intfStatus()) {
      auto const vlan = host->intfVlanIds()->intfIdToVlanId(intf).value();
      for (auto const &[pfx, info] : is->route())
        if (vlan && !sm->unprogrammedRoute().has({pfx, intf})) out.push_back({intf, pfx, vlan});
    }
    return out;
  }
  static IpGenRouteKey prefixKey(Nivo::IpGenPrefix const &pfx) {
    return IpGenRouteKey(pfx, Routing::Multicast::Fib::PimIntf::PrefixRouteInfo::prefixGroup(pfx.af()));
  }
  // Every mismatch between the prefix mroute status and the prefix routes the chips must hold.
  std::vector<std::string> prefixStatusMismatches() const {
    std::vector<std::string> out;
    if (!host->prefixProgrammer()) return out;
    std::set<std::string> want, got;
    for (auto const &p : expectedPrefixRoutes()) want.insert(fmt::format("{} {}", p.intf.stringValue(), p.prefix));
    for (auto const &[r, on] : host->prefixStatus()->route())
      got.insert(fmt::format("{} {}", r.intfId.stringValue(), r.prefix));
    for (auto const &w : want)
      if (!got.count(w)) out.push_back(fmt::format("prefix route {} on the chips is not in the prefix status", w));
    for (auto const &g : got)
      if (!want.count(g)) out.push_back(fmt::format("prefix status holds {}, which no chip must hold", g));
    return out;
  }

  // Every chip whose output sets alive are not exactly the sets its routes use, or whose free
  // entries are not its capacity less theirs: a set no route uses is lost to the chip.
  std::vector<std::string> outputSetMismatches() const {
    std::vector<std::string> out;
    for (auto const &chip : chips) {
      std::set<SimSwitchChip::SimMtableOifSet const *> used;
      std::uint64_t entries = 0;
      for (auto const &[handle, r] : chip->simRouteColl())
        if (auto const set = r->simMtableOifSet(); set && used.insert(set.get()).second) entries += set->portCount();
      if (chip->simMtableOifSetCount() != used.size() || chip->pvNumFree() + entries != chip->pvTotal())
        out.push_back(fmt::format("{}: {} output sets alive, {} of {} entries free; its routes use {} sets, {} entries",
                                  chip->name(), chip->simMtableOifSetCount(), chip->pvNumFree(), chip->pvTotal(),
                                  used.size(), entries));
    }
    return out;
  }

  // Every mismatch between the chips (routes and output sets), the hardware status, the failure
  // counters and the route tables, as texts (empty: all agree).
  std::vector<std::string> roadMismatches() const {
    std::vector<std::string> out;
    auto const e = expected();
    auto compare = [&](std::string const &name, ChipRoutes got, ChipRoutes const &want) {
      for (auto it = got.begin(); it != got.end();)
        it = e.failedKeys.count(it->first.first) ? got.erase(it) : std::next(it);
      for (auto const &[k, r] : want) {
        auto const g = got.find(k);
        if (g == got.end())
          out.push_back(fmt::format("{}: missing {} on VLAN {}", name, k.first, k.second));
        else if (!(g->second == r))
          out.push_back(fmt::format("{}: {} on VLAN {} holds {{{}}}{}, the table says {{{}}}", name, k.first, k.second,
                                    fmt::join(g->second.members, " "), g->second.activated ? "" : " (inactive)",
                                    fmt::join(r.members, " ")));
      }
      for (auto const &[k, r] : got)
        if (!want.count(k)) out.push_back(fmt::format("{}: left over {} on VLAN {}", name, k.first, k.second));
    };
    for (auto const &chip : chips) {
      compare(chip->name(), held(*chip), e.routes);
      if (chip->simRouteCount() != held(*chip).size())
        out.push_back(fmt::format("{}: {} routes for {} keys: a key is on the chip twice", chip->name(),
                                  chip->simRouteCount(), held(*chip).size()));
    }
    for (auto const &chip : asyncChips) {
      compare(chip->name(), held(*chip), e.routes);
      // Its output sets in use are exactly those of the routes and L2 keys it holds.
      std::set<Fanorel::OifSet const *> used;
      for (auto const &[set, sim] : chip->inUseOifSet()) used.insert(set.get());
      auto want = e.sets;
      if (chip == asyncChips.front()) want.insert(e.firstChipSets.begin(), e.firstChipSets.end());
      if (used != want)
        out.push_back(fmt::format("{}: {} output sets in use, the tables' routes use {}", chip->name(), used.size(),
                                  want.size()));
    }
    auto const sets = outputSetMismatches();
    out.insert(out.end(), sets.begin(), sets.end());
    auto const prefixes = prefixStatusMismatches();
    out.insert(out.end(), prefixes.begin(), prefixes.end());
    // Failure counters: per VRF the status count is the programmer's failed collection, and a
    // route with status flags is in it.
    bool anyFull = false;
    for (auto const &p : programmed()) {
      auto const vs = p.status->vrfStatus(p.vrf);
      if (vs && vs->failedMroutes() != p.failed.size())
        out.push_back(fmt::format("{} VRF {}: status counts {} failed routes, the programmer holds {}", p.coll, p.vrf,
                                  vs->failedMroutes(), p.failed.size()));
      auto const failedHere = e.failedByVrf.find(p.coll + " " + p.vrf.value());
      if (p.hasProgrammer && failedHere != e.failedByVrf.end())
        for (auto const &k : failedHere->second)
          if (!p.failed.count(k))
            out.push_back(
                fmt::format("{} VRF {}: {} has failure flags but is not a failed route", p.coll, p.vrf, k.pretty()));
      anyFull = anyFull || p.status->hwResourceFull();
    }
    // A route fails for want of room only: some chip is full while one is failed.
    bool const someChipFull =
        std::any_of(chips.begin(), chips.end(), [](auto const &c) { return c->simRouteCount() >= c->routeTotal(); });
    if (!e.failedKeys.empty() && !someChipFull && asyncChips.empty())
      out.push_back(fmt::format("{} failed routes while every chip has room", e.failedKeys.size()));
    if (anyFull != !e.failedKeys.empty())
      out.push_back(fmt::format("resource full {} with {} failed routes", anyFull, e.failedKeys.size()));
    return out;
  }

  // Every mismatch between the shared-memory route configuration of the VRFs (with the output
  // sets its entries name) and the route tables.
  std::vector<std::string> sharedMemoryMismatches() const {
    std::vector<std::string> out;
    // IPv4 only: the programmer service publishes no IPv6 route tables.
    auto const &mount = *host->services()->mount();
    for (Af af : {Af::ipv4}) {
      auto const l3 = mount.afMount(af)->l3MrouteConfig();
      for (auto const &[vrf, t] : host->mrouteTableColl(af)->vrfMrouteTable()) {
        auto const config = l3->vrfConfig(Pelgar::Multicast::Fib::MfibVrfName(vrf));
        std::size_t published = 0;
        for (auto const &[key, r] : t->mroute()) {
          if (r->version() == 0 || !r->oifSet()) continue;
          ++published;
          if (!config || !config->routeHas(key)) {
            out.push_back(fmt::format("VRF {}: {} not in shared memory", vrf, key.pretty()));
            continue;
          }
          auto const entry = config->route(key);
          auto const set = mount.oifSetConfig()->oifSet(entry.oifSetId);
          if (entry.version != r->version() || entry.acceptingVlanId != r->acceptingVlanIdValue() || !set ||
              members(set->members()) != members(r->oifSet()->pvSet()))
            out.push_back(fmt::format("VRF {}: {} in shared memory is version {} on VLAN {} with set #{}", vrf,
                                      key.pretty(), entry.version, entry.acceptingVlanId, entry.oifSetId));
        }
        if (config && config->routeCount() != published)
          out.push_back(
              fmt::format("VRF {}: {} entries in shared memory for {} routes", vrf, config->routeCount(), published));
      }
    }
    return out;
  }

  // What a bidirectional group chip holds: "<vrf> <range>" of each handle in use.
  static std::set<std::string> heldRanges(Fanorel::SimBidirGroupChip const &chip) {
    std::set<std::string> out;
    for (auto const &op : chip.opLog().of("doAddBidirGroup")) {
      Fanorel::RouteHandle const h(static_cast<std::uint32_t>(std::stoul(op.result)));
      if (!h.isNull() && chip.handle(h)) out.insert(fmt::format("{} {}", op.arg("vrfName"), op.arg("prefix")));
    }
    return out;
  }
  // What a designated-forwarder chip holds: VLAN -> the bitmap of the VLAN's last stored add.
  static std::map<std::uint16_t, std::string> heldProfiles(Fanorel::SimBidirDfChip const &chip) {
    std::map<std::uint16_t, std::string> out;
    for (auto const &op : chip.opLog().of("doAddDfProfile"))
      if (op.result == "stored") {
        auto const vlan = static_cast<std::uint16_t>(std::stoul(op.arg("vlanId")));
        if (chip.dfProfileColl().has(Bridging::VlanIdOrNone(vlan))) out[vlan] = op.arg("bitmap");
      }
    return out;
  }
  // Every mismatch between the bidirectional-PIM chips and the PIM agent's status tables: each
  // group chip holds every range of every VRF where bidirectional PIM runs, each DF chip of a
  // family the profile of every interface of those VRFs with a bitmap and an internal VLAN, and
  // nothing else; entries waiting for room apart.
  std::vector<std::string> bidirMismatches() const {
    std::vector<std::string> out;
    std::set<std::string> ranges, waitingRanges;
    for (Af af : host->families()) {
      std::map<std::uint16_t, std::string> profiles;
      std::set<std::uint16_t> waitingVlans;
      auto const root = host->bidirRoot(af);
      for (auto const &[vrf, on] : in->bidirVrfs(af)->bidirEnabledVrf()) {
        if (!on) continue;
        auto const status = in->bidirStatus(vrf.value(), af);
        auto const groups = root ? root->mcastGroupBidirSm(vrf) : nullptr;
        for (auto const &p : Fanorel::BidirStatusRead::keys(status->bidirGroupColl()))
          (groups && groups->unprogrammedPrefix(p) ? waitingRanges : ranges).insert(fmt::format("{} {}", vrf, p));
        auto const df = root ? root->bidirDfSm(vrf) : nullptr;
        for (auto const &intf : Fanorel::BidirStatusRead::keys(status->dfProfileColl())) {
          auto const bitmap = status->dfProfile(intf).bitmap;
          auto const vlan = host->intfVlanIds()->intfIdToVlanId(intf).value();
          if (!bitmap || !vlan) continue;
          if (df && df->unprogrammedDf(intf))
            waitingVlans.insert(vlan);
          else
            profiles[vlan] = fmt::format("{:#x}", bitmap);
        }
      }
      for (auto const &chip : af == Af::ipv4 ? dfChips : dfChips6) {
        auto held = heldProfiles(*chip);
        for (auto const w : waitingVlans) held.erase(w);
        if (held != profiles) {
          auto text = [](auto const &m) {
            std::vector<std::string> t;
            for (auto const &[vlan, bitmap] : m) t.push_back(fmt::format("VLAN {} {}", vlan, bitmap));
            return fmt::format("{}", fmt::join(t, ", "));
          };
          out.push_back(
              fmt::format("{} holds profiles {{{}}}, the tables say {{{}}}", chip->name(), text(held), text(profiles)));
        }
      }
    }
    for (auto const &chip : groupChips) {
      auto held = heldRanges(*chip);
      for (auto const &w : waitingRanges) held.erase(w);
      if (held != ranges)
        out.push_back(fmt::format("{} holds ranges {{{}}}, the tables say {{{}}}", chip->name(), fmt::join(held, ", "),
                                  fmt::join(ranges, ", ")));
    }
    return out;
  }

  // Route key text -> members, of every computed route of every VRF of every family, the
  // flood sets and the merged flood sets included.
  std::map<std::string, std::set<std::string>> tableSnapshot() const {
    std::map<std::string, std::set<std::string>> out;
    for (auto const &p : programmed())
      for (auto const &[key, r] : p.table->mroute())
        if (r->oifSet() && !r->markedForDeletion())
          out[fmt::format("{}{} {} on {}", p.coll == "ipv4" ? "" : p.coll + " ", p.vrf.value(), key.pretty(),
                          r->acceptingVlanIdValue())] = members(r->oifSet()->pvSet());
    return out;
  }
  void expectRoadAgrees() const {
    auto const m = roadMismatches();
    EXPECT_TRUE(m.empty()) << fmt::format("{}", fmt::join(m, "\n"));
  }
  // The tables the incremental road left are what a recomputation from scratch gives, and the
  // chips follow.
  void expectRecomputationAgrees() {
    auto const incremental = tableSnapshot();
    recomputeAll();
    EXPECT_EQ(tableSnapshot(), incremental);
    expectRoadAgrees();
  }

  // Marks every route of every VRF and every flood-set route dirty and lets the reviews recompute
  // them from scratch.
  void recomputeAll() {
    for (Af af : host->families()) {
      auto const root = host->miraRoot(af);
      for (auto const &[vrf, mira] : root->miraColl()) {
        for (auto const &[key, r] : mira->mrouteTable()->mroute()) mira->markMrouteDirty(r);
        mira->doKickReview();
      }
      if (auto const &l2 = root->miraL2(); l2 && l2->floodsetTable()) {
        auto const t = l2->floodsetTable();
        for (auto const &[key, r] : t->mroute())
          if (!r->markedForDeletion()) r->dirtyIs(true);
        t->dirtyInfoIs()->walkAllMroutesIs(true);
        l2->doKickReview();
      }
    }
    settle();
  }

  std::unique_ptr<JoinedHost> host;
  std::unique_ptr<AgentInputs> in;
  std::vector<Vorn::Ptr<SimSwitchChip>> chips;
  std::vector<Vorn::Ptr<SimAsyncSwitchChip>> asyncChips;
  std::vector<Vorn::Ptr<Fanorel::SimBidirGroupChip>> groupChips;
  std::vector<Vorn::Ptr<Fanorel::SimBidirDfChip>> dfChips;   // IPv4's
  std::vector<Vorn::Ptr<Fanorel::SimBidirDfChip>> dfChips6;  // IPv6's
  // Set before startDefault: the families and the kind of programming of the host.
  bool ipv6 = false;
  Programming programming = Programming::synchronous;
};

}  // namespace E2e
