// The cost of the dataflow runtime: the start of a machine over 100k keys (both passes and the
// reconciliation of a stale output), and one event through a three-step pipeline (from, filter,
// into a reconciled keyed output).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

#include "quorx/CollectionScan.h"
#include "quorx/KeyedOutput.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "tumo/EventLoop.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Optional.h"
#include "zel/ValueFields.h"

namespace {

class Values : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrValue_, "value");
  using Zel::Entity::Entity;
  Zel::MapAttr<int, int> const &valueColl() const noexcept { return value_; }
  void valueIs(int k, int v) { value_.set(k, v); }

 private:
  Zel::MapAttr<int, int> value_{this, attrValue_};
};

class OutMap : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrEntry_, "entry");
  using Zel::Entity::Entity;
  Zel::MapAttr<int, int> const &entryColl() const noexcept { return entry_; }
  void entryIs(int k, int v) { entry_.set(k, v); }
  void entryDel(int k) { entry_.del(k); }

 private:
  Zel::MapAttr<int, int> entry_{this, attrEntry_};
};

struct EntryOutputKeyType {
  int k0 = 0;
  bool k0Valid = false;
  void validate() { k0Valid = true; }
  EntryOutputKeyType() = default;
  ZEL_VALUE_FIELDS(EntryOutputKeyType, "Bench::CopySm::EntryOutputKeyType", k0, k0Valid);
};

// valueStream = from( in.value[] ), filter( v >= 0 ), into( out.entry[ k ] ).
class CopySm : public Quorx::Root {
 public:
  using Output = Quorx::FlatKeyedOutput<EntryOutputKeyType>;

  class ValuesSm0 : public Quorx::InputSmOf<Values> {
   public:
    ValuesSm0(Vorn::PtrConst<Values> en, CopySm *root)
        : Quorx::InputSmOf<Values>(root, nullptr, "Bench::QuorrCode::CopySm::ValuesSm0", std::move(en)),
          scan0(*this, 0, 0,
                {Quorx::orderedView<int>([this] { return &this->en()->valueColl(); }),
                 [this](int k) {
                   auto const *v = this->en()->valueColl().find(k);
                   machine()->eventToValueStream(k, v ? Zel::Optional<int>(*v) : Zel::Optional<int>());
                 },
                 nullptr, nullptr, "value"}) {
      handleInitialized();
    }
    CopySm *machine() const { return static_cast<CopySm *>(root()); }
    Quorx::CollectionScan<int> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override {
      if (attr == Values::attrValue_) scan0.handleKey(c.key<int>());
    }
  };

  CopySm(Vorn::PtrConst<Values> in, Vorn::Ptr<OutMap> out, Quorx::SmControl const &c)
      : Quorx::Root({"Bench::CopySm", true, {"valueStream"}}, c), in_(std::move(in)), out_(std::move(out)) {
    output_ = outputIs<Output>("outEntryOutput", Quorx::Feeds::all(),
                               Output::Hooks{Quorx::orderedView<int>([this] { return &out_->entryColl(); }),
                                             [this](int k) { out_->entryDel(k); }});
    inputSlotIs(
        "valuesSm0", [this] { return in_.get(); },
        [this] {
          auto sm = Vorn::make<ValuesSm0>(in_, this);
          sm->hasNotificationActiveIs(true);
          return sm;
        });
    handleInitialized();
  }
  static Vorn::Ptr<CopySm> CopySmIs(Vorn::PtrConst<Values> in, Vorn::Ptr<OutMap> out, Quorx::SmControl const &c) {
    auto sm = Vorn::make<CopySm>(std::move(in), std::move(out), c);
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  void eventToValueStream(int k, Zel::Optional<int> const &v) {
    if (!open()) return;
    QTRACE(7, "valueStream = from( in.value[] ): k={} v={}", k, v);
    if (!Quorx::filter(*this, !v.has_value() || v.value() >= 0, "v >= 0")) return;
    output_->markSeen(k);
    if (v.has_value()) {
      QTRACE(7, "into( out.entry[ k ] ): inserting k1={}, value={}", k, v.value());
      out_->entryIs(k, v.value());
    } else {
      out_->entryDel(k);
    }
  }

 private:
  Vorn::PtrConst<Values> in_;
  Vorn::Ptr<OutMap> out_;
  Output *output_;
};

Quorx::SmControl control(bool synchronous) {
  Quorx::SmControl c;
  c.synchronous = synchronous ? Quorx::SmControl::synchronousMode : Quorx::SmControl::asynchronousMode;
  c.priority = 3;
  return c;
}

// Both passes over n input keys and the reconciliation of an output holding n stale keys of
// which half are not produced again.
void BM_StartAndReconcile(benchmark::State &state, bool synchronous) {
  Tumo::eventLoop().resetForTest();
  int const n = static_cast<int>(state.range(0));
  auto in = Vorn::make<Values>("in");
  for (int k = 0; k < n; ++k) in->valueIs(k, k);
  for (auto _ : state) {
    state.PauseTiming();
    auto out = Vorn::make<OutMap>("out");
    for (int k = 0; k < n; ++k) out->entryIs(2 * k, 0);
    state.ResumeTiming();
    auto sm = CopySm::CopySmIs(in, out, control(synchronous));
    Tumo::eventLoop().runUntilIdle();
    if (!sm->ready()) state.SkipWithError("not ready");
    state.PauseTiming();
    sm->hasNotificationActiveIs(false);
    sm.reset();
    out.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_CAPTURE(BM_StartAndReconcile, synchronous, true)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartAndReconcile, asynchronous, false)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline of the same irreducible work on plain containers: walk the n input keys in order
// and write each into an output map holding n stale keys, then delete the stale keys that no
// input wrote, by merging the two ordered walks.
void BM_StartAndReconcileBaseline(benchmark::State &state) {
  int const n = static_cast<int>(state.range(0));
  std::map<int, int> in;
  for (int k = 0; k < n; ++k) in.emplace(k, k);
  for (auto _ : state) {
    state.PauseTiming();
    std::map<int, int> out;
    for (int k = 0; k < n; ++k) out.emplace(2 * k, 0);
    state.ResumeTiming();
    for (auto const &[k, v] : in)
      if (v >= 0) out.insert_or_assign(k, v);
    auto seen = in.begin();
    for (auto it = out.begin(); it != out.end();) {
      while (seen != in.end() && seen->first < it->first) ++seen;
      if (seen != in.end() && seen->first == it->first)
        ++it;
      else
        it = out.erase(it);
    }
    benchmark::DoNotOptimize(out.size());
    state.PauseTiming();
    out.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StartAndReconcileBaseline)->Arg(100000)->Unit(benchmark::kMillisecond);

// One change of an input key through from, filter and into, after the machine is ready.
void BM_OneEventThroughThreeSteps(benchmark::State &state) {
  Tumo::eventLoop().resetForTest();
  auto in = Vorn::make<Values>("in");
  auto out = Vorn::make<OutMap>("out");
  for (int k = 0; k < 1000; ++k) in->valueIs(k, k);
  auto sm = CopySm::CopySmIs(in, out, control(true));
  int v = 0;
  for (auto _ : state) {
    in->valueIs(500, ++v);
  }
  benchmark::DoNotOptimize(out->entryColl().get(500));
  state.SetItemsProcessed(state.iterations());
  sm->hasNotificationActiveIs(false);
}
BENCHMARK(BM_OneEventThroughThreeSteps);

}  // namespace
