// Zel::BTreeMap / BTreeSet against std::map / std::set: random operations with keys and values of several
// sizes (large entries force nodes of four or five, so a few thousand keys split and merge across half a
// dozen levels), erase-while-walking, empty trees, and entries that count their own lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "vorn/Ptr.h"
#include "zel/BTree.h"

namespace {

// An int with padding: its size sets how many fit in a node.
template <std::size_t Pad>
struct Padded {
  Padded() = default;
  explicit Padded(int v) : k(v) { pad[0] = static_cast<char>(v); }
  int k = 0;
  std::array<char, Pad> pad{};
  bool operator==(Padded const &o) const { return k == o.k && pad == o.pad; }
  bool operator<(Padded const &o) const { return k < o.k; }
};
// Nodes of four: the smallest the tree builds.
using Key4 = Padded<124>;
// Nodes of five: odd capacities split unevenly.
using Key5 = Padded<84>;

std::string longText(int i) { return "route-key-beyond-small-string-" + std::to_string(i * 7919 % 100003); }

template <class T>
T make(int i) {
  if constexpr (std::is_same_v<T, std::string>)
    return longText(i);
  else if constexpr (std::is_integral_v<T>)
    return static_cast<T>(i);
  else
    return T(i);
}

template <class Map, class Ref>
void expectSameContents(Map const &m, Ref const &ref) {
  ASSERT_EQ(m.size(), ref.size());
  ASSERT_EQ(m.empty(), ref.empty());
  auto it = m.begin();
  for (auto const &[k, v] : ref) {
    ASSERT_TRUE(it != m.end());
    ASSERT_TRUE(it->first == k && it->second == v);
    ++it;
  }
  ASSERT_TRUE(it == m.end());
  for (auto r = ref.rbegin(); r != ref.rend(); ++r) {
    --it;
    ASSERT_TRUE(it->first == r->first);
  }
  ASSERT_TRUE(it == m.begin());
}

// Grows the map to about `high` keys and shrinks it to about `high / 8`, again and again, with a mix of
// every operation, checking each result against std::map and the whole contents now and then.
template <class K, class V>
void runAgainstStdMap(unsigned seed, int keyRange, int high, int ops) {
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Zel::BTreeMap<K, V> m;
  std::map<K, V> ref;
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto sameKeyOrEnd = [&](auto it, auto r) {
    if (r == ref.end()) return it == m.end();
    return it != m.end() && it->first == r->first && it->second == r->second;
  };
  bool growing = true;
  for (int op = 0; op < ops; ++op) {
    if (growing && static_cast<int>(ref.size()) >= high) growing = false;
    if (!growing && static_cast<int>(ref.size()) <= high / 8) growing = true;
    K const k = make<K>(pick(keyRange));
    V const v = make<V>(op);
    int const roll = pick(100);
    bool const insert = growing ? roll < 60 : roll < 25;
    bool const erase = !insert && (growing ? roll < 75 : roll < 80);
    if (insert) {
      if (roll % 2) {
        auto [it, added] = m.try_emplace(k, v);
        auto [r, refAdded] = ref.try_emplace(k, v);
        ASSERT_EQ(added, refAdded);
        ASSERT_TRUE(sameKeyOrEnd(it, r));
      } else {
        auto [it, added] = m.insert_or_assign(k, v);
        auto [r, refAdded] = ref.insert_or_assign(k, v);
        ASSERT_EQ(added, refAdded);
        ASSERT_TRUE(sameKeyOrEnd(it, r));
      }
    } else if (erase) {
      if (roll % 2) {
        ASSERT_EQ(m.erase(k), ref.erase(k));
      } else {
        auto r = ref.lower_bound(k);
        if (r == ref.end()) continue;
        auto it = m.erase(m.lower_bound(k));
        ASSERT_TRUE(sameKeyOrEnd(it, ref.erase(r)));
      }
    } else {
      ASSERT_TRUE(sameKeyOrEnd(m.find(k), ref.find(k)));
      ASSERT_TRUE(sameKeyOrEnd(m.lower_bound(k), ref.lower_bound(k)));
      ASSERT_TRUE(sameKeyOrEnd(m.upper_bound(k), ref.upper_bound(k)));
    }
    if (op % 2999 == 0) {
      ASSERT_NO_FATAL_FAILURE(expectSameContents(m, ref));
    }
  }
  ASSERT_NO_FATAL_FAILURE(expectSameContents(m, ref));
  while (!ref.empty()) {
    K const k = ref.begin()->first;
    ASSERT_EQ(m.erase(k), 1u);
    ref.erase(k);
  }
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(m.begin() == m.end());
}

TEST(BTreeMap, MatchesStdMapUnderRandomOperations) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    {
      SCOPED_TRACE("int keys, default nodes");
      runAgainstStdMap<int, int>(seed, 30000, 20000, 80000);
    }
    {
      SCOPED_TRACE("nodes of four");
      runAgainstStdMap<Key4, Key4>(seed, 3000, 2000, 40000);
    }
    {
      SCOPED_TRACE("nodes of five");
      runAgainstStdMap<Key5, int>(seed, 3000, 2000, 40000);
    }
    {
      SCOPED_TRACE("string keys and values");
      runAgainstStdMap<std::string, std::string>(seed, 4000, 3000, 40000);
    }
  }
}

// A small tree lives in one root leaf that starts with room for a few entries and grows as it
// fills, up to a full node, before the first split. Every size on the way, reached by inserts in
// any order, must hold what std::map holds, and so must its copy, the tree emptied again by erases
// from either end, and the tree refilled after that.
template <class K, class V>
void growThroughTheRootLeaf(unsigned seed, int n) {
  SCOPED_TRACE(testing::Message() << "seed " << seed << " size " << n);
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  Zel::BTreeMap<K, V> m;
  std::map<K, V> ref;
  for (int round = 0; round < 2; ++round) {
    for (int i : order) {
      auto const [it, added] = m.try_emplace(make<K>(i), make<V>(i + round));
      ref.try_emplace(make<K>(i), make<V>(i + round));
      ASSERT_TRUE(added);
      ASSERT_TRUE(it->first == make<K>(i) && it->second == make<V>(i + round));
      ASSERT_NO_FATAL_FAILURE(expectSameContents(m, ref));
    }
    auto const copy = m;
    ASSERT_NO_FATAL_FAILURE(expectSameContents(copy, ref));
    for (int i = 0; !ref.empty(); ++i) {
      auto const r = i % 2 ? std::prev(ref.end()) : ref.begin();
      ASSERT_EQ(m.erase(r->first), 1u);
      ref.erase(r);
      ASSERT_NO_FATAL_FAILURE(expectSameContents(m, ref));
    }
    EXPECT_TRUE(m.begin() == m.end());
  }
}

TEST(BTreeMap, SmallTreesGrowInTheirRootLeaf) {
  for (unsigned seed : {1u, 2u}) {
    for (int n : {1, 3, 4, 5, 9, 17, 40, 130, 600}) {
      growThroughTheRootLeaf<std::uint16_t, std::uint32_t>(seed, n);
      growThroughTheRootLeaf<int, std::string>(seed, n);
      growThroughTheRootLeaf<Key4, Key4>(seed, n);
    }
  }
}

TEST(BTreeMap, EraseReturnsTheNextEntryDuringAFullWalk) {
  struct Case {
    char const *name;
    std::function<bool(int)> drop;
  } const cases[] = {
      {"all", [](int) { return true; }},
      {"every other", [](int k) { return k % 2 == 0; }},
      {"two of three", [](int k) { return k % 3 != 0; }},
      {"first half", [](int k) { return k < 300; }},
      {"second half", [](int k) { return k >= 300; }},
      {"only the last", [](int k) { return k == 599; }},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    Zel::BTreeMap<Key4, int> m;
    std::map<int, int> ref;
    for (int k = 0; k < 600; ++k) {
      m.try_emplace(Key4(k), k);
      if (!c.drop(k)) ref.emplace(k, k);
    }
    for (auto it = m.begin(); it != m.end();) {
      int const k = it->first.k;
      if (!c.drop(k)) {
        ++it;
        continue;
      }
      it = m.erase(it);
      // Nothing above k was erased yet, so the next entry is k + 1.
      if (k == 599)
        ASSERT_TRUE(it == m.end());
      else
        ASSERT_EQ(it->first.k, k + 1);
    }
    std::vector<int> left;
    for (auto const &[k, v] : m) left.push_back(k.k);
    std::vector<int> want;
    for (auto const &[k, v] : ref) want.push_back(k);
    EXPECT_EQ(left, want);
  }
}

TEST(BTreeMap, EmptyTree) {
  Zel::BTreeMap<int, std::string> m;
  auto expectEmpty = [&] {
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.size(), 0u);
    EXPECT_TRUE(m.begin() == m.end());
    EXPECT_TRUE(m.find(1) == m.end());
    EXPECT_TRUE(m.lower_bound(1) == m.end());
    EXPECT_TRUE(m.upper_bound(1) == m.end());
    EXPECT_EQ(m.erase(1), 0u);
  };
  expectEmpty();
  m.clear();
  expectEmpty();

  auto [it, added] = m.try_emplace(5, "five");
  EXPECT_TRUE(added);
  EXPECT_TRUE(it == m.begin());
  EXPECT_TRUE(std::next(it) == m.end());
  EXPECT_TRUE(std::prev(m.end()) == it);
  EXPECT_TRUE(m.lower_bound(6) == m.end());
  EXPECT_TRUE(m.upper_bound(4) == it);
  auto next = m.erase(it);
  EXPECT_TRUE(next == m.end());
  expectEmpty();

  // Usable again after it emptied, and after moving away and clearing.
  m.try_emplace(7, "seven");
  auto moved = std::move(m);
  expectEmpty();
  EXPECT_EQ(moved.begin()->second, "seven");
  moved.clear();
  EXPECT_TRUE(moved.begin() == moved.end());
}

TEST(BTreeMap, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
  Zel::BTreeMap<std::string, int> m;
  for (int i = 0; i < 2000; ++i) m.try_emplace(longText(i), i);
  std::map<std::string, int> ref(m.begin(), m.end());

  auto copy = m;
  m.erase(m.begin());
  m.begin()->second = -1;
  ASSERT_NO_FATAL_FAILURE(expectSameContents(copy, ref));

  Zel::BTreeMap<std::string, int> assigned;
  assigned.try_emplace("old", 1);
  assigned = copy;
  ASSERT_NO_FATAL_FAILURE(expectSameContents(assigned, ref));
  // A copy fills its leaves; inserting in the middle of it must still split correctly.
  for (int i = 0; i < 2000; i += 3) {
    assigned.erase(longText(i));
    ref.erase(longText(i));
  }
  assigned.try_emplace("a", 0);
  ref.try_emplace("a", 0);
  ASSERT_NO_FATAL_FAILURE(expectSameContents(assigned, ref));

  Zel::BTreeMap<std::string, int> target;
  target.try_emplace("gone", 1);
  target = std::move(assigned);
  EXPECT_TRUE(assigned.empty());
  EXPECT_TRUE(assigned.begin() == assigned.end());
  ASSERT_NO_FATAL_FAILURE(expectSameContents(target, ref));
}

TEST(BTreeMap, ArgumentsAreUsedOnlyForANewKey) {
  Zel::BTreeMap<int, std::unique_ptr<int>> m;
  EXPECT_TRUE(m.try_emplace(1, std::make_unique<int>(10)).second);
  auto keep = std::make_unique<int>(20);
  EXPECT_FALSE(m.try_emplace(1, std::move(keep)).second);
  ASSERT_TRUE(keep);
  EXPECT_EQ(*m.find(1)->second, 10);

  auto [it, added] = m.insert_or_assign(1, std::move(keep));
  EXPECT_FALSE(added);
  EXPECT_FALSE(keep);
  EXPECT_EQ(*it->second, 20);

  // The maker of tryEmplaceWith runs only for an absent key, in a tree large enough to split.
  int made = 0;
  auto const make = [&] {
    ++made;
    return std::make_unique<int>(made);
  };
  EXPECT_FALSE(m.tryEmplaceWith(1, make).second);
  EXPECT_EQ(made, 0);
  for (int k = 2; k < 500; ++k) {
    auto const [at, fresh] = m.tryEmplaceWith(k * 7919 % 1000, make);
    if (fresh) {
      EXPECT_EQ(*at->second, made);
    }
  }
  std::set<int> keys;
  for (int k = 2; k < 500; ++k) keys.insert(k * 7919 % 1000);
  keys.insert(1);
  EXPECT_EQ(made, static_cast<int>(keys.size()) - 1);
  EXPECT_EQ(m.size(), keys.size());
}

// Counts live instances and marks destroyed ones, so a leak, a double destruction or a use of a destroyed
// entry shows (the string also makes ASan see a double free).
struct Tracked {
  static inline int live = 0;
  static constexpr std::uint32_t kAlive = 0xA11CE;
  explicit Tracked(int v) : k(v), text(longText(v)) { ++live; }
  Tracked(Tracked const &o) : k(o.check().k), text(o.text) { ++live; }
  Tracked(Tracked &&o) noexcept : k(o.check().k), text(std::move(o.text)) { ++live; }
  Tracked &operator=(Tracked const &o) {
    check();
    k = o.check().k;
    text = o.text;
    return *this;
  }
  Tracked &operator=(Tracked &&o) noexcept {
    check();
    k = o.check().k;
    text = std::move(o.text);
    return *this;
  }
  ~Tracked() {
    check();
    state = 0;
    --live;
  }
  Tracked const &check() const {
    EXPECT_EQ(state, kAlive) << "use of a destroyed entry";
    return *this;
  }
  bool operator<(Tracked const &o) const { return check().k < o.check().k; }
  int k;
  std::string text;
  std::uint32_t state = kAlive;
};

TEST(BTreeMap, DestroysEveryKeyAndValueExactlyOnce) {
  Tracked::live = 0;
  {
    Zel::BTreeMap<Tracked, Tracked> m;
    std::mt19937 rng(7);
    for (int op = 0; op < 20000; ++op) {
      int const k = static_cast<int>(rng() % 3000);
      if (rng() % 3)
        m.insert_or_assign(Tracked(k), Tracked(op));
      else if (rng() % 2)
        m.erase(Tracked(k));
      else if (auto it = m.lower_bound(Tracked(k)); it != m.end())
        m.erase(it);
    }
    auto copy = m;
    Zel::BTreeMap<Tracked, Tracked> assigned;
    assigned.try_emplace(Tracked(1), 1);
    assigned = copy;
    auto moved = std::move(copy);
    for (auto it = moved.begin(); it != moved.end();) it = moved.erase(it);
    assigned.clear();
    // Separators in inner nodes are copies of keys, so only an empty tree has a known count.
    m.clear();
    EXPECT_EQ(Tracked::live, 0);
    m.try_emplace(Tracked(1), 1);
  }
  EXPECT_EQ(Tracked::live, 0);
}

struct Obj : Vorn::Node {};

TEST(BTreeMap, CountedPointersMoveWithoutExtraReferences) {
  auto obj = Vorn::make<Obj>();
  Zel::BTreeMap<int, Vorn::Ptr<Obj>> m;
  for (int i = 0; i < 1000; ++i) m.try_emplace(i, obj);
  EXPECT_EQ(obj->refCount(), 1001u);
  for (int i = 0; i < 1000; i += 2) m.erase(i);
  EXPECT_EQ(obj->refCount(), 501u);
  {
    auto copy = m;
    EXPECT_EQ(obj->refCount(), 1001u);
  }
  m.insert_or_assign(1, Vorn::Ptr<Obj>());
  EXPECT_EQ(obj->refCount(), 500u);
  m.clear();
  EXPECT_EQ(obj->refCount(), 1u);
}

// Building the new value throws: nothing changes, also when the target leaf was full.
struct Fragile {
  static inline bool fail = false;
  explicit Fragile(int v) : k(v) {
    if (fail) throw std::runtime_error("no");
  }
  int k;
  std::array<char, 100> pad{};
};

TEST(BTreeMap, AThrowingNewEntryLeavesTheMapUnchanged) {
  Zel::BTreeMap<int, Fragile> m;
  for (int i = 0; i < 400; i += 2) m.try_emplace(i, i);
  Fragile::fail = true;
  for (int k = -1; k < 402; k += 2) EXPECT_THROW(m.try_emplace(k, k), std::runtime_error);
  Fragile::fail = false;
  std::vector<int> keys;
  for (auto const &[k, v] : m) {
    EXPECT_EQ(k, v.k);
    keys.push_back(k);
  }
  ASSERT_EQ(keys.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(keys[i], 2 * i);
}

TEST(BTreeSet, MatchesStdSetWithAnyComparison) {
  Zel::BTreeSet<Key5> set;
  std::set<Key5> ref;
  Zel::BTreeSet<int, std::greater<int>> down;
  std::set<int, std::greater<int>> refDown;
  std::mt19937 rng(11);
  for (int op = 0; op < 30000; ++op) {
    int const k = static_cast<int>(rng() % 2500);
    if (op % 4000 < 2500) {
      ASSERT_EQ(set.insert(Key5(k)).second, ref.insert(Key5(k)).second);
      ASSERT_EQ(*set.find(Key5(k)), Key5(k));
      ASSERT_EQ(down.insert(k).second, refDown.insert(k).second);
    } else if (auto it = set.lower_bound(Key5(k)); it != set.end() && rng() % 2) {
      auto next = set.erase(it);
      auto refNext = ref.erase(ref.lower_bound(Key5(k)));
      ASSERT_TRUE(refNext == ref.end() ? next == set.end() : *next == *refNext);
    } else {
      ASSERT_EQ(set.erase(Key5(k)), ref.erase(Key5(k)));
      ASSERT_EQ(down.erase(k), refDown.erase(k));
    }
  }
  EXPECT_TRUE(std::equal(set.begin(), set.end(), ref.begin(), ref.end()));
  EXPECT_TRUE(std::equal(down.begin(), down.end(), refDown.begin(), refDown.end()));
  auto it = down.upper_bound(1000);
  auto refIt = refDown.upper_bound(1000);
  ASSERT_TRUE(refIt != refDown.end());
  EXPECT_EQ(*it, *refIt);
}

}  // namespace
