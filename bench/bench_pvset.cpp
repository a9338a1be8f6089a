// The cost of building the PV set of one typical route through the directors: three VLANs with
// five member ports each, one of the VLANs also on a LAG of four members. One build is what the
// route computation does per route: a new builder context installed in the route director, every
// VLAN port offered to the candidate filter, the filtered set merged as the legacy set, the build
// (the LAG resolver expands or hashes the LAG, the fix-up stamps and hashes the set) and a copy of
// the result. Counters: ns per build and heap allocations per build.
//
// The baseline does the same irreducible work on plain standard containers in the same run: per
// candidate a membership look-up in a std::map VLAN status, the dirty bit and an insert into a
// std::set; the LAG entry replaced by its members from a std::map; the fields stamped and the
// set hashed; the result copied.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "nivo/IntfIdKinds.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pvset/LagResolver.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/PortVlanSetFixup.h"
#include "pvset/PvFilter.h"
#include "state/dirty/DirtyInfo.h"
#include "zel/Hash.h"

// Every operator new of the process is counted in heapCalls.
#include "bench/HeapCount.h"

namespace {

using Fanorel::PortVlan;
using Fanorel::PortVlanSet;
using Kind = Routing::Multicast::Fib::RouteKeyType;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

constexpr std::uint16_t vlans[] = {10, 20, 30};
constexpr unsigned portsPerVlan = 5;
constexpr unsigned lagMembers = 4;
Nivo::IntfId const lag("Port-Channel1");

Nivo::IntfId port(std::uint16_t vlan, unsigned i) { return Nivo::IntfId(fmt::format("Ethernet{}", vlan + i)); }
Nivo::IntfId member(unsigned i) { return Nivo::IntfId(fmt::format("Ethernet{}", 100 + i)); }

// The family's state and directors, as the routing service sets them up.
struct Family {
  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("brConfig");
  Vorn::Ptr<Interface::EthLagIntfStatusDir> lagStatus = Vorn::make<Interface::EthLagIntfStatusDir>("lag");
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> hwStatus =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
  std::vector<Vorn::PtrConst<Bridging::VlanStatus>> vlanStatus;
  Fanorel::PvSetRoot root;
  Vorn::Ptr<Fanorel::MiraRouteDirector> director = Fanorel::miraRouteDirectorFactory();
  RouteKey key{Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1")};
  Nivo::IntfId const acceptingIntf{"Vlan40"};
  PortVlanSet expansion;

  explicit Family(Fanorel::LagOperation op) {
    config->lagOperationIs(op);
    config->miraHelperIs(Nivo::AddressFamily::ipv4, Fanorel::miraHelperFactory(nullptr));
    root.configIs(config);
    root.brConfigIs(brConfig);
    root.miraHelperIs(config->miraHelper(Nivo::AddressFamily::ipv4));
    for (std::uint16_t v : vlans) {
      auto s = Vorn::make<Bridging::VlanStatus>(std::to_string(v), Bridging::VlanId(v));
      for (unsigned i = 0; i < portsPerVlan; ++i) s->vlanPortStatusIs(port(v, i), Bridging::VlanPortStatus(2));
      if (v == vlans[0]) s->vlanPortStatusIs(lag, Bridging::VlanPortStatus(2));
      vlanStatus.push_back(s);
    }
    auto po = lagStatus->intfStatusIs(lag);
    for (unsigned i = 0; i < lagMembers; ++i) po->memberIs(member(i));
    director->pvDirectorIs(Fanorel::miraPvDirectorFactory());
    director->portVlanSetResolverIs(
        Fanorel::lagResolverFactory(config, lagStatus, nullptr, nullptr, Nivo::AddressFamily::ipv4, nullptr, nullptr));
    director->portVlanSetResolverIs(Fanorel::portVlanSetFixupFactory(Nivo::AddressFamily::ipv4, config, hwStatus));
  }

  PortVlanSet build() {
    auto ctx = Fanorel::mrouteBuilderContextFactory();
    ctx->routeKeyIs(key);
    ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(40));
    ctx->acceptingIntfIdIs(acceptingIntf);
    director->routeCtxIs(ctx);
    expansion.reset();
    bool portStateSeen = false, toCpu = false;
    std::uint64_t vlanPortFilter = 0, ulTunnelFilter = 0;
    for (auto const &status : vlanStatus) {
      Bridging::VlanId const vlan = status->vlanId();
      for (auto const &[p, portStatus] : status->vlanPortStatus())
        Fanorel::maybeAddPvToPvSet(vlan, PortVlan(p, vlan), Nivo::EthAddr(), Kind::mroute, root, status, true,
                                   expansion, portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu);
    }
    director->addLegacyPvSet(expansion, false);
    director->build();
    return director->pvDirector()->getPvSet();
  }
};

void report(benchmark::State &state, std::uint64_t allocs, std::size_t members) {
  auto const n = static_cast<double>(state.iterations());
  state.counters["ns_per_build"] =
      benchmark::Counter(n * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/build"] = static_cast<double>(allocs) / n;
  state.counters["members"] = static_cast<double>(members);
}

void BM_PvSetBuild(benchmark::State &state) {
  Family family(static_cast<Fanorel::LagOperation>(state.range(0)));
  std::size_t members = family.build().size();
  std::uint64_t const before = heapCalls;
  for (auto _ : state) {
    PortVlanSet result = family.build();
    members = result.size();
    benchmark::DoNotOptimize(result);
  }
  report(state, heapCalls - before, members);
}
BENCHMARK(BM_PvSetBuild)->Arg(1)->Arg(2)->ArgNames({"lagOp"});  // 1 expandLag, 2 hashLag

// --- Baseline: the same work on standard containers ---

struct PlainFamily {
  std::map<std::uint16_t, std::map<Nivo::IntfId, std::uint8_t>> vlanStatus;
  std::map<Nivo::IntfId, std::vector<Nivo::IntfId>> lagMembersOf;
  bool hash;
  RouteKey key{Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1")};

  explicit PlainFamily(bool hashLag) : hash(hashLag) {
    for (std::uint16_t v : vlans) {
      auto &ports = vlanStatus[v];
      for (unsigned i = 0; i < portsPerVlan; ++i) ports[port(v, i)] = 2;
      if (v == vlans[0]) ports[lag] = 2;
    }
    for (unsigned i = 0; i < lagMembers; ++i) lagMembersOf[lag].push_back(member(i));
  }

  struct Result {
    std::set<PortVlan> members;
    std::uint16_t acceptingVlan = 0;
    std::uint32_t type = 0;
    std::uint32_t hash = 0;
  };

  Result build() {
    Result r;
    std::uint64_t vlanPortFilter = 0;
    for (auto const &[vlan, ports] : vlanStatus) {
      for (auto const &[p, state] : ports) {
        if (vlanStatus.at(vlan).count(p) == 0) continue;
        vlanPortFilter |= Fanorel::DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(vlan), p);
        r.members.insert(PortVlan(p, vlan));
      }
    }
    std::vector<PortVlan> lags;
    for (auto const &m : r.members)
      if (Nivo::PortChannelIntfId::isPortChannelIntfId(m.port)) lags.push_back(m);
    for (auto const &l : lags) {
      r.members.erase(l);
      auto const &ms = lagMembersOf.at(l.port);
      if (hash) {
        Zel::Hash h;
        h.hashMix(key.sharedHash());
        h.hashMix(l.outLif);
        r.members.insert(PortVlan(ms[h.result() % ms.size()], l.outLif));
      } else {
        for (auto const &m : ms) r.members.insert(PortVlan(m, l.outLif));
      }
    }
    r.type = 8;
    Zel::Hash h;
    for (auto const &m : r.members) m.zelHashMix(h);
    h.hashMix(r.acceptingVlan);
    h.hashMix(r.type);
    h.hashMix(vlanPortFilter);
    r.hash = h.result();
    return r;
  }
};

void BM_PvSetBuildBaseline(benchmark::State &state) {
  PlainFamily family(state.range(0) == 2);
  std::size_t members = family.build().members.size();
  std::uint64_t const before = heapCalls;
  for (auto _ : state) {
    PlainFamily::Result built = family.build();
    PlainFamily::Result copy = built;  // the caller's copy
    members = copy.members.size();
    benchmark::DoNotOptimize(copy);
  }
  report(state, heapCalls - before, members);
}
BENCHMARK(BM_PvSetBuildBaseline)->Arg(1)->Arg(2)->ArgNames({"lagOp"});

}  // namespace
