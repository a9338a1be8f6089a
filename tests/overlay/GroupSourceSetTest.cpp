// The sources of one group: an insertion-ordered set that is a plain array (its first item
// inline) while small and keeps a hash index of positions when large. Checked against a plain
// ordered model across the size where the index comes and goes, with the holes a large set's
// erase leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "overlay/GroupSourceSet.h"

namespace {

using Fanorel::GroupSourceSet;
using Nivo::IpGenPrefix;

// IPv4 hosts, IPv6 hosts, shorter prefixes and the empty prefix (the wildcard source).
std::vector<IpGenPrefix> pool() {
  std::vector<IpGenPrefix> p;
  for (int i = 1; i <= 24; ++i) p.emplace_back(Nivo::IpGenAddr("10.0.0." + std::to_string(i)), 32);
  for (int i = 1; i <= 8; ++i) p.emplace_back(Nivo::IpGenAddr("2001:db8::" + std::to_string(i)), 128);
  p.emplace_back(Nivo::IpGenAddr("10.0.0.0"), 24);
  p.emplace_back(Nivo::IpGenAddr("10.0.0.0"), 8);
  p.emplace_back();
  return p;
}

std::vector<IpGenPrefix> walk(GroupSourceSet const &s) { return {s.begin(), s.end()}; }

TEST(GroupSourceSetTest, AgreesWithAnOrderedModelAcrossTheIndexedSize) {
  auto const prefixes = pool();
  std::vector<IpGenPrefix> model;
  GroupSourceSet set;
  std::mt19937 rng(27);
  // Phases that drift the size up past the index threshold, down to empty, and back.
  for (int phase = 0; phase < 6; ++phase) {
    unsigned const insertPercent = phase % 2 == 0 ? 75 : 25;
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE("phase " + std::to_string(phase) + " step " + std::to_string(step));
      IpGenPrefix const &p = prefixes[rng() % prefixes.size()];
      auto const at = std::find(model.begin(), model.end(), p);
      if (rng() % 100 < insertPercent) {
        ASSERT_EQ(set.insert(p), at == model.end());
        if (at == model.end()) model.push_back(p);
      } else {
        ASSERT_EQ(set.erase(p), at != model.end());
        if (at != model.end()) model.erase(at);
      }
      ASSERT_EQ(set.size(), model.size());
      ASSERT_EQ(set.empty(), model.empty());
      ASSERT_EQ(walk(set), model);
      for (auto const &q : prefixes)
        ASSERT_EQ(set.has(q), std::find(model.begin(), model.end(), q) != model.end()) << q;
    }
  }
}

TEST(GroupSourceSetTest, OrderSurvivesGrowingEmptyingAndClearing) {
  auto const prefixes = pool();
  struct Case {
    char const *name;
    std::size_t fill;                  // the first `fill` prefixes inserted in order
    std::vector<std::size_t> erased;   // then these erased
  };
  std::size_t const big = GroupSourceSet::indexed + 6;
  std::vector<Case> const cases{
      {"one, erased", 1, {0}},
      {"two, the first erased", 2, {0}},
      {"two, the second erased", 2, {1}},
      {"small, middle erased", 5, {2}},
      {"small, first and last erased", 5, {0, 4}},
      {"large, erased down past half (squeezed)", big, {1, 3, 5, 7, 9, 11, 13}},
      {"large, erased below the indexed size", big, {0, 2, 4, 6, 8, 10, 12, 13}},
      {"large, everything erased", big, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    GroupSourceSet set;
    std::vector<IpGenPrefix> model(prefixes.begin(), prefixes.begin() + static_cast<std::ptrdiff_t>(c.fill));
    for (auto const &p : model) ASSERT_TRUE(set.insert(p));
    for (std::size_t i : c.erased) {
      ASSERT_TRUE(set.erase(prefixes[i]));
      ASSERT_FALSE(set.erase(prefixes[i])) << "erased twice";
      std::erase(model, prefixes[i]);
    }
    EXPECT_EQ(walk(set), model);
    // Re-inserted prefixes go to the end.
    for (std::size_t i : c.erased) ASSERT_TRUE(set.insert(prefixes[i]));
    for (std::size_t i : c.erased) model.push_back(prefixes[i]);
    EXPECT_EQ(walk(set), model);
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.begin(), set.end());
    EXPECT_TRUE(set.insert(prefixes[0]));
    EXPECT_EQ(walk(set), std::vector<IpGenPrefix>{prefixes[0]});
  }
}

}  // namespace
