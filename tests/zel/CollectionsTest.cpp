/*
 * Checks that ordered and hashed collections can be changed while a cursor walks them. A cursor
 * remembers its place, and after a change it carries on with the next entry still present. Ordered
 * collections also expose a version that moves with each change, and the last ordered test shows
 * that the version alone cannot prove that nothing changed. The hashed ones keep insertion order,
 * so their walks have a fixed expected result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zel/Collections.h"

namespace {

using Map = Zel::OrderedMap<int, std::string>;

// Collects the keys from the first one not less than from. The visit callback runs before
// advance(), so any change it makes hits the map while the cursor still stands on the visited
// entry.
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
  // Only the first of the two clears had anything to remove, and that one is enough to move the
  // version.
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
    // Runs once per visited key. With "delete next", visiting 1 erases 2 and visiting 3 erases 4,
    // which leaves 1 and 3 as the visited keys.
    std::function<void(Map &, int)> mutate;
    std::vector<int> expected;
  } const cases[] = {
      {"delete current", [](Map &m, int k) { m.erase(k); }, {1, 2, 3, 4}},
      {"delete next", [](Map &m, int k) { m.erase(k + 1); }, {1, 3}},
      {"insert ahead",
       [](Map &m, int k) {
         if (k == 1) m.put(5, "n");
       },
       {1, 2, 3, 4, 5}},
      {"insert behind",
       [](Map &m, int k) {
         // Key 0 sorts before the cursor's place, so this walk never reaches it, whereas key 5 in
         // the case above lies ahead and is visited.
         if (k == 2) m.put(0, "n");
       },
       {1, 2, 3, 4}},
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
  // Advancing from the erased key 1 must land on 2, not skip past it.
  c.advance();
  ASSERT_FALSE(c.done());
  EXPECT_EQ(c.entry().first, 2);
}

TEST(Cursor, EqualWhenAtTheSameEntry) {
  Map m;
  for (int k : {1, 2}) m.put(k, "x");
  // No key is 3 or more, so e starts at the end; a reaches the same place after two steps.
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
  // Returns the value that was replaced and reports through the flag that there was one.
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

namespace {

TEST(Cursor, ExactlyTwoToTheTwentyThreeChangesStillCountAsAChange) {
  Zel::OrderedSet<int> s;
  for (int k : {1, 2, 3}) s.insert(k);
  Zel::Cursor<Zel::OrderedSet<int>> c(s, 2);
  std::uint32_t const before = s.version();
  s.erase(2);
  // The erase above is the first change and the loop adds 2^23 - 1 more, each a real one because
  // odd steps insert 10 and even steps erase it. The last step is odd, so the set ends as 1, 3,
  // 10.
  for (std::uint32_t i = 1; i < (1u << 23); ++i) {  // 2^23 changes in all, ending with 10 present
    if (i % 2)
      s.insert(10);
    else
      s.erase(10);
  }
  EXPECT_EQ(s.version(), before);  // the 23-bit version has wrapped to the same value
  // Comparing versions would call the cursor untouched here, yet its entry 2 is gone and must be
  // reported so.
  EXPECT_FALSE(c.valid());
  c.advance();
  ASSERT_FALSE(c.done());
  EXPECT_EQ(c.entry(), 3);
}

// Hash collections are walked while reactions remove from them: the cursor's own entry, entries
// ahead, everything; and entries are added behind it.
TEST(Cursor, HashCursorSurvivesRemovalsAndSeesLaterInsertionsInOrder) {
  Zel::HashMap<std::string, int> h;
  for (auto const *k : {"c", "a", "b", "d"}) h.put(k, 1);
  std::vector<std::string> seen;
  for (Zel::Cursor<Zel::HashMap<std::string, int>> c(h); !c.done(); c.advance()) {
    // Copied, because the entry it comes from is erased below while k is still in use.
    std::string const k = c.entry().first;
    seen.push_back(k);
    if (k == "a") {
      h.erase("a");  // its own entry
      EXPECT_FALSE(c.valid());
      h.erase("b");  // the next one
      // Appended at the end of the insertion order, so the running walk still reaches it after
      // "d".
      h.put("e", 2);
      EXPECT_EQ(c.entry().first, "d");  // moved on to the next live entry
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "a", "d", "e"}));
  EXPECT_EQ(h.size(), 3u);
  std::vector<std::string> left;
  for (auto const &[k, v] : h) left.push_back(k);
  EXPECT_EQ(left, (std::vector<std::string>{"c", "d", "e"}));
}

TEST(Cursor, HashCursorsSharingARemovedEntryAndAClearAreSafe) {
  Zel::HashSet<std::string> s;
  for (auto const *k : {"x", "y", "z"}) s.insert(k);
  using C = Zel::Cursor<Zel::HashSet<std::string>>;
  C a(s);
  C b = a;  // both pin "x"
  s.erase("x");
  // Both cursors stood on the erased entry; each has to find "y" by itself and they must still
  // compare equal.
  EXPECT_EQ(a.entry(), "y");
  EXPECT_TRUE(a == b);
  s.clear();
  EXPECT_TRUE(a.done());
  EXPECT_TRUE(b.done());
  // The set has to be usable again although two cursors from before the clear still exist.
  s.insert("w");
  EXPECT_TRUE(s.has("w"));
  EXPECT_EQ(s.size(), 1u);
  C c(s);
  EXPECT_EQ(c.entry(), "w");
}

}  // namespace
