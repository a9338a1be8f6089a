#include <gtest/gtest.h>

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

}  // namespace
}  // namespace VeskTest
