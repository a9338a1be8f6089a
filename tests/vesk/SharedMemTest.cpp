/*
 * Mounts tables by path and type name and checks what the entity managers, mount groups and the
 * request log then show. A mount request goes through a group to its manager, which creates the
 * table or reuses the one at that path; the group keeps a list of its own mounts, while the table
 * stays in the manager after an unmount. ZelVesk::Mount finds its shared memory manager by the
 * name of a Kordex manager, and DirMounter mounts matching tables as they appear under a prefix.
 * The log, the trace sink and the global directory outlive a single test, so the tests that use
 * them clean up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeskTypes.h"
#include "kordex/EntityManager.h"
#include "kordex/RequestLog.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "vesk/DirMounter.h"
#include "vesk/EntityManager.h"
#include "vesk/Mount.h"

namespace VeskTest {
// Registration lets a mount create the type from its name given as a string.
// VeskTest::Unregistered, used below, has no such line, and mounting it throws.
ZEL_REGISTER_TYPE(VeskTest::RouteTable);
ZEL_REGISTER_TYPE(VeskTest::OtherTable);

namespace {

using ZelVesk::CollectionInfo;
using ZelVesk::ZelVeskType;

// Builds a writer mount that names a collection and its capacity. The default name is the
// collection whose capacity the tests read through routeColl(); a capacity of 0 sets none.
ZelVesk::MountInfo writer(std::uint32_t capacity, std::string coll = "route") {
  return ZelVesk::MountInfo(ZelVeskType::writer, CollectionInfo(std::move(coll), capacity, false));
}

struct VeskSharedMemTest : ::testing::Test {
  // Declared before the group, which is obtained from it.
  Vorn::Ptr<ZelSharedMem::EntityManager> em = Vorn::make<ZelSharedMem::EntityManager>("VeskSharedMemTest");
  Vorn::Ptr<ZelSharedMem::MountGroup> group = em->getMountGroup();
};

// The path alone decides which table a mount returns. The type name matters only when the table
// has to be created.
TEST_F(VeskSharedMemTest, MountCreatesAMissingTableAndReusesAnExistingOne) {
  auto t = group->mount("routing/multicast/l2/config", "VeskTest::RouteTable", writer(4));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name(), "config");
  // Goes through a second group, which is why the first group still lists one mount further down.
  auto again = em->getMountGroup()->mount("routing/multicast/l2/config", "VeskTest::OtherTable",
                                          ZelVesk::MountInfo(ZelVeskType::reader));
  EXPECT_EQ(again, t);  // reused whatever the type asked for
  EXPECT_EQ(em->getEntity<RouteTable>("routing/multicast/l2/config"), t);
  // The typed getEntity() returns null when the table at the path has another type, just as for a
  // path without a table.
  EXPECT_FALSE(em->getEntity<OtherTable>("routing/multicast/l2/config"));
  EXPECT_FALSE(em->getEntity("routing/multicast/l2/absent"));

  ASSERT_EQ(group->mounts().size(), 1u);
  EXPECT_EQ(group->mounts()[0].typeName, "VeskTest::RouteTable");
  EXPECT_EQ(std::get<ZelVesk::MountInfo>(group->mounts()[0].info), writer(4));

  // The failed mount must leave nothing behind at its path.
  EXPECT_THROW(group->mount("x/y", "VeskTest::Unregistered", writer(1)), Zel::ArgumentException);
  EXPECT_FALSE(em->getEntity("x/y"));
}

TEST_F(VeskSharedMemTest, MountReportsTheMountStatusToEachTablesControl) {
  // mount() returns the table through a general pointer, so it is cast to reach routeControl().
  auto t = Vorn::ptrCast<RouteTable>(group->mount("routing/multicast/l2/config", "VeskTest::RouteTable", writer(4)));
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->routeControl()->mounted());
}

// In case a, 20480 comes first and the later 5 is ignored. In case b the reader names no capacity,
// so the writer's 3 counts. Cases c, d and e leave the capacity unset: a 0 and a Pelgar mount name
// none, vrfIntfId is another collection, and a plain reader has no collection at all.
TEST_F(VeskSharedMemTest, FirstMountNamingACapacitySetsIt) {
  struct Case {
    char const *path;
    std::vector<ZelSharedMem::AnyMountInfo> mounts;
    // Empty when none of the mounts sets a capacity for the route collection.
    std::optional<std::uint32_t> capacity;
  };
  ZelVesk::MountInfo const reader(ZelVeskType::reader);
  ZelVesk::MountInfo const namesOther(ZelVeskType::collectionReader, CollectionInfo("vrfIntfId", 1024, true));
  for (auto const &c : {Case{"a", {writer(20480), writer(5)}, 20480}, Case{"b", {reader, writer(3)}, 3},
                        Case{"c", {writer(0), ZelPelgar::MountInfo::writer()}, std::nullopt},
                        Case{"d", {namesOther}, std::nullopt}, Case{"e", {reader}, std::nullopt}}) {
    SCOPED_TRACE(c.path);
    for (auto const &m : c.mounts) group->mount(c.path, "VeskTest::RouteTable", m);
    auto t = em->getEntity<RouteTable>(c.path);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->routeColl().capacity(), c.capacity);
    // Holds for every case, whether or not a capacity was set.
    EXPECT_TRUE(t->mounted());
  }
}

TEST_F(VeskSharedMemTest, MountedCapacityRefusesNewKeys) {
  auto t = Vorn::ptrCast<RouteTable>(group->mount("t", "VeskTest::RouteTable", writer(1)));
  EXPECT_TRUE(t->routeIs(route(1, 1)));
  EXPECT_FALSE(t->routeIs(route(2, 2)));
  // Accepted although the table is full, because the key is already there and only its content
  // changes.
  EXPECT_TRUE(t->routeIs(route(1, 1, 5)));
}

TEST_F(VeskSharedMemTest, UnmountForgetsTheMountButKeepsTheTable) {
  group->mount("t", "VeskTest::RouteTable", writer(1));
  EXPECT_TRUE(group->unmount("t"));
  // The return value tells whether the group held a mount at that path, so the second call returns
  // false.
  EXPECT_FALSE(group->unmount("t"));
  EXPECT_TRUE(group->mounts().empty());
  EXPECT_TRUE(em->getEntity("t"));
  group->doClose();
  EXPECT_TRUE(group->closed());
}

// The second argument decides whether a missing manager is created. The look-up by name does not
// keep a manager alive.
TEST_F(VeskSharedMemTest, ManagersAreFoundByNameWhileTheyLive) {
  EXPECT_EQ(ZelSharedMem::EntityManager::getEntityManager("VeskSharedMemTest", false), em);
  EXPECT_FALSE(ZelSharedMem::EntityManager::getEntityManager("VeskSharedMemTest-none", false));
  auto created = ZelSharedMem::EntityManager::getEntityManager("VeskSharedMemTest-new", true);
  ASSERT_TRUE(created);
  EXPECT_EQ(ZelSharedMem::EntityManager::getEntityManager("VeskSharedMemTest-new", false), created);
  // This was the only reference to the new manager, so its name must be free again.
  created = nullptr;
  EXPECT_FALSE(ZelSharedMem::EntityManager::getEntityManager("VeskSharedMemTest-new", false));
  // A second manager of a taken name does not displace the first.
  auto twin = Vorn::make<ZelSharedMem::EntityManager>("VeskSharedMemTest");
  EXPECT_EQ(ZelSharedMem::EntityManager::getEntityManager("VeskSharedMemTest", false), em);
}

TEST_F(VeskSharedMemTest, AccessCheckIsAskedForAndAcceptsAnyPath) {
  EXPECT_TRUE(em->needsAccessCheck());
  // Accepting a path does not create a table there, as the next check shows.
  EXPECT_NO_THROW(em->assertSafeToAccess("never/mounted"));
  EXPECT_FALSE(em->getEntity("never/mounted"));
}

TEST_F(VeskSharedMemTest, ManagerAnnouncesTablesByPath) {
  Recorder<std::string, Vorn::Ptr<Zel::Entity>> rec(em.get(), ZelSharedMem::EntityManager::attrEntity_);
  auto t = em->entityIs("p/q", "VeskTest::RouteTable");
  // The path already has its table, so this call announces nothing. Together with the failed
  // second removal, that leaves two records from four calls.
  em->entityIs("p/q", "VeskTest::RouteTable");
  EXPECT_TRUE(em->entityDel("p/q"));
  EXPECT_FALSE(em->entityDel("p/q"));
  ASSERT_EQ(rec.seen.size(), 2u);
  EXPECT_EQ(rec.seen[0].key, "p/q");
  EXPECT_FALSE(rec.seen[0].hasPrevious);
  EXPECT_EQ(rec.seen[1].previous, t);
  rec.notificationActiveIs(false);
}

TEST_F(VeskSharedMemTest, CorruptionIsTracedOnTheSharedMemoryHandle) {
  std::vector<std::string> texts;
  // The sink holds a reference to the local vector, so it must not stay installed beyond this
  // test.
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) { texts.push_back(r.text); });
  Vorn::Platform::traceLevelIs("ZelSharedMem", 1);
  auto t = Vorn::make<RouteTable>("mroute");
  t->routeColl().doCorruptionDetected("slot 7 damaged");
  // Trace level and sink are put back before the first assertion, because a failing ASSERT returns
  // at once and would skip the reset.
  Vorn::Platform::traceReset();
  Vorn::Platform::debugSinkIs({});
  ASSERT_EQ(texts.size(), 1u);
  // The trace must name the damaged collection as well as carry the message.
  EXPECT_NE(texts[0].find("route"), std::string::npos);
  EXPECT_NE(texts[0].find("slot 7 damaged"), std::string::npos);
}

struct VeskMountTest : ::testing::Test {
  // Removes the entity the Kordex manager was made under, so the next test can use the same path
  // in the global directory.
  void TearDown() override { Zel::globalDir()->deleteEntity("veskMountTest"); }
  // The first argument is the name shared with the shared memory manager below, by which a Mount
  // pairs the two; the second is the path in the global directory.
  Vorn::Ptr<Kordex::EntityManager> kordexEm = Vorn::make<Kordex::EntityManager>("VeskMountTest", "veskMountTest");
  Vorn::Ptr<ZelSharedMem::EntityManager> shmemEm = Vorn::make<ZelSharedMem::EntityManager>("VeskMountTest");
};

TEST_F(VeskMountTest, MountsIntoTheManagerOfTheSameName) {
  ZelVesk::Mount m(kordexEm);
  // Before doInitialize() a look-up returns null.
  EXPECT_FALSE(m.getEntity("routing/multicast/bidirstatus/default"));
  m.doInitialize();
  EXPECT_EQ(m.shmemEm(), shmemEm);
  ZelVesk::MountInfo const info(ZelVeskType::collectionReader);
  auto t = m.doMount("routing/multicast/bidirstatus/default", "VeskTest::RouteTable", info);
  EXPECT_EQ(m.getEntity<RouteTable>("routing/multicast/bidirstatus/default"), t);
  EXPECT_EQ(shmemEm->getEntity("routing/multicast/bidirstatus/default"), t);

  // Takes the path off the list of the Mount's own group, while the table can still be read
  // through the Mount.
  m.doUnmount("routing/multicast/bidirstatus/default");
  EXPECT_TRUE(m.group()->mounts().empty());
  EXPECT_EQ(m.getEntity("routing/multicast/bidirstatus/default"), t);
}

TEST_F(VeskMountTest, MountWithoutAManagerCreatesOneForItsHolders) {
  // No shared memory manager has this name, so the Mount has to create one under it. The path lies
  // below the entity that TearDown() deletes.
  auto lone = Vorn::make<Kordex::EntityManager>("VeskMountTest-lone", "veskMountTest/lone");
  ZelVesk::Mount m(lone);
  // doMount() is called without doInitialize() here, and the manager is there afterwards all the
  // same.
  auto t = m.doMount("a", "VeskTest::RouteTable", writer(2));
  ASSERT_TRUE(m.shmemEm());
  EXPECT_EQ(m.shmemEm()->name(), "VeskMountTest-lone");
  EXPECT_EQ(m.getEntity("a"), t);
}

TEST_F(VeskMountTest, RequestsOfBothSidesAreLoggedInOneOrder) {
  auto &log = Kordex::requestLog();
  // The log is shared by the whole process. It is cleared after the fixture has made its managers,
  // so the exact comparison below sees only the calls made here.
  log.clear();
  auto k = kordexEm->getMountGroup(nullptr);
  auto s = shmemEm->getMountGroup();
  k->doMount("bridging/config", false);
  s->mount("t/vesk", "VeskTest::RouteTable",
           ZelVesk::MountInfo(ZelVeskType::collectionReader, CollectionInfo("vrfIntfId", 1024, true)));
  s->mount("t/pelgar", "VeskTest::RouteTable", ZelPelgar::MountInfo::reader());
  EXPECT_THROW(s->mount("t/bad", "VeskTest::Unregistered", ZelVesk::MountInfo(ZelVeskType::reader)),
               Zel::ArgumentException);
  shmemEm->assertSafeToAccess("never/mounted");
  s->unmount("t/vesk");
  s->doClose();
  k->doClose(false, "", 0.0);
  // This adds the last two entries, a getMountGroup() and the mount itself, both under the shared
  // memory manager.
  ZelVesk::Mount m(kordexEm);  // mounts through a group of its own
  m.doMount("t/m", "VeskTest::RouteTable", writer(2));

  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{
                "kordex VeskMountTest: getMountGroup(None)",
                "shmem VeskMountTest: getMountGroup()",
                "kordex VeskMountTest: doMount(bridging/config, False)",
                "shmem VeskMountTest: mount(t/vesk, VeskTest::RouteTable, "
                "Vesk(collectionReader, vrfIntfId, 1024, True))",
                "shmem VeskMountTest: mount(t/pelgar, VeskTest::RouteTable, Pelgar(False, True, True))",
                "shmem VeskMountTest: mount(t/bad, VeskTest::Unregistered, Vesk(reader))",  // refused, still asked
                "shmem VeskMountTest: assertSafeToAccess(never/mounted)",
                "shmem VeskMountTest: unmount(t/vesk)",
                "shmem VeskMountTest: doClose()",
                "kordex VeskMountTest: doClose(False, '', 0)",
                "shmem VeskMountTest: getMountGroup()",
                "shmem VeskMountTest: mount(t/m, VeskTest::RouteTable, Vesk(writer, route, 2, False))",
            }));
  auto const &e = log.entries();
  // Stops here on a wrong count, since the checks below index up to entry 11.
  ASSERT_EQ(e.size(), 12u);
  // A getMountGroup() entry carries the serial of the group it returned, so it can be matched with
  // the later calls on that group.
  EXPECT_EQ(e[0].group, k->serial());
  EXPECT_EQ(e[1].group, s->serial());
  EXPECT_NE(k->serial(), s->serial()) << "serials are shared by both kinds of group";
  // Entry 6 is the access check, which is made on the manager and belongs to no group, hence
  // serial 0.
  EXPECT_EQ(e[6].group, 0u);
  EXPECT_EQ(e[11].group, m.group()->serial());
  EXPECT_EQ(e[3].typeName, "VeskTest::RouteTable");
}

// A mount without a collection prints only its type, and one with a collection adds the name,
// capacity and flag, even when the capacity is 0. The type value 7 prints as the bare number.
TEST(VeskMountInfoTest, TextsOfTheLog) {
  struct Case {
    ZelSharedMem::AnyMountInfo info;
    char const *text;
  };
  for (auto const &c : {
           Case{ZelVesk::MountInfo(ZelVeskType::writer), "Vesk(writer)"},
           Case{ZelVesk::MountInfo(ZelVeskType::reader, CollectionInfo("mroute", 0, false)),
                "Vesk(reader, mroute, 0, False)"},
           Case{ZelVesk::MountInfo(static_cast<ZelVeskType>(7)), "Vesk(7)"},
           Case{ZelPelgar::MountInfo::writer(), "Pelgar(False, False, True)"},
           Case{ZelPelgar::MountInfo(true, false, false), "Pelgar(True, False, False)"},
       }) {
    EXPECT_EQ(ZelSharedMem::mountInfoText(c.info), c.text);
  }
}

struct VeskDirMounterTest : ::testing::Test {
  // Declared before the mounter, which is constructed with it.
  Vorn::Ptr<ZelSharedMem::EntityManager> em = Vorn::make<ZelSharedMem::EntityManager>("VeskDirMounterTest");
  Vorn::Ptr<ZelPelgar::DirMounter> mounter =
      Vorn::make<ZelPelgar::DirMounter>(em, "mfib/status/", "VeskTest::RouteTable", ZelPelgar::MountInfo::reader());
  // Copies the mounted paths into a vector for comparison. They come in sorted order: blue is
  // listed before red although red was added first.
  std::vector<std::string> paths() const { return {mounter->mountedPaths()->begin(), mounter->mountedPaths()->end()}; }
};

// Two of the four tables qualify: mfib/status/other has another type and mfib/config/red lies
// outside the prefix. The tables exist before the mounter starts, so doInitialize() has to pick up
// what is already there.
TEST_F(VeskDirMounterTest, MountsTheTablesOfItsTypeUnderItsPrefix) {
  em->entityIs("mfib/status/red", "VeskTest::RouteTable");
  em->entityIs("mfib/status/blue", "VeskTest::RouteTable");
  em->entityIs("mfib/status/other", "VeskTest::OtherTable");
  em->entityIs("mfib/config/red", "VeskTest::RouteTable");
  mounter->hasNotificationActiveIs(true);
  EXPECT_TRUE(paths().empty());  // nothing before doInitialize
  mounter->doInitialize();
  EXPECT_EQ(paths(), (std::vector<std::string>{"mfib/status/blue", "mfib/status/red"}));
  // The mounter does more than list the path: the table itself reports that it is mounted.
  EXPECT_TRUE(em->getEntity<RouteTable>("mfib/status/red")->mounted());
}

TEST_F(VeskDirMounterTest, FollowsTablesAddedAndRemovedWhileOn) {
  mounter->hasNotificationActiveIs(true);
  mounter->doInitialize();
  // Attached while the list is still empty, so the two records are exactly the arrival and the
  // removal of green.
  Recorder<std::string, std::string> rec(mounter->mountedPaths().get(), ZelSharedMem::MountedPaths::attrPath_);
  em->entityIs("mfib/status/green", "VeskTest::RouteTable");
  EXPECT_EQ(paths(), (std::vector<std::string>{"mfib/status/green"}));
  em->entityDel("mfib/status/green");
  EXPECT_TRUE(paths().empty());
  EXPECT_EQ(rec.seen.size(), 2u);

  // Once switched off, the mounter ignores new tables, even those of the right type and prefix.
  mounter->hasNotificationActiveIs(false);
  em->entityIs("mfib/status/late", "VeskTest::RouteTable");
  EXPECT_TRUE(paths().empty());
  rec.notificationActiveIs(false);
}

}  // namespace
}  // namespace VeskTest
