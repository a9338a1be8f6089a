/*
 * Pins down the value semantics of RouteHandle: which numbers count as null, how handles compare
 * and hash, and how they convert to text and back. Null is a property of the number, not a
 * separate state, so two null handles can still be unequal.
 */
#include <gtest/gtest.h>

#include "chip/RouteHandle.h"
#include "zel/Collections.h"

namespace Fanorel {
namespace {

TEST(RouteHandleTest, NullIsExactlyTheTwoAllOnesValues) {
  EXPECT_TRUE(RouteHandle().isNull());
  EXPECT_EQ(RouteHandle().value(), 0xFFFFFFFFu);
  struct Case {
    std::uint32_t value;
    bool null;
  };
  // 0xFFFFFFFB is all ones with bit 2 cleared. Most non-null cases clear a different single bit,
  // such as 0xFFFFFFFD with bit 1, to catch a mask that is too wide. Zero is an ordinary handle.
  for (auto const &c : {Case{0xFFFFFFFFu, true}, Case{0xFFFFFFFBu, true}, Case{0u, false}, Case{1u, false},
                        Case{0x7FFFFFFFu, false}, Case{0xFFFFFFFAu, false}, Case{0xFFFFFFFDu, false},
                        Case{0xFFFFFFFEu, false}, Case{0xFFFFFFF7u, false}, Case{0xFFFFFFBFu, false}}) {
    EXPECT_EQ(RouteHandle(c.value).isNull(), c.null) << std::hex << c.value;
  }
}

TEST(RouteHandleTest, ComparesHashesAndPrintsByValue) {
  EXPECT_EQ(RouteHandle(7), RouteHandle(7));
  EXPECT_NE(RouteHandle(0xFFFFFFFBu), RouteHandle());  // both null, still distinct values
  EXPECT_LT(RouteHandle(2), RouteHandle(3));
  EXPECT_EQ(RouteHandle(12345).hash(), 12345u);

  Zel::HashMap<RouteHandle, int> byHandle;
  byHandle.put(RouteHandle(1), 10);
  byHandle.put(RouteHandle(2), 20);
  // The lookup returns a pointer, null when absent, so this must stop the test before the next
  // line dereferences it.
  ASSERT_NE(byHandle.find(RouteHandle(2)), nullptr);
  EXPECT_EQ(*byHandle.find(RouteHandle(2)), 20);

  EXPECT_EQ(RouteHandle(3).stringValue(), "Value('Fanorel::RouteHandle', ** {'value': 3})");
  EXPECT_EQ(Zel::fromString<RouteHandle>("Value('Fanorel::RouteHandle', ** {'value': 42})"), RouteHandle(42));
  // A value that is not a number raises an exception instead of yielding a null handle.
  EXPECT_THROW(Zel::fromString<RouteHandle>("Value('Fanorel::RouteHandle', ** {'value': x})"),
               Zel::DeserializationException);
}

}  // namespace
}  // namespace Fanorel
