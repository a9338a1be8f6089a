// The synchronous programmer: programming 100k routes into a fabric of 3 simulated chips, and
// re-programming them after an accepting-VLAN change. Routes per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "HardwareHost.h"
#include "log/Recorder.h"
#include "tumo/EventLoop.h"

namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;

struct Setup : Example::HardwareHost {
  std::vector<Vorn::Ptr<Fanorel::Mroute>> routes;

  explicit Setup(std::size_t n) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      auto chip = sim->chipIs("Chip" + std::to_string(i), i);
      chip->routeTotalIs(static_cast<std::uint32_t>(n + 16));
      chip->pvTotalIs(static_cast<std::uint32_t>(4 * n));
      chip->pvNumFreeIs(static_cast<std::uint32_t>(4 * n));
      for (int p = 1; p <= 8; ++p) chip->portIs(Nivo::IntfId("Ethernet" + std::to_string(p)), true);
      chip->opLog().enabledIs(false);
      fabric->chipIs(chip);
    }
    // A few hundred distinct output sets, shared by the routes as in a real table.
    std::vector<Vorn::PtrConst<Fanorel::OifSet>> sets;
    for (int s = 0; s < 256; ++s) {
      Fanorel::PortVlanSet pvs;
      for (int p = 0; p < 3; ++p)
        pvs.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet" + std::to_string(1 + (s + p) % 8)),
                                         Bridging::VlanId(static_cast<std::uint32_t>(100 + s))));
      sets.push_back(coll->getOifSet(pvs));
    }
    auto table = coll->vrfMrouteTableIs(L3::VrfName("default"));
    routes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      Nivo::IpGenAddr const source(fmt::format("10.{}.{}.{}", (i >> 16) & 255, (i >> 8) & 255, i & 255));
      Nivo::IpGenAddr const group(fmt::format("239.1.{}.{}", (i >> 8) & 255, i & 255));
      auto r = table->mrouteIs(Key(source, group));
      r->oifSetIs(sets[i % sets.size()]);
      r->acceptingVlanIdValueIs(10);
      r->versionInc();
      routes.push_back(r);
    }
  }
};

constexpr std::size_t routeCount = 100000;

void BM_ProgramRoutes(benchmark::State &state) {
  Log::stderrIs(false);
  for (auto _ : state) {
    state.PauseTiming();
    Tumo::eventLoop().resetForTest();
    auto setup = std::make_unique<Setup>(routeCount);
    state.ResumeTiming();
    setup->start();
    state.PauseTiming();
    if (setup->sim->chip("Chip2")->simRouteCount() != routeCount) state.SkipWithError("routes not programmed");
    setup.reset();
    state.ResumeTiming();
  }
  state.counters["routes/s"] =
      benchmark::Counter(static_cast<double>(routeCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProgramRoutes)->Unit(benchmark::kMillisecond);

void BM_ReprogramAcceptingVlanChange(benchmark::State &state) {
  Log::stderrIs(false);
  Tumo::eventLoop().resetForTest();
  Setup setup(routeCount);
  setup.start();
  std::uint16_t vlan = 10;
  for (auto _ : state) {
    vlan = vlan == 10 ? 20 : 10;
    for (auto const &r : setup.routes) {
      r->acceptingVlanIdValueIs(vlan);
      r->versionInc();
    }
  }
  if (setup.sim->chip("Chip0")->simRouteCount() != routeCount) state.SkipWithError("routes not reprogrammed");
  state.counters["routes/s"] =
      benchmark::Counter(static_cast<double>(routeCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReprogramAcceptingVlanChange)->Unit(benchmark::kMillisecond);

}  // namespace
