/*
 * Tests the container that holds chips by name, in one collection each for route, group and DF
 * chips. Chips go in through the Is methods and come out through the Del methods, and the
 * fixture's Recorder turns the published changes into strings such as "chip[chip0]". Additions and
 * removals publish the same string, so the tests rely on counts and order to tell them apart.
 * Events from the setup steps are cleared where a test wants to see a later step alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "chip/Fabric.h"
#include "tests/chip/ChipTestSupport.h"
#include "zel/Entity.h"
#include "zel/Exception.h"

namespace Fanorel {
namespace {

using ChipTest::Recorder;

class FabricTest : public ChipTest::EventLoopTest {
 protected:
  Vorn::Ptr<Fabric> fabric = fabricFactory("fabric0");
  // Must stay declared after the fabric, since members are initialized in declaration order and
  // this one takes the fabric's pointer.
  Vorn::Ptr<Recorder> rec = Vorn::make<Recorder>(fabric.get());
};

TEST_F(FabricTest, FactoryGivesANamedEmptyFabric) {
  EXPECT_EQ(fabric->name(), "fabric0");
  EXPECT_EQ(fabric->chipCount(), 0u);
  EXPECT_EQ(fabric->bidirGroupChipCount(), 0u);
  EXPECT_EQ(fabric->bidirDfChipCount(), 0u);
  EXPECT_EQ(Fabric::FabricIs("f")->name(), "f");
}

TEST_F(FabricTest, AddSameReplaceAndRemovePublishByName) {
  auto a = Vorn::make<SwitchChip>("chip0", 0);
  auto b = Vorn::make<SwitchChip>("chip0", 0);

  fabric->chipIs(a);
  fabric->chipIs(a);
  EXPECT_EQ(rec->events, std::vector<std::string>{"chip[chip0]"}) << "the same object publishes once";
  EXPECT_EQ(fabric->chip("chip0"), a);

  fabric->chipIs(b);
  EXPECT_EQ(rec->count("chip[chip0]"), 2u) << "another chip of the name replaces and publishes";
  EXPECT_EQ(fabric->chip("chip0"), b);
  // One reference is left, the local variable; a count of 2 would mean the fabric still held the
  // replaced chip.
  EXPECT_EQ(a->refCount(), 1u) << "the old reference was dropped";

  // An unknown name gives null and publishes nothing, so the total stays at 2.
  EXPECT_EQ(fabric->chipDel("missing"), nullptr);
  EXPECT_EQ(rec->events.size(), 2u);
  // Removal hands back the removed chip and publishes under its name, which takes the count from 2
  // to 3.
  EXPECT_EQ(fabric->chipDel("chip0"), b);
  EXPECT_EQ(rec->count("chip[chip0]"), 3u);
  EXPECT_EQ(fabric->chip("chip0"), nullptr);
}

TEST_F(FabricTest, NullChipIsRefusedAndChangesNothing) {
  fabric->chipIs(Vorn::make<SwitchChip>("chip0", 0));
  rec->events.clear();
  // The null check comes before any change, so the one stored chip stays and no event is
  // published.
  EXPECT_THROW(fabric->chipIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(fabric->bidirGroupChipIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(fabric->bidirDfChipIs(nullptr), Zel::NullArgumentException);
  EXPECT_EQ(fabric->chipCount(), 1u);
  EXPECT_TRUE(rec->events.empty());
}

TEST_F(FabricTest, DelAllPublishesEachRemovalAndClearsSilentlyWithoutListeners) {
  for (char const *n : {"c", "a", "b"}) fabric->chipIs(Vorn::make<SwitchChip>(n, 0));
  rec->events.clear();
  fabric->chipDelAll();
  // The chips went in as c, a, b, but the removals are published in name order.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"chip[a]", "chip[b]", "chip[c]"}));

  // With its only listener switched off, the fabric must still empty both collections; the counts
  // alone can show it here.
  rec->notificationActiveIs(false);
  fabric->bidirGroupChipIs(Vorn::make<BidirGroupChip>("g", 0));
  fabric->bidirDfChipIs(Vorn::make<BidirDfChip>("d", 0));
  fabric->bidirGroupChipDelAll();
  fabric->bidirDfChipDelAll();
  EXPECT_EQ(fabric->bidirGroupChipCount(), 0u);
  EXPECT_EQ(fabric->bidirDfChipCount(), 0u);
}

TEST_F(FabricTest, ChipKindsLiveInSeparateCollectionsUnderSharedNames) {
  auto sw = Vorn::make<SwitchChip>("asic0", 0);
  auto grp = Vorn::make<BidirGroupChip>("asic0", 0);
  auto df = Vorn::make<BidirDfChip>("asic0", 0);
  fabric->chipIs(sw);
  fabric->bidirGroupChipIs(grp);
  fabric->bidirDfChipIs(df);
  EXPECT_EQ(rec->events, (std::vector<std::string>{"chip[asic0]", "bidirGroupChip[asic0]", "bidirDfChip[asic0]"}));
  // A name is unique within one collection only, so removing the group chip leaves the route and
  // DF chips called asic0 untouched.
  EXPECT_EQ(fabric->bidirGroupChipDel("asic0"), grp);
  EXPECT_EQ(fabric->chip("asic0"), sw);
  EXPECT_EQ(fabric->bidirDfChip("asic0"), df);
  EXPECT_EQ(fabric->bidirDfChipDel("asic0"), df);
  EXPECT_EQ(fabric->bidirDfChipDel("asic0"), nullptr);
}

TEST_F(FabricTest, ChipCollectionIteratesInNameOrder) {
  for (char const *n : {"chip2", "chip0", "chip1"}) fabric->chipIs(Vorn::make<SwitchChip>(n, 0));
  std::vector<std::string> names;
  for (auto const &[name, chip] : fabric->chipColl()) {
    EXPECT_EQ(chip->name(), name);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"chip0", "chip1", "chip2"}));
}

TEST_F(FabricTest, HoldsAtMostFifteenRouteChips) {
  // Fills the fabric to its limit with chip0 to chip14.
  for (unsigned i = 0; i < Fabric::maxChips; ++i) fabric->chipIs(Vorn::make<SwitchChip>("chip" + std::to_string(i), i));
  EXPECT_EQ(fabric->chipCount(), 15u);
  rec->events.clear();

  // A sixteenth name is refused before anything is stored or published.
  EXPECT_THROW(fabric->chipIs(Vorn::make<SwitchChip>("chip15", 15)), Zel::RangeException);
  EXPECT_EQ(fabric->chipCount(), 15u);
  EXPECT_EQ(fabric->chip("chip15"), nullptr);
  EXPECT_TRUE(rec->events.empty());

  // Replacing one of the fifteen is no growth.
  auto replacement = Vorn::make<SwitchChip>("chip3", 3);
  // The limit applies to new names, so a full fabric still accepts another object for chip3.
  fabric->chipIs(replacement);
  EXPECT_EQ(fabric->chip("chip3"), replacement);

  // Room again after a removal; an index past the mask is the programmer's concern, not the fabric's.
  fabric->chipDel("chip0");
  // Removing chip0 leaves 14 chips, and chip16 brings the count back to 15.
  fabric->chipIs(Vorn::make<SwitchChip>("chip16", 16));
  EXPECT_EQ(fabric->chipCount(), 15u);

  // The group and DF collections are not bounded.
  for (unsigned i = 0; i < 20; ++i) fabric->bidirGroupChipIs(Vorn::make<BidirGroupChip>(std::to_string(i), i));
  EXPECT_EQ(fabric->bidirGroupChipCount(), 20u);
}

TEST_F(FabricTest, CreatedByTypeNameOnlyFromAName) {
  auto dir = Vorn::make<Zel::Dir>("hw");
  // The directory finds the type by its registered name and returns a general entity, hence the
  // cast before Fabric's own methods can be used.
  auto e = dir->createEntity("Fanorel::Fabric", "fabric1");
  auto f = Vorn::ptrCast<Fabric>(e);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name(), "fabric1");
  EXPECT_EQ(dir->entityPtr<Fabric>("fabric1"), f);

  // The factory takes a name and nothing more; an extra argument is refused both by the registry
  // and through a directory.
  EXPECT_THROW(Zel::TypeRegistry::instance().create("Fanorel::Fabric", "fabric2", {std::string("extra")}),
               Zel::ArgumentException);
  EXPECT_THROW(dir->createEntity("Fanorel::Fabric", "fabric3", {1}), Zel::ArgumentException);
  // A failed creation leaves no entry behind under the requested name.
  EXPECT_EQ(dir->entityPtr("fabric3"), nullptr);
}

}  // namespace
}  // namespace Fanorel
