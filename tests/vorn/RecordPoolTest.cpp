// Vorn::RecordPool: pooled records live side by side without overlap across chunk growth, a released slot is
// made again, a derived class of another size goes to the heap and comes back there, and records released through
// a base pointer reach the right place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "vorn/Ptr.h"
#include "vorn/RecordPool.h"

namespace {

class Record : public Vorn::Node {
 public:
  static void *operator new(std::size_t n) { return Vorn::RecordPool<Record>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<Record>::give(p, n); }

  explicit Record(std::uint64_t v) : value(v) { fill(v); }
  void fill(std::uint64_t v) { std::fill(std::begin(words), std::end(words), v); }
  bool intact() const {
    return std::all_of(std::begin(words), std::end(words), [&](std::uint64_t w) { return w == value; });
  }

  std::uint64_t value;
  std::uint64_t words[5]{};
};

// Larger than Record: it cannot use Record's slots.
class BigRecord : public Record {
 public:
  explicit BigRecord(std::uint64_t v) : Record(v) { std::fill(std::begin(more), std::end(more), v); }
  std::uint64_t more[8]{};
};

// A pooled record type of its own per tag: a test that reads a pool's order or tally starts on a pool nobody used.
template <int Tag>
struct Fresh : Vorn::Node {
  static void *operator new(std::size_t n) { return Vorn::RecordPool<Fresh>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<Fresh>::give(p, n); }
  std::uint64_t word = 0;
};

// Thousands of records at once span several chunks; none overlaps another, and each keeps what it was given while
// the others are made and released around it.
TEST(RecordPool, RecordsNeverOverlapAcrossChunks) {
  std::vector<Vorn::Ptr<Record>> live;
  for (std::uint64_t i = 0; i < 5000; ++i) live.push_back(Vorn::make<Record>(i));
  for (std::size_t i = 0; i < live.size(); i += 3) live[i] = nullptr;  // release every third
  for (std::uint64_t i = 0; i < 2000; ++i) live.push_back(Vorn::make<Record>(100000 + i));
  std::set<std::uintptr_t> starts;
  for (auto const &r : live) {
    if (!r) continue;
    EXPECT_TRUE(r->intact()) << r->value;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.get()) % alignof(Record), 0u);
    starts.insert(reinterpret_cast<std::uintptr_t>(r.get()));
  }
  std::uintptr_t last = 0;
  for (auto s : starts) {
    if (last) {
      EXPECT_GE(s - last, sizeof(Record));
    }
    last = s;
  }
}

TEST(RecordPool, AReleasedSlotIsMadeAgain) {
#if defined(VORN_RECORD_POOL_PLAIN)
  GTEST_SKIP() << "every record is a heap block of its own under AddressSanitizer";
#endif
  auto *first = new Record(1);
  void *const at = first;
  delete first;
  auto *second = new Record(2);
  EXPECT_EQ(static_cast<void *>(second), at);
  delete second;
}

// Once every record of a pool is released, in whatever order, the next records are made in address order again.
TEST(RecordPool, AFullyReleasedPoolMakesRecordsInAddressOrderAgain) {
#if defined(VORN_RECORD_POOL_PLAIN)
  GTEST_SKIP() << "every record is a heap block of its own under AddressSanitizer";
#endif
  using Tiny = Fresh<1>;
  std::vector<Vorn::Ptr<Tiny>> live;
  for (int i = 0; i < 200; ++i) live.push_back(Vorn::make<Tiny>());  // two chunks
  std::vector<Tiny *> first;
  for (auto const &r : live) first.push_back(r.get());
  for (std::size_t i = 0; i < live.size(); i += 2) live[i] = nullptr;  // every other one, then the rest backwards
  for (std::size_t i = live.size(); i-- > 0;) live[i] = nullptr;
  live.clear();
  for (int i = 0; i < 200; ++i) live.push_back(Vorn::make<Tiny>());
  for (std::size_t i = 0; i < live.size(); ++i) EXPECT_EQ(live[i].get(), first[i]) << i;
}

// The tally of free slot bytes follows every record made and released, chunk growth included, so a heap figure
// less the tally counts what the records hold.
TEST(RecordPool, TheFreeSlotTallyFollowsRecordsMadeAndReleased) {
#if defined(VORN_RECORD_POOL_PLAIN)
  GTEST_SKIP() << "every record is a heap block of its own under AddressSanitizer";
#endif
  using Small = Fresh<2>;
  std::size_t const at = Vorn::RecordPoolTally::freeBytes;
  std::vector<Vorn::Ptr<Small>> live;
  live.push_back(Vorn::make<Small>());  // the pool's first chunk: 64 slots, one of them taken
  std::size_t const slot = (Vorn::RecordPoolTally::freeBytes - at) / 63;
  EXPECT_GE(slot, sizeof(Small));
  EXPECT_EQ(Vorn::RecordPoolTally::freeBytes - at, 63 * slot);
  for (int i = 0; i < 100; ++i) live.push_back(Vorn::make<Small>());  // a second chunk of 128
  EXPECT_EQ(Vorn::RecordPoolTally::freeBytes - at, (64 + 128 - 101) * slot);
  live.resize(1);
  EXPECT_EQ(Vorn::RecordPoolTally::freeBytes - at, (64 + 128 - 1) * slot);
}

// A derived record of another size is a heap block of its own, released through its base pointer: the sized
// release tells it from the pool's records (AddressSanitizer and valgrind report a mismatch otherwise).
TEST(RecordPool, ADerivedRecordOfAnotherSizeGoesToTheHeap) {
  std::vector<Vorn::Ptr<Record>> live;
  for (std::uint64_t i = 0; i < 300; ++i) {
    if (i % 2)
      live.push_back(Vorn::make<BigRecord>(i));
    else
      live.push_back(Vorn::make<Record>(i));
  }
  for (auto const &r : live) {
    EXPECT_TRUE(r->intact()) << r->value;
    if (auto const *b = dynamic_cast<BigRecord const *>(r.get())) {
      EXPECT_TRUE(std::all_of(std::begin(b->more), std::end(b->more), [&](std::uint64_t w) { return w == b->value; }));
    }
  }
  live.clear();  // each released through Record's operator delete with its own size
  auto *again = new Record(7);
  EXPECT_TRUE(again->intact());
  delete again;
}

}  // namespace
