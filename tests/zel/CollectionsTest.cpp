#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/Collections.h"

namespace {

using Map = Zel::OrderedMap<int, std::string>;

std::vector<int> walk(Map &m, int from, std::function<void(int)> const &visit = {}) {
  std::vector<int> seen;
  for (Zel::Cursor<Map> c(m, from); !c.done(); c.advance()) {
    seen.push_back(c.entry().first);
    if (visit) visit(c.entry().first);
  }
  return seen;
}

TEST(OrderedMap, VersionAdvancesOnEveryChangeOnly) {
  Map m;
  auto v0 = m.version();
  m.put(1, "a");
  EXPECT_NE(m.version(), v0);
  auto v1 = m.version();
  EXPECT_FALSE(m.erase(7));
  m.clear();
  m.clear();
  EXPECT_NE(m.version(), v1);
  auto v2 = m.version();
  m.clear();  // already empty
  EXPECT_EQ(m.version(), v2);
}

TEST(Cursor, ResumesAtAbsentKeyAtTheNextEntry) {
  Map m;
  for (int k : {10, 20, 30}) m.put(k, "x");
  EXPECT_EQ(walk(m, 15), (std::vector<int>{20, 30}));
  EXPECT_EQ(walk(m, 20), (std::vector<int>{20, 30}));
  EXPECT_TRUE(walk(m, 31).empty());
}

TEST(Cursor, SurvivesDeletionOfItsOwnAndOtherEntriesDuringAWalk) {
  struct Case {
    char const *name;
    std::function<void(Map &, int)> mutate;
    std::vector<int> expected;
  } const cases[] = {
      {"delete current", [](Map &m, int k) { m.erase(k); }, {1, 2, 3, 4}},
      {"delete next", [](Map &m, int k) { m.erase(k + 1); }, {1, 3}},
      {"insert ahead", [](Map &m, int k) { if (k == 1) m.put(5, "n"); }, {1, 2, 3, 4, 5}},
      {"insert behind", [](Map &m, int k) { if (k == 2) m.put(0, "n"); }, {1, 2, 3, 4}},
      {"clear", [](Map &m, int) { m.clear(); }, {1}},
  };
  for (auto const &c : cases) {
    Map m;
    for (int k : {1, 2, 3, 4}) m.put(k, "x");
    EXPECT_EQ(walk(m, 0, [&](int k) { c.mutate(m, k); }), c.expected) << c.name;
  }
}

TEST(Cursor, ReportsRemovedCurrentEntryAsInvalid) {
  Map m;
  for (int k : {1, 2}) m.put(k, "x");
  Zel::Cursor<Map> c(m);
  EXPECT_TRUE(c.valid());
  m.erase(1);
  EXPECT_FALSE(c.valid());
  c.advance();
  ASSERT_FALSE(c.done());
  EXPECT_EQ(c.entry().first, 2);
}

TEST(Cursor, EqualWhenAtTheSameEntry) {
  Map m;
  for (int k : {1, 2}) m.put(k, "x");
  Zel::Cursor<Map> a(m), b(m, 1), e(m, 3);
  EXPECT_TRUE(a == b);
  a.advance();
  EXPECT_FALSE(a == b);
  a.advance();
  EXPECT_TRUE(a == e);
}

TEST(HashMap, KeepsInsertionOrderAndSurvivesRemovalOfTheVisitedEntry) {
  Zel::HashMap<std::string, int> h;
  for (auto const *k : {"c", "a", "b"}) h.put(k, 1);
  std::vector<std::string> seen;
  for (auto it = h.begin(); it != h.end();) {
    auto const k = (it++)->first;  // step first: list nodes are stable
    seen.push_back(k);
    h.erase(k);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(h.empty());
  h.put("z", 2);
  bool hadOld = true;
  EXPECT_EQ(h.exchange("z", 3, &hadOld), 2);
  EXPECT_TRUE(hadOld);
  EXPECT_EQ(*h.find("z"), 3);
}

TEST(ValueMap, AbsentKeyReadsTheDefault) {
  Zel::ValueMap<int, int> m(512);
  EXPECT_EQ(m.get(3), 512);
  m.put(3, 7);
  EXPECT_EQ(m.get(3), 7);
}

}  // namespace
