// The seen keys of a reconciling output: keys arrive mostly ascending (the scans) with some out of
// order (events), and are asked ascending (the deletion scan) or not.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "quorx/SeenKeys.h"

namespace {

TEST(SeenKeys, AnswersLikeASetWhateverTheOrderOfInsertsAndAsks) {
  struct Case {
    std::vector<int> inserts;
    std::vector<int> asks;
  };
  for (Case const &c :
       {Case{{1, 2, 3, 7, 9}, {0, 1, 2, 5, 7, 8, 9, 10}},  // in order, asked in order
        Case{{5, 1, 9, 1, 3, 5}, {0, 1, 3, 4, 5, 9, 12}},  // events out of order, repeats
        Case{{1, 4, 6}, {6, 1, 4, 2, 6, 0}},               // asked out of order
        Case{{}, {1}}, Case{{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, {1, 29, 30, 31}}}) {
    Quorx::SeenKeys<int> seen;
    std::set<int> expected(c.inserts.begin(), c.inserts.end());
    for (int k : c.inserts) seen.insert(k);
    for (int k : c.asks) EXPECT_EQ(seen.has(k), expected.count(k) == 1) << k;
  }
}

TEST(SeenKeys, KeysAddedWhileTheDeletionScanRunsAreSeen) {
  Quorx::SeenKeys<int> seen;
  for (int k : {2, 4, 6, 8}) seen.insert(k);
  EXPECT_TRUE(seen.has(2));
  EXPECT_FALSE(seen.has(3));
  seen.insert(3);  // an event during the scan, behind where it stands
  seen.insert(9);
  EXPECT_TRUE(seen.has(3));
  EXPECT_TRUE(seen.has(4));
  EXPECT_FALSE(seen.has(5));
  EXPECT_TRUE(seen.has(9));
  seen.clear();
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(seen.has(2));
}

}  // namespace
