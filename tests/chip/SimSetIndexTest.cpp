// The simulated chip's per-set index: look-ups, replacement and conditional removal checked against
// a standard map through long runs of mixed operations over a few keys, so that probe runs form,
// wrap around the table's end and are broken up by removals.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <unordered_map>

#include "chip/SimSetIndex.h"

namespace Fanorel {
namespace {

using Index = SimSetIndex<int const, int const>;

std::array<int, 200> keys{};
std::array<int, 4> values{};

void expectSame(Index const &index, std::unordered_map<int const *, int const *> const &model, std::size_t upTo) {
  ASSERT_EQ(index.size(), model.size());
  for (std::size_t k = 0; k < upTo; ++k) {
    auto const it = model.find(&keys[k]);
    int const **slot = index.find(&keys[k]);
    if (it == model.end()) {
      EXPECT_EQ(slot, nullptr) << "key " << k;
    } else {
      ASSERT_NE(slot, nullptr) << "key " << k;
      EXPECT_EQ(*slot, it->second) << "key " << k;
    }
  }
}

TEST(SimSetIndex, MatchesAMapThroughMixedOperations) {
  // Key pools of several sizes: a small one keeps the table small and its runs long.
  for (std::size_t const pool : {8u, 40u, 200u}) {
    Index index;
    std::unordered_map<int const *, int const *> model;
    std::mt19937 rng(static_cast<unsigned>(pool));
    for (int step = 0; step < 20000; ++step) {
      int const *k = &keys[rng() % pool];
      int const *v = &values[rng() % values.size()];
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2:
          index.put(k, v);
          model[k] = v;
          break;
        case 3:
        case 4: {
          // Removal only under the value asked for.
          auto const it = model.find(k);
          bool const expected = it != model.end() && it->second == v;
          EXPECT_EQ(index.eraseIf(k, v), expected) << "step " << step;
          if (expected) model.erase(it);
          break;
        }
        case 5:
          if (int const **slot = index.find(k)) {
            *slot = v;
            model[k] = v;
          }
          break;
        case 6:
          if (rng() % 500 == 0) {
            index.clear();
            model.clear();
          }
          break;
        default: break;
      }
      if (step % 97 == 0) expectSame(index, model, pool);
      if (::testing::Test::HasFatalFailure()) return;
    }
    expectSame(index, model, pool);
  }
}

TEST(SimSetIndex, EveryKeyStaysFoundWhileTheOthersGoOneByOne) {
  // Grown past several capacities, then emptied in an order unlike the insertion order: each
  // removal shifts the rest of its run, and none may be lost.
  Index index;
  for (std::size_t k = 0; k < keys.size(); ++k) index.put(&keys[k], &values[k % values.size()]);
  EXPECT_EQ(index.size(), keys.size());
  std::unordered_map<int const *, int const *> model;
  for (std::size_t k = 0; k < keys.size(); ++k) model[&keys[k]] = &values[k % values.size()];
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::size_t const k = (i * 73) % keys.size();
    EXPECT_FALSE(index.eraseIf(&keys[k], &values[(k + 1) % values.size()]));  // another value: stays
    EXPECT_TRUE(index.eraseIf(&keys[k], &values[k % values.size()]));
    model.erase(&keys[k]);
    expectSame(index, model, keys.size());
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_TRUE(index.empty());
  EXPECT_FALSE(index.eraseIf(&keys[0], &values[0]));
}

}  // namespace
}  // namespace Fanorel
