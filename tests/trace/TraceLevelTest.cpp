/*
 * Checks how level settings reach trace handles: a setting pairs a name pattern with a highest
 * level, applies to debug and ring handles alike, and is kept for handles created later. Settings
 * come from calls or from a configuration text and are shared by the whole program, so the fixture
 * resets them around each of its tests. The table at the end covers the pattern matching alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"

namespace {

using Vorn::TraceMask;

// The enabled levels of a handle as a string of digits, e.g. "0123".
std::string levels(TraceMask const &h) {
  std::string s;
  for (int l = 0; l <= TraceMask::maxLevel; ++l)
    if (h.enabled(l)) s += static_cast<char>('0' + l);
  return s;
}

struct TraceLevelTest : ::testing::Test {
  void SetUp() override { Vorn::Platform::traceReset(); }
  void TearDown() override { Vorn::Platform::traceReset(); }
};

TEST_F(TraceLevelTest, EverythingIsOffByDefaultAndOutOfRangeLevelsAreNeverOn) {
  auto *d = Vorn::Platform::getDebugHandler("LevelTest:Fresh");
  auto *f = Flitlog::handle("LevelTest:Fresh");
  EXPECT_EQ(levels(*d), "");
  EXPECT_EQ(levels(*f), "");
  // 99 is cut to the highest level, 9, so levels 0 to 9 come on.
  Vorn::Platform::traceLevelIs("LevelTest:Fresh", 99);
  EXPECT_EQ(levels(*d), "0123456789");
  EXPECT_FALSE(d->enabled(10));
  EXPECT_FALSE(d->enabled(-1));
}

TEST_F(TraceLevelTest, PatternReachesExistingAndLaterHandlesOfBothKinds) {
  auto *before = Vorn::Platform::getDebugHandler("LevelTest:Mira");
  auto *other = Vorn::Platform::getDebugHandler("LevelTest:Other");
  Vorn::Platform::traceLevelIs("LevelTest:Mira*", 8);
  // Created after the setting, so the pattern must have been remembered.
  auto *after = Vorn::Platform::getDebugHandler("LevelTest:Mira::MfibRouteSm");
  auto *ring = Flitlog::handle("LevelTest:MiraRing");
  EXPECT_EQ(levels(*before), "012345678");
  EXPECT_EQ(levels(*after), "012345678");
  EXPECT_EQ(levels(*ring), "012345678");
  EXPECT_EQ(levels(*other), "");
}

TEST_F(TraceLevelTest, LaterMatchingItemWinsAndResetTurnsEverythingOffForGood) {
  auto *h = Vorn::Platform::getDebugHandler("LevelTest:Order");
  Vorn::Platform::traceLevelIs("LevelTest:*", 2);
  Vorn::Platform::traceLevelIs("LevelTest:Order", 0);  // level 0 alone is a real setting
  EXPECT_EQ(levels(*h), "0");
  Vorn::Platform::traceLevelIs("LevelTest:Ord*", -1);
  EXPECT_EQ(levels(*h), "");
  // The wider pattern wins because it comes later; how closely a pattern fits does not count.
  Vorn::Platform::traceLevelIs("LevelTest:*", 5);
  EXPECT_EQ(levels(*h), "012345");
  Vorn::Platform::traceReset();
  EXPECT_EQ(levels(*h), "");
  // A new handle that the earlier LevelTest:* would match stays off, so the reset has dropped the
  // patterns as well.
  EXPECT_EQ(levels(*Vorn::Platform::getDebugHandler("LevelTest:AfterReset")), "");
}

TEST_F(TraceLevelTest, ConfigTextAppliesGoodItemsAndDropsAndCountsMalformedOnes) {
  auto *a = Vorn::Platform::getDebugHandler("LevelTest:CfgA");
  auto *b = Vorn::Platform::getDebugHandler("LevelTest:CfgB1");
  std::uint64_t const rejectedBefore = Vorn::Platform::traceItemsRejected();
  testing::internal::CaptureStderr();
  // Blanks around an item and the empty item between two commas are ignored, and 12 is cut to 9.
  // The 6 counted items are nolevel, x/, /4, y/z, w/-1 and v/2x: a negative level is refused here,
  // though traceLevelIs takes -1 as off.
  unsigned const bad =
      Vorn::Platform::traceConfigIs(" LevelTest:CfgA/3 ,,LevelTest:CfgB*/12, nolevel, x/, /4, y/z, w/-1, v/2x");
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bad, 6u);
  EXPECT_EQ(Vorn::Platform::traceItemsRejected(), rejectedBefore + 6);
  EXPECT_NE(err.find("MCAST_TRACE: ignoring malformed item 'nolevel'"), std::string::npos) << err;
  EXPECT_EQ(levels(*a), "0123");
  EXPECT_EQ(levels(*b), "0123456789");
}

struct MatchCase {
  char const *pattern;
  char const *name;
  bool match;
};

TEST(TraceLevelMatch, StarMatchesAnyRunOfCharacters) {
  // The whole name must match. In M*a*e the last star takes ::Rout of Mira::Route, but
  // Mira::Routes ends in s, so it fails.
  MatchCase const cases[] = {
      {"*", "", true},
      {"*", "Mira::Builder:Route", true},
      {"Mira", "Mira", true},
      {"Mira", "Mira::Res", false},
      {"Mira*", "Mira", true},
      {"Mira*", "Mira::MfibRouteSm", true},
      {"Mira*", "Mir", false},
      {"Mira*", "LibMira", false},
      {"*Sm", "ConfiguredLagMemberSm", true},
      {"*Sm", "SmControl", false},
      {"M*a*e", "Mira::Route", true},
      {"M*a*e", "Mira::Routes", false},
      {"**", "x", true},
      {"", "", true},
      {"", "x", false},
  };
  for (MatchCase const &c : cases)
    EXPECT_EQ(Vorn::TraceLevels::matches(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

}  // namespace
