// The programmer entity and its root: per-VRF programmers and status entries as tables come and
// go, replacement of the root and of tables, start and stop.
#include "ProgrammerHarness.h"

#include "zel/Reflect.h"

namespace ProgrammerTest {
namespace {

class Root : public Harness {
 protected:
  // Returns the VRF names in the order the root's collection yields them. The root must exist, so
  // start() comes first.
  std::vector<std::string> programmers() const {
    std::vector<std::string> out;
    for (auto const &[name, sm] : root->mrouteSmColl()) out.push_back(std::string(name));
    return out;
  }
};

TEST_F(Root, OneProgrammerAndStatusPerTableTheFloodsetFirst) {
  addChip("a", 0);
  table("red");
  table("blue");
  coll->l2FloodsetTableIs("MiraL2");
  start();
  // The tables were added as red, blue, floodset, yet come out sorted by name; the floodset table
  // runs under the empty VRF name, which sorts first.
  EXPECT_EQ(programmers(), (std::vector<std::string>{"", "blue", "red"}));
  for (char const *vrf : {"", "red", "blue"}) EXPECT_TRUE(mfib->vrfStatusHas(L3::VrfName(vrf))) << vrf;
  EXPECT_EQ(vrfSm("red")->rootSm(), root.get());

  // From here the root is already running: programmers and statuses must follow table changes at
  // once, as no time is advanced.
  coll->vrfMrouteTableDel(L3::VrfName("blue"));
  EXPECT_EQ(programmers(), (std::vector<std::string>{"", "red"}));
  EXPECT_FALSE(mfib->vrfStatusHas(L3::VrfName("blue")));
  coll->l2FloodsetTableDel();
  EXPECT_EQ(programmers(), (std::vector<std::string>{"red"}));
  EXPECT_FALSE(mfib->vrfStatusHas(L3::VrfName("")));
  coll->l2FloodsetTableIs("MiraL2");
  EXPECT_EQ(programmers(), (std::vector<std::string>{"", "red"}));
}

TEST_F(Root, SameInputsKeepTheRootOthersReplaceItMakeBeforeBreak) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  std::vector<Key> keys{sg("10.0.0.1", "239.1.1.1"), sg("10.0.0.2", "239.1.1.2")};
  for (auto const &k : keys) route(*t, k, 10);
  start();
  auto *first = root.get();
  // Exactly the arguments start() passed, so the entity answers with the root it already has.
  EXPECT_EQ(programmer->rootSmIs(clock(), fabric, coll, mfib, ivt, false, groups, false).get(), first);
  auto *firstSm = vrfSm();

  Vorn::Ptr<Fanorel::MrouteRootSm> old = root;  // someone else still holds the old root
  // Only the logging flag differs from the running root's inputs, and that is enough to replace
  // it.
  root = programmer->rootSmIs(clock(), fabric, coll, mfib, ivt, true, groups, false);
  ASSERT_NE(root.get(), first);
  EXPECT_NE(vrfSm(), firstSm);
  EXPECT_FALSE(old->notificationActive());
  // The old root no longer reacts.
  Key const late = sg("10.0.0.3", "239.1.1.3");
  route(*t, late, 10);
  EXPECT_FALSE(old->mrouteSm(L3::VrfName("default"))->zelMroute(late));
  EXPECT_TRUE(vrfSm()->zelMroute(late));
  // Released, the old root leaves the chips and the statuses of the new one in place.
  old.reset();
  // Three is the two initial routes plus the late one. The total equals the number of activated
  // routes, so the handover left no duplicate or inactive route behind on either chip.
  for (auto const *chip : {a.get(), b.get()}) {
    EXPECT_EQ(chip->simRouteCount(), 3u);
    EXPECT_EQ(activeRoutes(*chip), 3u);
  }
  for (auto const &k : keys) EXPECT_TRUE(routeStatus(k));
  EXPECT_TRUE(routeStatus(late));
}

TEST_F(Root, ReplacedTableIsFollowedWithoutError) {
  auto a = addChip("a", 0);
  auto ft = coll->l2FloodsetTableIs("MiraL2");
  Key const k1 = Routing::Multicast::Fib::makeRouteKeyVlanFloodset(Bridging::VlanId(10));
  Key const k2 = Routing::Multicast::Fib::makeRouteKeyVlanFloodset(Bridging::VlanId(20));
  route(*ft, k1, 10);
  start();
  ASSERT_NE(vrfSm(""), nullptr);
  ASSERT_EQ(vrfSm("")->mrouteTable(), ft.get());
  ASSERT_EQ(routesOf(*a, k1).size(), 1u);
  Vorn::Ptr<Fanorel::MrouteTable> replacement;
  // The other name makes this a new table object under the same empty VRF name, swapped while its
  // programmer is running.
  EXPECT_NO_THROW(replacement = coll->l2FloodsetTableIs("MiraL2Other"));
  route(*replacement, k2, 20);
  // The new programmer follows the replacement (its address may be the old one's, reused).
  EXPECT_EQ(vrfSm("")->mrouteTable(), replacement.get());
  // Only the old table held k1, so its route has to leave the chip, while k2 comes from the
  // replacement alone.
  EXPECT_TRUE(routesOf(*a, k1).empty());
  EXPECT_EQ(routesOf(*a, k2).size(), 1u);
  EXPECT_TRUE(mfib->vrfStatusHas(L3::VrfName("")));
}

TEST_F(Root, RootDelStopsTheRootAndItsDestructionKeepsTheVrfStatus) {
  addChip("a", 0);
  table("red");
  start();
  auto removed = programmer->rootSmDel();
  EXPECT_EQ(removed, root);
  EXPECT_FALSE(programmer->rootSm());
  EXPECT_FALSE(removed->notificationActive());
  // A table added after the stop must not get a programmer, which the next check confirms on the
  // stopped root.
  table("blue");
  EXPECT_FALSE(removed->mrouteSm(L3::VrfName("blue")));
  // Both the local pointer and the harness member refer to the root, so it is destroyed only once
  // both are dropped. The red status must outlive it.
  removed.reset();
  root.reset();
  EXPECT_TRUE(mfib->vrfStatusHas(L3::VrfName("red")));
}

TEST_F(Root, CreatedByTypeNameAndDrivenByOperationName) {
  auto dir = Vorn::make<Zel::Dir>("agent");
  auto entity = dir->createEntity("Fanorel::MrouteProgrammer", "hw");
  auto byName = Vorn::ptrCast<Fanorel::MrouteProgrammer>(entity);
  ASSERT_TRUE(byName);
  auto t = table();
  Zel::call(*byName, "initDirtyInfo", {{"mrouteTable", Vorn::Ptr<Vorn::Node>(t.get())}});
  ASSERT_TRUE(t->dirtyInfo());
  // Remembers the address, so that the second call can be shown to keep the existing object
  // instead of making a new one.
  auto const *info = t->dirtyInfo().get();
  byName->initDirtyInfo(t);
  EXPECT_EQ(t->dirtyInfo().get(), info);
  // The arguments are matched by name and passed as base node pointers. The clock needs the
  // const_cast because such a pointer is not const.
  auto result = Zel::call(*byName, "rootSmIs",
                          {{"clock", Vorn::Ptr<Vorn::Node>(const_cast<Zel::Clock *>(clock()))},
                           {"fabric", Vorn::Ptr<Vorn::Node>(fabric.get())},
                           {"mrouteTableColl", Vorn::Ptr<Vorn::Node>(coll.get())},
                           {"mfib", Vorn::Ptr<Vorn::Node>(mfib.get())},
                           {"intfVlanIdTable", Vorn::Ptr<Vorn::Node>(ivt.get())},
                           {"noLoggingForOifFailures", false},
                           {"mcastGroupResponseStatus", Vorn::Ptr<Vorn::Node>(groups.get())},
                           {"hwProgrammerPublishVxlanFilteredOifSet", false}});
  ASSERT_TRUE(result);
  EXPECT_TRUE(byName->rootSm());
  // The default table was created before the call, so finding its programmer shows that the
  // collection given by name reached the root.
  EXPECT_TRUE(byName->rootSm()->mrouteSm(L3::VrfName("default")));
  Zel::call(*byName, "rootSmDel");
  EXPECT_FALSE(byName->rootSm());
}

}  // namespace
}  // namespace ProgrammerTest
