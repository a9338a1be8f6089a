// The cost of the routing root's per-port questions, asked for every port and VLAN of every route
// computation: validPort of an IP route not accepted on a VXLAN VLAN (the topology look-ups, then
// the EVPN DF check: the VLAN's flood status, its IGMP proxy entry and the port's flood filter),
// validPort of an L2 route (the topology only) and checkEvpnDfPorts alone. 64 VLANs of 32
// forwarding ports each, every VLAN with an EVPN flood status that filters every other port and
// an IGMP proxy entry; the calls cycle through all 2048 (VLAN, port) pairs. Counters: ns per call
// and heap allocations per call (both must stay flat: no walk, no allocation, no trace
// formatting with the traces off).
//
// The baseline does the same look-ups on plain standard containers in the same run: a
// std::unordered_map from VLAN to a std::unordered_map from port to state, one from VLAN to a
// std::unordered_map from port to filter, and a std::unordered_set of proxy VLANs.
//
// Medians of 9 repetitions.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mira/MiraRoot.h"
#include "pkg/evpn/EvpnStatus.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/vxlan/VtiStatusDir.h"
#include "tumo/EventLoop.h"

// Every operator new of the process is counted in heapCalls.
#include "bench/HeapCount.h"

namespace {

using Kind = Routing::Multicast::Fib::RouteKeyType;

constexpr unsigned vlanCount = 64;
constexpr unsigned portsPerVlan = 32;
constexpr int repetitions = 9;

std::uint16_t vlanNumber(unsigned i) { return static_cast<std::uint16_t>(100 + i); }
Nivo::IntfId port(unsigned i) { return Nivo::IntfId("Ethernet" + std::to_string(i + 1)); }

struct Pair {
  Bridging::VlanId vlan;
  Nivo::IntfId port;
};

// One family's root over a topology, an EVPN status, an IGMP proxy status and a VTI status.
struct Checks {
  Vorn::Ptr<Bridging::Topology::Config> topo = Vorn::make<Bridging::Topology::Config>("topology");
  Vorn::Ptr<Evpn::EvpnStatus> evpn = Vorn::make<Evpn::EvpnStatus>("evpn");
  Vorn::Ptr<Irb::Multicast::IgmpProxyStatus> proxy = Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy");
  Vorn::Ptr<Vxlan::VtiStatusDir> vtiDir = Vorn::make<Vxlan::VtiStatusDir>("vxlan");
  Vorn::Ptr<Fanorel::MiraRoot> root;
  std::vector<Pair> pairs;

  Checks() {
    Tumo::eventLoop().resetForTest();
    auto const vti = vtiDir->vtiStatusIs(Nivo::IntfId("Vxlan1"));
    vti->operStatusIs(Vxlan::VtiOperStatus::up);
    vti->vlanToVniMapIs(Bridging::VlanId(4000), Vxlan::VniSourcePair(14000));
    for (unsigned v = 0; v < vlanCount; ++v) {
      Bridging::VlanId const vlan(vlanNumber(v));
      auto const t = topo->vidToTopoMapIs(vlan);
      auto const flood = evpn->vlanFloodStatusIs(vlan);
      proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vlan));
      for (unsigned p = 0; p < portsPerVlan; ++p) {
        t->topoPortConfigIs({port(p), Bridging::Topology::PortState::forwarding});
        flood->floodFilterIs(port(p), p % 2 == 1);
        pairs.push_back({vlan, port(p)});
      }
    }
    auto info = Fanorel::MiraRootInfo::MiraRootInfoIs();
    info->evpnStatusIs(evpn);
    info->igmpProxyStatusIs(proxy);
    Fanorel::MiraRoot::Inputs in;
    in.mrouteTableColl = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    in.brTopo = topo;
    in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(nullptr);
    in.info = info;
    root = Fanorel::MiraRoot::MiraRootIs(in);
    root->vtiStatusDirIs(vtiDir);
  }
  ~Checks() {
    root = nullptr;
    Tumo::eventLoop().resetForTest();
  }
};

// The same state on standard containers.
struct Baseline {
  std::unordered_map<std::uint16_t, std::unordered_map<std::uint32_t, std::uint8_t>> topo;
  std::unordered_map<std::uint16_t, std::unordered_map<std::uint32_t, bool>> flood;
  std::unordered_set<std::uint16_t> proxy;
  std::vector<Pair> pairs;

  Baseline() {
    for (unsigned v = 0; v < vlanCount; ++v) {
      std::uint16_t const vlan = vlanNumber(v);
      proxy.insert(vlan);
      for (unsigned p = 0; p < portsPerVlan; ++p) {
        topo[vlan][port(p).value()] = 3;
        flood[vlan][port(p).value()] = p % 2 == 1;
        pairs.push_back({Bridging::VlanId(vlan), port(p)});
      }
    }
  }
  bool dfAllows(std::uint16_t vlan, std::uint32_t p) const {
    auto const f = flood.find(vlan);
    if (f == flood.end() || !proxy.count(vlan)) return true;
    auto const e = f->second.find(p);
    return e == f->second.end() || !e->second;
  }
  bool validPort(Kind kind, std::uint16_t vlan, std::uint32_t p) const {
    bool allowed = false;
    if (auto const t = topo.find(vlan); t != topo.end()) {
      if (auto const s = t->second.find(p); s != t->second.end()) {
        if (s->second != 3) return false;
        allowed = true;
      }
    }
    if (kind == Kind::mroute && !dfAllows(vlan, p)) return false;
    return allowed;
  }
};

void perCall(benchmark::State &state, std::uint64_t allocs, unsigned allowed) {
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/call"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(allowed);
}

// Arg 8: an IP route (kind 8, accepting VLAN none: the DF check runs); 1: a VLAN flood set.
void BM_ValidPort(benchmark::State &state) {
  Checks const c;
  Kind const kind = static_cast<Kind>(state.range(0));
  std::size_t i = 0;
  unsigned allowed = 0;
  std::uint64_t const heap0 = heapCalls;
  for (auto _ : state) {
    Pair const &pv = c.pairs[i];
    allowed += c.root->validPort(kind, Bridging::VlanIdOrNone(), pv.vlan, pv.port);
    if (++i == c.pairs.size()) i = 0;
  }
  perCall(state, heapCalls - heap0, allowed);
}
BENCHMARK(BM_ValidPort)->Arg(8)->Arg(1)->ArgNames({"kind"})->Repetitions(repetitions)->ReportAggregatesOnly(true);

void BM_ValidPortBaseline(benchmark::State &state) {
  Baseline const b;
  Kind const kind = static_cast<Kind>(state.range(0));
  std::size_t i = 0;
  unsigned allowed = 0;
  std::uint64_t const heap0 = heapCalls;
  for (auto _ : state) {
    Pair const &pv = b.pairs[i];
    allowed += b.validPort(kind, pv.vlan.value(), pv.port.value());
    if (++i == b.pairs.size()) i = 0;
  }
  perCall(state, heapCalls - heap0, allowed);
}
BENCHMARK(BM_ValidPortBaseline)
    ->Arg(8)
    ->Arg(1)
    ->ArgNames({"kind"})
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

void BM_CheckEvpnDfPorts(benchmark::State &state) {
  Checks const c;
  std::size_t i = 0;
  unsigned allowed = 0;
  std::uint64_t const heap0 = heapCalls;
  for (auto _ : state) {
    Pair const &pv = c.pairs[i];
    allowed += c.root->checkEvpnDfPorts(pv.vlan, pv.port);
    if (++i == c.pairs.size()) i = 0;
  }
  perCall(state, heapCalls - heap0, allowed);
}
BENCHMARK(BM_CheckEvpnDfPorts)->Repetitions(repetitions)->ReportAggregatesOnly(true);

void BM_CheckEvpnDfPortsBaseline(benchmark::State &state) {
  Baseline const b;
  std::size_t i = 0;
  unsigned allowed = 0;
  std::uint64_t const heap0 = heapCalls;
  for (auto _ : state) {
    Pair const &pv = b.pairs[i];
    allowed += b.dfAllows(pv.vlan.value(), pv.port.value());
    if (++i == b.pairs.size()) i = 0;
  }
  perCall(state, heapCalls - heap0, allowed);
}
BENCHMARK(BM_CheckEvpnDfPortsBaseline)->Repetitions(repetitions)->ReportAggregatesOnly(true);

}  // namespace
