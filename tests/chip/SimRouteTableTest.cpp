// The simulated chip's route collection: handle order, look-ups and removal during walks, checked
// against an ordered map through long runs of mixed operations.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "chip/SimFabric.h"
#include "chip/SimRouteTable.h"
#include "tests/chip/ChipTestSupport.h"
#include "zel/Exception.h"

namespace Fanorel {
namespace {

using Key = SimSwitchChip::SimRouteKey;

class SimRouteTableTest : public ChipTest::EventLoopTest {
 protected:
  void TearDown() override {
    chip->simRouteDelAll();
    ChipTest::EventLoopTest::TearDown();
  }
  static Key keyOf(std::uint32_t h) {
    return Key(ChipTest::sgKey("10.0.0.1", "239.1.1.1"), Bridging::VlanIdOrNone(static_cast<std::uint16_t>(h % 4000)));
  }
  void add(std::uint32_t h) { chip->simRouteIs(RouteHandle(h), keyOf(h)); }
  std::vector<std::uint32_t> walk() const {
    std::vector<std::uint32_t> out;
    for (auto const &[h, r] : chip->simRouteColl()) {
      EXPECT_EQ(r->routeHandle(), h);
      out.push_back(h.value());
    }
    return out;
  }

  Vorn::Ptr<SimFabric> sim = simFabricFactory("sim");
  Vorn::Ptr<SimSwitchChip> chip = sim->chipIs("chip0", 0);
};

TEST_F(SimRouteTableTest, MatchesAnOrderedMapThroughMixedOperations) {
  // Mostly ascending handles as the chip gives them, some by hand below the last one, removals
  // anywhere (enough to compact the holes away many times), re-insertion of removed handles, jumps
  // in the handles (an uneven spread for the look-up), and the occasional clear.
  std::mt19937 rng(11);
  std::map<std::uint32_t, Key> model;
  std::vector<std::uint32_t> used;  // handles inserted at some point: removals and probes hit them
  std::uint32_t next = 0;
  auto pick = [&](std::uint32_t below) { return std::uniform_int_distribution<std::uint32_t>(1, below)(rng); };
  auto someUsed = [&] { return used[pick(static_cast<std::uint32_t>(used.size())) - 1]; };
  for (int step = 0; step < 20000; ++step) {
    unsigned const op = pick(100);
    if (op <= 50 || next == 0) {
      add(++next);
      model.emplace(next, keyOf(next));
      used.push_back(next);
    } else if (op <= 55) {
      std::uint32_t const h = pick(next);  // present (returned unchanged), removed or never used
      add(h);
      model.emplace(h, keyOf(h));
      used.push_back(h);
    } else if (op <= 98) {
      std::uint32_t const h = someUsed();
      bool const present = model.erase(h) != 0;
      EXPECT_EQ(chip->simRouteDel(RouteHandle(h)) != nullptr, present) << h;
    } else if (op == 99) {
      next += pick(1u << 20);
    } else if (step % 7 == 0) {
      chip->simRouteDelAll();
      model.clear();
    }
    ASSERT_EQ(chip->simRouteCount(), model.size()) << "step " << step;
    std::uint32_t const probe = step % 2 ? someUsed() : pick(next + 1);
    auto const found = chip->simRoute(RouteHandle(probe));
    auto const it = model.find(probe);
    ASSERT_EQ(found != nullptr, it != model.end()) << "handle " << probe << " step " << step;
    if (found) {
      EXPECT_EQ(found->key(), it->second);
    }
    if (step % 500 == 0) {
      std::vector<std::uint32_t> expected;
      for (auto const &[h, k] : model) expected.push_back(h);
      ASSERT_EQ(walk(), expected) << "step " << step;
    }
  }
}

TEST_F(SimRouteTableTest, RoutesRemovedDuringAWalkAreSkippedAndTheWalkGoesOn) {
  for (std::uint32_t h = 1; h <= 40; ++h) add(h);
  std::vector<std::uint32_t> visited;
  for (auto const &[h, r] : chip->simRouteColl()) {
    visited.push_back(h.value());
    chip->simRouteDel(h);                                                    // the entry under the walk
    if (h.value() % 10 == 1) chip->simRouteDel(RouteHandle(h.value() + 1));  // one ahead
  }
  std::vector<std::uint32_t> expected;
  for (std::uint32_t h = 1; h <= 40; ++h)
    if (h % 10 != 2) expected.push_back(h);
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(chip->simRouteCount(), 0u);
  EXPECT_TRUE(walk().empty());
}

TEST_F(SimRouteTableTest, EveryChangeMovesTheVersion) {
  auto const &coll = chip->simRouteColl();
  std::uint32_t v = coll.version();
  auto moved = [&] {
    bool const m = coll.version() != v;
    v = coll.version();
    return m;
  };
  add(1);
  EXPECT_TRUE(moved());
  add(1);  // present with an equal key: nothing changes
  EXPECT_FALSE(moved());
  chip->simRouteDel(RouteHandle(1));
  EXPECT_TRUE(moved());
  chip->simRouteDel(RouteHandle(1));
  EXPECT_FALSE(moved());
  add(1);  // back into the hole it left
  EXPECT_TRUE(moved());
  EXPECT_EQ(walk(), std::vector<std::uint32_t>{1});
}

// A handle is made once: the same key hands back the same route silently, another key is refused
// and changes nothing, a new handle (or one back in its hole) is published once as new.
TEST_F(SimRouteTableTest, AHandleIsMadeOnceAndPublishedOnceAsNew) {
  ChipTest::Recorder rec(chip.get());
  auto const first = chip->simRouteIs(RouteHandle(5), keyOf(5));
  EXPECT_EQ(rec.count("simRoute[5]"), 1u);
  EXPECT_EQ(chip->simRouteIs(RouteHandle(5), keyOf(5)), first);
  auto const v = chip->simRouteColl().version();
  EXPECT_THROW(chip->simRouteIs(RouteHandle(5), keyOf(6)), Zel::ReinstantiationException);
  EXPECT_EQ(chip->simRouteColl().version(), v);
  EXPECT_EQ(chip->simRoute(RouteHandle(5)), first);
  EXPECT_EQ(rec.count("simRoute[5]"), 1u);
  chip->simRouteDel(RouteHandle(5));
  auto const again = chip->simRouteIs(RouteHandle(5), keyOf(6));
  EXPECT_NE(again, first);
  EXPECT_EQ(again->key(), keyOf(6));
  EXPECT_EQ(rec.count("simRoute[5]"), 3u);  // made, removed, made again
  EXPECT_EQ(walk(), std::vector<std::uint32_t>{5});
}

// The one-look-up insert hands back the value it placed wherever the handle lands (at the end, in
// its hole, below the last handle, after the holes were compacted away) and makes nothing for a
// handle present.
TEST(SimRouteTableInsert, TheValuePlacedIsTheOneHandedBack) {
  SimRouteTable<std::shared_ptr<std::uint32_t>> table;
  int makes = 0;
  auto put = [&](std::uint32_t h) {
    auto const [v, isNew] = table.putNewWith(RouteHandle(h), [&] {
      ++makes;
      return std::make_shared<std::uint32_t>(h);
    });
    return std::pair{**v, isNew};
  };
  for (std::uint32_t h = 10; h <= 400; h += 10) EXPECT_EQ(put(h), std::pair(h, true)) << h;
  struct Case {
    char const *what;
    std::uint32_t handle;
    bool isNew;
  };
  std::vector<Case> const cases{
      {"at the end", 500, true},
      {"present: nothing made", 20, false},
      {"below the last handle", 25, true},
      {"in the hole of a removed handle", 30, true},
      {"after the holes were compacted away", 15, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.handle == 30) table.erase(RouteHandle(30));
    if (c.handle == 15)
      for (std::uint32_t h = 40; h <= 400; h += 10) table.erase(RouteHandle(h));
    int const before = makes;
    EXPECT_EQ(put(c.handle), std::pair(c.handle, c.isNew));
    EXPECT_EQ(makes - before, c.isNew ? 1 : 0);
    ASSERT_NE(table.find(RouteHandle(c.handle)), nullptr);
    EXPECT_EQ(**table.find(RouteHandle(c.handle)), c.handle);
  }
  std::vector<std::uint32_t> order;
  for (auto const &[h, v] : table) order.push_back(h.value());
  EXPECT_EQ(order, (std::vector<std::uint32_t>{10, 15, 20, 25, 30, 500}));
}

}  // namespace
}  // namespace Fanorel
