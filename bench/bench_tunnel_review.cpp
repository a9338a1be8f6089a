// The tunnel configuration reviewers over 100k configurations of four kinds (GRE, VPLS, head-end
// replication, MPLS), each tunnel in use with three versions.
//
//   Walk/PerTunnel             the walk after reload reviewing every tunnel, under a scheduler that
//                              yields every slice of 1000 asks; max_slice is the most tunnels one
//                              slice reviewed (bound: the slice plus one tunnel)
//   ReviewerPass/PerTunnel     one full pass of the per-family reviewer (does not yield); pass_len
//                              is the number of configurations it visited in one call
//   Baseline/...               the same look-ups and maximum on plain standard containers: per
//                              tunnel, its kind's directory, its configuration, its version set's
//                              largest element written as active version
//   Walk/BurstOneTunnel        10k version changes of one tunnel's list, then the walk; reviews
//                              counts the reviews it cost (goal: 1)
// Counters: per_tunnel, CPU time per tunnel reviewed.
//
//   bench_tunnel_review --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "tumo/EventLoop.h"
#include "tumo/TaskScheduler.h"
#include "tunnel/TunConfigReviewSm.h"
#include "tunnel/TunnelConfigReviewSm.h"

namespace {

using Multicast::Tunnel::TunnelId;
using Multicast::Tunnel::TunnelType;

constexpr std::uint32_t tunnelCount = 100000;
constexpr std::uint32_t sliceAsks = 1000;

TunnelId tunnel(std::uint32_t i) {
  switch (i % 4) {
    case 0: return TunnelId::fromGreIntf(Nivo::IntfId(fmt::format("Tunnel{}", i)));
    case 1: return TunnelId::fromVpls(Nivo::IntfId(fmt::format("Pseudowire{}", i)));
    case 2:
      return TunnelId::fromVxlanIR(Nivo::IpGenAddr(fmt::format("10.{}.{}.{}", i / 65536, i / 256 % 256, i % 256)));
    default: return TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(i));
  }
}

struct World {
  World() {
    configs->tunnelConfigDirIs(Vorn::make<Fanorel::GreEncapActiveConfigInfo>("gre"));
    configs->tunnelConfigDirIs(Vorn::make<Fanorel::VplsPwEncapConfigDir>("vpls"));
    configs->tunnelConfigDirIs(Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her"));
    configs->tunnelConfigDirIs(Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn"));
    for (auto t : {TunnelType::gre, TunnelType::vpls, TunnelType::vxlanIR, TunnelType::mpls}) {
      auto c = Vorn::make<Fanorel::TunnelVersionListColl>();
      familyLists[static_cast<int>(t)] = c;
      versionLists->tunnelVersionListCollIs(t, c);
    }
    for (std::uint32_t i = 0; i < tunnelCount; ++i) {
      auto const id = tunnel(i);
      ids.push_back(id);
      configs->tunnelConfigDir(id.tunnelType())->tunnelConfigIs(id);
      auto use = ls->mcastTunnelUseStatus()->tunnelIs(id);
      auto family = familyLists[static_cast<int>(id.tunnelType())]->tunnelIs(id);
      for (std::uint64_t v : {i + 1ull, i + 2ull, i + 3ull}) {
        use->versionIs(v);
        family->versionIs(v);
      }
    }
  }
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> configs = Vorn::make<Multicast::Tunnel::ConfigDirColl>();
  Vorn::Ptr<Multicast::Tunnel::TunnelVersionListDirColl> versionLists =
      Vorn::make<Multicast::Tunnel::TunnelVersionListDirColl>();
  std::array<Vorn::Ptr<Fanorel::TunnelVersionListColl>, 8> familyLists;
  std::vector<TunnelId> ids;
};

World &world() {
  static World w;
  return w;
}

// Baseline state: per kind a configuration map and a version-set map.
struct PlainConfig {
  std::uint64_t activeVersion = 0;
  bool marked = false;
};
struct IdHash {
  std::size_t operator()(TunnelId const &id) const noexcept { return id.hash(); }
};
struct Plain {
  Plain() {
    for (auto const &id : world().ids) {
      auto const k = static_cast<int>(id.tunnelType());
      configs[k][id] = PlainConfig{};
      auto const i = static_cast<std::uint64_t>(&id - world().ids.data());
      use[id] = {i + 1, i + 2, i + 3};
    }
  }
  std::array<std::unordered_map<TunnelId, PlainConfig, IdHash>, 8> configs;
  std::unordered_map<TunnelId, std::set<std::uint64_t>, IdHash> use;
  void review(TunnelId const &id) {
    auto &dir = configs[static_cast<int>(id.tunnelType())];
    auto const c = dir.find(id);
    if (c == dir.end()) return;
    auto const u = use.find(id);
    if (u != use.end() && !u->second.empty()) c->second.activeVersion = *u->second.rbegin();
  }
};

Plain &plain() {
  static Plain p;
  return p;
}

void BM_WalkPerTunnel(benchmark::State &state) {
  auto &w = world();
  auto scheduler = Vorn::make<Tumo::TaskScheduler>();
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::afterCalls(sliceAsks));
  auto walk = Fanorel::Tunnel::TunnelConfigWalkSm::TunnelConfigWalkSmIs(scheduler, w.configs, w.ls, nullptr);
  Tumo::eventLoop().runUntilIdle();
  std::uint64_t maxSlice = 0;
  for (auto _ : state) {
    state.PauseTiming();
    walk->handleInitialized();  // queues every configured tunnel again
    state.ResumeTiming();
    std::uint64_t before = walk->walkedTunnels();
    while (walk->walkInProgress() || walk->walkScheduled()) {
      Tumo::eventLoop().runOnce();
      maxSlice = std::max(maxSlice, walk->walkedTunnels() - before);
      before = walk->walkedTunnels();
    }
  }
  state.counters["per_tunnel"] = benchmark::Counter(static_cast<double>(state.iterations()) * tunnelCount,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["max_slice"] = static_cast<double>(maxSlice);
  walk->hasNotificationActiveIs(false);
}

void BM_ReviewerPassPerTunnel(benchmark::State &state) {
  auto &w = world();
  auto tables = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  auto table = tables->vrfMrouteTableIs(L3::VrfName("default"));
  auto sm = Fanorel::TunConfigReviewSm::TunConfigReviewSmIs(tables, w.versionLists, w.configs);
  std::uint64_t const passesBefore = sm->reconcilePasses();
  for (auto _ : state) {
    state.PauseTiming();
    table->mroutesInitializedIs(false);
    state.ResumeTiming();
    table->mroutesInitializedIs(true);  // one full pass, in this call
  }
  state.counters["per_tunnel"] = benchmark::Counter(static_cast<double>(state.iterations()) * tunnelCount,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["passes"] = static_cast<double>(sm->reconcilePasses() - passesBefore);
  state.counters["pass_len"] =
      static_cast<double>(w.configs->tunnelConfigDir(TunnelType::gre)->tunnelConfigCount() +
                          w.configs->tunnelConfigDir(TunnelType::vpls)->tunnelConfigCount() +
                          w.configs->tunnelConfigDir(TunnelType::vxlanIR)->tunnelConfigCount() +
                          w.configs->tunnelConfigDir(TunnelType::mpls)->tunnelConfigCount());
  sm->hasNotificationActiveIs(false);
}

void BM_BaselinePerTunnel(benchmark::State &state) {
  auto &p = plain();
  auto const &ids = world().ids;
  for (auto _ : state) {
    for (auto const &id : ids) p.review(id);
    benchmark::ClobberMemory();
  }
  state.counters["per_tunnel"] = benchmark::Counter(static_cast<double>(state.iterations()) * tunnelCount,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WalkBurstOneTunnel(benchmark::State &state) {
  auto &w = world();
  auto scheduler = Vorn::make<Tumo::TaskScheduler>();
  w.ls->reloadStatusIs()->stageIs(Fanorel::MrouteReloadStage::tablesInitialized);
  auto review = Fanorel::Tunnel::TunnelConfigReviewSm::TunnelConfigReviewSmIs(w.ls, w.configs, nullptr, scheduler);
  Tumo::eventLoop().runUntilIdle();
  auto const walk = review->reviewSm();
  auto const list = w.ls->mcastTunnelUseStatus()->tunnel(w.ids[0]);
  std::uint64_t reviews = 0;
  for (auto _ : state) {
    std::uint64_t const before = walk->walkedTunnels();
    for (std::uint64_t v = 1000000; v < 1005000; ++v) {  // 10k changes of the tunnel's versions in use
      list->versionIs(v);
      list->versionDel(v);
    }
    Tumo::eventLoop().runUntilIdle();
    reviews = walk->walkedTunnels() - before;
  }
  state.counters["reviews"] = static_cast<double>(reviews);
  review->hasNotificationActiveIs(false);
}

BENCHMARK(BM_WalkPerTunnel)->Name("Walk/PerTunnel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewerPassPerTunnel)->Name("ReviewerPass/PerTunnel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePerTunnel)->Name("Baseline/PerTunnel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBurstOneTunnel)->Name("Walk/BurstOneTunnel")->Unit(benchmark::kMillisecond);

}  // namespace
