// The cost of the floor every subsystem stands on: notification and the collections.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"

namespace {

// Offers the two kinds of change measured below: a plain field whose setter goes through
// assignAttr, and a map attribute that reports changes by key under its own id.
class Src : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrV_, "v");
  ZEL_ATTR_ID(attrE_, "e");
  using Zel::Entity::Entity;
  void vIs(std::uint64_t v) { Zel::assignAttr(*this, v_, v, attrV_); }
  std::uint64_t v_ = 0;
  Zel::MapAttr<std::uint32_t, std::uint32_t> e_{this, attrE_};
};

class Sink : public Zel::NotifieeConst {
 public:
  // The sink switches itself on, so making one is enough to have it notified.
  explicit Sink(Src *s) : Zel::NotifieeConst(s) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (a == Src::attrV_) ++hits;
    // Adds the key instead of 1, so reading it out of the change is part of the measured cost. The
    // type asked for has to match the key type of e_.
    if (a == Src::attrE_) hits += c.key<std::uint32_t>();
  }
  std::uint64_t hits = 0;
};

void BM_ScalarChangeToNotifiees(benchmark::State &state) {
  auto src = Vorn::make<Src>("s");
  std::vector<Vorn::Ptr<Sink>> sinks;
  for (int i = 0; i < state.range(0); ++i) sinks.push_back(Vorn::make<Sink>(src.get()));
  std::uint64_t v = 0;
  // The field starts at 0 and the first write is 1, so each write differs from the stored value
  // and is a real change.
  for (auto _ : state) src->vIs(++v);
  state.SetItemsProcessed(state.iterations());
}
// With 0 sinks the row shows the bare setter; the rows for 1 and 8 show what the notifiees add.
BENCHMARK(BM_ScalarChangeToNotifiees)->Arg(0)->Arg(1)->Arg(8);

void BM_KeyedChangeWithPreviousValue(benchmark::State &state) {
  auto src = Vorn::make<Src>("s");
  auto sink = Vorn::make<Sink>(src.get());
  std::uint32_t v = 0;
  for (auto _ : state) {
    ++v;
    // The mask keeps keys in 0..1023. Writes 1 to 1024 each add a key (1024 lands on key 0); from
    // then on each write replaces a value, as 1025 does to the 1 under key 1.
    src->e_.set(v & 1023, v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyedChangeWithPreviousValue);

constexpr std::uint32_t kKeys = 100000;

std::uint32_t scrambled(std::uint32_t i) { return Zel::wangHash32(i); }

template <class Map>
void BM_Insert(benchmark::State &state) {
  for (auto _ : state) {
    // Made inside the timed loop, so growth from empty and the map's destruction both count.
    Map m;
    for (std::uint32_t i = 0; i < kKeys; ++i) m.put(scrambled(i), i);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Map>
void BM_Lookup(benchmark::State &state) {
  Map m;
  for (std::uint32_t i = 0; i < kKeys; ++i) m.put(scrambled(i), i);
  std::uint32_t i = 0;
  // The modulo keeps the index within the inserted range, so each look-up finds its key. Hashing
  // the index is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(m.find(scrambled(i++ % kKeys)));
  state.SetItemsProcessed(state.iterations());
}

template <class Map>
void BM_Walk(benchmark::State &state) {
  Map m;
  for (std::uint32_t i = 0; i < kKeys; ++i) m.put(scrambled(i), i);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (auto const &[k, v] : m) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_CursorWalkOrdered(benchmark::State &state) {
  using Map = Zel::OrderedMap<std::uint32_t, std::uint32_t>;
  Map m;
  for (std::uint32_t i = 0; i < kKeys; ++i) m.put(scrambled(i), i);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    // Same map contents and sum as BM_Walk<Ordered>, so the difference between the two is the
    // cursor's cost.
    for (Zel::Cursor<Map> c(m); !c.done(); c.advance()) sum += c.entry().second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

using Ordered = Zel::OrderedMap<std::uint32_t, std::uint32_t>;
using Hashed = Zel::HashMap<std::uint32_t, std::uint32_t>;
BENCHMARK(BM_Insert<Ordered>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<Hashed>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup<Ordered>);
BENCHMARK(BM_Lookup<Hashed>);
BENCHMARK(BM_Walk<Ordered>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk<Hashed>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorWalkOrdered)->Unit(benchmark::kMillisecond);

}  // namespace
