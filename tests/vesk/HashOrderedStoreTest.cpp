#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vesk/HashOrderedStore.h"

namespace VeskTest {
namespace {

using Store = ZelSharedMem::HashOrderedStore<std::uint32_t, std::string>;

std::vector<std::uint32_t> keys(Store const &s) {
  std::vector<std::uint32_t> out;
  for (auto const &e : s) out.push_back(e.key);
  return out;
}

// The point look-ups and the ordered walk must agree after every kind of change, also on a copy
// (which must look up its own entries, not the original's) and after a move.
TEST(HashOrderedStoreTest, LookupsAgreeWithTheWalkThroughChangesCopiesAndMoves) {
  Store s;
  std::string old;
  for (std::uint32_t k = 0; k < 64; ++k) EXPECT_TRUE(s.put(k, std::to_string(k), &old));
  EXPECT_FALSE(s.put(7, "seven", &old));
  EXPECT_EQ(old, "7");
  std::string taken;
  EXPECT_TRUE(s.take(8, &taken));
  EXPECT_FALSE(s.take(8, &taken));
  EXPECT_EQ(s.find(8), nullptr);
  ASSERT_NE(s.find(7), nullptr);
  EXPECT_EQ(*s.find(7), "seven");

  Store copy = s;
  s.put(9, "nine", &old);
  std::string nine;
  s.take(10, &nine);
  EXPECT_EQ(*copy.find(9), "9");  // the copy's own entry
  ASSERT_NE(copy.find(10), nullptr);
  { Store gone = std::move(s); }  // the original's nodes are freed; the copy must not use them
  for (std::uint32_t const k : keys(copy)) {
    ASSERT_NE(copy.find(k), nullptr) << k;
    EXPECT_EQ(copy.lowerBound(k)->key, k);
  }
  EXPECT_EQ(keys(copy).size(), 63u);

  Store moved = std::move(copy);
  EXPECT_EQ(*moved.find(7), "seven");
  moved.clear();
  EXPECT_EQ(moved.find(7), nullptr);
  EXPECT_TRUE(moved.put(7, "again", &old));
  EXPECT_EQ(*moved.find(7), "again");
}

// A reader that kept an entry in place trusts it while the store's generation stands, so a
// store whose content a copy, an assignment or a move replaces must never show a generation it
// had before, even when the other store's count was lower, equal or higher.
TEST(HashOrderedStoreTest, AGenerationNeverComesBackAcrossCopiesAssignmentsAndMoves) {
  std::string old;
  auto storeAt = [&](unsigned changes) {
    Store s;
    for (std::uint32_t k = 0; k < changes; ++k) s.put(k, "v", &old);
    return s;
  };
  struct Step {
    char const *name;
    void (*apply)(Store &target, Store &other);
  };
  Step const steps[] = {
      {"copy-assigned", [](Store &t, Store &o) { t = o; }},
      {"move-assigned", [](Store &t, Store &o) { t = std::move(o); }},
      {"moved from", [](Store &t, Store &) { Store taken(std::move(t)); }},
      {"move-assigned from", [](Store &t, Store &o) { o = std::move(t); }},
  };
  for (Step const &step : steps)
    for (unsigned const otherChanges : {0u, 21u, 40u}) {
      SCOPED_TRACE(std::string(step.name) + ", the other store after " + std::to_string(otherChanges) + " changes");
      Store target = storeAt(20);
      Store other = storeAt(otherChanges);
      std::vector<std::uint64_t> seen;
      for (std::uint32_t k = 0; k < 3; ++k) {
        seen.push_back(target.generation());
        target.put(100 + k, "w", &old);
      }
      seen.push_back(target.generation());
      step.apply(target, other);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), target.generation()), 0) << target.generation();
      target.put(7, "x", &old);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), target.generation()), 0) << target.generation();
    }
}

// A key whose table hash the test chooses: equal hashes order by the key.
struct Colliding {
  std::uint32_t v;
  std::uint32_t hash(std::uint32_t) const noexcept { return v % 3; }
  auto operator<=>(Colliding const &) const = default;
};

// Small stores look up through the tree, larger ones through the hash index, built when a store
// grows past its threshold and dropped on clear: look-ups, the walk and the positions must agree
// with a model at every size, through removals back down below the threshold, with colliding
// hashes and without.
TEST(HashOrderedStoreTest, LookupsAgreeWithAModelAtEverySize) {
  ZelSharedMem::HashOrderedStore<Colliding, int> s;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> model;  // (hash, key) -> value
  auto check = [&] {
    ASSERT_EQ(s.size(), model.size());
    std::vector<std::uint32_t> walk, want;
    for (auto const &e : s) walk.push_back(e.key.v);
    for (auto const &[hk, v] : model) want.push_back(hk.second);
    ASSERT_EQ(walk, want);
    for (std::uint32_t k = 0; k < 80; ++k) {
      auto const *v = s.find(Colliding{k});
      auto const m = model.find({k % 3, k});
      ASSERT_EQ(v != nullptr, m != model.end()) << k;
      if (v) {
        EXPECT_EQ(*v, m->second) << k;
        EXPECT_EQ(s.lowerBound(Colliding{k})->key.v, k);
      }
    }
  };
  int old = 0;
  for (std::uint32_t k = 0; k < 40; ++k) {
    EXPECT_TRUE(s.put(Colliding{k}, static_cast<int>(k), &old));
    model[{k % 3, k}] = static_cast<int>(k);
    check();
  }
  EXPECT_FALSE(s.put(Colliding{5}, 500, &old));
  EXPECT_EQ(old, 5);
  model[{2, 5}] = 500;
  for (std::uint32_t k = 0; k < 40; k += 2) {
    int taken = 0;
    EXPECT_TRUE(s.take(Colliding{k}, &taken));
    EXPECT_EQ(taken, (model[{k % 3, k}]));
    model.erase({k % 3, k});
    check();
  }
  auto copy = s;
  s.clear();
  EXPECT_EQ(s.find(Colliding{5}), nullptr);
  EXPECT_TRUE(s.put(Colliding{5}, 1, &old));
  EXPECT_EQ(*s.find(Colliding{5}), 1);
  ASSERT_NE(copy.find(Colliding{5}), nullptr);
  EXPECT_EQ(*copy.find(Colliding{5}), 500);
  EXPECT_EQ(copy.size(), model.size());
}

// Positions in a chain of equal hashes: the bounds of every key, present or not, must be the
// model's, also before the first and after the last key of a hash and past the last hash.
TEST(HashOrderedStoreTest, BoundsOfAnyKeyFollowTheModelAcrossEqualHashes) {
  ZelSharedMem::HashOrderedStore<Colliding, int> s;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> model;
  int old = 0;
  for (std::uint32_t k : {4u, 9u, 10u, 15u, 21u, 22u, 30u, 31u, 35u, 40u}) {
    s.put(Colliding{k}, static_cast<int>(k), &old);
    model[{k % 3, k}] = static_cast<int>(k);
  }
  auto keyAt = [&](auto it) { return it == s.end() ? -1 : static_cast<int>(it->key.v); };
  auto modelKey = [&](auto it) { return it == model.end() ? -1 : static_cast<int>(it->first.second); };
  for (std::uint32_t k = 0; k < 45; ++k) {
    EXPECT_EQ(keyAt(s.lowerBound(Colliding{k})), modelKey(model.lower_bound({k % 3, k}))) << k;
    EXPECT_EQ(keyAt(s.upperBound(Colliding{k})), modelKey(model.upper_bound({k % 3, k}))) << k;
  }
  EXPECT_EQ(s.firstKey().v, model.begin()->first.second);
}

// A value that counts the live copies of itself.
struct Counted {
  static inline int live = 0;
  int v = 0;
  Counted() { ++live; }
  explicit Counted(int x) : v(x) { ++live; }
  Counted(Counted const &o) : v(o.v) { ++live; }
  Counted &operator=(Counted const &) = default;
  ~Counted() { --live; }
};

// A pinned entry replaced, taken or cleared leaves the order at once but stays readable, as it
// was, until its reader lets go, wherever it stands in a chain of equal hashes; then it is freed,
// and nothing else is (the counted values all go with the store).
TEST(HashOrderedStoreTest, PinnedEntriesOfAChainOutliveTheirRemoval) {
  Counted::live = 0;
  {
    ZelSharedMem::HashOrderedStore<Colliding, Counted> s;
    Counted old;
    for (std::uint32_t k = 0; k < 30; ++k) s.put(Colliding{k}, Counted(static_cast<int>(k)), &old);
    auto const entry = [&](std::uint32_t k) -> auto const & { return *s.lowerBound(Colliding{k}); };
    auto const &first = entry(1);   // the head of hash 1's chain
    auto const &middle = entry(13);
    auto const &last = entry(29);  // the tail of hash 2's chain
    s.pin(first);
    s.pin(middle);
    s.pin(middle);  // two readers
    s.pin(last);
    EXPECT_FALSE(s.put(Colliding{13}, Counted(1300), &old));
    EXPECT_EQ(old.v, 13);
    Counted taken;
    EXPECT_TRUE(s.take(Colliding{1}, &taken));
    EXPECT_EQ(taken.v, 1);
    EXPECT_EQ(first.value.v, 1);
    EXPECT_EQ(middle.value.v, 13);
    EXPECT_EQ(s.find(Colliding{13})->v, 1300);
    EXPECT_EQ(s.find(Colliding{1}), nullptr);
    std::vector<std::uint32_t> walk;
    for (auto const &e : s) walk.push_back(e.key.v);
    EXPECT_EQ(walk.size(), 29u);
    EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end(), [](std::uint32_t a, std::uint32_t b) {
      return std::pair(a % 3, a) < std::pair(b % 3, b);
    }));
    s.unpin(first);   // freed now
    s.unpin(middle);  // still read by the other reader
    EXPECT_EQ(middle.value.v, 13);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(last.value.v, 29);  // cleared, but read
    s.unpin(middle);
    s.unpin(last);
    EXPECT_EQ(Counted::live, 2);  // old and taken
    s.put(Colliding{5}, Counted(5), &old);
    auto const &again = entry(5);
    s.pin(again);
    s.take(Colliding{5}, &taken);
    // The store goes while the entry is still pinned: the store frees it.
  }
  EXPECT_EQ(Counted::live, 0);
}

// A key whose hashes collide in part: keys v and v + 61 share a hash.
struct Spread {
  std::uint32_t v;
  std::uint32_t hash(std::uint32_t) const noexcept { return (v % 61) * 2654435761u; }
  auto operator<=>(Spread const &) const = default;
};

// A counted value whose store keeps its nodes in a record pool.
struct PooledCounted : Counted {
  static constexpr bool storeNodesPooled = true;
  using Counted::Counted;
};

// A larger store queues its new entries for the order and merges them when the order is next
// read: between two reads, entries are added (fresh keys also by putNew), replaced (pinned or not)
// and removed while they wait, copies are taken, and a clear finds some of them pinned. Every read
// of the order, every bound and every look-up must be the model's, and no value may be lost or
// freed twice; with pooled nodes too, whose slots are reused as soon as they are given back.
template <class V>
void waitingEntriesAgreeWithAModel() {
  using Store = ZelSharedMem::HashOrderedStore<Spread, V>;
  Counted::live = 0;
  {
    Store s;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> model;  // (hash, key) -> value
    auto hk = [](std::uint32_t k) { return std::pair(Spread{k}.hash(0), k); };
    auto check = [&](Store const &st) {
      ASSERT_EQ(st.size(), model.size());
      std::vector<std::pair<std::uint32_t, int>> walk, want;
      for (auto const &e : st) walk.emplace_back(e.key.v, e.value.v);
      for (auto const &[k, v] : model) want.emplace_back(k.second, v);
      ASSERT_EQ(walk, want);
      if (!model.empty()) { EXPECT_EQ(st.firstKey().v, model.begin()->first.second); }
    };
    std::uint32_t rnd = 12345;
    auto next = [&](std::uint32_t n) {
      rnd = rnd * 1103515245u + 12345u;
      return (rnd >> 8) % n;
    };
    std::vector<typename Store::Entry const *> pins;
    V old;
    for (int round = 0; round < 40; ++round) {
      for (int op = 0; op < 150; ++op) {
        std::uint32_t const k = next(300);
        // Reads of the order are few, so that many entries wait between two of them.
        switch (op == 0 ? 3 : next(3)) {
          case 0:
          case 1: {
            int const v = static_cast<int>(next(100000));
            bool const fresh = !model.contains(hk(k));
            if (fresh && op % 2)
              s.putNew(Spread{k}, Store::hashOf(Spread{k}), V(v));
            else
              EXPECT_EQ(s.put(Spread{k}, V(v), &old), fresh);
            if (!fresh) { EXPECT_EQ(old.v, model[hk(k)]); }
            model[hk(k)] = v;
            break;
          }
          case 2: {
            V taken;
            bool const had = model.contains(hk(k));
            ASSERT_EQ(s.take(Spread{k}, &taken), had) << k;
            if (had) { EXPECT_EQ(taken.v, model[hk(k)]); }
            model.erase(hk(k));
            break;
          }
          default: {
            // A reader holds the entry it looked up (found by its bound, which reads the order).
            auto const it = s.lowerBound(Spread{k});
            if (it != s.end() && it->key.v == k && pins.size() < 8) {
              s.pin(*it);
              pins.push_back(&*it);
            }
          }
        }
        for (std::uint32_t q : {k, k + 1}) {
          auto const *v = s.find(Spread{q});
          auto const m = model.find(hk(q));
          ASSERT_EQ(v != nullptr, m != model.end()) << q;
          if (v) { EXPECT_EQ(v->v, m->second); }
        }
      }
      if (round % 5 == 4) {
        auto copy = s;  // copies what waits, in order
        check(copy);
      }
      if (round % 4 == 0) check(s);
      if (round % 4 == 1 && !pins.empty()) {
        s.unpin(*pins.back());
        pins.pop_back();
      }
      if (round == 22 || round == 31) {
        if (round == 31) {  // a clear with nobody reading
          for (auto const *e : pins) s.unpin(*e);
          pins.clear();
        }
        s.clear();
        model.clear();
        check(s);
      }
    }
    check(s);
    for (auto const *e : pins) s.unpin(*e);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(HashOrderedStoreTest, EntriesWaitingForTheOrderAgreeWithAModel) { waitingEntriesAgreeWithAModel<Counted>(); }

TEST(HashOrderedStoreTest, PooledEntriesWaitingForTheOrderAgreeWithAModel) {
  waitingEntriesAgreeWithAModel<PooledCounted>();
}

}  // namespace
}  // namespace VeskTest
