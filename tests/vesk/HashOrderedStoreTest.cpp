#include <gtest/gtest.h>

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

}  // namespace
}  // namespace VeskTest
