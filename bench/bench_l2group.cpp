// The group programmer: 10k client requests of typical size (2 VLANs x 4 ports) from publication
// to built group routes, then one VLAN-port change that 1% of them use, until the review is idle.
// The route director is a plain collector (the port expansion is the route computation's cost,
// measured by its own benchmarks), so the figures are the programmer's own: intake reactors,
// output-set interning, route writes, dirty filters and the review circle.
//
//   Group/Build              publication of 10k requests to idle; per_request counter
//   Group/VlanPortChange     one VLAN-port mark that 1% of the routes use, to idle; rebuilt counter
//   Baseline/Build           the same routes on plain containers: sorted member vectors interned
//                            in a hash map, routes in an ordered map with their filter words
//   Baseline/VlanPortChange  one AND per route over the filter words, the 1% rebuilt
//
//   bench_l2group --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "l2group/McastGroupProgrammer.h"
#include "log/Toggle.h"
#include "tumo/EventLoop.h"

namespace {

using Fanorel::PortVlan;
using Multicast::Group::GroupKey;

constexpr unsigned requestCount = 10000;
constexpr unsigned sharePercent = 1;
constexpr std::uint16_t changedVlan = 77;

Nivo::IntfId const &port(unsigned n) {
  static std::vector<Nivo::IntfId> const ports = [] {
    std::vector<Nivo::IntfId> v;
    for (unsigned i = 0; i < 64; ++i) v.emplace_back("Ethernet" + std::to_string(i + 1));
    return v;
  }();
  return ports[n % 64];
}

// Request i: VLAN 10 and 20 (or the changed VLAN for 1%) on four ports each.
std::vector<PortVlan> membersOf(unsigned i) {
  // The share holds the changed VLAN on ports 61-64, which no other request uses.
  bool const shared = i % (100 / sharePercent) == 0;
  std::vector<PortVlan> m;
  for (unsigned p = 0; p < 4; ++p) {
    m.emplace_back(port((i + p) % 60), Bridging::VlanId(10));
    m.emplace_back(shared ? port(60 + p) : port((i + p + 4) % 60), Bridging::VlanId(shared ? changedVlan : 20));
  }
  return m;
}

class Collector final : public Fanorel::GroupRouteDirector {
 public:
  bool hasPvDirector() const override { return true; }
  void buildIs(Routing::Multicast::Fib::IpGenRouteKey const &, L3::VrfName const &) override {
    set_.reset();
    filter_ = Fanorel::MrouteFilter();
  }
  void append(PortVlan const &m) override { set_.portVlanIs(m); }
  void filterVlanPort(Bridging::VlanIdOrNone v, Nivo::IntfId p) override { filter_.filterVlanPort(v, p); }
  void filterVlan(Bridging::VlanIdOrNone v) override { filter_.filterVlan(v); }
  void filterPort(Nivo::IntfId p) override { filter_.filterPort(p); }
  void build() override {}
  Fanorel::PortVlanSet pvSet() override { return set_; }
  Fanorel::MrouteFilter filter() override { return filter_; }

 private:
  Fanorel::PortVlanSet set_;
  Fanorel::MrouteFilter filter_;
};

class Host final : public Fanorel::McastGroupRouteHost {
 public:
  Vorn::Ptr<Fanorel::GroupRouteDirector> routeDirectorClone() const override { return Vorn::make<Collector>(); }
  Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir() const override { return nullptr; }
  bool markMrouteDirty(L3::VrfName const &, Vorn::Ptr<Fanorel::Mroute> const &) override { return false; }
  bool doKickReview(L3::VrfName const &) override { return false; }
};

struct World {
  Vorn::Ptr<Zel::Dir> clients = Vorn::make<Zel::Dir>("clients");
  Vorn::Ptr<Multicast::Group::Config> config = Vorn::make<Multicast::Group::Config>("ClientConfig");
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MiraConfig> miraConfig = Vorn::make<Fanorel::MiraConfig>();
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  Vorn::Ptr<Fanorel::McastGroupProgrammer> programmer = Fanorel::mcastGroupProgrammerFactory("programmer");
  std::vector<Vorn::Ptr<Multicast::Group::Request>> requests;

  World() {
    Toggle::overrideIs("McastGroupProgrammerReview", true);
    Tumo::eventLoop().resetForTest();
    auto dir = Vorn::make<Zel::Dir>("agentA");
    dir->entityIs(config);
    clients->entityIs(dir);
    coll->vrfMrouteTableIs(L3::VrfName("default"));
    miraConfig->mcastGroupProgrammerBuilderIs(true);
    programmer->routeHostIs(Vorn::make<Host>());
    programmer->mcastGroupProgrammerSmIs(clients, Vorn::make<Multicast::Group::Status>("status"), nullptr, coll,
                                         nullptr, Vorn::make<Fanorel::MiraHelper>(), miraConfig, changeSet);
    Tumo::eventLoop().runUntilIdle();
    for (unsigned i = 0; i < requestCount; ++i) {
      auto r = Vorn::make<Multicast::Group::Request>(GroupKey(1, i + 1));
      for (auto const &m : membersOf(i)) r->memberIs(m);
      r->requestIdIs(1);
      requests.push_back(r);
    }
  }
  void publish() {
    for (auto const &r : requests) config->requestIs(r);
    Tumo::eventLoop().runUntilIdle();
  }
  ~World() {
    programmer->mcastGroupProgrammerSmDel();
    Tumo::eventLoop().resetForTest();
  }
};

void groupBuild(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>();
    state.ResumeTiming();
    w->publish();
    state.PauseTiming();
    benchmark::DoNotOptimize(w->coll->vrfMrouteTable(L3::VrfName("default"))->mrouteCount());
    w.reset();
    state.ResumeTiming();
  }
  state.counters["per_request"] =
      benchmark::Counter(double(requestCount), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(groupBuild)->Name("Group/Build")->Unit(benchmark::kMillisecond);

void groupChange(benchmark::State &state) {
  World w;
  w.publish();
  auto const table = w.coll->vrfMrouteTable(L3::VrfName("default"));
  auto const sm = w.programmer->mcastGroupProgrammerSm();
  std::uint64_t rebuilt = 0;
  for (auto _ : state) {
    std::uint64_t const before = sm->task()->taskWorkCount();
    w.changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(changedVlan), port(60));
    Tumo::eventLoop().runUntilIdle();
    rebuilt = sm->task()->taskWorkCount() - before;
  }
  state.counters["rebuilt"] = double(rebuilt);
  benchmark::DoNotOptimize(table->mrouteCount());
}
BENCHMARK(groupChange)->Name("Group/VlanPortChange")->Unit(benchmark::kMicrosecond);

// Plain containers doing the same irreducible work.
struct PlainRoute {
  std::uint64_t vlanPortFilter = 0;
  std::vector<PortVlan> const *oifs = nullptr;
  std::uint32_t version = 0;
};
struct VecHash {
  std::size_t operator()(std::vector<PortVlan> const &v) const {
    std::size_t h = v.size();
    for (auto const &m : v) h = h * 1000003u ^ std::hash<std::uint64_t>()((std::uint64_t{m.port.hash()} << 32) ^ m.outLif);
    return h;
  }
};
struct Plain {
  std::unordered_map<std::vector<PortVlan>, int, VecHash> interned;
  std::map<std::uint64_t, PlainRoute> routes;
  void build(unsigned i, std::vector<PortVlan> members) {
    std::sort(members.begin(), members.end());
    PlainRoute &r = routes[GroupKey(1, i + 1).value()];
    for (auto const &m : members) r.vlanPortFilter |= Fanorel::DirtyInfo::vlanPortBit(m.vlanId(), m.port);
    r.oifs = &interned.try_emplace(std::move(members), 0).first->first;
    ++r.version;
  }
};

void baselineBuild(benchmark::State &state) {
  std::vector<std::vector<PortVlan>> members;
  for (unsigned i = 0; i < requestCount; ++i) members.push_back(membersOf(i));
  for (auto _ : state) {
    Plain p;
    for (unsigned i = 0; i < requestCount; ++i) p.build(i, members[i]);
    benchmark::DoNotOptimize(p.routes.size());
  }
  state.counters["per_request"] =
      benchmark::Counter(double(requestCount), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(baselineBuild)->Name("Baseline/Build")->Unit(benchmark::kMillisecond);

void baselineChange(benchmark::State &state) {
  std::vector<std::vector<PortVlan>> members;
  Plain p;
  for (unsigned i = 0; i < requestCount; ++i) {
    members.push_back(membersOf(i));
    p.build(i, members[i]);
  }
  std::uint64_t const dirty = Fanorel::DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(changedVlan), port(60));
  std::uint64_t rebuilt = 0;
  for (auto _ : state) {
    rebuilt = 0;
    unsigned i = 0;
    for (auto &[k, r] : p.routes) {
      if (r.vlanPortFilter & dirty) {
        p.build(i, members[i]);
        ++rebuilt;
      }
      ++i;
    }
  }
  state.counters["rebuilt"] = double(rebuilt);
}
BENCHMARK(baselineChange)->Name("Baseline/VlanPortChange")->Unit(benchmark::kMicrosecond);

}  // namespace
