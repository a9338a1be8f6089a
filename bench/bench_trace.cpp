// Cost of tracing on a hot path: a disabled debug trace (one bit test, no argument evaluated)
// and an enabled ring-buffer record (time, format pointer and typed argument copies).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"

namespace {

void BM_DtraceDisabled(benchmark::State &state) {
  Vorn::Platform::traceReset();
  Vorn::DebugHandle *h = Vorn::Platform::getDebugHandler("Bench:Debug");
  std::string const vrf = "red";
  std::uint32_t vlan = 0;
  for (auto _ : state) {
    DTRACE(h, 8, "Mark Vlan: {} dirty for VRF: {}", vlan, vrf);
    benchmark::DoNotOptimize(++vlan);
  }
}
BENCHMARK(BM_DtraceDisabled);

void BM_FltraceEnabled(benchmark::State &state) {
  Vorn::Platform::traceReset();
  Vorn::Platform::traceLevelIs("Bench:Ring", 9);
  Flitlog::TraceHandle *fh = Flitlog::handle("Bench:Ring");
  Flitlog::clear();
  std::string const vrf = "red";  // short text: no allocation once the ring has wrapped
  std::uint16_t vlan = 1;
  std::uint64_t version = 0;
  for (auto _ : state) {
    FLTRACE(fh, 7, "Mark Vlan: %s dirty for VRF: %s version %s", vlan, vrf, ++version);
  }
  state.SetItemsProcessed(state.iterations());
  Vorn::Platform::traceReset();
  Flitlog::clear();
}
BENCHMARK(BM_FltraceEnabled);

}  // namespace
