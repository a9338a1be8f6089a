// Readers whose visitor changes the collection it reads: the entry a reader stands on stays as it
// was, and readable, until the reader moves on (AddressSanitizer reports a read of the freed entry
// where it does not), and the walk goes on with the entries that are left.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VeskTypes.h"
#include "vesk/SafeRead.h"

namespace VeskTest {
namespace {

// Longer than any small-string buffer: the name lives on the heap.
std::string nameOf(std::uint32_t i) { return "entry-" + std::to_string(i) + "-with-a-name-kept-on-the-heap"; }
Named named(std::uint32_t i) { return Named{Key{i, 0}, nameOf(i)}; }

using Entry = NamedTable::NamedColl::Entry;
using Visit = std::function<void(Entry const &)>;
using Reader = std::function<void(NamedTable const &, Visit const &)>;

struct Way {
  char const *what;
  Reader read;
};

// Visit returns void, so no visitor passed through it can stop a walk early. walkFrom starts at
// {1,0}, the lowest key that fill stores, so the three ways meet the same five entries.
std::vector<Way> const ways = {
    {"walk", [](NamedTable const &t, Visit const &v) { ZelSharedMem::walk(t.namedColl(), v); }},
    {"walkFrom",
     [](NamedTable const &t, Visit const &v) {
       ZelSharedMem::walkFrom(t.namedColl(), Key{1, 0}, v);
     }},
    {"range for",
     [](NamedTable const &t, Visit const &v) {
       for (auto const &e : t.namedColl()) v(e);
     }},
};

struct VisitorChangesTest : ::testing::Test {
  Vorn::Ptr<NamedTable> t;
  Vorn::Ptr<Recorder<Key, Named>> rec;
  std::vector<Key> visited;
  std::vector<std::string> namesRead;

  // Builds a new table and recorder for each way of reading, since the visitor leaves the table
  // changed. The notices of the five stores are wiped, so seen holds what the visitor causes.
  void fill() {
    t = Vorn::make<NamedTable>("named");
    rec = Vorn::make<Recorder<Key, Named>>(t.get(), NamedTable::attrNamed_);
    for (std::uint32_t i = 1; i <= 5; ++i) t->namedIs(named(i));
    rec->seen.clear();
    visited.clear();
    namesRead.clear();
  }
  // What the visitor reads of its entry after its change.
  void readBack(Entry const &e) {
    visited.push_back(e.key);
    namesRead.push_back(e.value.name);
  }
};

TEST_F(VisitorChangesTest, VisitorRemovesItsOwnEntryAndTheNextOne) {
  for (auto const &way : ways) {
    SCOPED_TRACE(way.what);
    fill();
    way.read(*t, [&](Entry const &e) {
      if (e.key == Key{2, 0}) {
        // e.key lies in the entry being removed, and {3,0} is where the reader would go next. Both
        // are removed while the reader stands on {2,0}; readBack still reads that entry, and the
        // walk goes on at {4,0}.
        t->namedDel(e.key);
        t->namedDel(Key{3, 0});
      }
      readBack(e);
    });
    EXPECT_EQ(visited, (std::vector<Key>{{1, 0}, {2, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(namesRead, (std::vector<std::string>{nameOf(1), nameOf(2), nameOf(4), nameOf(5)}));
    EXPECT_EQ(t->namedCount(), 3u);
    EXPECT_FALSE(t->namedHas(Key{2, 0}));
    // The removals publish the values as they were.
    ASSERT_EQ(rec->seen.size(), 2u);
    EXPECT_EQ(rec->seen[0].previous, named(2));
    EXPECT_EQ(rec->seen[1].previous, named(3));
  }
}

TEST_F(VisitorChangesTest, VisitorReplacesItsOwnEntry) {
  for (auto const &way : ways) {
    SCOPED_TRACE(way.what);
    fill();
    way.read(*t, [&](Entry const &e) {
      // The replacement goes under the same key, so the table holds the new name at once while e
      // still shows the old one.
      if (e.key == Key{2, 0}) t->namedIs(Named{e.key, "replaced-by-a-name-also-kept-on-the-heap"});
      readBack(e);
    });
    // Read as it was, not visited again.
    EXPECT_EQ(visited.size(), 5u);
    EXPECT_EQ(namesRead[1], nameOf(2));
    EXPECT_EQ(t->named(Key{2, 0}).name, "replaced-by-a-name-also-kept-on-the-heap");
    ASSERT_EQ(rec->seen.size(), 1u);
    EXPECT_EQ(rec->seen[0].previous, named(2));
  }
}

TEST_F(VisitorChangesTest, NestedReadersBothKeepTheEntryTheInnerOneRemoves) {
  fill();
  ZelSharedMem::walk(t->namedColl(), [&](Entry const &outer) {
    if (outer.key == Key{2, 0}) {
      // The inner walk starts on the entry the outer one stands on, so two readers hold {2,0} when
      // it is removed. Returning false ends the inner walk there; otherwise it would go on to
      // remove {3,0} and the rest.
      ZelSharedMem::walkFrom(t->namedColl(), outer.key, [&](Entry const &inner) {
        t->namedDel(inner.key);
        readBack(inner);
        return false;
      });
    }
    readBack(outer);
  });
  EXPECT_EQ(visited, (std::vector<Key>{{1, 0}, {2, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  EXPECT_EQ(namesRead[1], nameOf(2));
  EXPECT_EQ(namesRead[2], nameOf(2));
}

TEST_F(VisitorChangesTest, VisitorClearsTheTable) {
  for (bool subscribed : {true, false}) {
    SCOPED_TRACE(subscribed ? "one removal at a time" : "silent drop");
    fill();
    // Must follow fill, whose new recorder starts active. It selects the path namedDelAll takes,
    // key by key with notices or silently; on both the walk ends after {2,0}, with that entry
    // still readable.
    rec->notificationActiveIs(subscribed);
    ZelSharedMem::walk(t->namedColl(), [&](Entry const &e) {
      if (e.key == Key{2, 0}) t->namedDelAll();
      readBack(e);
    });
    EXPECT_EQ(visited, (std::vector<Key>{{1, 0}, {2, 0}}));
    EXPECT_EQ(namesRead[1], nameOf(2));
    EXPECT_EQ(t->namedCount(), 0u);
  }
}

struct PelgarVisitorChangesTest : ::testing::Test {
  Vorn::Ptr<FloodSet> fs = Vorn::make<FloodSet>("floodSet");
};

TEST_F(PelgarVisitorChangesTest, MapEntryKeepsItsObjectUntilTheReaderMovesOn) {
  // Keeps one reference to each object for the test. objDel takes the object out of the map, but
  // the entry being visited keeps its reference, so the count is 2 during the visit and 1 after
  // the walk.
  std::vector<Vorn::Ptr<Shared>> objs;
  for (std::uint32_t i = 1; i <= 3; ++i) {
    objs.push_back(Vorn::make<Shared>(static_cast<int>(i)));
    fs->objIs(Key{i, 0}, objs.back());
  }
  std::vector<int> read;
  std::vector<std::uint32_t> heldWhileVisited;
  ZelSharedMem::walk(fs->objColl(), [&](auto const &e) {
    fs->objDel(e.key);
    ASSERT_TRUE(e.value);
    read.push_back(e.value->value);
    heldWhileVisited.push_back(e.value->refCount());
  });
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(heldWhileVisited, (std::vector<std::uint32_t>{2, 2, 2}));  // the test and the entry
  EXPECT_EQ(fs->objCount(), 0u);
  // Released once the walk moved on.
  for (auto const &o : objs) EXPECT_EQ(o->refCount(), 1u);
}

TEST_F(PelgarVisitorChangesTest, SetElementRemovedWithTheNextOne) {
  for (std::uint32_t i = 1; i <= 4; ++i) fs->vtepIs(Key{i, 0});
  std::vector<Key> visited;
  ZelSharedMem::walk(fs->vtepColl(), [&](Key const &k) {
    if (k == Key{1, 0}) {
      // In a set the visitor gets the key itself, and k is read again after its element has been
      // removed. {2,0} goes before the walk reaches it, so two of the four elements are left.
      fs->vtepDel(k);
      fs->vtepDel(Key{2, 0});
    }
    visited.push_back(k);
  });
  EXPECT_EQ(visited, (std::vector<Key>{{1, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(fs->vtepCount(), 2u);
}

}  // namespace
}  // namespace VeskTest
