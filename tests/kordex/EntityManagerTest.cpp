/*
 * Exercises publishing, finding and deleting entities by slash-separated path below the fixture's
 * root directory. A cell path test at the end needs no database. Two unrelated entity types let
 * typed lookups and publishing be checked for a mismatch, while a probe listening on a directory
 * records what it announces. The root path is built from the test's name, so entities of one test
 * do not show up in another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KordexFixture.h"
#include "kordex/Cell.h"

namespace KordexTest {
namespace {

class Status : public Zel::Entity {
 public:
  // The name comes from the last path segment and v from the extra argument of entityIs:
  // publishing "routing/multicast/fib/status" with 7 gives the name "status" and the value 7.
  Status(std::string name, int v = 0) : Zel::Entity(std::move(name)), value(v) {}
  int value;
};
class OtherStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

// Records the keys a directory announces.
class DirProbe : public Zel::NotifieeConst {
 public:
  // Activation waits for the constructor body, when keys already exists, because a notification
  // appends to it.
  explicit DirProbe(Zel::Dir const *d) : Zel::NotifieeConst(d) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    // Additions and removals are recorded alike, so a child that comes and goes leaves its key
    // twice.
    if (a == Zel::Dir::attrEntity_) keys.push_back(c.key<std::string>());
  }
  std::vector<std::string> keys;
};

using KordexEntityManagerTest = KordexFixture;

TEST_F(KordexEntityManagerTest, RootDirectoryIsCreatedOnceAndFoundByLaterManagers) {
  auto root = Zel::globalDir()->entityPtr<Zel::Dir>(rootPath);
  ASSERT_TRUE(root);
  EXPECT_EQ(em->rootDir(), root);
  EXPECT_EQ(em->rootPath(), rootPath);
  EXPECT_EQ(em->name(), "kordexTestEm");

  auto pub = em->entityIs<Status>("ip/status", 1);
  // Only the root path is shared, not the manager's name; an entity published through one manager
  // is found through the other.
  auto second = Vorn::make<Kordex::EntityManager>("other", rootPath);
  EXPECT_EQ(second->rootDir(), root);
  EXPECT_EQ(second->getEntity<Status>("ip/status"), pub);
}

TEST_F(KordexEntityManagerTest, LookupsOfMissingOrMistypedEntitiesGiveNull) {
  em->entityIs<Status>("bridging/config");
  em->entityIs<OtherStatus>("lag/config");
  struct Case {
    char const *path;
  };
  // In order: a missing leaf, a missing directory, a path that runs through an entity that is no
  // directory, and an existing entity of another type.
  for (auto const &c :
       {Case{"bridging/absent"}, Case{"nowhere/config"}, Case{"bridging/config/deeper"}, Case{"lag/config"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(em->getEntity<Status>(c.path));
  }
  EXPECT_FALSE(em->getEntity("bridging/absent"));
  EXPECT_TRUE(em->getEntity("lag/config"));
  EXPECT_TRUE(em->getEntity<Status>("bridging/config"));
  EXPECT_TRUE(em->getEntity<Zel::Dir>("bridging"));
}

TEST_F(KordexEntityManagerTest, EntityIsBuildsIntermediateDirectoriesAndKeepsTheExistingEntity) {
  auto s = em->entityIs<Status>("routing/multicast/fib/status", 7);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name(), "status");
  EXPECT_EQ(s->value, 7);
  for (char const *dir : {"routing", "routing/multicast", "routing/multicast/fib"}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(em->getEntity<Zel::Dir>(dir));
  }
  EXPECT_EQ(s->parent(), em->getEntity<Zel::Dir>("routing/multicast/fib").get());

  // The existing entity comes back unchanged, whatever the arguments.
  auto again = em->entityIs<Status>("routing/multicast/fib/status", 9);
  EXPECT_EQ(again, s);
  EXPECT_EQ(again->value, 7);
}

TEST_F(KordexEntityManagerTest, ParentDirectoryAnnouncesPublishedAndRemovedChildren) {
  auto fib = em->entityIs<Zel::Dir>("routing/fib");
  auto probe = Vorn::make<DirProbe>(fib.get());
  em->entityIs<Status>("routing/fib/a");
  em->entityIs<Status>("routing/fib/a");  // existing: nothing to announce
  em->entityIs<Status>("routing/fib/b");
  EXPECT_TRUE(em->entityDel("routing/fib/a"));
  // The last "a" is the deletion.
  EXPECT_EQ(probe->keys, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_FALSE(em->getEntity("routing/fib/a"));
}

TEST_F(KordexEntityManagerTest, PublishingOverAnotherTypeOrThroughANonDirectoryThrows) {
  auto other = em->entityIs<OtherStatus>("lag/config");
  EXPECT_THROW(em->entityIs<Status>("lag/config"), Zel::ArgumentException);
  // The failed call leaves the existing entity in place.
  EXPECT_EQ(em->getEntity("lag/config"), other);
  EXPECT_THROW(em->entityIs<Status>("lag/config/x"), Zel::ArgumentException);
  EXPECT_THROW(em->entityIs<Status>(""), Zel::ArgumentException);
}

TEST_F(KordexEntityManagerTest, EntityDelOfAbsentPathsReportsFalse) {
  em->entityIs<Status>("a/b");
  EXPECT_FALSE(em->entityDel("a/c"));
  EXPECT_FALSE(em->entityDel("x/y/z"));
  // Here a/b exists but is a Status, so nothing can lie below it.
  EXPECT_FALSE(em->entityDel("a/b/c"));
  EXPECT_FALSE(em->entityDel(""));
  EXPECT_TRUE(em->entityDel("a/b"));
  EXPECT_FALSE(em->entityDel("a/b"));
}

TEST(KordexCell, PathNamesTheCellThenTheName) {
  EXPECT_EQ(Cell::path("redundancy/status", 0), "cell/0/redundancy/status");
  EXPECT_EQ(Cell::path("ip/vrf/status/local", 12), "cell/12/ip/vrf/status/local");
}

}  // namespace
}  // namespace KordexTest
