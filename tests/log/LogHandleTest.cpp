/*
 * Exercises raising log messages through handles built on constant descriptors: the text is
 * formatted from the descriptor, held back by an optional interval, then stored in a shared
 * recorder and, when enabled, printed to standard error. Time comes from a variable that the tests
 * set by hand, so intervals are exact and nothing sleeps. Recorder, clock and printing switch
 * outlive a single test, so the fixture sets them before each test and puts them back after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "log/Handle.h"
#include "log/Recorder.h"

namespace {

// Read anew at each call of testTime(), so an assignment moves the clock for handles that already
// exist.
Zel::Seconds gNow = 1000.0;
Zel::Seconds testTime() { return gNow; }

constexpr Log::Descriptor hwFull{"MROUTE_HW_RESOURCE_FULL",
                                 "Hardware resources are insufficient to program all multicast routes%s.",
                                 "The switch is unable to program all multicast routes", "Reconfigure the network.", 3};
constexpr Log::Descriptor hwNormal{"MROUTE_HW_RESOURCE_NORMAL", "All multicast routes are programmed in hardware.",
                                   "Normal hardware routing has resumed.", "\x01", 3};
constexpr Log::Descriptor floodset{"ETH_VLAN_FLOODSET_FORWARDING_DISABLED",
                                   "Traffic sent to the vlan floodset in vlan %d will be discarded%s.", "", "", 3};

struct LogHandleTest : ::testing::Test {
  void SetUp() override {
    gNow = 1000.0;
    Zel::System::timeSourceIs(&testTime);
    Log::stderrIs(false);
    Log::recorder().clear();
  }
  void TearDown() override {
    Log::stderrIs(true);
    Log::recorder().clear();
    Zel::System::timeSourceIs(nullptr);
  }
};

TEST_F(LogHandleTest, RaiseFormatsTheDescriptorAndRecordsTimeNameLevelAndText) {
  Log::Handle full(hwFull), normal(hwNormal), flood(floodset);
  full.raise("");
  gNow = 1001.5;
  normal.raise();
  flood.raise(100, ": hardware resources full");
  auto const &e = Log::recorder().entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].text, "Hardware resources are insufficient to program all multicast routes.");
  EXPECT_EQ(e[0].name, "MROUTE_HW_RESOURCE_FULL");
  EXPECT_EQ(e[0].level, 3);
  EXPECT_EQ(e[0].time, 1000.0);
  EXPECT_EQ(e[1].text, "All multicast routes are programmed in hardware.");
  EXPECT_EQ(e[1].time, 1001.5);
  EXPECT_EQ(e[2].text, "Traffic sent to the vlan floodset in vlan 100 will be discarded: hardware resources full.");
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_NORMAL"), 1u);
  EXPECT_EQ(Log::recorder().count("NEVER_RAISED"), 0u);
  Log::recorder().clear();
  EXPECT_TRUE(Log::recorder().entries().empty());
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_FULL"), 0u);
}

TEST_F(LogHandleTest, RateLimitedRaiseIsDroppedAndCountedUntilTheIntervalHasPassed) {
  Log::Handle full(hwFull, 30);
  full.raise("");  // t = 1000: emitted
  gNow = 1010;
  full.raise("");
  gNow = 1029.999;
  full.raise("");
  // Both drops fall inside the interval: 1010 is 10 s and 1029.999 is 29.999 s after the emission
  // at 1000, less than the required 30.
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_FULL"), 1u);
  EXPECT_EQ(full.suppressed(), 2u);
  gNow = 1030;  // the interval counts from the last emitted raise, not the dropped ones
  full.raise("");
  // Measured from the emission at 1030 this is 29 s, so it is dropped; 1060 is exactly 30 s later
  // and is emitted, so the boundary counts as passed.
  gNow = 1059;
  full.raise("");
  gNow = 1060;
  full.raise("");
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_FULL"), 3u);
  EXPECT_EQ(full.suppressed(), 3u);

  Log::Handle other(hwFull, 30);  // the limit is per handle
  other.raise("");
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_FULL"), 4u);
  EXPECT_EQ(other.suppressed(), 0u);
}

TEST_F(LogHandleTest, EmittedRaiseGoesToStandardErrorUnlessTurnedOff) {
  Log::Handle normal(hwNormal);
  Log::stderrIs(true);
  testing::internal::CaptureStderr();
  normal.raise();
  // Capture is still running, so a line printed by the second raise would break the comparison
  // below, while the recorder must receive both raises.
  Log::stderrIs(false);
  normal.raise();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "LOG 3 MROUTE_HW_RESOURCE_NORMAL: All multicast routes are programmed in hardware.\n");
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_NORMAL"), 2u);
}

TEST_F(LogHandleTest, RecorderKeepsTheLatestEntriesAndCountsThemAll) {
  Log::Handle normal(hwNormal);
  // The times run from 0 to capacity + 2. The three surplus entries push out times 0, 1 and 2,
  // which leaves 3.0 at the front, while count() still includes them.
  for (std::size_t i = 0; i < Log::Recorder::capacity + 3; ++i) {
    gNow = static_cast<Zel::Seconds>(i);
    normal.raise();
  }
  EXPECT_EQ(Log::recorder().entries().size(), Log::Recorder::capacity);
  EXPECT_EQ(Log::recorder().entries().front().time, 3.0);
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_NORMAL"), Log::Recorder::capacity + 3);
}

}  // namespace
