/*
 * Checks a table collection from its first store to its destruction, with a recording subscriber
 * as witness of what is published. The fixture makes a table and a recorder on it; a test changes
 * the table, and the recorder's seen list together with the collection's own counters tells what
 * was stored, announced or refused. Further fixtures start from a full table, or from four routes
 * on which injected corruption is read raw and through the reader helpers. The counter and
 * zero-reference tests build their own tables, because they compare snapshots or drop the last
 * reference themselves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "VeskTypes.h"
#include "export/CounterRegistry.h"
#include "vesk/SafeRead.h"

namespace VeskTest {
namespace {

// The recorder is declared after the table, so it is built on a table that exists and is destroyed
// before it.
struct VeskTableTest : ::testing::Test {
  Vorn::Ptr<RouteTable> t = Vorn::make<RouteTable>("mroute");
  Vorn::Ptr<Recorder<Key, Route>> rec = Vorn::make<Recorder<Key, Route>>(t.get(), RouteTable::attrRoute_);

  std::vector<Key> keysFrom(RouteTable::RouteColl::iterator it) {
    std::vector<Key> keys;
    for (; !it.atEnd(); ++it) keys.push_back(it->key);
    return keys;
  }
};

TEST_F(VeskTableTest, ChangesCarryThePreviousValueAndCount) {
  EXPECT_TRUE(t->routeIs(route(1, 1, 10)));
  EXPECT_TRUE(t->routeIs(route(1, 1, 20)));
  EXPECT_EQ(t->routeDel(Key{1, 1}), route(1, 1, 20));
  ASSERT_EQ(rec->seen.size(), 3u);
  EXPECT_FALSE(rec->seen[0].hasPrevious);
  EXPECT_TRUE(rec->seen[1].hasPrevious);
  EXPECT_EQ(rec->seen[1].previous, route(1, 1, 10));
  EXPECT_TRUE(rec->seen[2].hasPrevious);
  EXPECT_EQ(rec->seen[2].previous, route(1, 1, 20));

  // Removing an absent key counts a Del and publishes nothing.
  EXPECT_EQ(t->routeDel(Key{1, 1}), Route{});
  EXPECT_EQ(rec->seen.size(), 3u);
  // Two stores give isCount 2. delCount is 2 because the Del of the absent key counts as well,
  // while notifyCount stays at 3: two stores and the one real removal.
  EXPECT_EQ(t->routeColl().isCount(), 2u);
  EXPECT_EQ(t->routeColl().delCount(), 2u);
  EXPECT_EQ(t->routeColl().notifyCount(), 3u);
}

// update is set for a value that may be stored already: an equal one changes, counts and
// publishes nothing; a new or different one is set; a new key into a full table is refused.
TEST_F(VeskTableTest, UpdateTellsAnEqualValueFromAStoredOne) {
  using ZelSharedMem::WriteResult;
  t->routeColl().capacityIs(2);
  struct Step {
    Route value;
    WriteResult result;
    std::size_t published;  // changes seen so far
  };
  // The steps run in order on one table, so published is a running total. {1,1} and {2,1} use up
  // the capacity of 2, which is why {3,1} is refused.
  for (auto const &s : {Step{route(1, 1, 10), WriteResult::written, 1}, Step{route(1, 1, 10), WriteResult::unchanged, 1},
                        Step{route(1, 1, 20), WriteResult::written, 2}, Step{route(2, 1, 5), WriteResult::written, 3},
                        Step{route(3, 1, 5), WriteResult::refused, 3}, Step{route(2, 1, 5), WriteResult::unchanged, 3}}) {
    SCOPED_TRACE(::testing::Message() << s.value.key.h << "/" << s.value.metric);
    EXPECT_EQ(t->routeColl().update(s.value), s.result);
    EXPECT_EQ(rec->seen.size(), s.published);
  }
  EXPECT_EQ(rec->seen[1].previous, route(1, 1, 10));
  EXPECT_EQ(t->route(Key{1, 1}), route(1, 1, 20));
  EXPECT_FALSE(t->routeHas(Key{3, 1}));
  EXPECT_EQ(t->routeColl().isCount(), 3u);
  EXPECT_EQ(t->routeColl().notifyCount(), 3u);
  EXPECT_EQ(t->routeColl().capacityRefusals(), 1u);
}

TEST_F(VeskTableTest, AbsentKeysReadAsTheDefaultValue) {
  t->routeIs(route(3, 4, 5));
  EXPECT_EQ(t->route(Key{3, 4}), route(3, 4, 5));
  // The default Route carries key {0,0}, not the key asked for. For Key{0,0} itself a stored
  // default would look the same, so routeHas is the test for presence.
  EXPECT_EQ(t->route(Key{3, 5}), Route{});
  EXPECT_FALSE(t->routeHas(Key{3, 5}));
  EXPECT_EQ(t->routeColl().version(), 0u);
}

TEST_F(VeskTableTest, IterationFollowsHashThenKeyAndResumesAtAnyKey) {
  for (auto r : {route(5, 1), route(1, 9), route(1, 3), route(7, 0)}) t->routeIs(r);
  EXPECT_EQ(keysFrom(t->routeIter()), (std::vector<Key>{{1, 3}, {1, 9}, {5, 1}, {7, 0}}));

  // A start key need not be stored: the walk begins at the first entry not less than it in (hash,
  // key) order. {9,9} lies past the last entry and gives an empty walk.
  struct Case {
    Key from;
    std::vector<Key> expected;
  };
  for (auto const &c : {Case{{1, 9}, {{1, 9}, {5, 1}, {7, 0}}},  // present: starts there
                        Case{{1, 4}, {{1, 9}, {5, 1}, {7, 0}}},  // absent, same hash
                        Case{{2, 0}, {{5, 1}, {7, 0}}},          // absent, between hashes
                        Case{{0, 0}, {{1, 3}, {1, 9}, {5, 1}, {7, 0}}}, Case{{9, 9}, {}}}) {
    SCOPED_TRACE(testing::Message() << c.from.h << "/" << c.from.id);
    EXPECT_EQ(keysFrom(t->routeIterFrom(c.from)), c.expected);
  }
}

TEST_F(VeskTableTest, WalkSurvivesRemovalOfTheCurrentEntryAndOfOthers) {
  for (std::uint32_t i = 1; i <= 5; ++i) t->routeIs(route(i, 0));
  std::vector<Key> visited;
  for (auto it = t->routeIter(); !it.atEnd(); ++it) {
    visited.push_back(it->key);
    if (it->key.h == 2) {
      t->routeDel(Key{2, 0});  // the current one: the walk now stands on the entry after it
      t->routeDel(Key{3, 0});
      // With {2,0} and {3,0} gone the iterator already reads {4,0}. The ++it that ends this pass
      // must not step over it, and the visited list shows {4,0} right after {2,0}.
      EXPECT_EQ(it->key, (Key{4, 0}));
      t->routeIs(route(4, 1));
    }
  }
  EXPECT_EQ(visited, (std::vector<Key>{{1, 0}, {2, 0}, {4, 0}, {4, 1}, {5, 0}}));
}

// Removing by a reference to the entry's own key (ASan reports a read of the freed entry when the
// notice carries that reference).
TEST_F(VeskTableTest, RemovalByTheEntrysOwnKeyPublishesThatKey) {
  t->routeIs(route(1, 2, 3));
  rec->seen.clear();
  // The argument is a reference into the stored entry, so the key belongs to the very entry the
  // call takes out. The recorder copies it when the notice arrives.
  EXPECT_EQ(t->routeDel(t->routeIter()->key), route(1, 2, 3));
  ASSERT_EQ(rec->seen.size(), 1u);
  EXPECT_EQ(rec->seen[0].key, (Key{1, 2}));
  EXPECT_EQ(rec->seen[0].previous, route(1, 2, 3));
}

TEST_F(VeskTableTest, DelAllRemovesOneKeyAtATimeWhenSubscribed) {
  for (auto r : {route(2, 0, 1), route(1, 0, 2)}) t->routeIs(r);
  rec->seen.clear();
  std::vector<std::size_t> sizes;
  // Runs inside the notice and sees the count at that moment: 1 after the first removal, 0 after
  // the second. A key is thus out of the table before its notice is sent.
  rec->onChange = [&](Key const &) { sizes.push_back(t->routeCount()); };
  t->routeDelAll();
  ASSERT_EQ(rec->seen.size(), 2u);
  EXPECT_EQ(rec->seen[0].key, (Key{1, 0}));
  EXPECT_EQ(rec->seen[0].previous, route(1, 0, 2));
  EXPECT_EQ(rec->seen[1].key, (Key{2, 0}));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(t->routeColl().delCount(), 2u);
}

TEST_F(VeskTableTest, DelAllWithoutSubscribersDropsSilently) {
  // With the recorder inactive the table has no subscriber, and routeDelAll takes the silent path:
  // the entries go, but neither delCount nor notifyCount moves.
  rec->notificationActiveIs(false);
  for (auto r : {route(2, 0), route(1, 0)}) t->routeIs(r);
  auto const notified = t->routeColl().notifyCount();
  t->routeDelAll();
  EXPECT_EQ(t->routeCount(), 0u);
  EXPECT_EQ(t->routeColl().delCount(), 0u);
  EXPECT_EQ(t->routeColl().notifyCount(), notified);
}

TEST_F(VeskTableTest, CommitStoresAndPublishesNotifyAnnouncesAKey) {
  t->routeIs(route(1, 1, 1));
  Route edited = route(1, 1, 2);
  // Commit stores the value under the key inside it and publishes the old value as previous. A
  // null pointer throws and publishes nothing, as the three notices below show.
  EXPECT_TRUE(t->routeCommit(&edited));
  EXPECT_EQ(t->route(Key{1, 1}), edited);
  EXPECT_THROW(t->routeCommit(nullptr), Zel::NullArgumentException);
  t->routeNotify(Key{9, 9});
  ASSERT_EQ(rec->seen.size(), 3u);
  EXPECT_EQ(rec->seen[1].previous, route(1, 1, 1));
  EXPECT_EQ(rec->seen[2].key, (Key{9, 9}));
  EXPECT_FALSE(rec->seen[2].hasPrevious);
  // Commit and Notify do not count as Is: the single routeIs gives 1 here, while notifyCount has
  // one each for Is, Commit and Notify.
  EXPECT_EQ(t->routeColl().isCount(), 1u);
  EXPECT_EQ(t->routeColl().notifyCount(), 3u);
}

TEST_F(VeskTableTest, ControlReplacementPublishesOnlyWhenItDiffers) {
  int controlChanges = 0;
  struct ControlProbe : Zel::NotifieeConst {
    ControlProbe(Zel::Notifier const *n, int *c) : Zel::NotifieeConst(n), count(c) { notificationActiveIs(true); }
    void onAttribute(Zel::AttrId a, Zel::Change const &) override {
      if (a == RouteTable::attrRouteControl_) ++*count;
    }
    int *count;
  };
  auto probe = Vorn::make<ControlProbe>(t.get(), &controlChanges);
  auto first = t->routeControl();
  ASSERT_TRUE(first);
  t->routeControlIs(first);
  EXPECT_EQ(controlChanges, 0);
  auto next = Vorn::make<ZelVesk::CollectionControl>();
  t->routeControlIs(next);
  EXPECT_EQ(controlChanges, 1);
  // The notify calls now reach next, the control in place. routeNotifyMountStatus hands it the
  // table's mounted state at the time of the call: false at first, true after mountedIs(true).
  t->routeNotifyQuiesced(true);
  EXPECT_TRUE(next->quiesced());
  t->routeNotifyMountStatus();
  EXPECT_FALSE(next->mounted());
  t->mountedIs(true);
  t->routeNotifyMountStatus();
  EXPECT_TRUE(next->mounted());
}

// The three operation counters, exported under the collection's name, as each operation counts them.
TEST(VeskTableCounters, EachOperationCountsAsExported) {
  struct Counts {
    std::uint64_t is, del, notify;
    bool operator==(Counts const &) const = default;
  };
  // One operation and the change it should make in the three counters. The table already holds
  // {1,1} and {2,2}, so Is of {1,1} replaces, a capacity of 2 means full, and DelAll with a
  // subscriber counts two removals and two notices.
  struct Case {
    char const *name;
    bool subscribed;
    std::function<void(RouteTable &)> op;
    Counts delta;
  };
  std::vector<Case> const cases = {
      {"Is of a new key", true, [](RouteTable &t) { t.routeIs(route(3, 3)); }, {1, 0, 1}},
      {"Is replacing", true, [](RouteTable &t) { t.routeIs(route(1, 1, 5)); }, {1, 0, 1}},
      {"Is refused when full",
       true,
       [](RouteTable &t) {
         t.routeColl().capacityIs(2);
         t.routeIs(route(3, 3));
       },
       {0, 0, 0}},
      {"Del of a stored key",
       true,
       [](RouteTable &t) {
         t.routeDel(Key{1, 1});
       },
       {0, 1, 1}},
      {"Del of an absent key",
       true,
       [](RouteTable &t) {
         t.routeDel(Key{9, 9});
       },
       {0, 1, 0}},
      {"DelAll subscribed", true, [](RouteTable &t) { t.routeDelAll(); }, {0, 2, 2}},
      {"DelAll unsubscribed", false, [](RouteTable &t) { t.routeDelAll(); }, {0, 0, 0}},
      {"Commit",
       true,
       [](RouteTable &t) {
         Route const r = route(4, 4);
         t.routeCommit(&r);
       },
       {0, 0, 1}},
      {"Notify",
       true,
       [](RouteTable &t) {
         t.routeNotify(Key{1, 1});
       },
       {0, 0, 1}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Vorn::make<RouteTable>("mroute");
    auto const exported = [&] {
      return Counts{*Export::counter(t.get(), "routeIs"), *Export::counter(t.get(), "routeDel"),
                    *Export::counter(t.get(), "routeNotify")};
    };
    t->routeIs(route(1, 1));
    t->routeIs(route(2, 2));
    Vorn::Ptr<Recorder<Key, Route>> rec;
    // Subscribed after the two stores and before the first snapshot. It stays null in the
    // unsubscribed case, so DelAll has no one to tell and drops its entries uncounted.
    if (c.subscribed) rec = Vorn::make<Recorder<Key, Route>>(t.get(), RouteTable::attrRoute_);
    Counts const before = exported();
    c.op(*t);
    Counts const after = exported();
    EXPECT_EQ((Counts{after.is - before.is, after.del - before.del, after.notify - before.notify}), c.delta);
    EXPECT_EQ(after.is, t->routeColl().isCount());
  }
}

TEST(VeskTableCounters, GoWithTheirTable) {
  auto t = Vorn::make<RouteTable>("mroute");
  // A plain pointer adds no reference, so t = nullptr below releases the last one. After that,
  // owner serves as the address to ask the registry about.
  Vorn::Node const *const owner = t.get();
  auto const names = Export::CounterRegistry::instance().counters(owner);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(names.contains("routeIs") && names.contains("routeDel") && names.contains("routeNotify"));
  t = nullptr;
  EXPECT_TRUE(Export::CounterRegistry::instance().counters(owner).empty());
}

// A table that tells when it is destroyed; two collections, so two controls.
class ProbedTable : public ZelVesk::Entity {
 public:
  ProbedTable(std::string name, int *destroyed) : ZelVesk::Entity(std::move(name)), destroyed_(destroyed) {}
  ~ProbedTable() override { ++*destroyed_; }
  // The route collection is declared before spare, which makes it the first table: its control is
  // the one that sees the teardown of the entity.
  ZEL_VESK_TABLE(route, Route, Key, Route)
  ZEL_VESK_TABLE(spare, Spare, Key, Route)

 private:
  int *destroyed_;
};

TEST(VeskTableZeroRefs, TheLastReferenceHandsTheTableToItsControl) {
  struct Case {
    char const *name;
    bool replaceControl;
    bool dropControl;
  };
  for (auto const &c :
       {Case{"own control", false, false}, Case{"replaced control", true, false}, Case{"no control", false, true}}) {
    SCOPED_TRACE(c.name);
    int destroyed = 0;
    auto t = Vorn::make<ProbedTable>("probe", &destroyed);
    auto const first = t->routeControl();
    auto const next = Vorn::make<ZelVesk::CollectionControl>();
    if (c.replaceControl) t->routeControlIs(next);
    if (c.dropControl) t->routeControlIs(nullptr);
    auto const spare = t->spareControl();
    // The control that should see the teardown. In the dropped case it is the detached first one,
    // which stays unmounted and counts no teardown, yet the table is still destroyed.
    auto const &used = c.replaceControl ? next : first;
    t->mountedIs(true);
    t->routeNotifyMountStatus();
    EXPECT_EQ(used->mounted(), !c.dropControl);
    t = nullptr;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(used->teardowns(), c.dropControl ? 0u : 1u);
    EXPECT_FALSE(used->mounted());
    EXPECT_EQ((c.replaceControl ? first : next)->teardowns(), 0u);
    EXPECT_EQ(spare->teardowns(), 0u);  // the entity goes once, through its first table
  }
}

TEST(VeskTableZeroRefs, AReferenceTakenAgainKeepsTheTable) {
  int destroyed = 0;
  auto t = Vorn::make<ProbedTable>("probe", &destroyed);
  auto const control = t->routeControl();
  // A second reference, so setting t to null does not reach zero. The table still takes a store,
  // and the teardown comes when again is cleared.
  auto again = t;
  t = nullptr;
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(control->teardowns(), 0u);
  again->routeIs(route(1, 1));
  again = nullptr;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(control->teardowns(), 1u);
}

struct VeskCapacityTest : VeskTableTest {
  // Starts at the limit, with two keys in a table for two. seen is cleared last, but isCount still
  // includes the two stores made here.
  void SetUp() override {
    t->routeColl().capacityIs(2);
    t->routeIs(route(1, 0, 1));
    t->routeIs(route(2, 0, 1));
    rec->seen.clear();
  }
};

TEST_F(VeskCapacityTest, NewKeyIntoAFullTableIsRefusedAndCounted) {
  EXPECT_FALSE(t->routeIs(route(3, 0)));
  EXPECT_EQ(t->routeCount(), 2u);
  EXPECT_FALSE(t->routeHas(Key{3, 0}));
  EXPECT_TRUE(rec->seen.empty());
  EXPECT_EQ(t->routeColl().capacityRefusals(), 1u);
  EXPECT_EQ(t->routeColl().isCount(), 2u);
  Route r = route(4, 0);
  EXPECT_FALSE(t->routeCommit(&r));
  EXPECT_EQ(t->routeColl().capacityRefusals(), 2u);
}

TEST_F(VeskCapacityTest, ReplacingAnExistingKeyAlwaysWorksAndRemovalMakesRoom) {
  // A replacement needs no new slot, so it passes in a full table. Removing {1,0} then leaves one
  // entry of two, and {3,0} fits.
  EXPECT_TRUE(t->routeIs(route(2, 0, 9)));
  ASSERT_EQ(rec->seen.size(), 1u);
  EXPECT_EQ(rec->seen[0].previous, route(2, 0, 1));
  t->routeDel(Key{1, 0});
  EXPECT_TRUE(t->routeIs(route(3, 0)));
  EXPECT_EQ(t->routeColl().capacityRefusals(), 0u);
}

// Every kind of injected corruption, read raw and through the reader helpers.
struct VeskCorruptionTest : VeskTableTest {
  void SetUp() override {
    for (std::uint32_t i = 1; i <= 4; ++i) t->routeIs(route(i, 0, static_cast<int>(i)));
  }
  ZelSharedMem::WalkEnd walkAll(std::vector<Key> *visited) {
    return ZelSharedMem::walk(t->routeColl(), [&](auto const &e) { visited->push_back(e.key); });
  }
};

TEST_F(VeskCorruptionTest, LookupCorruptionReadsAsAbsentAndIsCounted) {
  t->routeColl().corruptionInjectIs({.onLookup = true});
  // Read directly, the collection throws to its caller. The helpers below catch the exception and
  // answer with a default value or false.
  try {
    t->route(Key{1, 0});
    FAIL() << "no corruption";
  } catch (Vorn::CorruptionDetectedException const &e) {
    EXPECT_STREQ(e.what(), "injected corruption");
  }
  EXPECT_EQ(ZelSharedMem::lookup(t->routeColl(), Key{1, 0}), Route{});
  EXPECT_FALSE(ZelSharedMem::contains(t->routeColl(), Key{1, 0}));
  // Two, not three: the helpers count what they catch, and the raw read above is not counted.
  EXPECT_EQ(t->routeColl().corruptionCount(), 2u);
  EXPECT_EQ(t->routeColl().lastCorruption(), "injected corruption");
  // Iteration is not affected by a lookup injection.
  std::vector<Key> visited;
  EXPECT_EQ(walkAll(&visited), ZelSharedMem::WalkEnd::exhausted);
  EXPECT_EQ(visited.size(), 4u);
}

TEST_F(VeskCorruptionTest, EachInjectionEndsAWalkWhereItStrikes) {
  struct Case {
    char const *what;
    ZelSharedMem::CorruptionInjection inj;
    std::size_t visited;
  };
  // onAdvanceAfter is the number of advances that succeed before the strike. With 0 the first
  // entry is visited and the step off it fails; with 2 two steps succeed and the third fails, so
  // three entries are visited.
  for (auto const &c : {Case{"start", {.onIterStart = true}, 0}, Case{"first advance", {.onAdvanceAfter = 0}, 1},
                        Case{"third advance", {.onAdvanceAfter = 2}, 3}}) {
    SCOPED_TRACE(c.what);
    t->routeColl().corruptionInjectIs(c.inj);
    auto const before = t->routeColl().corruptionCount();
    std::vector<Key> visited;
    EXPECT_EQ(walkAll(&visited), ZelSharedMem::WalkEnd::corrupted);
    EXPECT_EQ(visited.size(), c.visited);
    EXPECT_EQ(t->routeColl().corruptionCount(), before + 1);
    // Not "once": the next walk meets it again.
    visited.clear();
    EXPECT_EQ(walkAll(&visited), ZelSharedMem::WalkEnd::corrupted);
  }
  t->routeColl().corruptionInjectIs({});
  std::vector<Key> visited;
  EXPECT_EQ(walkAll(&visited), ZelSharedMem::WalkEnd::exhausted);
}

TEST_F(VeskCorruptionTest, OnceInjectionStrikesASingleRead) {
  // Two places are armed, but once covers the whole injection: the first lookup uses it up, so the
  // second reads {2,0} and the walk starts undisturbed.
  t->routeColl().corruptionInjectIs({.onLookup = true, .onIterStart = true, .once = true});
  EXPECT_EQ(ZelSharedMem::lookup(t->routeColl(), Key{2, 0}), Route{});
  EXPECT_EQ(ZelSharedMem::lookup(t->routeColl(), Key{2, 0}), route(2, 0, 2));
  std::vector<Key> visited;
  EXPECT_EQ(walkAll(&visited), ZelSharedMem::WalkEnd::exhausted);
  EXPECT_EQ(t->routeColl().corruptionCount(), 1u);
}

TEST_F(VeskCorruptionTest, WalkFromAKeyAndStoppingVisitors) {
  // {2,5} sorts after the stored {2,0}, so the walk starts at {3,0}. One advance reaches {4,0} and
  // the next strikes, though it would have run off the end; hence corrupted, not exhausted.
  t->routeColl().corruptionInjectIs({.onAdvanceAfter = 1});
  std::vector<Key> visited;
  auto const end = ZelSharedMem::walkFrom(t->routeColl(), Key{2, 5}, [&](auto const &e) {
    visited.push_back(e.key);
    return true;
  });
  EXPECT_EQ(end, ZelSharedMem::WalkEnd::corrupted);
  EXPECT_EQ(visited, (std::vector<Key>{{3, 0}, {4, 0}}));

  t->routeColl().corruptionInjectIs({});
  visited.clear();
  EXPECT_EQ(ZelSharedMem::walk(t->routeColl(),
                               [&](auto const &e) {
                                 visited.push_back(e.key);
                                 return visited.size() < 2;
                               }),
            ZelSharedMem::WalkEnd::stopped);
  EXPECT_EQ(visited.size(), 2u);
}

TEST_F(VeskCorruptionTest, VisitorExceptionsAreNotTakenForTheTablesCorruption) {
  auto other = Vorn::make<RouteTable>("other");
  other->routeIs(route(1, 1));
  other->routeColl().corruptionInjectIs({.onLookup = true});
  EXPECT_THROW(ZelSharedMem::walk(t->routeColl(),
                                  [&](auto const &) {
                                    // Throws the same exception type from inside a walk of t. The
                                    // walk has to let it through and leave t's count at 0, since
                                    // the corruption belongs to other.
                                    other->route(Key{1, 1});
                                  }),
               Vorn::CorruptionDetectedException);
  EXPECT_EQ(t->routeColl().corruptionCount(), 0u);
}

TEST_F(VeskCorruptionTest, OverriddenHandlerReceivesTheMessage) {
  struct Probe : Vesk::VeskMapBase {
    using Vesk::VeskMapBase::VeskMapBase;
    // Notes the message and passes it on to the base handler, which does the counting; without
    // that call corruptionCount would stay at 0.
    void doCorruptionDetected(std::string const &msg) const override {
      msgs.push_back(msg);
      VeskMapBase::doCorruptionDetected(msg);
    }
    mutable std::vector<std::string> msgs;
  };
  Probe p(*t, nullptr, RouteTable::attrRoute_, "probe");
  // readOr hands the caught message to the handler of p and returns the fallback -1. The lambda
  // needs its stated int, because a body that just throws would yield void.
  EXPECT_EQ(ZelSharedMem::readOr(p, -1, []() -> int { throw Vorn::CorruptionDetectedException("bad slot"); }), -1);
  EXPECT_EQ(p.msgs, (std::vector<std::string>{"bad slot"}));
  EXPECT_EQ(p.corruptionCount(), 1u);
}

}  // namespace
}  // namespace VeskTest
