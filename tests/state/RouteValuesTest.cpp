/*
 * Checks the value types of the route state: a failure reason decoded from a bit mask, a key
 * compared field by field, and a reload status that publishes changes. The first two are built,
 * read and converted to text and back without any shared state. The status is watched by a
 * ChangeRecorder, whose list of names tells which setter calls were published.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "state/route/MrouteFailureReason.h"
#include "state/route/MrouteReloadStatus.h"
#include "state/route/RouteKeyInfo.h"
#include "tests/pkg/ChangeRecorder.h"

namespace {

using Fanorel::MrouteFailureReason;

TEST(MrouteFailureReasonTest, ResourceShortagesAndStates) {
  struct Case {
    std::uint32_t value;
    bool hwFailure;
    std::string pretty;
    std::string explain;
  };
  // Each set bit is decoded on its own: 0x10100 is 0x100 plus 0x10000, so two names and two
  // explanations come out. Bits 1 and 8 have different names but one explanation, and 2 has no
  // name, so only its hex value prints.
  for (auto const &c : std::vector<Case>{
           {0, false, "0x0 none", ""},
           {1, true, "0x1 oifSetTableFull", " (multicast output interface table is full)"},
           {8, true, "0x8 oifSetAllocFailed", " (multicast output interface table is full)"},
           {256, true, "0x100 routeTableFull", " (multicast route table is full)"},
           {0x10100, true, "0x10100 routeTableFull macTableFull",
            " (multicast route table is full, MAC table is full)"},
           {2, false, "0x2", ""},
           {0x4000000, false, "0x4000000 intfsNotReady", ""},
           {0x9000000, false, "0x9000000 blocked inProgress", ""},
           {0x2000000, false, "0x2000000 timedOut", ""},
       }) {
    MrouteFailureReason const r(c.value);
    SCOPED_TRACE(c.pretty);
    EXPECT_EQ(r.hwFailure(), c.hwFailure);
    EXPECT_EQ(r.pretty(), c.pretty);
    EXPECT_EQ(r.logExplain(), c.explain);
  }
  MrouteFailureReason const notReady(MrouteFailureReason::intfsNotReady);
  EXPECT_EQ(notReady.value(), 0x4000000u);
  EXPECT_TRUE(notReady.isIntfsNotReady());
  EXPECT_TRUE(MrouteFailureReason(0x200).has(MrouteFailureReason::routeFailureMask));
  EXPECT_TRUE(MrouteFailureReason(0x20000).has(MrouteFailureReason::macTableFailureMask));
  // The text form is read as decimal: 67108864 is 0x4000000.
  EXPECT_EQ(Zel::fromString<MrouteFailureReason>("67108864"), notReady);
}

TEST(RouteKeyInfoTest, FieldsInOrder) {
  using Routing::Multicast::Fib::IpGenRouteKey;
  IpGenRouteKey const key =
      IpGenRouteKey(Nivo::IpGenAddr(std::string_view("10.0.0.1")), Nivo::IpGenAddr(std::string_view("239.1.1.1")));
  Fanorel::RouteKeyInfo const a("red", Bridging::VlanIdOrNone(10), key);
  EXPECT_EQ(a.vrfName, L3::VrfName("red"));
  // VLAN 20 is above 10, so the order holds only if the name outranks the VLAN.
  EXPECT_LT(Fanorel::RouteKeyInfo("blue", Bridging::VlanIdOrNone(20), key), a);  // the VRF name first
  EXPECT_LT(Fanorel::RouteKeyInfo("red", Bridging::VlanIdOrNone(9), key), a);
  EXPECT_EQ(Zel::fromString<Fanorel::RouteKeyInfo>(a.stringValue()), a);
  EXPECT_EQ(fmt::format("{}", a), a.stringValue());
}

TEST(MrouteReloadStatusTest, StageAndTimePublishOnChange) {
  auto s = Vorn::make<Fanorel::MrouteReloadStatus>();
  auto rec = Vorn::make<TestSupport::ChangeRecorder>(s.get());
  EXPECT_EQ(s->stage(), Fanorel::MrouteReloadStage::tablesNotInitialized);
  s->stageIs(Fanorel::MrouteReloadStage::tablesInitialized);
  // Setting the value already held must publish nothing, so the recorder sees one "stage" for two
  // calls.
  s->stageIs(Fanorel::MrouteReloadStage::tablesInitialized);
  s->mrouteTableReviewCompleteTSIs(1000.0);
  EXPECT_EQ(rec->names(), (std::vector<std::string>{"stage", "mrouteTableReviewCompleteTS"}));
  EXPECT_EQ(static_cast<unsigned>(Fanorel::MrouteReloadStage::tablesInitialized), 1u);
}

}  // namespace
