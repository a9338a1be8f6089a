// The simulated chip's route collection: handle order, look-ups and removal during walks, checked
// against an ordered map through long runs of mixed operations.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "chip/SimFabric.h"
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

}  // namespace
}  // namespace Fanorel
