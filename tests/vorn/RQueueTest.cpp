// Vorn::RQueue: FIFO order through wraps and growth, the blank element when empty, no bound of its own, and
// release of what dequeued or cleared slots held.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "vorn/RQueue.h"

namespace {

struct Key {
  std::uint32_t source = 0;
  std::uint32_t group = 0;
  bool operator==(Key const &) const = default;
};

// Interleaved fills and drains move the head around the ring and make it grow while wrapped; every step is
// checked against a std::deque.
TEST(RQueue, KeepsFifoOrderThroughWrapsAndGrowth) {
  Vorn::RQueue<int> q;
  std::deque<int> model;
  int next = 1;
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < round % 7 + 1; ++i) {
      q.enq(next);
      model.push_back(next++);
    }
    ASSERT_EQ(q.size(), model.size());
    ASSERT_EQ(q.front(), model.front());
    ASSERT_EQ(q.back(), model.back());
    for (int i = 0; i < round % 5; ++i) {
      ASSERT_EQ(q.deq(), model.front()) << "round " << round;
      model.pop_front();
    }
  }
  while (!model.empty()) {
    ASSERT_EQ(q.deq(), model.front());
    model.pop_front();
  }
  EXPECT_TRUE(q.empty());
}

TEST(RQueue, EmptyQueueAnswersTheBlankElement) {
  Vorn::RQueue<Key> q;
  auto expectBlank = [&](char const *when) {
    EXPECT_EQ(q.size(), 0u) << when;
    EXPECT_EQ(q.front(), Key{}) << when;
    EXPECT_EQ(q.back(), Key{}) << when;
    EXPECT_EQ(q.deq(), Key{}) << when;
    EXPECT_EQ(q.size(), 0u) << when;  // a dequeue from empty does not underflow
  };
  expectBlank("new");
  q.enq({1, 2});
  EXPECT_EQ(q.deq(), (Key{1, 2}));
  expectBlank("drained");
  q.enq({3, 4});
  q.enq({5, 6});
  q.delAll();
  expectBlank("cleared");
  q.enq({7, 8});  // usable again after clearing
  EXPECT_EQ(q.front(), (Key{7, 8}));
  EXPECT_EQ(q.back(), (Key{7, 8}));
}

// The owner applies its bound (the dirty-route queue refuses past 10000); the queue itself keeps every append,
// duplicates included.
TEST(RQueue, AppendsUncheckedAndKeepsDuplicates) {
  Vorn::RQueue<Key> q;
  for (int i = 0; i < 10001; ++i) q.enq({9, 9});
  EXPECT_EQ(q.size(), 10001u);
  for (int i = 0; i < 10001; ++i) ASSERT_EQ(q.deq(), (Key{9, 9}));
  EXPECT_TRUE(q.empty());
}

TEST(RQueue, DequeueAndClearReleaseWhatTheSlotsHeld) {
  Vorn::RQueue<std::shared_ptr<int>> q;
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3);
  q.enq(a);
  q.enq(b);
  q.enq(c);
  EXPECT_EQ(q.deq(), a);
  EXPECT_EQ(a.use_count(), 1);  // not kept by the vacated slot
  q.delAll();
  EXPECT_EQ(b.use_count(), 1);
  EXPECT_EQ(c.use_count(), 1);
  EXPECT_EQ(q.front(), nullptr);
}

}  // namespace
