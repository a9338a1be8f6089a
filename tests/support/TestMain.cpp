// Every test program: assertions throw Zel::AssertionFailure (with the exact text) instead of
// aborting, so tests can check them.
#include <gtest/gtest.h>

#include "zel/Assert.h"

namespace {
class FrameworkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Zel::assertionHandlerIs(&Zel::throwOnAssert); }
};
[[maybe_unused]] auto *const gEnv = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);
}  // namespace
