#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zel/Collections.h"
#include "zel/HashSlots.h"

namespace {

using Slots = Zel::detail::HashSlots<std::uint32_t>;

// The handle is the key itself; the hash is chosen by the test.
bool has(Slots const &s, std::uint32_t h, std::uint32_t key) {
  auto const *r = s.find(h, [&](std::uint32_t k) { return k == key; });
  return r && *r == key;
}

// Every key of the model is found under its hash and nothing else is, through growth and
// removals in the middle of collision runs (the backward shift), on hash functions that pile keys
// into one slot, that differ only in high bits, and that spread them.
TEST(HashSlots, AgreesWithAModelThroughInsertsRemovalsAndGrowth) {
  struct Case {
    char const *name;
    std::uint32_t (*hash)(std::uint32_t);
  };
  Case const cases[] = {
      {"one hash for all", [](std::uint32_t) { return 7u; }},
      {"four hashes", [](std::uint32_t k) { return k % 4; }},
      {"high bits only", [](std::uint32_t k) { return k << 24; }},
      {"spread", [](std::uint32_t k) { return Zel::wangHash32(k); }},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    Slots s;
    std::map<std::uint32_t, bool> model;
    std::mt19937 rng(42);
    for (int step = 0; step < 4000; ++step) {
      std::uint32_t const k = rng() % 300;
      auto const same = [&](std::uint32_t x) { return x == k; };
      if (model.count(k)) {
        auto const at = s.lookUp(c.hash(k), same);
        ASSERT_NE(at.found, nullptr);
        EXPECT_EQ(*at.found, k);
        std::uint32_t out = 0;
        ASSERT_TRUE(s.take(c.hash(k), same, &out));
        EXPECT_EQ(out, k);
        model.erase(k);
      } else if (step % 2) {
        // The slot an absent key's look-up ends at takes its insert.
        auto const at = s.lookUp(c.hash(k), same);
        ASSERT_EQ(at.found, nullptr);
        s.insertAt(at.free, c.hash(k), k);
        model[k] = true;
      } else {
        s.insert(c.hash(k), k);
        model[k] = true;
      }
      ASSERT_EQ(s.size(), model.size());
      ASSERT_LE(s.size() * 4, s.capacity() * 3);
      if (step % 97 == 0) {
        for (std::uint32_t x = 0; x < 300; ++x) ASSERT_EQ(has(s, c.hash(x), x), model.count(x) == 1) << x;
      }
    }
    std::uint32_t out = 0;
    EXPECT_FALSE(s.take(
        c.hash(1000), [](std::uint32_t x) { return x == 1000; }, &out));
    // Draining hands every handle over once, and leaves no table.
    std::vector<std::uint32_t> drained;
    s.drain([&](std::uint32_t x) { drained.push_back(x); });
    std::sort(drained.begin(), drained.end());
    std::vector<std::uint32_t> held;
    for (auto const &[k, present] : model) held.push_back(k);
    EXPECT_EQ(drained, held);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_FALSE(has(s, c.hash(1), 1));
    EXPECT_EQ(s.lookUp(c.hash(1), [](std::uint32_t x) { return x == 1; }).free, Slots::noSlot);
    s.insert(c.hash(1), 1);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(has(s, c.hash(1), 1));
  }
}

TEST(HashSlots, ReserveMakesRoomAndKeepsTheHandles) {
  Slots s;
  for (std::uint32_t k = 0; k < 10; ++k) s.insert(Zel::wangHash32(k), k);
  s.reserve(1000);
  std::size_t const cap = s.capacity();
  EXPECT_GE(cap * 3, 1000u * 4);
  for (std::uint32_t k = 10; k < 1000; ++k) s.insert(Zel::wangHash32(k), k);
  EXPECT_EQ(s.capacity(), cap);
  for (std::uint32_t k = 0; k < 1000; ++k) EXPECT_TRUE(has(s, Zel::wangHash32(k), k)) << k;
}

// A key's hash is computed when it goes in and never again: growing the index moves the kept
// hashes, and each operation hashes its key once.
struct CountedKey {
  int v;
  static inline int hashes = 0;
  std::uint32_t hash() const noexcept {
    ++hashes;
    return static_cast<std::uint32_t>(v) * 2654435761u;
  }
  bool operator==(CountedKey const &o) const noexcept { return v == o.v; }
};

TEST(HashMap, HashesEachKeyOncePerOperationAndNeverOnGrowth) {
  Zel::HashMap<CountedKey, int> m;
  CountedKey::hashes = 0;
  for (int i = 0; i < 1000; ++i) m.put(CountedKey{i}, i);
  EXPECT_EQ(CountedKey::hashes, 1000);
  CountedKey::hashes = 0;
  for (int i = 0; i < 1000; ++i) ASSERT_NE(m.find(CountedKey{i}), nullptr);
  EXPECT_EQ(CountedKey::hashes, 1000);
  Zel::HashMap<CountedKey, int> copy = m;
  for (int i = 0; i < 1000; i += 2) m.erase(CountedKey{i});
  EXPECT_EQ(m.size(), 500u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(m.find(CountedKey{i}) != nullptr, i % 2 == 1) << i;
  for (int i = 0; i < 1000; ++i) ASSERT_NE(copy.find(CountedKey{i}), nullptr) << i;
}

}  // namespace
