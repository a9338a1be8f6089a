/*
 * Drives the asynchronous prefix route machine through two tables: the machine files requests in
 * config, and the test plays the platform by writing answers. A positive answer makes the route a
 * status entry; a negative one withdraws the request and queues the route for the retry timer.
 * Requests are keyed by prefix, interface and VLAN, so a VLAN change means a different request,
 * while status entries are keyed by interface and prefix. Retries run on the virtual event loop,
 * so a test must advance time to see one.
 */
#include <gtest/gtest.h>

#include "PrefixFixture.h"
#include "prefix/AsyncPrefixMrouteSm.h"
#include "zel/Construct.h"

namespace PrefixTest {
namespace {

using Fanorel::AsyncPrefixMrouteSm;
using Fanorel::PrefixRouteKey;
using Fanorel::PrefixStatusEntry;

class AsyncPrefixMrouteSmTest : public Fixture {
 protected:
  // The machine goes before the base class resets the event loop; left to member destruction, it
  // would outlive that reset with its timer.
  void TearDown() override {
    sm.reset();
    Fixture::TearDown();
  }
  // Called by the tests instead of SetUp, so that routes, status entries and answers can be put in
  // place first and start-up can be seen to handle them.
  void start() { sm = Fanorel::asyncPrefixMrouteSmFactory(pim, clock(), ivt, status, config, answers); }
  // v is the VLAN part of the key; 0 is the none value, used for a route whose interface has no
  // VLAN yet.
  PrefixRouteKey key(int intf, char const *p, unsigned len, std::uint32_t v) const {
    return PrefixRouteKey(pfx(p, len), vlanIntf(intf), Bridging::VlanIdOrNone(v));
  }
  // gen tells apart answers that are otherwise equal: writing the same ok and gen again notifies
  // nobody, while a new gen makes the same verdict count again.
  void answer(PrefixRouteKey const &k, bool ok, std::uint32_t gen = 0) {
    answers->prefixRouteIs(k, PrefixStatusEntry(ok, gen));
  }

  Vorn::Ptr<Fanorel::PrefixRouteConfig> config = Fanorel::prefixRouteConfigFactory();
  Vorn::Ptr<Fanorel::PrefixRouteStatus> answers = Fanorel::prefixRouteStatusFactory();
  Vorn::Ptr<AsyncPrefixMrouteSm> sm;
};

TEST_F(AsyncPrefixMrouteSmTest, APositiveAnswerIsAStatusEntryUntilTheAnswerGoes) {
  vlan(10);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  auto const k = key(10, "10.1.0.0", 24, 10);
  EXPECT_TRUE(config->prefixRouteHas(k));
  EXPECT_FALSE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  answer(k, true);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  unroute(vlanIntf(10), pfx("10.1.0.0", 24));
  EXPECT_FALSE(config->prefixRouteHas(k));
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));  // until the platform lets go
  answers->prefixRouteDel(k);
  EXPECT_FALSE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
}

TEST_F(AsyncPrefixMrouteSmTest, ANegativeAnswerIsRetriedWithoutAnyWithdrawalAndNormalWaitsForThePositiveOne) {
  vlan(10);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  auto const k = key(10, "10.1.0.0", 24, 10);
  answer(k, false);
  EXPECT_EQ(fulls(), 1u);
  EXPECT_FALSE(config->prefixRouteHas(k));
  EXPECT_EQ(sm->unprogrammedRoute().size(), 1u);
  EXPECT_FALSE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_TRUE(sm->retryTimer()->reviewPending());

  // The retry moves the route from the waiting list back to an outstanding request. The list is
  // empty at this point, yet the normal message must wait, because the platform may refuse again.
  Tumo::eventLoop().advanceTime(AsyncPrefixMrouteSm::retryDelay);
  EXPECT_TRUE(config->prefixRouteHas(k));
  EXPECT_TRUE(sm->unprogrammedRoute().empty());
  EXPECT_EQ(sm->outstandingCount(), 1u);
  EXPECT_EQ(normals(), 0u);  // the retried request has no answer yet

  answer(k, true, 1);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_EQ(normals(), 1u);
}

TEST_F(AsyncPrefixMrouteSmTest, RepeatedAnswersApplyAgainOnlyWithANewGeneration) {
  vlan(10);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  auto const k = key(10, "10.1.0.0", 24, 10);
  // This refusal stays in the answers table while the route is retried, so the old entry must not
  // be taken for a reply to the new request.
  answer(k, false, 1);
  Tumo::eventLoop().advanceTime(AsyncPrefixMrouteSm::retryDelay);
  ASSERT_TRUE(config->prefixRouteHas(k));
  answer(k, false, 1);  // identical: no notification, no effect
  EXPECT_TRUE(config->prefixRouteHas(k));
  EXPECT_TRUE(sm->unprogrammedRoute().empty());
  answer(k, false, 2);  // repeated: applied again, the log message rate-limited
  EXPECT_FALSE(config->prefixRouteHas(k));
  EXPECT_EQ(sm->unprogrammedRoute().size(), 1u);
  EXPECT_EQ(fulls(), 1u);
  Tumo::eventLoop().advanceTime(31.0);
  answer(k, false, 3);
  EXPECT_EQ(fulls(), 2u);
}

TEST_F(AsyncPrefixMrouteSmTest, StartUpDropsStaleEntriesRequestsEveryRouteAndAppliesPresentAnswers) {
  vlan(10);
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  route(vlanIntf(10), pfx("10.2.0.0", 24));
  status->routeIs(PrefixMroute(vlanIntf(10), pfx("10.9.0.0", 24)), true);  // its route entry is gone
  status->routeIs(PrefixMroute(vlanIntf(99), pfx("10.1.0.0", 24)), true);  // its interface is gone
  status->routeIs(PrefixMroute(vlanIntf(10), pfx("10.2.0.0", 24)), true);
  answer(key(10, "10.1.0.0", 24, 10), true);
  start();
  EXPECT_EQ(config->prefixRouteCount(), 2u);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.2.0.0", 24)));
  EXPECT_EQ(status->routeCount(), 2u);
}

TEST_F(AsyncPrefixMrouteSmTest, AVlanMoveIsANewRequestAndTheOldAnswersRemovalKeepsTheEntry) {
  vlan(10);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  auto const oldKey = key(10, "10.1.0.0", 24, 10);
  answer(oldKey, true);
  ivt->internalVlanIdIs(vlanIntf(10), Bridging::VlanIdOrNone(30u));
  auto const newKey = key(10, "10.1.0.0", 24, 30);
  EXPECT_FALSE(config->prefixRouteHas(oldKey));
  EXPECT_TRUE(config->prefixRouteHas(newKey));
  answer(newKey, true);
  // Both answers map to the same status entry, as its key has no VLAN. The late removal of the
  // VLAN 10 answer must not take away what the VLAN 30 answer still supports.
  answers->prefixRouteDel(oldKey);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24)));
}

TEST_F(AsyncPrefixMrouteSmTest, ARequestWithoutAnAnswerRequestedBeforeTheVlanIsReplacedWhenItComes) {
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  answer(key(10, "10.1.0.0", 24, 0), true);
  // The answer already given under VLAN 0 does not hold that request in place: the new VLAN
  // replaces it with a request under VLAN 10.
  vlan(10);
  EXPECT_FALSE(config->prefixRouteHas(key(10, "10.1.0.0", 24, 0)));
  EXPECT_TRUE(config->prefixRouteHas(key(10, "10.1.0.0", 24, 10)));
}

TEST_F(AsyncPrefixMrouteSmTest, WithdrawingAnUnansweredRequestNeverArmsTheRetry) {
  vlan(10);
  start();
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  route(vlanIntf(10), pfx("10.2.0.0", 24));
  answer(key(10, "10.1.0.0", 24, 10), false);
  Tumo::eventLoop().advanceTime(AsyncPrefixMrouteSm::retryDelay);  // the timer's retry
  ASSERT_EQ(sm->retryTime(), Zel::Clock::never);
  answer(key(10, "10.1.0.0", 24, 10), false, 1);  // queued again
  Tumo::eventLoop().advanceTime(AsyncPrefixMrouteSm::maxRetryDelay);
  answer(key(10, "10.1.0.0", 24, 10), false, 2);
  double const armed = sm->retryTime();
  // Whatever the retry time is by now, withdrawing a request that has no answer must leave it
  // unchanged.
  unroute(vlanIntf(10), pfx("10.2.0.0", 24));  // never answered
  EXPECT_EQ(sm->retryTime(), armed);
}

// A hardware agent may create the machine by type name from the factory's six inputs.
TEST_F(AsyncPrefixMrouteSmTest, IsCreatableByTypeNameFromTheFactorysInputs) {
  vlan(10);
  route(vlanIntf(10), pfx("10.1.0.0", 24));
  sm =
      Zel::construct<AsyncPrefixMrouteSm>("Fanorel::AsyncPrefixMrouteSm", {pim, clock(), ivt, status, config, answers});
  ASSERT_TRUE(sm);
  auto const k = key(10, "10.1.0.0", 24, 10);
  // The route was filed before construction, so finding its request shows that the start-up pass
  // ran; the answer written next shows that notifications are handled too.
  EXPECT_TRUE(config->prefixRouteHas(k)) << "requested at once";
  answer(k, true);
  EXPECT_TRUE(programmed(vlanIntf(10), pfx("10.1.0.0", 24))) << "and switched on";
  // Leaving out the answers table makes construction throw instead of giving a machine with an
  // input missing.
  EXPECT_THROW(Zel::construct("Fanorel::AsyncPrefixMrouteSm", {pim, clock(), ivt, status, config}),
               Zel::ArgumentException);
}

}  // namespace
}  // namespace PrefixTest
