// Zel::BTreeMap against std::map (the baseline, measured in the same run) for what the ordered collections
// do with route tables: look up random existing keys, build from empty in random order, erase every key in
// random order, and walk in order. Keys are multicast route keys (the 36-byte IpGenRouteKey, pointer-sized
// value) and 32-bit integers, at 20k and 100k entries. BM_Memory reports the heap bytes per entry.
//
//   bench_collections --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "pkg/routing/IpGenRouteKey.h"
#include "zel/BTree.h"
#include "zel/Hash.h"

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyPrefix;

using BTreeU32 = Zel::BTreeMap<std::uint32_t, std::uint32_t>;
using StdU32 = std::map<std::uint32_t, std::uint32_t>;
using BTreeRoute = Zel::BTreeMap<IpGenRouteKey, std::uint64_t>;
using StdRoute = std::map<IpGenRouteKey, std::uint64_t>;

// Distinct keys in a random order (Wang's mix is a bijection on 32 bits).
template <class K>
K keyOf(std::uint32_t i) {
  std::uint32_t const h = Zel::wangHash32(i);
  if constexpr (std::is_same_v<K, std::uint32_t>) {
    return h;
  } else {
    // IPv4 (S,G): sources spread over 10/8, groups from a pool of a few thousand in 239/8.
    std::uint32_t const group = 0xef000000u | (Zel::wangHash32(i % 4096 + 0x9e3779b9u) & 0x00ffffffu);
    auto addr = [](std::uint32_t a) {
      RouteKeyPrefix::Bytes b{};
      for (int j = 0; j < 4; ++j) b[j] = static_cast<std::uint8_t>(a >> (24 - 8 * j));
      return b;
    };
    return IpGenRouteKey(RouteKeyPrefix(addr(0x0a000000u | (h & 0x00ffffffu)), 32, 1),
                         RouteKeyPrefix(addr(group), 32, 1));
  }
}

template <class Map>
using KeyOf = typename Map::key_type;

// The keys in insertion order, and the same keys shuffled for look-ups and erasure.
template <class K>
struct Keys {
  std::vector<K> inserted;
  std::vector<K> shuffled;
};

template <class K>
Keys<K> const &keys(std::size_t n) {
  static std::map<std::size_t, Keys<K>> cache;
  auto [it, added] = cache.try_emplace(n);
  if (added) {
    for (std::uint32_t i = 0; i < n; ++i) it->second.inserted.push_back(keyOf<K>(i));
    // Route keys keep 24 bits of the mix and may collide: keep distinct keys only.
    std::sort(it->second.inserted.begin(), it->second.inserted.end());
    it->second.inserted.erase(std::unique(it->second.inserted.begin(), it->second.inserted.end()),
                              it->second.inserted.end());
    std::shuffle(it->second.inserted.begin(), it->second.inserted.end(), std::mt19937(1));
    it->second.shuffled = it->second.inserted;
    std::shuffle(it->second.shuffled.begin(), it->second.shuffled.end(), std::mt19937(2));
  }
  return it->second;
}

template <class Map>
void fill(Map &m, std::vector<KeyOf<Map>> const &ks) {
  std::uint32_t v = 0;
  for (auto const &k : ks) m.try_emplace(k, ++v);
}

// Nanoseconds per element when every iteration handles n elements.
void perElement(benchmark::State &state, std::size_t n) {
  state.counters["per_op"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Map>
void BM_Lookup(benchmark::State &state) {
  auto const &ks = keys<KeyOf<Map>>(static_cast<std::size_t>(state.range(0)));
  Map m;
  fill(m, ks.inserted);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find(ks.shuffled[i])->second);
    if (++i == ks.shuffled.size()) i = 0;
  }
  perElement(state, 1);
}

template <class Map>
void BM_Insert(benchmark::State &state) {
  auto const &ks = keys<KeyOf<Map>>(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto m = std::make_unique<Map>();
    fill(*m, ks.inserted);
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  perElement(state, ks.inserted.size());
}

template <class Map>
void BM_Erase(benchmark::State &state) {
  auto const &ks = keys<KeyOf<Map>>(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Map m;
    fill(m, ks.inserted);
    state.ResumeTiming();
    for (auto const &k : ks.shuffled) m.erase(k);
    benchmark::DoNotOptimize(m.size());
  }
  perElement(state, ks.inserted.size());
}

template <class Map>
void BM_Walk(benchmark::State &state) {
  auto const &ks = keys<KeyOf<Map>>(static_cast<std::size_t>(state.range(0)));
  Map m;
  fill(m, ks.inserted);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (auto const &[k, v] : m) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  perElement(state, ks.inserted.size());
}

// Heap bytes in use per entry after a build in random order, malloc's own overhead included.
template <class Map>
void BM_Memory(benchmark::State &state) {
  auto const &ks = keys<KeyOf<Map>>(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t const before = mallinfo2().uordblks;
    auto m = std::make_unique<Map>();
    fill(*m, ks.inserted);
    std::size_t const after = mallinfo2().uordblks;
    state.counters["bytes/entry"] = static_cast<double>(after - before) / static_cast<double>(ks.inserted.size());
  }
}

#define MCAST_COLLECTION_BENCH(fn, unit)                          \
  BENCHMARK(fn<BTreeU32>)->Arg(20000)->Arg(100000)->Unit(unit);   \
  BENCHMARK(fn<StdU32>)->Arg(20000)->Arg(100000)->Unit(unit);     \
  BENCHMARK(fn<BTreeRoute>)->Arg(20000)->Arg(100000)->Unit(unit); \
  BENCHMARK(fn<StdRoute>)->Arg(20000)->Arg(100000)->Unit(unit)

MCAST_COLLECTION_BENCH(BM_Lookup, benchmark::kNanosecond);
MCAST_COLLECTION_BENCH(BM_Insert, benchmark::kMillisecond);
MCAST_COLLECTION_BENCH(BM_Erase, benchmark::kMillisecond);
MCAST_COLLECTION_BENCH(BM_Walk, benchmark::kMicrosecond);
BENCHMARK(BM_Memory<BTreeU32>)->Arg(100000)->Iterations(1);
BENCHMARK(BM_Memory<StdU32>)->Arg(100000)->Iterations(1);
BENCHMARK(BM_Memory<BTreeRoute>)->Arg(100000)->Iterations(1);
BENCHMARK(BM_Memory<StdRoute>)->Arg(100000)->Iterations(1);

}  // namespace
