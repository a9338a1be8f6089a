// The road through an asynchronous hardware agent that dies and starts again: the route
// computation's tables programmed by the asynchronous programmer on two simulated chips; the
// programmer killed (testKill) and destroyed, which leaves everything on the chips; a route
// withdrawn while no programmer runs; a programmer started again on the same chips, which deletes
// what was left once the tables are initialised and programs the tables afresh. The chips then
// hold exactly what the new programmer's routes hold, and nothing once it is stopped.

#include "RoadFixture.h"
#include "chip/AsyncFabric.h"
#include "chip/SimAsyncFabric.h"
#include "programmer/async/AsyncMrouteProgrammer.h"
#include "programmer/async/AsyncZelMroute.h"

namespace E2e {
namespace {

class RoadAsyncRestartTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    in->vrfIs("default");
    for (std::uint16_t v : {10, 20, 30}) in->routedVlanIs("default", v);
    in->vlanIs(10, {"Ethernet1"});
    in->vlanIs(20, {"Ethernet2", "Ethernet3"});
    in->vlanIs(30, {"Ethernet4", "Ethernet5"});
    host->startComputation();
    // Both chips program the unknown-multicast flood sets with a route handle.
    for (std::uint32_t i = 0; i < 2; ++i) asyncFabric->chipIs(sim->chipIs("AsyncChip" + std::to_string(i), i, true));
    sim->reviewConfigIs()->reviewFreqIs(Fanorel::MrouteReviewFreq::mrouteReviewEnabled);
    in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k1, 10, {20, 30});
    in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k2, 10, {30});
    settleAsync();
  }
  void TearDown() override {
    if (agent) agent->rootSmDel();
    agent = nullptr;
    RoadFixture::TearDown();
  }
  void startAgent() {
    agent = Fanorel::asyncMrouteProgrammerFactory("asyncMrouteProgrammer");
    agent->rootSmIs(Zel::ActivityFacility::clock(), asyncFabric, host->mrouteTableColl(), host->hwStatus(),
                    host->intfVlanIds(), sim->reviewConfig(),
                    Vorn::make<Fanorel::AsyncMrouteRootSm::PimIntfStatus>("pimIntfStatus"), host->groupResponses());
  }
  // The computation's reviews, and the chips finishing every request they were given.
  void settleAsync() {
    for (int i = 0; i < 3; ++i) {
      settle();
      for (auto const &[name, chip] : sim->chipColl()) {
        chip->doSetAllOifSetXacts(Tumo::XactResult::success);
        chip->doSetAllIngressXacts(Tumo::XactResult::success, true);
      }
    }
    settle();
  }
  // Per chip: handles in use, sets in use, of them kept for left routes, and left routes.
  std::string books() const {
    std::vector<std::string> parts;
    for (auto const &[name, c] : sim->chipColl())
      parts.push_back(fmt::format("{}: {} handles {} sets {} kept {} left", name, c->inUseRouteHandle().size(),
                                  c->inUseOifSet().size(), c->keptOifSets(), c->leftRoute().size()));
    return fmt::format("{}", fmt::join(parts, "; "));
  }
  // What the chips hold that none of the running programmer's route states holds, and the keys
  // whose routes the chips hold.
  std::vector<std::string> unowned() const {
    std::vector<std::string> out;
    for (auto const &[name, c] : sim->chipColl()) {
      std::set<std::uint32_t> handles;
      std::set<Fanorel::MtableOifSet const *> sets;
      for (auto const &[vrf, sm] : agent->rootSm()->asyncMrouteSmColl())
        for (auto const &[key, zm] : sm->zelMrouteColl())
          if (auto const *ci = zm->chipInfo(c->index())) {
            if (!ci->rpfRouteHandle().isNull()) handles.insert(ci->rpfRouteHandle().value());
            if (ci->mtableOifSet()) sets.insert(ci->mtableOifSet().get());
          }
      for (auto const &[h, srh] : c->inUseRouteHandle())
        if (!handles.count(h.value()))
          out.push_back(fmt::format("{}: route {} of {} is no route's", name, h.value(), srh.routeKey.pretty()));
      for (auto const &[set, ptr] : c->inUseOifSet())
        if (!sets.count(ptr.ptr)) out.push_back(fmt::format("{}: set {} is no route's", name, ptr.ptr->id().value));
    }
    return out;
  }
  bool onChips(IpGenRouteKey const &key) const {
    for (auto const &[name, c] : sim->chipColl()) {
      bool found = false;
      for (auto const &[h, srh] : c->inUseRouteHandle()) found = found || srh.routeKey == key;
      if (!found) return false;
    }
    return true;
  }

  IpGenRouteKey const k1 = sg("10.0.0.1", "239.1.1.1");
  IpGenRouteKey const k2 = sg("10.0.0.2", "239.1.1.2");
  Vorn::Ptr<Fanorel::SimAsyncFabric> sim = Fanorel::simAsyncFabricFactory("simAsync");
  Vorn::Ptr<Fanorel::AsyncFabric> asyncFabric = Fanorel::AsyncFabric::AsyncFabricIs("asyncFabric");
  Vorn::Ptr<Fanorel::AsyncMrouteProgrammer> agent;
};

TEST_F(RoadAsyncRestartTest, AnAgentKilledAndStartedAgainLeavesTheChipsHoldingWhatItsTablesSay) {
  startAgent();
  settleAsync();
  if (!computed(k1) || !computed(k2)) GTEST_SKIP() << noComputation;
  ASSERT_TRUE(onChips(k1) && onChips(k2));
  ASSERT_EQ(unowned(), std::vector<std::string>{});
  std::string const programmed = books();

  // The agent dies: nothing it programmed is taken back.
  for (auto const &[vrf, sm] : agent->rootSm()->asyncMrouteSmColl()) sm->testKillIs(true);
  agent->rootSmDel();
  agent = nullptr;
  for (auto const &[name, c] : sim->chipColl()) {
    EXPECT_FALSE(c->leftRoute().empty()) << name;
    EXPECT_EQ(c->inUseRouteHandle().size(), c->leftRoute().size()) << name << ": every route stays, left";
  }
  EXPECT_TRUE(onChips(k1) && onChips(k2));

  // K2 goes while no programmer runs; then the agent starts again on the same chips.
  in->mfibRouteDel("default", MfibAppType::sparsemode, k2);
  settleAsync();
  startAgent();
  settleAsync();
  EXPECT_EQ(unowned(), std::vector<std::string>{});
  EXPECT_TRUE(onChips(k1));
  EXPECT_FALSE(onChips(k2));
  for (auto const &[name, c] : sim->chipColl()) {
    EXPECT_TRUE(c->leftRoute().empty()) << name;
    EXPECT_EQ(c->keptOifSets(), 0u) << name;
  }
  auto const rs = host->hwStatus()->vrfStatus(L3::VrfName("default"));
  EXPECT_TRUE(rs && rs->route(k1) && !rs->route(k2)) << "the status follows the table";

  // K2 back: the chips hold what they held before the agent died.
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k2, 10, {30});
  settleAsync();
  EXPECT_EQ(books(), programmed);
  EXPECT_EQ(unowned(), std::vector<std::string>{});

  // A programmer that stops normally takes everything back.
  agent->rootSmDel();
  agent = nullptr;
  EXPECT_EQ(books(), "AsyncChip0: 0 handles 0 sets 0 kept 0 left; AsyncChip1: 0 handles 0 sets 0 kept 0 left");
}

}  // namespace
}  // namespace E2e
