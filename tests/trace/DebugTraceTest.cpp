/*
 * Checks the path of a debug trace from DTRACE through its handle's level test to a sink, which
 * gets one record per enabled call. The fixture swaps in a fixed clock and a sink that collects
 * records, so time and text can be compared exactly. Levels, sink and clock are program-wide, so
 * they are put back after each of its tests. The last test covers the parser that takes a class
 * name from a function signature.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"

namespace TraceTestNs {

struct Vlan {
  int id;
};
}  // namespace TraceTestNs

template <>
struct fmt::formatter<TraceTestNs::Vlan> : fmt::formatter<int> {
  auto format(TraceTestNs::Vlan const &v, fmt::format_context &ctx) const {
    return fmt::formatter<int>::format(v.id, ctx);
  }
};

namespace TraceTestNs {

// The trace sits in a member function, so that the record has a class name to check.
struct Widget {
  Vorn::DebugHandle *h;
  int line = 0;
  void run(Vlan v) {
    // Must stay directly above DTRACE: the record's line is compared with this number.
    line = __LINE__ + 1;
    DTRACE(h, 6, "Mark Vlan: {} dirty for VRF: {}", v, "red");
  }
};

}  // namespace TraceTestNs

namespace {

Zel::Seconds fixedTime() { return 1234.5; }

struct TraceDebugTest : ::testing::Test {
  std::vector<Vorn::DebugRecord> records;
  void SetUp() override {
    Vorn::Platform::traceReset();
    Zel::System::timeSourceIs(&fixedTime);
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { records.push_back(r); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it must go before the fixture does.
    Vorn::Platform::debugSinkIs({});
    Zel::System::timeSourceIs(nullptr);
    Vorn::Platform::traceReset();
  }
};

TEST_F(TraceDebugTest, DisabledTraceEvaluatesNoArgumentAndEnabledOneEvaluatesOnce) {
  auto *h = Vorn::Platform::getDebugHandler("TraceDebugTest:Lazy", false);
  int calls = 0;
  auto costly = [&] { return ++calls; };
  DTRACE(h, 5, "value {}", costly());
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(records.empty());

  Vorn::Platform::traceLevelIs("TraceDebugTest:Lazy", 4);
  DTRACE(h, 5, "value {}", costly());  // above the enabled levels
  EXPECT_EQ(calls, 0);
  // Level 4 turns on 0 to 4. calls goes from 0 to 1 here, so "value 1" also shows that the
  // argument ran once.
  DTRACE(h, 4, "value {}", costly());
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "value 1");
}

TEST_F(TraceDebugTest, RecordCarriesTimeHandleLevelFunctionLineClassAndText) {
  auto *h = Vorn::Platform::getDebugHandler("TraceDebugTest:Record", true);
  // A second request under the same name returns the same handle, whatever the flag.
  EXPECT_EQ(h, Vorn::Platform::getDebugHandler("TraceDebugTest:Record", false));
  Vorn::Platform::traceLevelIs("TraceDebugTest:Record", 9);
  TraceTestNs::Widget w{h};
  w.run({42});
  ASSERT_EQ(records.size(), 1u);
  Vorn::DebugRecord const &r = records[0];
  EXPECT_EQ(r.time, 1234.5);
  EXPECT_EQ(r.handle, h);
  EXPECT_EQ(r.level, 6);
  EXPECT_STREQ(r.function, "run");
  EXPECT_EQ(r.line, w.line);
  EXPECT_EQ(r.className, "TraceTestNs::Widget");
  EXPECT_EQ(r.text, "Mark Vlan: 42 dirty for VRF: red");
}

TEST_F(TraceDebugTest, EmptyMessageAndDoubledBracesAreKeptVerbatim) {
  auto *h = Vorn::Platform::getDebugHandler("TraceDebugTest:Braces", false);
  Vorn::Platform::traceLevelIs("TraceDebugTest:Braces", 9);
  DTRACE(h, 8, "");
  DTRACE(h, 7, "from( ethIntfStatusDir.intfStatus[].{{ macActive }} ): intfId={}", 3);
  DTRACE(h, 9, "Reconciling statusLagMemberOutput: {:}", true);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "");
  EXPECT_EQ(records[1].text, "from( ethIntfStatusDir.intfStatus[].{ macActive } ): intfId=3");
  EXPECT_EQ(records[2].text, "Reconciling statusLagMemberOutput: true");
}

TEST_F(TraceDebugTest, DefaultSinkWritesOneLineToStandardError) {
  // An empty sink brings back the default one, which writes to standard error.
  Vorn::Platform::debugSinkIs({});
  auto *h = Vorn::Platform::getDebugHandler("TraceDebugTest:Stderr", false);
  Vorn::Platform::traceLevelIs("TraceDebugTest:Stderr", 3);
  testing::internal::CaptureStderr();
  int const line = __LINE__ + 1;
  DTRACE(h, 3, "dirty mroute queue full af: {}", "ipv4");
  std::string const out = testing::internal::GetCapturedStderr();
  // Only the two ends are compared, as the class name that TEST_F generates stands between them.
  EXPECT_TRUE(out.starts_with("1234.500000 TraceDebugTest:Stderr/3 ")) << out;
  EXPECT_TRUE(out.ends_with(fmt::format("::TestBody:{} dirty mroute queue full af: ipv4\n", line))) << out;
}

struct ScopeCase {
  char const *pretty;
  char const *function;
  char const *scope;
};

TEST(TraceEnclosingScope, FindsTheQualifiedScopeOfTheFunction) {
  // The scope excludes the return type, so std:: in std::string is passed over, and it keeps
  // template arguments and the parentheses of an anonymous namespace. A free function has no
  // scope, and neither does the lambda, whose operator() does not occur in the signature text.
  ScopeCase const cases[] = {
      {"void Fanorel::MiraRoot::markLagDirtyInChangeSet(Nivo::IntfId)", "markLagDirtyInChangeSet", "Fanorel::MiraRoot"},
      {"std::string Foo::name() const", "name", "Foo"},
      {"static void Foo::make()", "make", "Foo"},
      {"Foo::Foo(int)", "Foo", "Foo"},
      {"Foo::~Foo()", "~Foo", "Foo"},
      {"bool Foo::operator==(const Foo&) const", "operator==", "Foo"},
      {"void Quorx::Sm<std::map<int, int> >::run() [with T = int]", "run", "Quorx::Sm<std::map<int, int> >"},
      {"const Foo* (anonymous namespace)::Bar::get()", "get", "(anonymous namespace)::Bar"},
      {"int Zel::helper(int)", "helper", "Zel"},
      {"void freeFunction()", "freeFunction", ""},
      {"Foo::run()::<lambda(int)>", "operator()", ""},
  };
  for (ScopeCase const &c : cases) EXPECT_EQ(Vorn::enclosingScope(c.pretty, c.function), c.scope) << c.pretty;
}

}  // namespace
