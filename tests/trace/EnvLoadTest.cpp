#include <gtest/gtest.h>

#include <cstdlib>

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"

namespace {

// Taken while the program loads, as a module's default handle is.
Vorn::DebugHandle *const gEarly = Vorn::Platform::getDebugHandler("EnvLoad:Early");

// The ctest entry TraceEnvLoad.FromEnvironment runs this with MCAST_TRACE set; elsewhere the
// variable is absent and everything must be off.
TEST(TraceEnvLoad, LevelsFromTheEnvironmentReachHandlesOfLoadTimeAndLater) {
  if (!std::getenv("MCAST_TRACE")) {
    for (int l = 0; l <= Vorn::TraceMask::maxLevel; ++l) EXPECT_FALSE(gEarly->enabled(l)) << l;
    return;
  }
  EXPECT_TRUE(gEarly->enabled(2));
  EXPECT_FALSE(gEarly->enabled(3));
  auto *late = Flitlog::handle("EnvLoad:Late");
  EXPECT_TRUE(late->enabled(5));
  EXPECT_FALSE(late->enabled(6));
  EXPECT_FALSE(Vorn::Platform::getDebugHandler("EnvLoad:Other")->enabled(0));
  EXPECT_EQ(Vorn::Platform::traceItemsRejected(), 1u);
}

}  // namespace
