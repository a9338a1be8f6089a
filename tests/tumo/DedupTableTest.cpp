// De-duplication tables: one shared entry per value, held weakly.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tumo/DedupTable.h"
#include "tumo/HashMix.h"

namespace {

// A list value hashed by its own hash function.
struct IntsHash {
  std::size_t operator()(std::vector<int> const &v) const {
    Tumo::HashMix h;
    for (int i : v) h.hashMix(i);
    return h.result();
  }
};
using Table = Tumo::DedupTable<std::vector<int>, Tumo::DedupEntry<std::vector<int>>, IntsHash>;

// Keeps a use count per element, as a table that feeds a use-status collection does.
class CountingTable : public Table {
 public:
  std::map<int, int> uses;
  std::vector<std::string> events;

 protected:
  void onInsert(Entry const &e) override {
    events.push_back("insert");
    for (int v : e.value()) ++uses[v];
  }
  void onErase(Entry const &e) override {
    events.push_back("erase");
    EXPECT_FALSE(e.inTable());
    for (int v : e.value())
      if (--uses[v] == 0) uses.erase(v);
  }
};

TEST(TumoDedupTable, EqualValuesShareOneEntry) {
  Table t;
  auto a = t.dedup({1, 2});
  auto b = t.dedup({1, 2});
  auto c = t.dedup({2, 1});
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(a->value(), (std::vector<int>{1, 2}));
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(t.find({1, 2}).get(), a.get());
  EXPECT_FALSE(t.find({3}));
}

TEST(TumoDedupTable, TheLastUserTakesTheEntryOut) {
  CountingTable t;
  auto a = t.dedup({7, 8});
  auto b = t.dedup({7, 8});
  auto other = t.dedup({8});
  EXPECT_EQ(t.uses, (std::map<int, int>{{7, 1}, {8, 2}}));
  a = nullptr;
  EXPECT_EQ(t.size(), 2u);  // b still holds it
  b = nullptr;
  EXPECT_EQ(t.size(), 1u);
  EXPECT_FALSE(t.find({7, 8}));
  EXPECT_EQ(t.uses, (std::map<int, int>{{8, 1}}));
  EXPECT_EQ(t.events, (std::vector<std::string>{"insert", "insert", "erase"}));
  // A later equal value builds a new entry.
  auto again = t.dedup({7, 8});
  EXPECT_EQ(t.events.back(), "insert");
  EXPECT_EQ(t.size(), 2u);
}

TEST(TumoDedupTable, EntriesMayOutliveTheirTable) {
  Table::EntryPtr kept;
  {
    Table t;
    kept = t.dedup({5});
  }
  EXPECT_FALSE(kept->inTable());
  EXPECT_EQ(kept->value(), std::vector<int>{5});
  kept = nullptr;  // deleted by its last user, no table to tell
}

// Own entry types and own hashes.
struct Pair {
  std::uint32_t tunnel;
  std::uint64_t version;
  bool operator==(Pair const &) const = default;
  std::uint32_t hash() const {
    Tumo::HashMix h;
    h.hashMix(tunnel);
    h.hashMix(version);
    return h.result();
  }
};
class PairEntry : public Tumo::DedupEntry<Pair> {
 public:
  explicit PairEntry(Pair const &p) : Tumo::DedupEntry<Pair>(p) {}
  std::uint64_t version() const { return value().version; }
};

TEST(TumoDedupTable, CustomEntryTypes) {
  auto t = Vorn::make<Tumo::DedupTable<Pair, PairEntry>>();
  Vorn::PtrConst<PairEntry> p = t->dedup({1, 10});
  EXPECT_EQ(p->version(), 10u);
  EXPECT_EQ(t->dedup({1, 10}).get(), p.get());
  p = nullptr;
  EXPECT_TRUE(t->empty());
}

static_assert(std::is_same_v<Tumo::HashMix, Zel::Hash>, "hash mixing is the framework hash");

}  // namespace
