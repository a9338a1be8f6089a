/*
 * Checks that a drop counter turns a range error thrown by a conversion into an empty optional, a
 * count and a trace line, while another kind of exception passes through uncounted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "trace/DropCounter.h"
#include "trace/TraceLevels.h"

namespace {

TEST(DropCounter, RangeErrorIsCountedAndTracedInsteadOfThrown) {
  std::vector<std::string> texts;
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) { texts.push_back(r.text); });
  // The dropped text is seen only with tracing on, so the level is raised first.
  Vorn::Platform::traceLevelIs("Test:Drop", 1);
  Zel::DropCounter drops(Vorn::Platform::getDebugHandler("Test:Drop"));

  auto bad = drops.convert(
      "vlan", []() -> int { throw Zel::RangeException("Bridging::VlanId::value < 1 or > 4094 not allowed"); });
  auto good = drops.convert("vlan", [] { return 7; });

  EXPECT_FALSE(bad.has_value());
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, 7);
  EXPECT_EQ(drops.drops(), 1u);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "dropped vlan: Bridging::VlanId::value < 1 or > 4094 not allowed");
  // The sink refers to the local texts, so it is removed before they go.
  Vorn::Platform::debugSinkIs({});
  Vorn::Platform::traceReset();
}

TEST(DropCounter, OtherExceptionsAreNotSwallowed) {
  Zel::DropCounter drops(Vorn::Platform::getDebugHandler("Test:Drop"));
  EXPECT_THROW(drops.convert("x", []() -> int { throw Zel::NullArgumentException("A", "b"); }),
               Zel::NullArgumentException);
  EXPECT_EQ(drops.drops(), 0u);
}

}  // namespace
