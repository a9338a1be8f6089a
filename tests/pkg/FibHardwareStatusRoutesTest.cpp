// The ordered map behind a VRF status's routes: a tree with a sorted run of appended keys behind
// it must read, walk and change exactly as one ordered map, whatever order the keys come in.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/FibHardwareStatusRoutes.h"
#include "tests/pkg/ChangeRecorder.h"

namespace {

using Routing::Multicast::Fib::Hardware::AppendingOrderedMap;
using Map = AppendingOrderedMap<int, std::string>;
using Model = std::map<int, std::string>;

// Compares the full walk with the model as a sequence, so a lost, doubled or misplaced key shows
// up. Size and emptiness are checked apart from the walk. A failing ASSERT leaves only this
// helper; the caller goes on with its next step.
void expectSame(Map const &m, Model const &model, std::string const &where) {
  std::vector<std::pair<int, std::string>> got;
  for (auto const &[k, v] : m) got.emplace_back(k, v);
  std::vector<std::pair<int, std::string>> const want(model.begin(), model.end());
  ASSERT_EQ(got, want) << where;
  ASSERT_EQ(m.size(), model.size()) << where;
  ASSERT_EQ(m.empty(), model.empty()) << where;
}

// Each step of a scenario: an operation on a key, checked against std::map after every step.
enum class Op { putNew, putNewWith, exchange, take, find, clear };
// One operation of a scenario. The key is ignored for clear.
struct Step {
  Op op;
  int key;
};

// Applies each step to the map and to a std::map, then compares the step's result, the version and
// the whole contents. Checking after every step ties a failure to the operation that caused it,
// which the trace text names by number.
void run(std::vector<Step> const &steps, char const *what) {
  Map m;
  Model model;
  int n = 0;
  for (auto const &s : steps) {
    std::string const where = std::string(what) + " step " + std::to_string(n);
    // Each step writes its own value, "v0", "v1" and so on, so a value wrongly kept or wrongly
    // overwritten can be told from the right one.
    std::string const value = "v" + std::to_string(n++);
    std::uint32_t const version = m.version();
    bool changed = false;
    switch (s.op) {
      case Op::putNew: {
        std::string v = value;
        // std::map::emplace leaves an existing value alone, which is the behaviour putNew has to
        // match: false and no change for a present key.
        bool const isNew = model.emplace(s.key, value).second;
        EXPECT_EQ(m.putNew(s.key, std::move(v)), isNew) << where;
        changed = isNew;
        break;
      }
      case Op::putNewWith: {
        // Tracks whether the factory ran. It must run only when the key is absent, so a present
        // key costs no new value.
        bool made = false;
        bool const isNew = model.emplace(s.key, value).second;
        auto const [v, inserted] = m.putNewWith(s.key, [&] {
          made = true;
          return value;
        });
        EXPECT_EQ(inserted, isNew) << where;
        EXPECT_EQ(made, isNew) << where;
        // The returned pointer leads to the stored value in both cases, the new one after an
        // insert and the old one for a present key.
        EXPECT_EQ(*v, model.at(s.key)) << where;
        changed = isNew;
        break;
      }
      case Op::exchange: {
        bool hadOld = false;
        auto const it = model.find(s.key);
        // The old value is copied before the model is overwritten below; an absent key counts as
        // an empty string, with hadOld telling the two apart.
        std::string const old = it == model.end() ? std::string() : it->second;
        EXPECT_EQ(m.exchange(s.key, value, &hadOld), old) << where;
        EXPECT_EQ(hadOld, it != model.end()) << where;
        model[s.key] = value;
        // An exchange is always expected to move the version, whether it inserts or replaces.
        changed = true;
        break;
      }
      case Op::take: {
        // The marker shows that take() leaves the output alone when the key is absent.
        std::string out = "untouched";
        auto const it = model.find(s.key);
        bool const present = it != model.end();
        EXPECT_EQ(m.take(s.key, &out), present) << where;
        EXPECT_EQ(out, present ? it->second : "untouched") << where;
        // The erase comes last because it invalidates the iterator that the checks above still
        // read.
        if (present) model.erase(it);
        changed = present;
        break;
      }
      case Op::find: {
        auto const it = model.find(s.key);
        std::string const *v = m.find(s.key);
        ASSERT_EQ(v != nullptr, it != model.end()) << where;
        if (v) {
          EXPECT_EQ(*v, it->second) << where;
        }
        EXPECT_EQ(m.has(s.key), it != model.end()) << where;
        break;
      }
      case Op::clear:
        // Has to be read before the model is cleared. Clearing an empty map is expected to leave
        // the version as it was.
        changed = !model.empty();
        m.clear();
        model.clear();
        break;
    }
    // Only a difference is required, not a step of one, so an operation may raise the version by
    // more.
    EXPECT_EQ(m.version() != version, changed) << where;
    expectSame(m, model, where);
  }
  // Every key reads back, present or not.
  for (int k = -2; k <= 60; ++k) {
    auto const it = model.find(k);
    std::string const *v = m.find(k);
    ASSERT_EQ(v != nullptr, it != model.end()) << what << " key " << k;
    if (v) {
      EXPECT_EQ(*v, it->second) << what << " key " << k;
    }
  }
}

TEST(AppendingOrderedMapTest, ReadsWalksAndChangesAsOneOrderedMap) {
  using enum Op;
  struct Scenario {
    char const *what;
    std::vector<Step> steps;
  };
  // The names describe the layout the keys are meant to bring about, but run() compares only
  // results, contents and version. The layout itself is checked through runSize() in the next
  // test.
  Scenario const scenarios[] = {
      {"appends only", {{putNew, 1}, {putNewWith, 2}, {exchange, 5}, {putNew, 7}, {find, 2}, {find, 3}}},
      {"a tree first, then a run above it",
       {{putNew, 10}, {putNew, 4}, {putNew, 12}, {putNew, 20}, {putNew, 21}, {find, 12}, {find, 20}, {find, 11}}},
      {"a key below the run goes to the tree",
       {{putNew, 10}, {putNew, 11}, {putNew, 12}, {putNew, 3}, {putNewWith, 1}, {exchange, 2}, {find, 3}}},
      {"a key inside the run's range",
       {{putNew, 10}, {putNew, 20}, {putNew, 30}, {putNewWith, 25}, {putNew, 40}, {exchange, 35}, {putNew, 15}}},
      {"present keys in the run and the tree",
       {{putNew, 5}, {putNew, 1}, {putNew, 8}, {putNew, 9}, {putNew, 8}, {putNewWith, 9}, {putNew, 1},
        {putNewWith, 5}, {exchange, 8}, {exchange, 1}}},
      {"removals: the run's last, inside the run, the tree, absent",
       {{putNew, 3}, {putNew, 1}, {putNew, 5}, {putNew, 6}, {putNew, 7}, {take, 7}, {take, 7}, {take, 5},
        {take, 1}, {take, 4}, {take, 99}, {putNew, 8}, {take, 3}, {take, 6}, {take, 8}, {putNew, 2}}},
      {"emptied by removals, then appended again",
       {{putNew, 1}, {putNew, 2}, {take, 2}, {take, 1}, {putNew, 0}, {putNew, 4}, {take, 0}, {putNew, 1}}},
      {"clear, and clear when empty",
       {{clear, 0}, {putNew, 1}, {putNew, 0}, {putNew, 2}, {clear, 0}, {putNew, 3}, {exchange, 3}, {clear, 0},
        {putNew, 1}}},
  };
  for (auto const &s : scenarios) run(s.steps, s.what);

  // A long mixed sequence: mostly ascending keys, some below and inside the run, some removals.
  std::vector<Step> mixed;
  // A fixed seed makes the sequence the same on every run, so a failing step number can be
  // reproduced. The unsigned arithmetic wraps, and the loop uses the upper 16 bits because the low
  // bits of such a generator repeat after short periods.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  int top = 0;
  for (int i = 0; i < 600; ++i) {
    std::uint32_t const r = next() >> 16;
    int const key = static_cast<int>(r % 60);
    switch (r % 10) {
      case 0: mixed.push_back({Op::take, key}); break;
      case 1: mixed.push_back({Op::exchange, key}); break;
      case 2: mixed.push_back({Op::putNewWith, key}); break;
      case 3: mixed.push_back({Op::find, key}); break;
      // Six of the ten cases land here and add the next higher key: 1, 2 and so on up to 59, then
      // again from 0. After that wrap the keys lie below or among those already stored.
      default: mixed.push_back({Op::putNew, top = top >= 59 ? 0 : top + 1}); break;
    }
  }
  run(mixed, "mixed");
}

// Keys in order, as a review programs them, stay in the run; one out of order moves it into the tree.
TEST(AppendingOrderedMapTest, KeysInOrderStayInTheRun) {
  Map m;
  for (int k = 0; k < 100; ++k) m.putNew(k, "x");
  EXPECT_EQ(m.runSize(), 100u);
  m.putNew(50, "again");  // present: nothing moves
  EXPECT_EQ(m.runSize(), 100u);
  std::string out;
  EXPECT_TRUE(m.take(99, &out));  // the last one goes from the run itself
  EXPECT_EQ(m.runSize(), 99u);
  m.putNew(-1, "below");  // below the run: to the tree
  EXPECT_EQ(m.runSize(), 99u);
  EXPECT_EQ(m.begin()->first, -1);
  EXPECT_TRUE(m.take(40, &out));  // inside the run: the run joins the tree
  EXPECT_EQ(m.runSize(), 0u);
  m.putNew(200, "y");
  EXPECT_EQ(m.runSize(), 1u);
  // Starting from 100 keys: 99 removed, -1 added, 40 removed and 200 added leaves 100, now split
  // between the tree and a run of one.
  EXPECT_EQ(m.size(), 100u);
}

Routing::Multicast::Fib::IpGenRouteKey groupKey(int i) {
  return Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr(std::string_view("10.0.0.1")),
                                                Nivo::IpGenAddr("239.1." + std::to_string(i / 256) + "." +
                                                                std::to_string(i % 256)));
}

// Through the VRF status: created in order or not, every entry is published once, found, walked
// in key order and removed.
TEST(AppendingOrderedMapTest, VrfStatusRoutesInAnyOrder) {
  using Routing::Multicast::Fib::Hardware::VrfStatus;
  auto vrf = Vorn::make<VrfStatus>("default");
  auto rec = Vorn::make<TestSupport::ChangeRecorder>(vrf.get());
  // Eleven creations with ten different keys, since 6 comes twice. The second one must return the
  // existing route and publish nothing.
  std::vector<int> const order = {5, 6, 7, 300, 1, 301, 302, 6, 100, 303, 0};
  std::set<int> made;
  for (int i : order) {
    auto const r = vrf->routeIs(groupKey(i));
    EXPECT_EQ(r->key(), groupKey(i));
    made.insert(i);
  }
  EXPECT_EQ(rec->count("route"), made.size());
  std::vector<Routing::Multicast::Fib::IpGenRouteKey> walked;
  for (auto const &[k, r] : vrf->route()) walked.push_back(k);
  // The set has dropped the duplicate and sorted the numbers, so it gives the expected walk
  // directly.
  std::vector<Routing::Multicast::Fib::IpGenRouteKey> want;
  for (int i : made) want.push_back(groupKey(i));
  EXPECT_EQ(walked, want);
  for (int i : made) EXPECT_TRUE(vrf->routeHas(groupKey(i))) << i;
  EXPECT_FALSE(vrf->routeHas(groupKey(2)));
  EXPECT_TRUE(vrf->routeDel(groupKey(302)));
  EXPECT_FALSE(vrf->routeHas(groupKey(302)));
  vrf->routeDelAll();
  EXPECT_EQ(vrf->routeCount(), 0u);
  // Ten creations and ten removals, 20 events: one removal from routeDel and nine from
  // routeDelAll, which publishes per entry while the recorder listens.
  EXPECT_EQ(rec->count("route"), 2 * made.size());
}

}  // namespace
