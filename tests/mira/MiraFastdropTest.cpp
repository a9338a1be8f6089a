// RPF failures into fastdrops: the rules of one frame, the (*,G) fall-back and the limit; then
// the ageing by the hardware's poll times, clearing, and the limit log messages.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "MfibFixture.h"
#include "log/Recorder.h"
#include "tumo/EventLoop.h"

namespace MiraTest {
namespace {

using Frame = std::vector<std::uint8_t>;

// An IPv4 RPF-failure frame as the forwarding plane sends it.
Frame ipv4Frame(std::array<std::uint8_t, 4> source, std::array<std::uint8_t, 4> group, std::uint32_t vlan,
                std::size_t length = 26) {
  // The buffer starts with at least 26 bytes because the writes below reach offset 25: source at
  // 14, group at 18, VLAN at 22. A shorter requested length must not make them run past the end.
  Frame f(std::max<std::size_t>(length, 26), 0);
  std::copy(source.begin(), source.end(), f.begin() + 14);
  std::copy(group.begin(), group.end(), f.begin() + 18);
  // The VLAN goes in as four bytes, high byte first: 4095 (0x0FFF) becomes 00 00 0F FF.
  for (int i = 0; i < 4; ++i) f[22 + i] = static_cast<std::uint8_t>(vlan >> (24 - 8 * i));
  // Cutting comes last, so a length of 25 yields a frame that is complete but for the low byte of
  // its VLAN.
  f.resize(length);
  return f;
}

// Failures are fed to the Mira by direct calls, routes enter through the sparse-mode status, and
// outcomes are read back from the route, the table counters, the traces and the recorded log.
class FastdropFixture : public MfibFixture {
 protected:
  void SetUp() override {
    MfibFixture::SetUp();
    Log::stderrIs(false);
    // The log recorder is reached through a global accessor, so it is emptied here; otherwise the
    // exact counts taken with logged() could include messages of an earlier test.
    Log::recorder().clear();
    mfibConfig->fastdropLimitIs(100);
    mfibConfig->fastdropTimeoutIs(30);
    sparse = veskApp(MfibAppType::sparsemode, "sparsemode");
    // OIF index 7 stands for Vlan30, the route's output.
    sparse->oifIndexIntfIs(Vesk::Multicast::Fib::OifIndexIntf(7, vlanIntf(30)));
    // PIM runs on 20 and on the output VLAN 30. The rule test switches it off again on 30 to show
    // that the output then no longer prevents a fastdrop.
    pimEnabled->pimVlanEnabledIs(Bridging::VlanId(20), true);
    pimEnabled->pimVlanEnabledIs(Bridging::VlanId(30), true);
    makeMfibMira();
    // The ageing and limit tests fetch this VRF status and dereference it without a check, so it
    // has to exist before they start.
    status->vrfStatusIs(L3::VrfName("red"));
  }
  void TearDown() override {
    Log::stderrIs(true);
    MfibFixture::TearDown();
  }

  // (10.0.0.1, 239.1.1.1) accepting on VLAN 10 with Vlan30 as output; a (*,G) of 239.1.1.2.
  Vorn::Ptr<Mroute> addSg() {
    // The route is handed to the sparse-mode status, and the table entry is fetched and
    // dereferenced right after, with no event-loop turn in between. The helper relies on the entry
    // being there as soon as routeIs returns.
    auto r = veskRoute(sgKey, vlanIntf(10));
    r.oifIs(7, true);
    sparse->routeIs(r);
    auto e = table->mroute(sgKey);
    // The accepting VLAN is written straight to the entry. Failures on this VLAN 10 are expected
    // to leave neither a fastdrop nor a count.
    e->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
    return e;
  }
  Vorn::Ptr<Mroute> addStarG(bool fastdropFlag) {
    auto r = veskRoute(starGKey, vlanIntf(10));
    // Zeroing the flags gives a (*,G) that is found for the failure but may not take fastdrops.
    if (!fastdropFlag) r.routeFlags = 0;
    sparse->routeIs(r);
    return table->mroute(starGKey);
  }
  void fail(std::uint32_t vlan, std::array<std::uint8_t, 4> group = {239, 1, 1, 1}, std::size_t length = 26) {
    Frame const f = ipv4Frame({10, 0, 0, 1}, group, vlan, length);
    mira->handleRpfFailure(f.data(), static_cast<std::uint32_t>(f.size()));
  }
  std::uint64_t logged(char const *name) const { return Log::recorder().count(name); }

  RouteKey const sgKey = sg("10.0.0.1", "239.1.1.1");
  RouteKey const starGKey = starG("239.1.1.2");
  Vorn::Ptr<VeskStatus> sparse;
};

// --- The rules of one failure ---

struct RpfCase {
  // Also serves as the gtest parameter name, so it must be unique in the list and consist of
  // letters, digits and underscores.
  char const *name;
  enum Route { sgRoute, starGRoute, starGNoFlag, noRoute } route;
  std::uint32_t threshold;
  unsigned failures;
  std::uint32_t vlan;
  bool pimOnOutput;          // the output VLAN runs PIM (so the output counts)
  // Sixteen bits wide like the table's counter, whereas the limit has 32 bits, so a row can set a
  // limit the counter can never reach.
  std::uint16_t tableCount;  // fastdrops already in the table
  std::uint32_t limit;
  bool fastdrop;        // the route has a fastdrop on the VLAN afterwards
  // Installing the fastdrop resets this: with threshold 3, two failures leave 2, and the third
  // installs and leaves 0.
  std::uint16_t count;  // and this RPF-failure count for it
};

class RpfFailureRuleTest : public FastdropFixture, public ::testing::WithParamInterface<RpfCase> {};

TEST_P(RpfFailureRuleTest, OneFailureFollowsTheRules) {
  auto const &c = GetParam();
  mira->fastdropRpfFailureThresholdIs(c.threshold);
  mfibConfig->fastdropLimitIs(c.limit);
  if (!c.pimOnOutput) pimEnabled->pimVlanEnabledIs(Bridging::VlanId(30), false);
  Vorn::Ptr<Mroute> route;
  std::array<std::uint8_t, 4> group{239, 1, 1, 1};
  if (c.route == RpfCase::sgRoute) route = addSg();
  if (c.route == RpfCase::starGRoute || c.route == RpfCase::starGNoFlag) {
    route = addStarG(c.route == RpfCase::starGRoute);
    group = {239, 1, 1, 2};
  }
  // Only the counter is preset, with no fastdrops behind it. It has to happen before the failures,
  // since they are judged against it.
  table->counters()->fastdropCountIs(c.tableCount);
  for (unsigned i = 0; i < c.failures; ++i) fail(c.vlan, group);
  // The Mira's total rises with each frame, whatever becomes of it, so it is checked even when
  // there is no route.
  EXPECT_EQ(mira->rpfFailureCount(), c.failures);
  // With noRoute there is no entry to inspect, so the row's last two columns are not looked at.
  if (!route) return;
  Bridging::VlanId const vlan(static_cast<std::uint16_t>(c.vlan));
  EXPECT_EQ(route->fastdropHas(vlan), c.fastdrop);
  EXPECT_EQ(route->rpfFailureCount(vlan), c.count);
  if (c.fastdrop) {
    EXPECT_TRUE(route->fastdrop(vlan));
    // A fastdrop is an empty PV set carrying the fastdrop mark: the traffic matches but goes
    // nowhere.
    EXPECT_TRUE(route->fastdrop(vlan)->pvSet().empty());
    EXPECT_TRUE(route->fastdrop(vlan)->pvSet().fastdrop());
  }
}

// The last two rows reach their threshold of 1 but are refused, so the count stays at 1 instead of
// being reset. In the final one 65535 is below the limit of 70000, yet the 16-bit counter has no
// room for another entry.
INSTANTIATE_TEST_SUITE_P(
    Rules, RpfFailureRuleTest,
    ::testing::Values(RpfCase{"firstFailureInstalls", RpfCase::sgRoute, 1, 1, 20, true, 0, 100, true, 0},
                      RpfCase{"belowThresholdCounts", RpfCase::sgRoute, 3, 2, 20, true, 0, 100, false, 2},
                      RpfCase{"thirdFailureInstalls", RpfCase::sgRoute, 3, 3, 20, true, 0, 100, true, 0},
                      RpfCase{"inputVlanNever", RpfCase::sgRoute, 1, 3, 10, true, 0, 100, false, 0},
                      RpfCase{"outputVlanOfPimVlan", RpfCase::sgRoute, 1, 1, 30, true, 0, 100, false, 0},
                      RpfCase{"outputVlanWithoutPimCountsNot", RpfCase::sgRoute, 1, 1, 30, false, 0, 100, true, 0},
                      RpfCase{"noInterfaceForVlan", RpfCase::sgRoute, 1, 1, 50, true, 0, 100, false, 0},
                      RpfCase{"starGFallback", RpfCase::starGRoute, 1, 1, 20, true, 0, 100, true, 0},
                      RpfCase{"starGWithoutFastdropFlag", RpfCase::starGNoFlag, 1, 1, 20, true, 0, 100, false, 0},
                      RpfCase{"noRouteAtAll", RpfCase::noRoute, 1, 1, 20, true, 0, 100, false, 0},
                      RpfCase{"atTheLimitCountsOnly", RpfCase::sgRoute, 1, 1, 20, true, 100, 100, false, 1},
                      RpfCase{"limitAboveSixteenBits", RpfCase::sgRoute, 1, 1, 20, true, 65535, 70000, false, 1}),
    [](auto const &info) { return std::string(info.param.name); });

TEST_F(FastdropFixture, MalformedFramesAreDroppedWithoutTouchingRoutes) {
  auto route = addSg();
  traceOn("Mira", 9);
  // One byte short of the 26 that hold the whole VLAN field.
  fail(20, {239, 1, 1, 1}, 25);
  fail(0);
  fail(4095);
  fail(20, {10, 1, 1, 1});  // a unicast group: forged
  EXPECT_EQ(route->fastdropCount(), 0u);
  EXPECT_EQ(traced("Ignored short RpfFailure 25 bytes"), 1u);
  EXPECT_EQ(traced("Ignored RpfFailure for invalid VLAN ID 0"), 1u);
  EXPECT_EQ(traced("Ignored RpfFailure for invalid VLAN ID 4095"), 1u);
  EXPECT_EQ(mira->rpfFailureDrops(), 1u);
  // All four frames are in the total, even the truncated one, so counting does not depend on the
  // frame being well formed. Just one of them raised the drop counter above.
  EXPECT_EQ(mira->rpfFailureCount(), 4u);
  // 4094 passes the VLAN check (and stops later: VLAN 4094 has no interface).
  fail(4094);
  EXPECT_EQ(traced("Ignoring rpfFailure on VLAN 4094 with no interface"), 1u);
}

TEST_F(FastdropFixture, DisabledFastdropsOnlyCount) {
  auto route = addSg();
  mfibConfig->fastdropEnabledIs(false);
  fail(20);
  EXPECT_EQ(mira->rpfFailureCount(), 1u);
  EXPECT_EQ(route->fastdropCount(), 0u);
  // With fastdrops disabled the Mira's total still rises, but the route's own count for the VLAN
  // does not, so no progress towards the threshold builds up.
  EXPECT_EQ(route->rpfFailureCount(Bridging::VlanId(20)), 0u);
  mfibConfig->fastdropEnabledIs(true);
  // Fastdrops are enabled again first, so that the exemption of VLAN 20 alone accounts for the
  // refusal that follows.
  mira->noFastdropVlanIs(Bridging::VlanId(20), true);
  fail(20);
  EXPECT_EQ(route->fastdropCount(), 0u);
}

// --- Ageing, clearing, limit messages ---

TEST_F(FastdropFixture, AgeingFollowsTheHardwarePollTimes) {
  auto route = addSg();
  fail(20);
  ASSERT_TRUE(route->fastdropHas(Bridging::VlanId(20)));
  // The first fastdrop arms the clock one polling interval ahead. The time of the pass is worked
  // out before the loop advances, because the poll times below are set relative to it.
  double const pass = Tumo::eventLoop().now() + mira->fastdropPollingInterval();
  EXPECT_DOUBLE_EQ(mira->fastdropClockDeadline(), pass);
  auto rs = status->vrfStatus(L3::VrfName("red"))->routeIs(sgKey);
  // Timeout 30: polled 29.4 s before the pass stays, 29.5 s goes.
  rs->fastdropLastPollTimeIs("Vlan20", pass - 29.4);
  Tumo::eventLoop().advanceTime(mira->fastdropPollingInterval());
  EXPECT_TRUE(route->fastdropHas(Bridging::VlanId(20)));
  // A fastdrop survived, so the clock was armed again, and the second half measures from the new
  // deadline.
  double const next = mira->fastdropClockDeadline();
  // An age of 29.5 s already counts as the timeout of 30 while 29.4 s does not, as if ages were
  // rounded to whole seconds.
  rs->fastdropLastPollTimeIs("Vlan20", next - 29.5);
  Tumo::eventLoop().advanceTime(mira->fastdropPollingInterval());
  EXPECT_FALSE(route->fastdropHas(Bridging::VlanId(20)));
  EXPECT_EQ(mira->fastdropClockDeadline(), Zel::Clock::never) << "the last fastdrop gone: the clock is disarmed";
}

TEST_F(FastdropFixture, AgeingDropsUnprogrammedAndPreviousMoFrrFastdrops) {
  auto route = addSg();
  fail(20);
  fail(40);
  auto rs = status->vrfStatus(L3::VrfName("red"))->routeIs(sgKey);
  // This poll time lies far ahead of the test's clock, so age cannot be what removes the fastdrop
  // on VLAN 20; the previous MoFRR VLAN set next is.
  rs->fastdropLastPollTimeIs("Vlan20", 1e9);  // programmed and active
  route->prevFrrIs(Bridging::VlanIdOrNone(20));
  // Vlan40 was never polled: not programmed.
  mira->handleFastdropClock();
  EXPECT_FALSE(route->fastdropHas(Bridging::VlanId(20)));
  EXPECT_FALSE(route->fastdropHas(Bridging::VlanId(40)));
  // The pass also resets the previous VLAN to 0, so it condemns a fastdrop once and not again on
  // later passes.
  EXPECT_EQ(route->prevFrr().value(), 0u);
  // Without route status every fastdrop goes.
  fail(20);
  status->vrfStatus(L3::VrfName("red"))->routeDel(sgKey);
  mira->handleFastdropClock();
  EXPECT_EQ(route->fastdropCount(), 0u);
}

TEST_F(FastdropFixture, AClearRequestClearsEveryFastdropAndDisarmsTheClock) {
  auto route = addSg();
  fail(20);
  fail(40);
  ASSERT_EQ(table->counters()->fastdropCount(), 2u);
  // The request takes effect within the call: the checks follow without running the event loop.
  mfibConfig->clearFastdropInc();
  EXPECT_EQ(route->fastdropCount(), 0u);
  EXPECT_EQ(table->counters()->fastdropCount(), 0u);
  EXPECT_EQ(mira->fastdropClockDeadline(), Zel::Clock::never);
  fail(20);
  mira->doFlushFastdrops("Ethernet9");
  EXPECT_EQ(route->fastdropCount(), 0u);
}

// Which routes a clear or an ageing pass hands to the route computation.
TEST_F(FastdropFixture, ClearingAndAgeingRecomputeTheRoutesThatLostAFastdrop) {
  std::vector<RouteKey> recomputed;
  // Replaces the route computation with one that just notes the key, so the list shows which
  // routes were handed over and how often.
  mira->pvSetComputationIs([&](Mira &, Vorn::Ptr<Mroute> const &r) {
    recomputed.push_back(r->key());
    return true;
  });
  auto const withFastdrops = addSg();
  RouteKey const other = sg("10.0.0.2", "239.1.1.1");  // its fastdrop is not programmed
  RouteKey const without = sg("10.0.0.3", "239.1.1.1");
  for (RouteKey const &k : {other, without}) {
    sparse->routeIs(veskRoute(k, vlanIntf(10)));
    table->mroute(k)->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
  }
  fail(20);
  fail(40);
  Frame const f = ipv4Frame({10, 0, 0, 2}, {239, 1, 1, 1}, 20);
  mira->handleRpfFailure(f.data(), static_cast<std::uint32_t>(f.size()));
  // Drains the recomputations caused by the setup, so that after the list is cleared it holds just
  // what the ageing pass adds.
  runUntilIdle();
  ASSERT_EQ(withFastdrops->fastdropCount(), 2u);
  ASSERT_EQ(table->mroute(other)->fastdropCount(), 1u);

  // Ageing: the inactive fastdrop's route is recomputed, the unprogrammed one's is not.
  auto const vrfStatus = status->vrfStatus(L3::VrfName("red"));
  // Vlan20 has long been idle and Vlan40 counts as active, so sgKey loses one of its two fastdrops
  // and is still recomputed.
  vrfStatus->routeIs(sgKey)->fastdropLastPollTimeIs("Vlan20", -1e9);
  vrfStatus->routeIs(sgKey)->fastdropLastPollTimeIs("Vlan40", 1e9);
  // Creates the route status without a poll time for Vlan20, which makes the fastdrop of this
  // route unprogrammed rather than merely old.
  vrfStatus->routeIs(other);
  recomputed.clear();
  mira->handleFastdropClock();
  EXPECT_EQ(recomputed, std::vector<RouteKey>{sgKey});
  EXPECT_EQ(table->mroute(other)->fastdropCount(), 0u);

  // Clearing: every route that held a fastdrop is recomputed once, the others are not.
  fail(20);
  Frame const again = ipv4Frame({10, 0, 0, 2}, {239, 1, 1, 1}, 20);
  mira->handleRpfFailure(again.data(), static_cast<std::uint32_t>(again.size()));
  runUntilIdle();
  ASSERT_EQ(table->mroute(other)->fastdropCount(), 1u);
  recomputed.clear();
  mfibConfig->clearFastdropInc();
  // The multiset leaves the order open but keeps duplicates: sgKey holds fastdrops on 20 and 40
  // again, and being handed over twice would fail here.
  EXPECT_EQ(std::multiset<RouteKey>(recomputed.begin(), recomputed.end()), (std::multiset<RouteKey>{sgKey, other}));
}

TEST_F(FastdropFixture, TheLimitMessagesComeOnTransitionsOnly) {
  mfibConfig->fastdropLimitIs(2);
  mira->fastdropPollingIntervalIs(100000);  // no ageing pass in between
  auto route = addSg();
  fail(20);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_EXCEEDED"), 0u);
  // The second fastdrop brings the count to the limit of 2, and reaching it is enough for the
  // message; it need not be passed.
  fail(40);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_EXCEEDED"), 1u);
  EXPECT_TRUE(mira->fastdropLimitReached());
  EXPECT_EQ(status->vrfStatus(L3::VrfName("red"))->fastdropCount(), 2u);
  auto const &entry = Log::recorder().entries().back();
  EXPECT_EQ(entry.text, "This device has reached the software limit for fastdrop entries in VRF red");
  fail(30);  // refused at the limit, no second message
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_EXCEEDED"), 1u);

  // Below the limit: the twin comes once the count has stayed below for the delay.
  route->fastdropDel(Bridging::VlanId(40));
  Tumo::eventLoop().advanceTime(mira->fastdropClockLogDelay() - 1);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED"), 0u);
  // Reaching the limit again in the meantime: no message either way.
  fail(40);
  // Being back at 2 cancels the pending message, so even a full delay and one second more brings
  // nothing.
  Tumo::eventLoop().advanceTime(mira->fastdropClockLogDelay() + 1);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED"), 0u);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_EXCEEDED"), 1u);

  // A change below the limit moves the deadline; the twin comes after the last one.
  route->fastdropDel(Bridging::VlanId(40));
  Tumo::eventLoop().advanceTime(30);
  route->fastdropDel(Bridging::VlanId(20));
  // Now 29 s more than the delay have passed since the first deletion. A deadline left where that
  // deletion put it would have fired by now, so the silence proves that the second one moved it.
  Tumo::eventLoop().advanceTime(mira->fastdropClockLogDelay() - 1);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED"), 0u);
  Tumo::eventLoop().advanceTime(1);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED"), 1u);
  EXPECT_FALSE(mira->fastdropLimitReached());
  EXPECT_EQ(Log::recorder().entries().back().text,
            "This device is no longer at the software limit for fastdrop entries in VRF red.");
}

TEST_F(FastdropFixture, ALimitBeyondSixteenBitsStillBindsAndIsReported) {
  mfibConfig->fastdropLimitIs(70000);
  auto route = addSg();
  // Filling the counter raises the message by itself, although 65535 is below the configured
  // 70000: the most the counter can hold acts as the limit.
  table->counters()->fastdropCountIs(65535);
  EXPECT_EQ(logged("MROUTE_FASTDROP_LIMIT_EXCEEDED"), 1u);
  traceOn("Mira", 8);
  fail(20);
  EXPECT_FALSE(route->fastdropHas(Bridging::VlanId(20)));
  EXPECT_EQ(traced("fastdropCount reached max limit"), 1u);
  EXPECT_EQ(table->counters()->fastdropCount(), 65535u) << "the 16-bit count never wraps to 0";
}

}  // namespace
}  // namespace MiraTest
