// Zel::Backlog: de-duplication, passes that yield and resume at the bookmark, ids inserted during a pass, the
// refusals while a pass runs, and a per-id operation that throws.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/Backlog.h"

namespace {

using Ids = std::vector<std::string>;

struct BacklogTest : ::testing::Test {
  Zel::Backlog<std::string> backlog{"backlog"};
  Ids visited;
  int yieldQuestions = 0;
  int yieldAfter = -1;  // answer "yield" from this question on; -1 never
  std::function<void(std::string const &)> onVisit;

  void insert(Ids const &ids) {
    for (auto const &id : ids) backlog.insert(id);
  }
  std::size_t pass() {
    return backlog.process(
        [&](std::string const &id) {
          visited.push_back(id);
          if (onVisit) onVisit(id);
        },
        [&] { return yieldAfter >= 0 && yieldQuestions++ >= yieldAfter; });
  }
  // The queued ids in pass order: a full pass, then the ids put back (so the bookmark is cleared).
  Ids queued() {
    Ids saved = std::exchange(visited, {});
    int savedAfter = std::exchange(yieldAfter, -1);
    auto savedVisit = std::exchange(onVisit, nullptr);
    pass();
    Ids out = std::exchange(visited, saved);
    insert(out);
    yieldAfter = savedAfter;
    onVisit = savedVisit;
    return out;
  }
};

TEST_F(BacklogTest, PassVisitsEachQueuedIdOnceInInsertionOrder) {
  insert({"t3", "t1", "t3", "t2", "t1"});
  EXPECT_EQ(backlog.size(), 3u);
  EXPECT_TRUE(backlog.has("t1"));
  yieldAfter = 1000;  // counts the questions, never yields
  EXPECT_EQ(pass(), 3u);
  EXPECT_EQ(visited, (Ids{"t3", "t1", "t2"}));
  EXPECT_EQ(yieldQuestions, 2);  // asked before every id but the first
  EXPECT_TRUE(backlog.empty());
  EXPECT_FALSE(backlog.bookmark());
}

TEST_F(BacklogTest, EmptyPassVisitsNothingAndAsksNothing) {
  yieldAfter = 0;
  EXPECT_EQ(pass(), 0u);
  EXPECT_EQ(yieldQuestions, 0);
}

TEST_F(BacklogTest, YieldedPassResumesAtTheBookmark) {
  insert({"a", "b", "c", "d", "e"});
  yieldAfter = 1;  // the first question says go on, the second yields: two ids per pass
  EXPECT_EQ(pass(), 2u);
  EXPECT_EQ(visited, (Ids{"a", "b"}));
  EXPECT_EQ(backlog.size(), 3u);
  EXPECT_FALSE(backlog.has("a"));
  EXPECT_EQ(backlog.bookmark(), Zel::Optional<std::string>("c"));

  yieldQuestions = 0;
  EXPECT_EQ(pass(), 2u);
  EXPECT_EQ(backlog.bookmark(), Zel::Optional<std::string>("e"));
  yieldQuestions = 0;
  EXPECT_EQ(pass(), 1u);  // reaches the end: the pass completes
  EXPECT_EQ(visited, (Ids{"a", "b", "c", "d", "e"}));
  EXPECT_TRUE(backlog.empty());
  EXPECT_FALSE(backlog.bookmark());
}

TEST_F(BacklogTest, AlwaysYieldingSchedulerStillGetsOneIdPerPass) {
  insert({"a", "b", "c"});
  yieldAfter = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pass(), 1u);
  EXPECT_EQ(visited, (Ids{"a", "b", "c"}));
  EXPECT_TRUE(backlog.empty());
}

// Ids inserted during a pass wait for a later pass, whatever they are: the id being visited, one visited before,
// one still ahead in this pass, or a new one. Nothing is visited twice within a pass.
TEST_F(BacklogTest, IdsInsertedDuringAPassJoinTheNextPass) {
  insert({"a", "b", "c"});
  onVisit = [&](std::string const &id) {
    if (id == "b") {
      backlog.insert("b");  // itself
      backlog.insert("a");  // visited already
      backlog.insert("c");  // still ahead
      backlog.insert("n");  // new
      backlog.insert("n");
    }
  };
  EXPECT_EQ(pass(), 3u);
  EXPECT_EQ(visited, (Ids{"a", "b", "c"}));
  EXPECT_FALSE(backlog.processing());
  EXPECT_EQ(queued(), (Ids{"b", "a", "c", "n"}));
}

TEST_F(BacklogTest, InsertionDuringAYieldedPassMergesBehindTheLeftovers) {
  insert({"a", "b", "c", "d"});
  onVisit = [&](std::string const &id) {
    if (id == "a") {
      backlog.insert("d");  // still queued from before: kept once, in its place
      backlog.insert("x");
    }
  };
  yieldAfter = 0;
  EXPECT_EQ(pass(), 1u);
  EXPECT_EQ(backlog.bookmark(), Zel::Optional<std::string>("b"));
  onVisit = nullptr;
  EXPECT_EQ(queued(), (Ids{"b", "c", "d", "x"}));
}

TEST_F(BacklogTest, ReadingOrRemovingDuringAPassThrowsAndInsertingDoesNot) {
  struct Case {
    char const *name;
    std::function<void(Zel::Backlog<std::string> &)> op;
  };
  std::vector<Case> const refused = {
      {"has", [](auto &b) { (void)b.has("a"); }},
      {"size", [](auto &b) { (void)b.size(); }},
      {"empty", [](auto &b) { (void)b.empty(); }},
      {"del", [](auto &b) { b.del("b"); }},
      {"delAll", [](auto &b) { b.delAll(); }},
      {"process", [](auto &b) { b.process([](std::string const &) {}, [] { return false; }); }},
  };
  for (auto const &c : refused) {
    SCOPED_TRACE(c.name);
    backlog.delAll();
    visited.clear();
    insert({"a", "b"});
    bool threw = false;
    onVisit = [&](std::string const &id) {
      if (id != "a") return;
      EXPECT_TRUE(backlog.processing());
      try {
        c.op(backlog);
      } catch (Zel::BacklogProcessingException const &e) {
        threw = true;
        EXPECT_STREQ(e.what(), "backlog processing in progress: backlog");
      }
      backlog.insert("late");
    };
    EXPECT_EQ(pass(), 2u);
    EXPECT_TRUE(threw);
    EXPECT_EQ(visited, (Ids{"a", "b"}));  // the refused call changed nothing
    EXPECT_EQ(backlog.size(), 1u);        // allowed again once the pass is over
    EXPECT_TRUE(backlog.has("late"));
  }
}

TEST_F(BacklogTest, ThrowingOperationLeavesItsIdQueuedAndBookmarked) {
  insert({"a", "b", "c"});
  onVisit = [&](std::string const &id) {
    backlog.insert("x");
    if (id == "b") throw std::runtime_error("walk failed");
  };
  EXPECT_THROW(pass(), std::runtime_error);
  EXPECT_FALSE(backlog.processing());
  EXPECT_FALSE(backlog.has("a"));
  EXPECT_EQ(backlog.bookmark(), Zel::Optional<std::string>("b"));
  onVisit = nullptr;
  EXPECT_EQ(queued(), (Ids{"b", "c", "x"}));
}

TEST_F(BacklogTest, RemovingTheBookmarkedIdMovesTheBookmarkOn) {
  insert({"a", "b", "c"});
  yieldAfter = 0;
  pass();
  ASSERT_EQ(backlog.bookmark(), Zel::Optional<std::string>("b"));
  EXPECT_TRUE(backlog.del("b"));
  EXPECT_FALSE(backlog.del("b"));
  EXPECT_EQ(backlog.bookmark(), Zel::Optional<std::string>("c"));
  EXPECT_TRUE(backlog.del("c"));
  EXPECT_FALSE(backlog.bookmark());  // nothing left to resume

  insert({"d", "e"});
  pass();
  ASSERT_TRUE(backlog.bookmark());
  backlog.delAll();
  EXPECT_TRUE(backlog.empty());
  EXPECT_FALSE(backlog.bookmark());
}

}  // namespace
