// The PIM tunnel group derivation over both EVPN domains of one family: 4094 VLANs, each with 12
// local and 11 remote overlay-to-underlay mappings and one flood group per domain, about 100k
// elements on 1024 underlay groups (and a small world of 40 VLANs, about 1k elements).
//
//   Start/Async/100k       the asynchronous start (both passes of the four inputs in slices of 1000
//                          asks, reconciliation of an empty output) until the machine is ready
//   Start/Baseline/100k    the same group-by on plain standard containers in the same run: read
//                          the four inputs once, count the elements per group and domain, write
//                          every group's domain
//   Event/4094, Event/40   10k single mapping changes on a ready machine over about 100k and 1k
//                          elements, each moving one mapping of the first 40 VLANs between two
//                          groups (one element in, one out, both groups re-evaluated)
// Counters: per_element (start) and per_event, CPU time; elements; groups.
//
//   bench_pim_tunnel_group --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "overlay/PimTunnelGroupSm.h"
#include "tumo/EventLoop.h"
#include "tumo/TaskScheduler.h"

namespace {

using Fanorel::EncapGroupStatus;
using Fanorel::PimTunnelGroupSm;
using Irb::Multicast::Domain;
using Routing::Multicast::IpTunnelForwardingStatus;
using Routing::Multicast::IpTunnelMapping;
using Routing::Multicast::IpTunnelVlanGroupStatus;
using Routing::Multicast::OverlayRoute;
using Routing::Multicast::TunnelType;
using Routing::Multicast::UnderlayRoute;

constexpr unsigned groupCount = 1024;
constexpr unsigned localMappings = 12;
constexpr unsigned remoteMappings = 11;
constexpr std::uint32_t sliceAsks = 1000;

Nivo::IpGenAddr v4(std::uint32_t a) { return Nivo::IpGenAddr(Nivo::IpAddr(a)); }
Nivo::IpGenAddr underlayGroup(unsigned g) { return v4(0xef010000u + g); }  // 239.1.x.y
Nivo::IpGenAddr vtep(unsigned s) { return v4(0x0a000001u + (s << 8)); }    // 10.0.s.1
OverlayRoute overlay(unsigned k) { return OverlayRoute(Nivo::IpGenAddr(), v4(0xe1000000u + k)); }
UnderlayRoute route(unsigned source, unsigned group) {
  return UnderlayRoute(0, vtep(source % 16), underlayGroup(group % groupCount), TunnelType::vxlan, 1);
}

struct World {
  explicit World(unsigned vlans) {
    for (unsigned v = 1; v <= vlans; ++v) {
      Bridging::VlanId const vlan(v);
      auto fill = [&](IpTunnelForwardingStatus &fwd, unsigned n, unsigned salt) {
        auto entry = fwd.vlanStatusIs(vlan);
        for (unsigned k = 0; k < n; ++k)
          entry->overlayToUnderlayIs(overlay(k), IpTunnelMapping(overlay(k), route(v + k, v * 31 + k * 7 + salt)));
        elements += n;
      };
      fill(*localFwd, localMappings, 0);
      fill(*remoteFwd, remoteMappings, 512);
      localGroups->vlanToFloodGroupIs(vlan)->floodGroupIs(route(v, v));
      remoteGroups->vlanToFloodGroupIs(vlan)->floodGroupIs(route(v, v + 100));
      elements += 2;
    }
    this->vlans = vlans;
  }
  Vorn::Ptr<PimTunnelGroupSm> start(Vorn::Ptr<EncapGroupStatus> const &out, Quorx::SmControl const &c) const {
    return PimTunnelGroupSm::PimTunnelGroupSmIs(localGroups, localFwd, remoteGroups, remoteFwd, out, c);
  }

  Vorn::Ptr<IpTunnelVlanGroupStatus> localGroups = Vorn::make<IpTunnelVlanGroupStatus>("local");
  Vorn::Ptr<IpTunnelForwardingStatus> localFwd = Vorn::make<IpTunnelForwardingStatus>("localFwd");
  Vorn::Ptr<IpTunnelVlanGroupStatus> remoteGroups = Vorn::make<IpTunnelVlanGroupStatus>("remote");
  Vorn::Ptr<IpTunnelForwardingStatus> remoteFwd = Vorn::make<IpTunnelForwardingStatus>("remoteFwd");
  std::size_t elements = 0;
  unsigned vlans = 0;
};

World &world(unsigned vlans) {
  static World big(4094);
  static World small(40);
  return vlans == 4094 ? big : small;
}

Quorx::SmControl asyncControl(Vorn::Ptr<Tumo::TaskScheduler> const &s) {
  Quorx::SmControl c;
  c.scheduler = s;
  c.priority = 3;
  c.synchronous = Quorx::SmControl::asynchronousMode;
  return c;
}

void BM_StartAsync(benchmark::State &state) {
  auto &w = world(4094);
  auto scheduler = Vorn::make<Tumo::TaskScheduler>();
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::afterCalls(sliceAsks));
  std::size_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto out = Vorn::make<EncapGroupStatus>();
    state.ResumeTiming();
    auto sm = w.start(out, asyncControl(scheduler));
    Tumo::eventLoop().runUntilIdle();
    state.PauseTiming();
    if (!sm->ready()) state.SkipWithError("not ready");
    groups = out->groupCount();
    sm->hasNotificationActiveIs(false);
    sm = nullptr;
    state.ResumeTiming();
  }
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(state.iterations() * w.elements),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["elements"] = static_cast<double>(w.elements);
  state.counters["groups"] = static_cast<double>(groups);
}

// The same group-by on standard containers, reading the same inputs.
struct Element {
  Nivo::IpGenAddr source;
  TunnelType type;
  Bridging::VlanId vlan;
  OverlayRoute overlay;
  bool operator==(Element const &) const = default;
};
struct ElementHash {
  std::size_t operator()(Element const &e) const noexcept {
    return PimTunnelGroupSm::ElementHash{}(
        PimTunnelGroupSm::Element(e.source, e.type, e.vlan, e.overlay, Domain::none));
  }
};
using Sets = std::unordered_map<Nivo::IpGenAddr, std::unordered_set<Element, ElementHash>, PimTunnelGroupSm::AddrHash>;

void BM_StartBaseline(benchmark::State &state) {
  auto &w = world(4094);
  std::size_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto out = Vorn::make<EncapGroupStatus>();
    state.ResumeTiming();
    Sets local, remote;
    auto read = [](IpTunnelVlanGroupStatus const &gs, IpTunnelForwardingStatus const &fs, Sets &sets) {
      for (auto const &[v, e] : fs.vlanStatus())
        for (auto it = e->overlayToUnderlayColl().begin(); !it.atEnd(); ++it) {
          auto const &u = it->value.underlayRoute;
          sets[u.group].insert(Element{u.source, u.tunnelType, v, it->key});
        }
      for (auto const &[v, e] : gs.vlanToFloodGroup())
        for (auto const &u : e->floodGroup()) sets[u.group].insert(Element{u.source, u.tunnelType, v, OverlayRoute()});
    };
    read(*w.localGroups, *w.localFwd, local);
    read(*w.remoteGroups, *w.remoteFwd, remote);
    for (auto const &[g, s] : remote)
      if (!local.count(g)) out->groupIs(g, Domain::remote);
    for (auto const &[g, s] : local) out->groupIs(g, Domain::local);
    benchmark::DoNotOptimize(out->groupCount());
    state.PauseTiming();
    groups = out->groupCount();
    state.ResumeTiming();
  }
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(state.iterations() * w.elements),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["elements"] = static_cast<double>(w.elements);
  state.counters["groups"] = static_cast<double>(groups);
}

// 10k changes per iteration, each moving one local mapping of the first 40 VLANs to the other of its
// two groups: the same events in both worlds, so only the size of the machine's state differs.
void BM_Event(benchmark::State &state) {
  auto &w = world(static_cast<unsigned>(state.range(0)));
  auto out = Vorn::make<EncapGroupStatus>();
  Quorx::SmControl c;
  c.priority = 3;
  c.synchronous = Quorx::SmControl::synchronousMode;
  auto sm = w.start(out, c);
  constexpr unsigned events = 10000;
  constexpr unsigned touched = 40;
  std::vector<char> moved(touched * localMappings, 0);
  for (auto _ : state) {
    for (unsigned i = 0; i < events; ++i) {
      unsigned const v = 1 + (i % touched);
      unsigned const k = (i / touched + i) % localMappings;
      char &m = moved[(v - 1) * localMappings + k];
      m ^= 1;
      auto const entry = w.localFwd->vlanStatus(Bridging::VlanId(v));
      entry->overlayToUnderlayIs(overlay(k), IpTunnelMapping(overlay(k), route(v + k, v * 31 + k * 7 + m)));
    }
  }
  state.counters["per_event"] = benchmark::Counter(static_cast<double>(state.iterations() * events),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["elements"] = static_cast<double>(w.elements);
  sm->hasNotificationActiveIs(false);
}

BENCHMARK(BM_StartAsync)->Name("Start/Async/100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartBaseline)->Name("Start/Baseline/100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Event)->Name("Event")->Arg(4094)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
