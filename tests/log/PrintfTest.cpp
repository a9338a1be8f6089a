/*
 * Checks a printf-style formatter that works from the real type of each argument rather than
 * trusting the conversion letter, and that copies what it cannot match instead of failing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "log/Printf.h"

namespace {

TEST(LogPrintf, FormatsEachConversionOverTypedArguments) {
  using Log::formatPrintfArgs;
  std::string const vrf = "red";
  EXPECT_EQ(formatPrintfArgs("fastdrop entries in VRF %s.", vrf), "fastdrop entries in VRF red.");
  EXPECT_EQ(formatPrintfArgs("vlan %d: %s", 4094, std::string_view("full")), "vlan 4094: full");
  EXPECT_EQ(formatPrintfArgs("%d %ld %u %lu", -5, -6L, 7u, 8UL), "-5 -6 7 8");
  EXPECT_EQ(formatPrintfArgs("%x %x", 255u, std::uint64_t{0xdeadbeefcafe}), "ff deadbeefcafe");
  // This is 2^64 - 1 under a plain %u: the argument's own width counts, so nothing is cut to 32
  // bits.
  EXPECT_EQ(formatPrintfArgs("%u", std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(formatPrintfArgs("%s %s %s", 12, true, 'c'), "12 1 c");
  EXPECT_EQ(formatPrintfArgs("100%% done"), "100% done");
}

TEST(LogPrintf, OutsideTextIsNeverInterpretedAndMismatchesNeverCrash) {
  using Log::formatPrintfArgs;
  // An argument's own conversions are copied, not expanded.
  EXPECT_EQ(formatPrintfArgs("name %s end", "%s%d%n%x"), "name %s%d%n%x end");
  EXPECT_EQ(formatPrintfArgs("vlan %d", "ten"), "vlan ten");
  EXPECT_EQ(formatPrintfArgs("missing %s and %d"), "missing %s and %d");
  EXPECT_EQ(formatPrintfArgs("one %s", "a", "b", 3), "one a");
  // Unknown conversions, a field width and a trailing percent sign stay as literal text, and the 1
  // is not printed.
  EXPECT_EQ(formatPrintfArgs("odd %q %5d %", 1), "odd %q %5d %");
  EXPECT_EQ(formatPrintfArgs("%"), "%");
  EXPECT_EQ(formatPrintfArgs(""), "");
}

}  // namespace
