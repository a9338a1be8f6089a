// The overlay machines over a full OISM flood-set table: 4094 VLANs, each listing 16 of 1000
// distinct remote VTEPs (65504 memberships), and the tunnel policy over 4094 VLANs of 48 ports.
//
//   Her/Start, Bum/Start          a machine's whole start over the table (both passes, the
//                                 configurations made); Baseline/Start the same group-by of the
//                                 memberships by VTEP on standard containers, with one directory
//                                 entry per VTEP
//   Her/Change/<vlans>            1000 single VTEP joins and 1000 leaves (a VTEP that other VLANs
//   Bum/Change/<vlans>            also list) through the running machine, at 63 VLANs (1008
//   Baseline/Change/<vlans>       memberships) and at 4094 (65504); per_change is CPU ns per change
//   Policy/Start                  the tunnel policy machine's start over 4094 VLANs x 48 ports;
//   Baseline/PolicyStart          the edge-port rule per VLAN on standard containers
//
// Goals: each start within 3x Baseline/Start; a change at 65504 memberships within 1.5x of one at
// 1008. The summary after the table gives the ratios of the medians.
//
//   bench_overlay   (registered with 5 repetitions; the summary uses the medians)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "overlay/HerTunnelConfigSm.h"
#include "overlay/McastTunnelPolicySm.h"
#include "overlay/MiraBumVtepSm.h"
#include "tumo/EventLoop.h"

namespace {

using Nivo::IpGenAddr;
// vtepOf steps by 37 per VLAN and 61 per place, both coprime with 1000, which is why a VLAN's 16
// VTEPs are distinct and all 1000 get used. VLAN 1 starts at VTEP 37, then 98, and its sixteenth
// is 37 + 915 = 952. Another VTEP count has to keep that property.
constexpr unsigned fullVlans = 4094, vtepsPerVlan = 16, distinctVteps = 1000;

// The added 1 keeps VTEP 0 off the all-zero host part: VTEP 0 gets host number 1 and VTEP 999 host
// number 1000.
IpGenAddr vtepAddr(unsigned i) { return IpGenAddr(Nivo::IpAddr(0x0a000000u + i + 1)); }
// The i-th VTEP of VLAN v: 16 distinct ones per VLAN, all 1000 used over the table.
unsigned vtepOf(unsigned v, unsigned i) { return (v * 37 + i * 61) % distinctVteps; }

struct Hasher {
  std::size_t operator()(IpGenAddr const &a) const noexcept { return a.hash(); }
};

Vorn::Ptr<Routing::Multicast::Evpn::OismFloodSet> floodSetTable(unsigned vlans) {
  auto table = Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oismFloodSet");
  for (unsigned v = 1; v <= vlans; ++v) {
    auto fs = table->floodSetIs(Bridging::VlanId(v));
    for (unsigned i = 0; i < vtepsPerVlan; ++i) fs->vtepIs(vtepAddr(vtepOf(v, i)));
  }
  return table;
}

// The same memberships in standard containers.
std::vector<std::pair<unsigned, std::vector<IpGenAddr>>> plainTable(unsigned vlans) {
  std::vector<std::pair<unsigned, std::vector<IpGenAddr>>> t;
  for (unsigned v = 1; v <= vlans; ++v) {
    std::vector<IpGenAddr> vteps;
    for (unsigned i = 0; i < vtepsPerVlan; ++i) vteps.push_back(vtepAddr(vtepOf(v, i)));
    t.emplace_back(v, std::move(vteps));
  }
  return t;
}

// The benchmarks that use this test or time a machine without turning the event loop, so its work
// has to be done inside the call that causes it.
Quorx::SmControl sync() {
  Quorx::SmControl c;
  c.priority = 3;
  c.synchronous = Quorx::SmControl::synchronousMode;
  return c;
}

void memberships(benchmark::State &state, double n) { state.counters["memberships"] = n; }

// ---- start ----

void HerStart(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  auto const table = floodSetTable(fullVlans);
  for (auto _ : state) {
    state.PauseTiming();
    // A new directory each time, so that the machine has to make all 1000 configurations again.
    auto dir = Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
    state.ResumeTiming();
    auto sm = Fanorel::HerTunnelConfigSm::HerTunnelConfigSmIs(table, dir, sync());
    // Guards the figure: a start that left work for later, or missed a VTEP, is reported as an
    // error and not as a fast time.
    if (!sm->ready() || dir->tunnelConfigCount() != distinctVteps) state.SkipWithError("not in step");
    state.PauseTiming();
    // Teardown, kept out of the time. Notifications are switched off before the machine is
    // released, and the directory goes last, after its user.
    sm->hasNotificationActiveIs(false);
    sm = nullptr;
    dir = nullptr;
    state.ResumeTiming();
  }
  memberships(state, fullVlans * vtepsPerVlan);
}

void BumStart(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  auto const table = floodSetTable(fullVlans);
  auto const changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  auto const status = Vorn::make<Multicast::Vxlan::VxlanBumTunnelStatusDir>("bumStatus");
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = Vorn::make<Multicast::Vxlan::VxlanBumTunnelConfigDir>("bum");
    // Unlike in HerStart, the directory is filled beforehand, untimed, with one configuration per
    // VTEP. The count test after the start therefore checks that their number is unchanged, and
    // refCountCount that the memberships came out as 1000 VTEPs.
    for (unsigned i = 0; i < distinctVteps; ++i)
      dir->tunnelConfigIs(Multicast::Tunnel::TunnelId::fromVxlanBum(vtepAddr(i)));
    state.ResumeTiming();
    auto sm = Fanorel::MiraBumVtepSm::MiraBumVtepSmIs(changeSet, dir, status, table);
    if (sm->refCountCount() != distinctVteps || dir->tunnelConfigCount() != distinctVteps)
      state.SkipWithError("not in step");
    state.PauseTiming();
    sm->hasNotificationActiveIs(false);
    sm = nullptr;
    dir = nullptr;
    state.ResumeTiming();
  }
  memberships(state, fullVlans * vtepsPerVlan);
}

// The group-by of the memberships by VTEP, and one directory entry per VTEP.
void BaselineStart(benchmark::State &state) {
  auto const table = plainTable(fullVlans);
  for (auto _ : state) {
    std::unordered_map<IpGenAddr, std::unordered_set<unsigned>, Hasher> byVtep;
    for (auto const &[v, vteps] : table)
      for (auto const &a : vteps) byVtep[a].insert(v);
    std::map<IpGenAddr, bool> dir;
    // The flag says that no VLAN uses the VTEP; here it is false throughout, since a group exists
    // only after an insertion.
    for (auto const &[a, vlans] : byVtep) dir.emplace(a, vlans.empty());
    if (dir.size() != distinctVteps) state.SkipWithError("not in step");
    benchmark::DoNotOptimize(dir);
  }
  memberships(state, fullVlans * vtepsPerVlan);
}

// ---- one VTEP change ----

// 1000 joins of 1000 distinct (VLAN, VTEP) pairs, then their 1000 leaves; each joining VTEP is
// one that other VLANs list too.
template <class Join, class Leave>
void changes(benchmark::State &state, unsigned vlans, Join &&join, Leave &&leave) {
  // Places from 16 up lie past those the table fills, so each pair is a new membership. With 63
  // VLANs, k = 100 gives VLAN 1 + 37 = 38 at place 17, which is VTEP (1406 + 1037) % 1000 = 443;
  // the highest place is 16 + 999 / 63 = 31. With 4094 VLANs every k has its own VLAN, at place
  // 16.
  auto pair = [vlans](unsigned k) {
    unsigned const v = 1 + k % vlans;
    return std::pair{v, vtepAddr(vtepOf(v, vtepsPerVlan + k / vlans))};
  };
  for (auto _ : state) {
    for (unsigned k = 0; k < 1000; ++k) {
      auto const [v, a] = pair(k);
      join(v, a);
    }
    // All leaves come after all joins and name the same pairs, so the table returns to where it
    // began. Otherwise a later iteration would join pairs that are already present.
    for (unsigned k = 0; k < 1000; ++k) {
      auto const [v, a] = pair(k);
      leave(v, a);
    }
  }
  // 2000 is the 1000 joins plus the 1000 leaves. Inverting the rate gives CPU seconds per change,
  // which the summary multiplies by 1e9; 2 ms per iteration would be 1000 ns.
  state.counters["per_change"] =
      benchmark::Counter(2000.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  memberships(state, vlans * vtepsPerVlan);
}

void HerChange(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  unsigned const vlans = static_cast<unsigned>(state.range(0));
  auto const table = floodSetTable(vlans);
  auto const dir = Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
  auto sm = Fanorel::HerTunnelConfigSm::HerTunnelConfigSmIs(table, dir, sync());
  std::vector<Vorn::Ptr<Routing::Multicast::Evpn::OismVlanFloodSet>> sets;
  // Handles taken in advance, so the timed part has no look-up by VLAN number. VLAN ids start at
  // 1, so VLAN v is at index v - 1.
  for (unsigned v = 1; v <= vlans; ++v) sets.push_back(table->floodSetIs(Bridging::VlanId(v)));
  changes(
      state, vlans, [&](unsigned v, IpGenAddr const &a) { sets[v - 1]->vtepIs(a); },
      [&](unsigned v, IpGenAddr const &a) { sets[v - 1]->vtepDel(a); });
  sm->hasNotificationActiveIs(false);
  sm = nullptr;
}

void BumChange(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  unsigned const vlans = static_cast<unsigned>(state.range(0));
  auto const table = floodSetTable(vlans);
  auto const changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  auto const dir = Vorn::make<Multicast::Vxlan::VxlanBumTunnelConfigDir>("bum");
  auto const status = Vorn::make<Multicast::Vxlan::VxlanBumTunnelStatusDir>("bumStatus");
  auto sm = Fanorel::MiraBumVtepSm::MiraBumVtepSmIs(changeSet, dir, status, table);
  std::vector<Vorn::Ptr<Routing::Multicast::Evpn::OismVlanFloodSet>> sets;
  for (unsigned v = 1; v <= vlans; ++v) sets.push_back(table->floodSetIs(Bridging::VlanId(v)));
  changes(
      state, vlans, [&](unsigned v, IpGenAddr const &a) { sets[v - 1]->vtepIs(a); },
      [&](unsigned v, IpGenAddr const &a) { sets[v - 1]->vtepDel(a); });
  sm->hasNotificationActiveIs(false);
  sm = nullptr;
}

// The pair into or out of its VTEP's VLAN set, and the VTEP's directory entry re-derived.
void BaselineChange(benchmark::State &state) {
  unsigned const vlans = static_cast<unsigned>(state.range(0));
  // Three views kept in step: each VLAN's VTEPs, each VTEP's VLANs, and a directory flag per VTEP
  // that is true when no VLAN lists it.
  std::vector<std::unordered_set<IpGenAddr, Hasher>> sets(vlans);
  std::unordered_map<IpGenAddr, std::unordered_set<unsigned>, Hasher> byVtep;
  std::map<IpGenAddr, bool> dir;
  for (auto const &[v, vteps] : plainTable(vlans))
    for (auto const &a : vteps) {
      sets[v - 1].insert(a);
      byVtep[a].insert(v);
      dir[a] = false;
    }
  // Reads byVtep, so it must run after the pair has gone in or out. A VTEP whose last VLAN left
  // loses its group but keeps its directory entry, now flagged true. The flag is worked out before
  // the erase, which ends the iterator's validity.
  auto rederive = [&](IpGenAddr const &a) {
    auto const it = byVtep.find(a);
    bool const unused = it == byVtep.end() || it->second.empty();
    if (it != byVtep.end() && unused) byVtep.erase(it);
    dir[a] = unused;
  };
  changes(
      state, vlans,
      [&](unsigned v, IpGenAddr const &a) {
        // insert tells whether the pair is new, so a repeated join would leave byVtep alone, and
        // the leave below tests erase in the same way. The directory entry is re-derived either
        // way.
        if (sets[v - 1].insert(a).second) byVtep[a].insert(v);
        rederive(a);
      },
      [&](unsigned v, IpGenAddr const &a) {
        if (sets[v - 1].erase(a)) byVtep[a].erase(v);
        rederive(a);
      });
  benchmark::DoNotOptimize(dir);
}

// ---- the tunnel policy ----

constexpr unsigned portsPerVlan = 48;

void PolicyStart(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  auto const vlans = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  std::vector<Nivo::IntfId> ports;
  for (unsigned p = 1; p <= portsPerVlan; ++p) ports.emplace_back("Ethernet" + std::to_string(p));
  for (unsigned v = 1; v <= fullVlans; ++v) {
    auto const s = vlans->vlanStatusIs(Bridging::VlanId(v));
    for (auto const &p : ports) s->vlanPortStatusIs(p, Bridging::VlanPortStatus(2));
  }
  auto const gateway = Vorn::make<Irb::Multicast::GatewayEsStatus>("gateway");
  auto const mlag = Vorn::make<Mlag::Status>("mlag");
  auto const vti = Vorn::make<Vxlan::VtiStatusDir>("vti");
  for (auto _ : state) {
    state.PauseTiming();
    auto policy = Irb::Multicast::McastTunnelPolicy::McastTunnelPolicyIs();
    state.ResumeTiming();
    auto sm = Irb::Multicast::McastTunnelPolicySm::McastTunnelPolicySmIs(vlans, gateway, mlag, vti, policy, sync());
    // The start counts only if every VLAN has come out as allowed by the time the factory returns;
    // fewer is reported as an error.
    if (!sm->ready() || policy->ingressVlanAllowedCount() != fullVlans) state.SkipWithError("not in step");
    state.PauseTiming();
    sm->hasNotificationActiveIs(false);
    sm = nullptr;
    policy = nullptr;
    state.ResumeTiming();
  }
  state.counters["ports"] = fullVlans * portsPerVlan;
}

// One evaluation of the edge-port rule per port event, as the second pass runs it.
void BaselinePolicyStart(benchmark::State &state) {
  std::map<unsigned, std::map<std::string, int>> vlans;
  for (unsigned v = 1; v <= fullVlans; ++v)
    for (unsigned p = 1; p <= portsPerVlan; ++p) vlans[v]["Ethernet" + std::to_string(p)] = 2;
  for (auto _ : state) {
    std::set<unsigned> policy;
    for (auto const &[v, members] : vlans)
      for (std::size_t i = 0; i < members.size(); ++i) {
        bool edge = false;
        for (auto const &[port, s] : members)
          if (port.rfind("Cpu", 0) != 0) {
            edge = true;
            break;
          }
        if (edge) policy.insert(v);
      }
    if (policy.size() != fullVlans) state.SkipWithError("not in step");
    benchmark::DoNotOptimize(policy);
  }
  state.counters["ports"] = fullVlans * portsPerVlan;
}

// The summary finds its rows by these names and arguments, so a name or the 63 changed here has to
// change there too. The millisecond unit matters as well: the summary prints the times as ms
// without converting them.
BENCHMARK(HerStart)->Name("Her/Start")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BumStart)->Name("Bum/Start")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BaselineStart)->Name("Baseline/Start")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(HerChange)->Name("Her/Change")->Arg(63)->Arg(fullVlans)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BumChange)->Name("Bum/Change")->Arg(63)->Arg(fullVlans)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BaselineChange)->Name("Baseline/Change")->Arg(63)->Arg(fullVlans)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(PolicyStart)->Name("Policy/Start")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BaselinePolicyStart)->Name("Baseline/PolicyStart")->Unit(benchmark::kMillisecond)->Repetitions(5);

// --- The summary of the medians ---

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const &runs) override {
    for (auto const &run : runs) {
      // With repetitions only the median aggregate is kept; a run without them is taken as it is.
      // The row keys look like Her/Start or Her/Change/63.
      bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!single && !(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) continue;
      auto &row = rows_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)];
      row["ms"] = run.GetAdjustedCPUTime();
      for (auto const &[name, counter] : run.counters) row[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    double const base = value("Baseline/Start", "ms");
    std::printf("\nSummary (medians, CPU time)\n");
    // A ratio of 0 comes from a missing figure and reads as not run. The limit itself still
    // counts: exactly 3 against a goal of 3x is met.
    auto goal = [](double r, double limit) { return r <= 0 ? "not run" : r <= limit ? "met" : "missed"; };
    for (char const *m : {"Her/Start", "Bum/Start"}) {
      double const t = value(m, "ms");
      std::printf("  %-12s %8.2f ms   %5.2fx Baseline/Start (%.2f ms)   goal 3x: %s\n", m, t, ratio(t, base), base,
                  goal(ratio(t, base), 3.0));
    }
    std::string const full = "/" + std::to_string(fullVlans);
    for (char const *m : {"Her/Change", "Bum/Change", "Baseline/Change"}) {
      double const small = value(std::string(m) + "/63", "per_change") * 1e9;
      double const large = value(std::string(m) + full, "per_change") * 1e9;
      // The baseline gets no goal text. The temporary string lives until printf returns, so its
      // c_str() is still valid when it is read.
      std::printf("  %-16s %7.0f ns per change at 1008 memberships, %7.0f ns at 65504: %4.2fx%s\n", m, small, large,
                  ratio(large, small),
                  std::string(m) == "Baseline/Change" ? "" : (std::string("   goal 1.5x: ") + goal(ratio(large, small), 1.5)).c_str());
    }
    double const policy = value("Policy/Start", "ms"), policyBase = value("Baseline/PolicyStart", "ms");
    std::printf("  Policy/Start %8.2f ms over %u VLANs x %u ports   %5.2fx Baseline/PolicyStart (%.2f ms)\n", policy,
                fullVlans, portsPerVlan, ratio(policy, policyBase), policyBase);
  }

 private:
  // Uses find so that asking for a benchmark that was filtered out adds no empty row; a missing
  // row and a missing counter both give 0.
  double value(std::string const &name, char const *counter) const {
    auto const r = rows_.find(name);
    if (r == rows_.end()) return 0;
    auto const c = r->second.find(counter);
    return c == r->second.end() ? 0 : c->second;
  }
  // 0 stands for no ratio, which also keeps a missing baseline from becoming a division by zero. 6
  // ms against 2 ms gives 3.
  static double ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

  std::map<std::string, std::map<std::string, double>> rows_;
};

}  // namespace

int main(int argc, char **argv) {
  // Takes the library's own flags out of argv, so whatever is left is unknown and ends the program
  // before anything is run.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
