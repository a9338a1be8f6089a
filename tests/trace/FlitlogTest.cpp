/*
 * Checks the trace ring, which stores typed copies of the arguments and turns them into text when
 * its lines are read, and DUOTRACE, which feeds one message to a debug sink and to the ring, each
 * under its own handle's level. The ring, levels, sink and clock are shared by the whole program,
 * so the fixture resets them before and after each test. Tests write records, then compare the
 * formatted lines, oldest first.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/BlockTimer.h"
#include "trace/DuoTrace.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"

namespace FlitlogTestNs {
struct IntfId {
  std::uint32_t v;
};
enum class Kind : std::uint8_t { a = 3 };
}  // namespace FlitlogTestNs

template <>
struct fmt::formatter<FlitlogTestNs::IntfId> : fmt::formatter<std::string_view> {
  // The base class parses the specifier, but this writes straight to the output and applies no
  // width.
  auto format(FlitlogTestNs::IntfId const &i, fmt::format_context &ctx) const {
    return fmt::format_to(ctx.out(), "Ethernet{}", i.v);
  }
};

namespace {

Zel::Seconds fixedTime() { return 1000.25; }

struct TraceFlitlogTest : ::testing::Test {
  Flitlog::TraceHandle *fh = Flitlog::handle("FlitlogTest");
  Vorn::DebugHandle *h = Vorn::Platform::getDebugHandler("FlitlogTest");
  std::vector<Vorn::DebugRecord> debug;
  void SetUp() override {
    Vorn::Platform::traceReset();
    Flitlog::clear();
    Zel::System::timeSourceIs(&fixedTime);
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { debug.push_back(r); });
  }
  void TearDown() override {
    Vorn::Platform::debugSinkIs({});
    Zel::System::timeSourceIs(nullptr);
    Vorn::Platform::traceReset();
    Flitlog::clear();
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (Flitlog::Line const &l : Flitlog::lines()) out.push_back(l.text);
    return out;
  }
};

TEST_F(TraceFlitlogTest, StoresTypedCopiesAndFormatsThemWhenDumped) {
  Vorn::Platform::traceLevelIs("FlitlogTest", 9);
  std::string vrf = "red";
  std::uint8_t const event = 7;
  std::uint16_t const vlan = 4094;
  std::uint64_t const version = 18446744073709551615u;
  // Each field is %s whatever the type. The 8-bit 7 must print as a number, not as a character,
  // and the 64-bit value is the largest one, 2^64 - 1, so a narrower or signed copy would show.
  FLTRACE(fh, 5, "e %s vlan %s ver %s i %s d %s b %s s %s c %s", event, vlan, version, -3, 0.5, true, vrf, "lit");
  vrf = "blue";  // the ring holds a copy
  // %% becomes one percent sign, while the %d with no argument left stays in the text as written.
  // The enum prints as its underlying value, 3.
  FLTRACE(fh, 5, "intf %s kind %s 100%% %d", FlitlogTestNs::IntfId{12}, FlitlogTestNs::Kind::a);
  FLTRACE(fh, 0, "Ignore RpfFailure with invalid vlan %s", std::uint32_t{5000});
  EXPECT_EQ(texts(), (std::vector<std::string>{
                         "e 7 vlan 4094 ver 18446744073709551615 i -3 d 0.5 b true s red c lit",
                         "intf Ethernet12 kind 3 100% %d",
                         "Ignore RpfFailure with invalid vlan 5000",
                     }));
  std::vector<Flitlog::Line> const l = Flitlog::lines();
  EXPECT_EQ(l[2].time, 1000.25);
  EXPECT_EQ(l[2].handle, "FlitlogTest");
  EXPECT_EQ(l[2].level, 0);
  EXPECT_EQ(Flitlog::dump().substr(Flitlog::dump().rfind("1000.250000")),
            "1000.250000 FlitlogTest/0 Ignore RpfFailure with invalid vlan 5000\n");
}

TEST_F(TraceFlitlogTest, DisabledRecordEvaluatesNoArgument) {
  int calls = 0;
  auto costly = [&] { return ++calls; };
  Vorn::Platform::traceLevelIs("FlitlogTest", 3);
  FLTRACE(fh, 4, "n %s", costly());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Flitlog::size(), 0u);
  FLTRACE(Flitlog::defaultHandle(), 0, "n %s", costly());  // the default handle is off too
  EXPECT_EQ(calls, 0);
  FLTRACE(fh, 3, "n %s", costly());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(texts(), std::vector<std::string>{"n 1"});
}

TEST_F(TraceFlitlogTest, FullRingOverwritesTheOldestRecords) {
  Vorn::Platform::traceLevelIs("FlitlogTest", 1);
  std::size_t const extra = 5;
  // Writes five more than fit, so n 0 to n 4 are overwritten: the oldest line left is n 5 and the
  // newest is capacity + 4.
  for (std::size_t i = 0; i < Flitlog::capacity + extra; ++i) FLTRACE(fh, 1, "n %s", i);
  ASSERT_EQ(Flitlog::size(), Flitlog::capacity);
  std::vector<std::string> const t = texts();
  EXPECT_EQ(t.front(), fmt::format("n {}", extra));
  EXPECT_EQ(t[1], fmt::format("n {}", extra + 1));
  EXPECT_EQ(t.back(), fmt::format("n {}", Flitlog::capacity + extra - 1));
}

TEST_F(TraceFlitlogTest, DuoTraceWritesEachSideWhoseLevelIsOnAndEvaluatesArgumentsOnce) {
  auto *dh = Vorn::Platform::getDebugHandler("DuoTest:Debug");
  auto *rh = Flitlog::handle("DuoTest:Ring");
  int calls = 0;
  auto vlan = [&] {
    ++calls;
    return std::uint16_t{255};
  };
  struct Case {
    int debugLevel, ringLevel;  // -1 = off
    bool debugWritten, ringWritten;
  };
  // The message is at level 7: a side set to 7 or 9 writes it, one set to 6 or turned off does
  // not.
  Case const cases[] = {
      {-1, -1, false, false}, {7, -1, true, false}, {-1, 9, false, true}, {7, 7, true, true}, {6, 6, false, false}};
  std::string const expected = "Mark Vlan: 255 hex 0xff intf Ethernet3 {x} 100%";
  for (Case const &c : cases) {
    SCOPED_TRACE(testing::Message() << c.debugLevel << "/" << c.ringLevel);
    Vorn::Platform::traceReset();
    Vorn::Platform::traceLevelIs("DuoTest:Debug", c.debugLevel);
    Vorn::Platform::traceLevelIs("DuoTest:Ring", c.ringLevel);
    Flitlog::clear();
    debug.clear();
    calls = 0;
    // One format string serves both sides. In the ring, too, {{x}} must give {x}, {:#x} must turn
    // 255 into 0xff, and the bare percent sign must survive although FLTRACE treats % as special.
    DUOTRACE(dh, rh, 7, "Mark Vlan: {} hex {:#x} intf {} {{x}} 100%", vlan(), 255u, FlitlogTestNs::IntfId{3});
    // Parsed as (debugWritten || ringWritten) ? 1 : 0, so a message written to both sides still
    // evaluates vlan() once.
    EXPECT_EQ(calls, c.debugWritten || c.ringWritten ? 1 : 0);
    ASSERT_EQ(debug.size(), c.debugWritten ? 1u : 0u);
    if (c.debugWritten) {
      EXPECT_EQ(debug[0].text, expected);
      EXPECT_EQ(debug[0].level, 7);
    }
    EXPECT_EQ(texts(), c.ringWritten ? std::vector<std::string>{expected} : std::vector<std::string>{});
  }
}

TEST_F(TraceFlitlogTest, DuoTraceRingTextFollowsPositionalFieldsAndKeepsUnfillableOnes) {
  auto *dh = Vorn::Platform::getDebugHandler("DuoTest:Debug");
  auto *rh = Flitlog::handle("DuoTest:Ring");
  Vorn::Platform::traceLevelIs("DuoTest:Ring", 9);
  // Argument 0 is used twice with different widths: 7 right-aligned in 3, then left-aligned in 4.
  DUOTRACE(dh, rh, 9, "{1}-{0:>3}|{0:<4}|", 7, std::string("ab"));
  // Ethernet5 has 9 characters, so width 12 puts 3 spaces before it.
  DUOTRACE(dh, rh, 9, "intf {:>12}", FlitlogTestNs::IntfId{5});  // kept as text: the format specifier applies to it
  EXPECT_EQ(texts(), (std::vector<std::string>{"ab-  7|7   |", "intf    Ethernet5"}));
}

// A timer writes its record when its block ends, hence the braces around each one.
TEST_F(TraceFlitlogTest, BlockTimerRecordsItsScopeOnlyWhenTheLevelIsOn) {
  { Flitlog::BlockTimer t(fh, "Mira::getOifSet()"); }
  EXPECT_EQ(Flitlog::size(), 0u);
  Vorn::Platform::traceLevelIs("FlitlogTest", 9);
  { Flitlog::BlockTimer t(fh, "Mira::getOifSet()"); }
  { Flitlog::BlockTimer t(fh, "Mira::handleFastdropClock()", 3); }
  std::vector<std::string> const t = texts();
  ASSERT_EQ(t.size(), 2u);
  // "<scope> took <digits> ns"
  auto const took = [](std::string const &text, std::string const &scope) {
    std::string const head = scope + " took ";
    // Requires room for one digit and the 3 characters of " ns", so the checks below stay within
    // the text.
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + 4) return false;
    if (text.compare(text.size() - 3, 3, " ns") != 0) return false;
    for (std::size_t i = head.size(); i < text.size() - 3; ++i)
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  EXPECT_TRUE(took(t[0], "Mira::getOifSet()")) << t[0];
  EXPECT_TRUE(took(t[1], "Mira::handleFastdropClock()")) << t[1];
  EXPECT_EQ(Flitlog::lines()[1].level, 3);
}

}  // namespace
