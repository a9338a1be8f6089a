// The cost of the per-VRF route review: 20480 routes (the mount capacity) in one VRF.
// (a) One VLAN dirtied that 1% of the routes use: the review until idle walks every route and
// recomputes 1%. (b) Every route dirty: the same walk recomputes all. Each runs with two stub
// PV-set computations: a free one (the review's own cost only) and one that applies a computed
// set as every real computation does (an 8-member PV set interned into the shared output-set
// table and stored on the route with a new version). Counters: ns per route of the walk; the
// cost of a clean route is ((a) - 1% x recompute) / 99% with recompute = (b).
// Marks must stay O(1): 1M marks with no review.
//
// Baselines do the same irreducible work on plain standard containers in the same run: a
// std::map walk that tests each route's filter word against the dirty bits and stamps the
// dirty ones, and marks that OR a bit into a word and append to a std::deque.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mira/Mira.h"
#include "mira/MiraOifSet.h"
#include "mira/MiraRoot.h"
#include "tumo/EventLoop.h"

namespace {

using Fanorel::DirtyInfo;
using Fanorel::Mira;
using Fanorel::Mroute;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

constexpr unsigned routeCount = 20480;
constexpr std::uint16_t hotVlan = 100;  // bit 36: no other route's VLAN shares it

RouteKey key(unsigned i) {
  Nivo::IpAddr const src(0x0a000000u + i);
  Nivo::IpAddr const grp(0xef000000u + i);
  return RouteKey(Nivo::IpGenAddr(src), Nivo::IpGenAddr(grp));
}

// Route i uses the hot VLAN for 1% of the routes, else one of VLANs 1..30.
std::uint16_t vlanOf(unsigned i) { return i % 100 == 0 ? hotVlan : static_cast<std::uint16_t>(1 + i % 30); }

struct Vrf {
  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
  Vorn::Ptr<Fanorel::MiraRoot> root;
  Vorn::Ptr<Routing::Multicast::Fib::Config> mfibConfig = Vorn::make<Routing::Multicast::Fib::Config>("red");
  Vorn::Ptr<Fanorel::MrouteTable> table;
  Vorn::Ptr<Mira> mira;
  std::uint64_t computed = 0;
  std::vector<Nivo::IntfId> ports;

  enum class Stub { free, applying };

  explicit Vrf(Stub stub = Stub::free) {
    Tumo::eventLoop().resetForTest();
    status->routingAllowedIs(true);
    mfibConfig->mcastRoutingEnabledIs(true);
    Fanorel::MiraRoot::Inputs in;
    in.mrouteTableColl = coll;
    in.status = status;
    in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(nullptr);
    root = Fanorel::MiraRoot::MiraRootIs(in);
    root->schedulerRootIs(scheduler);
    table = coll->vrfMrouteTableIs(L3::VrfName("red"));
    for (unsigned i = 0; i < routeCount; ++i) {
      auto r = table->mrouteIs(key(i));
      std::uint64_t const bit = DirtyInfo::vlanBit(Bridging::VlanIdOrNone(vlanOf(i)));
      r->vlanFilterIs(bit);
      table->doUpdateVrfVlanFilter(bit, bit);
    }
    mira =
        Mira::MiraIs(table->vrfName(), table, nullptr, nullptr, nullptr, nullptr, mfibConfig, status, nullptr, nullptr,
                     nullptr, Fanorel::LagOperation::keepLag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, Vorn::make<Fanorel::DirtyChangeSet>(), root.get());
    if (stub == Stub::free) {
      mira->pvSetComputationIs([this](Mira &, Vorn::Ptr<Mroute> const &) {
        ++computed;
        return true;
      });
    } else {
      for (unsigned p = 0; p < 8; ++p) ports.emplace_back("Ethernet" + std::to_string(p + 1));
      mira->pvSetComputationIs([this](Mira &m, Vorn::Ptr<Mroute> const &r) {
        ++computed;
        // Alternate between two sets so that every computation changes the route.
        Fanorel::PortVlanSet pv;
        std::uint16_t const vlan = r->version() % 2 ? 10 : 20;
        for (unsigned p = 0; p < 8; ++p) pv.portVlanIs(Fanorel::PortVlan(ports[p], Bridging::VlanId(vlan + p % 2)));
        r->oifSetIs(Fanorel::getOifSet(*m.miraRoot(), pv));
        r->versionIs(r->version() + 1);
        return true;
      });
    }
    root->miraIs(mira);
    mira->nsfMiraEnabledIs(true);
    mira->mfibVrfAdapterIs(Vorn::make<Routing::Multicast::Fib::MfibVrfAdapter>("adapter"));
    Tumo::eventLoop().runUntilIdle();  // the initial review
  }
  ~Vrf() {
    mira = nullptr;
    root = nullptr;
    Tumo::eventLoop().resetForTest();
  }
};

void perRoute(benchmark::State &state, std::uint64_t recomputed) {
  // An inverted rate is seconds per unit; units of 1e-9 routes make it nanoseconds per route.
  state.counters["ns_per_route"] = benchmark::Counter(static_cast<double>(state.iterations()) * routeCount * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["recomputed"] = static_cast<double>(recomputed) / static_cast<double>(state.iterations());
}

// (a) One VLAN dirty: 1% recomputed, 99% clean. Arg: 0 the free stub, 1 the applying stub.
void BM_ReviewOneVlanDirty(benchmark::State &state) {
  Vrf vrf(state.range(0) ? Vrf::Stub::applying : Vrf::Stub::free);
  vrf.computed = 0;
  for (auto _ : state) {
    vrf.mira->doMarkVlanDirty(Bridging::VlanIdOrNone(hotVlan));
    Tumo::eventLoop().runUntilIdle();
  }
  perRoute(state, vrf.computed);
}
BENCHMARK(BM_ReviewOneVlanDirty)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// (b) Every route dirty.
void BM_ReviewAllRoutesDirty(benchmark::State &state) {
  Vrf vrf(state.range(0) ? Vrf::Stub::applying : Vrf::Stub::free);
  vrf.computed = 0;
  for (auto _ : state) {
    vrf.mira->doMarkAllVlansDirty();
    Tumo::eventLoop().runUntilIdle();
  }
  perRoute(state, vrf.computed);
}
BENCHMARK(BM_ReviewAllRoutesDirty)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The baselines of (a) and (b): a std::map walk with a filter test and a stamp per dirty route;
// with Arg 1, each dirty route also gets an 8-member set interned in a std::map of shared sets.
using PlainSet = std::set<std::pair<std::uint32_t, std::uint16_t>>;
struct PlainRoute {
  std::uint64_t vlanFilter;
  std::uint32_t stamp;
  std::uint32_t version = 0;
  std::shared_ptr<PlainSet const> oifSet;
};

void reviewBaseline(benchmark::State &state, std::uint64_t dirtyBits) {
  bool const applying = state.range(0) != 0;
  std::map<RouteKey, PlainRoute> routes;
  for (unsigned i = 0; i < routeCount; ++i)
    routes.emplace(key(i), PlainRoute{DirtyInfo::vlanBit(Bridging::VlanIdOrNone(vlanOf(i))), 0, 0, nullptr});
  std::map<PlainSet, std::shared_ptr<PlainSet const>> interned;
  std::uint32_t generation = 0;
  std::uint64_t computed = 0;
  for (auto _ : state) {
    ++generation;
    for (auto &[k, r] : routes) {
      if ((r.vlanFilter & dirtyBits) && r.stamp != generation) {
        ++computed;
        benchmark::DoNotOptimize(k);
        if (applying) {
          PlainSet pv;
          std::uint16_t const vlan = r.version % 2 ? 10 : 20;
          for (std::uint32_t p = 0; p < 8; ++p) pv.emplace(p + 1, static_cast<std::uint16_t>(vlan + p % 2));
          auto it = interned.find(pv);
          if (it == interned.end()) {
            auto shared = std::make_shared<PlainSet const>(pv);
            it = interned.emplace(std::move(pv), std::move(shared)).first;
          }
          r.oifSet = it->second;
          ++r.version;
        }
        r.stamp = generation;
      }
    }
  }
  perRoute(state, computed);
}
void BM_ReviewOneVlanDirtyBaseline(benchmark::State &state) {
  reviewBaseline(state, DirtyInfo::vlanBit(Bridging::VlanIdOrNone(hotVlan)));
}
BENCHMARK(BM_ReviewOneVlanDirtyBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_ReviewAllRoutesDirtyBaseline(benchmark::State &state) { reviewBaseline(state, DirtyInfo::allBits); }
BENCHMARK(BM_ReviewAllRoutesDirtyBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1M VLAN marks with no review between them: each stores into the change set, wakes the mark
// machine and kicks the review only when the record changes.
void BM_VlanMarks(benchmark::State &state) {
  Vrf vrf;
  auto const n = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    for (unsigned i = 0; i < n; ++i) vrf.mira->doMarkVlanDirty(Bridging::VlanIdOrNone(1 + i % 4094));
    state.PauseTiming();
    vrf.table->dirtyInfo()->clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_VlanMarks)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// 1M single-route marks: the first 10000 are queued, the rest set the route-dirty flag.
void BM_RouteMarks(benchmark::State &state) {
  Vrf vrf;
  auto const n = static_cast<unsigned>(state.range(0));
  auto const route = vrf.table->mroute(key(7));
  for (auto _ : state) {
    for (unsigned i = 0; i < n; ++i) vrf.mira->markMrouteDirty(route);
    state.PauseTiming();
    vrf.mira->dirtyMrouteDelAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_RouteMarks)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The marks' baseline: OR a bit into a word, and append a key to a bounded std::deque.
void BM_MarksBaseline(benchmark::State &state) {
  auto const n = static_cast<unsigned>(state.range(0));
  std::uint64_t bits = 0;
  std::deque<RouteKey> queue;
  RouteKey const k = key(7);
  bool overflow = false;
  for (auto _ : state) {
    for (unsigned i = 0; i < n; ++i) {
      bits |= DirtyInfo::vlanBit(Bridging::VlanIdOrNone(1 + i % 4094));
      if (queue.size() <= 9999)
        queue.push_back(k);
      else
        overflow = true;
    }
    benchmark::DoNotOptimize(bits);
    benchmark::DoNotOptimize(overflow);
    state.PauseTiming();
    queue.clear();
    bits = 0;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_MarksBaseline)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
