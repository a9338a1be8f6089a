/*
 * Exercises a value set and a map of shared objects held by a FloodSet, checking the stored
 * content together with the notifications sent for it. The fixture attaches one recorder to each
 * of the two attributes, so a call that changes nothing must also leave no record. The last two
 * tests inject corruption and read through the ZelSharedMem helpers, which turn it into a fallback
 * value or an end code and leave a count behind on the collection that was read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "VeskTypes.h"
#include "vesk/SafeRead.h"

namespace VeskTest {
namespace {

struct VeskPelgarTest : ::testing::Test {
  // Must stay the first member: both recorders are built from its raw pointer, and members are
  // destroyed in reverse order, so the recorders go first.
  Vorn::Ptr<FloodSet> fs = Vorn::make<FloodSet>("floodSet");
  Vorn::Ptr<Recorder<Key, Key>> vteps = Vorn::make<Recorder<Key, Key>>(fs.get(), FloodSet::attrVtep_);
  Vorn::Ptr<Recorder<Key, Vorn::PtrConst<Shared>>> objs =
      Vorn::make<Recorder<Key, Vorn::PtrConst<Shared>>>(fs.get(), FloodSet::attrObj_);
};

// Of the five calls, the repeated insert and the repeated removal change nothing and return false.
// That leaves three records, the last being the removal of {5, 1}.
TEST_F(VeskPelgarTest, SetPublishesOnlyRealChanges) {
  EXPECT_TRUE(fs->vtepIs(Key{5, 1}));
  EXPECT_FALSE(fs->vtepIs(Key{5, 1}));
  EXPECT_TRUE(fs->vtepIs(Key{1, 2}));
  EXPECT_TRUE(fs->vtepDel(Key{5, 1}));
  EXPECT_FALSE(fs->vtepDel(Key{5, 1}));
  ASSERT_EQ(vteps->seen.size(), 3u);
  EXPECT_EQ(vteps->seen[2].key, (Key{5, 1}));
  EXPECT_TRUE(fs->vtepHas(Key{1, 2}));
  EXPECT_FALSE(fs->vtepHas(Key{5, 1}));
  EXPECT_EQ(fs->vtepCount(), 1u);
}

// Elements are ordered by the first number, then the second, whatever the order of insertion.
// vtepNext() returns the first element strictly greater than its argument, which need not be
// present: {3, 0} leads to {7, 0}, and nothing follows {7, 0}.
TEST_F(VeskPelgarTest, SetWalksFromTheFirstAndFindsTheElementAfterAnyKey) {
  for (auto k : {Key{7, 0}, Key{2, 9}, Key{2, 1}}) fs->vtepIs(k);
  EXPECT_EQ(fs->vtepFirst(), (Key{2, 1}));
  EXPECT_EQ(fs->vtepNext(Key{2, 1}), (Key{2, 9}));
  EXPECT_EQ(fs->vtepNext(Key{2, 5}), (Key{2, 9}));  // absent key
  EXPECT_EQ(fs->vtepNext(Key{3, 0}), (Key{7, 0}));
  EXPECT_EQ(fs->vtepNext(Key{7, 0}), std::nullopt);
  std::vector<Key> all;
  for (auto const &k : fs->vtepColl()) all.push_back(k);
  EXPECT_EQ(all, (std::vector<Key>{{2, 1}, {2, 9}, {7, 0}}));

  // Emptying the set publishes one removal per element, not a single record for the whole.
  fs->vtepDelAll();
  EXPECT_EQ(fs->vtepFirst(), std::nullopt);
  EXPECT_EQ(vteps->seen.size(), 6u);  // three inserts, three removals
}

TEST_F(VeskPelgarTest, SetCapacityRefusesNewElements) {
  fs->vtepColl().capacityIs(1);
  EXPECT_TRUE(fs->vtepIs(Key{1, 1}));
  // False is also what an element already present returns, so the refusal counter is what tells a
  // full set from a duplicate.
  EXPECT_FALSE(fs->vtepIs(Key{2, 2}));
  EXPECT_FALSE(fs->vtepHas(Key{2, 2}));
  EXPECT_EQ(vteps->seen.size(), 1u);
  EXPECT_EQ(fs->vtepColl().capacityRefusals(), 1u);
}

// Publishes an insert without a previous object, a replacement whose previous object is a, and a
// removal whose previous object is b. objDel() hands back the removed object, or null when the key
// is absent.
TEST_F(VeskPelgarTest, MapHoldsSharedObjectsAndPublishesThePreviousOne) {
  auto a = Vorn::make<Shared>(1), b = Vorn::make<Shared>(2);
  EXPECT_FALSE(fs->obj(Key{1, 1}));
  fs->objIs(Key{1, 1}, a);
  fs->objIs(Key{1, 1}, a);  // the same object: nothing
  fs->objIs(Key{1, 1}, b);
  EXPECT_EQ(fs->objDel(Key{1, 1}), b);
  EXPECT_EQ(fs->objDel(Key{1, 1}), nullptr);
  ASSERT_EQ(objs->seen.size(), 3u);
  EXPECT_FALSE(objs->seen[0].hasPrevious);
  EXPECT_EQ(objs->seen[1].previous, a);
  EXPECT_EQ(objs->seen[2].previous, b);
  // The records hold references to the previous objects, so they must go before the count can show
  // that only the local pointer is left.
  objs->seen.clear();
  EXPECT_EQ(a->refCount(), 1u);  // released by the map
}

TEST_F(VeskPelgarTest, MapUpdateTellsTheSameObjectFromAStoredOne) {
  using ZelSharedMem::WriteResult;
  // Identity decides, not content: writing b over a counts as a change although both hold 1.
  auto a = Vorn::make<Shared>(1), b = Vorn::make<Shared>(1);  // equal content, other objects
  fs->objColl().capacityIs(1);
  EXPECT_EQ(fs->objColl().update(Key{1, 1}, a), WriteResult::written);
  EXPECT_EQ(fs->objColl().update(Key{1, 1}, a), WriteResult::unchanged);
  EXPECT_EQ(fs->objColl().update(Key{1, 1}, b), WriteResult::written);
  // At capacity 1 the replacement above still succeeds because its key is present; only a new key
  // is refused.
  EXPECT_EQ(fs->objColl().update(Key{2, 2}, a), WriteResult::refused);
  ASSERT_EQ(objs->seen.size(), 2u);
  EXPECT_EQ(objs->seen[1].previous, a);
  EXPECT_EQ(fs->obj(Key{1, 1}), b);
  // Two of the four updates were written; the unchanged and the refused one are not counted.
  EXPECT_EQ(fs->objColl().isCount(), 2u);
  EXPECT_EQ(fs->objColl().capacityRefusals(), 1u);
}

TEST_F(VeskPelgarTest, MapDelAllIsSilentWithoutSubscribers) {
  fs->objIs(Key{1, 1}, Vorn::make<Shared>(1));
  fs->objIs(Key{2, 1}, Vorn::make<Shared>(2));
  vteps->notificationActiveIs(false);
  objs->notificationActiveIs(false);
  // Taken after the inserts and after both recorders are off, so only objDelAll() could still move
  // the counter.
  auto const notified = fs->objColl().notifyCount();
  fs->objDelAll();
  EXPECT_EQ(fs->objCount(), 0u);
  EXPECT_EQ(fs->objColl().notifyCount(), notified);
}

// The reader hands corruption to handleCorruptionDetected with the set's manager.
class ProbeSet : public Pelgar::ValueSet<Key> {
 public:
  using Pelgar::ValueSet<Key>::ValueSet;
  // Notes the manager, then passes the report on so that the base class handling still runs.
  void handleCorruptionDetected(std::string const &msg, Zel::Notifier const *manager) const override {
    managers.push_back(manager);
    ValueSet::handleCorruptionDetected(msg, manager);
  }
  // Mutable because the handler is const.
  mutable std::vector<Zel::Notifier const *> managers;
};

TEST_F(VeskPelgarTest, CorruptionGoesToTheSetsHandlerWithItsManager) {
  ProbeSet set(*fs, FloodSet::attrVtep_, "probe");
  for (auto k : {Key{1, 0}, Key{2, 0}, Key{3, 0}}) set.insert(k);
  // Each look-up fails, and a scan may advance once before the next advance fails. The walk
  // therefore visits {1, 0} and {2, 0} and then ends as corrupted.
  set.corruptionInjectIs({.onLookup = true, .onAdvanceAfter = 1});
  EXPECT_FALSE(ZelSharedMem::contains(set, Key{1, 0}));
  std::vector<Key> visited;
  EXPECT_EQ(ZelSharedMem::walk(set, [&](Key const &k) { visited.push_back(k); }), ZelSharedMem::WalkEnd::corrupted);
  EXPECT_EQ(visited.size(), 2u);

  // A scan by next(after) meets the advance injection too.
  auto first = ZelSharedMem::readOr(set, std::optional<Key>{}, [&] { return set.first(); });
  ASSERT_TRUE(first);
  auto second = ZelSharedMem::readOr(set, std::optional<Key>{}, [&] { return set.next(*first); });
  EXPECT_TRUE(second);
  // first() and one next() succeed, and this second advance fails, so readOr() returns the empty
  // fallback.
  auto third = ZelSharedMem::readOr(set, std::optional<Key>{}, [&] { return set.next(*second); });
  EXPECT_FALSE(third);

  // One report each from the look-up, the walk and the scan, and each of them reached the handler
  // with the same manager.
  EXPECT_EQ(set.corruptionCount(), 3u);
  EXPECT_EQ(set.managers, (std::vector<Zel::Notifier const *>(3, fs.get())));
  EXPECT_EQ(set.manager(), fs.get());
}

TEST_F(VeskPelgarTest, MapLookupCorruptionReadsAsNull) {
  fs->objIs(Key{1, 1}, Vorn::make<Shared>(1));
  // With once set, only the first look-up fails. It reads as null, just like an absent key, so the
  // counter is the only sign of corruption; it is kept per collection.
  fs->objColl().corruptionInjectIs({.onLookup = true, .once = true});
  EXPECT_EQ(ZelSharedMem::lookup(fs->objColl(), Key{1, 1}), nullptr);
  EXPECT_NE(ZelSharedMem::lookup(fs->objColl(), Key{1, 1}), nullptr);
  EXPECT_EQ(fs->objColl().corruptionCount(), 1u);
  EXPECT_EQ(fs->vtepColl().corruptionCount(), 0u);
}

}  // namespace
}  // namespace VeskTest
