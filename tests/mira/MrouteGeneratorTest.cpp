// The synthetic route generator: route shape, index bookkeeping and its wrap.

#include <gtest/gtest.h>

#include "mira/MrouteGenerator.h"

namespace {

using Fanorel::Agent;

TEST(MrouteGeneratorTest, RoutesTakeTheirShapeFromTheBase) {
  EXPECT_EQ(Agent::routeKey(258).groupAddr(), Nivo::IpGenAddr("224.1.1.2"));
  EXPECT_EQ(Agent::routeKey(258).sourceAddr(), Nivo::IpGenAddr("1.2.3.4"));
  EXPECT_EQ(Agent::vlanIntf(258), Nivo::IntfId("Vlan258"));
  // Adding 65536 leaves the low 16 bits unchanged, so bases that far apart give the same key and
  // the same interface.
  EXPECT_EQ(Agent::routeKey(258 + 65536), Agent::routeKey(258));
  EXPECT_EQ(Agent::vlanIntf(258 + 65536), Agent::vlanIntf(258));

  auto agent = Fanorel::agentFactory("scale");
  auto vesk = Vorn::make<Vesk::Multicast::Fib::Status>("sparsemode");
  agent->doMakeVeskRoutes(258, 2, vesk);
  auto const r = vesk->route(Agent::routeKey(258));
  EXPECT_EQ(r.iif, Nivo::IntfId("Vlan258"));
  auto const index = agent->intfOifIndex(Nivo::IntfId("Vlan258")).oifIndex;
  EXPECT_EQ(r.intfFlags(index), Routing::Multicast::Fib::IntfFlag::forward);
  EXPECT_EQ(vesk->oifIndexIntf(index).intfId, Nivo::IntfId("Vlan258"));
  // The same base again reuses the interface's index.
  agent->doMakeVeskRoutes(258, 2, vesk);
  EXPECT_EQ(agent->intfOifIndex().size(), 1u);
  // An interface without an index reads as 512, which lies beyond the counter's range of 0 to 255
  // and cannot be mistaken for a real index.
  EXPECT_EQ(agent->intfOifIndex(Nivo::IntfId("Vlan999")).oifIndex, 512u);

  auto pelgar = Vorn::make<Pelgar::Multicast::Fib::Status>("pelgar");
  agent->doMakePelgarRoutes(300, 1, pelgar);
  auto const p = pelgar->route(Agent::routeKey(300));
  ASSERT_TRUE(p);
  // Unlike the Vesk route above, which has Vlan258 as its input, the Pelgar route gets no input
  // interface.
  EXPECT_TRUE(p->iif().isEmpty());
  EXPECT_EQ(p->getIntfFlags(Nivo::IntfId("Vlan300")), Routing::Multicast::Fib::IntfFlag::forward);
}

TEST(MrouteGeneratorTest, TheIndexCounterWrapsAfter255) {
  auto agent = Fanorel::agentFactory("wrap");
  auto vesk = Vorn::make<Vesk::Multicast::Fib::Status>("sparsemode");
  agent->doMakeVeskRoutes(1, 1, vesk);
  auto const first = agent->intfOifIndex(Agent::vlanIntf(1)).oifIndex;
  // Bases 2 to 257 add 256 new interfaces, a full turn of the counter, so Vlan257 receives the
  // index that Vlan1 already has.
  for (std::uint32_t b = 2; b <= 257; ++b) agent->doMakeVeskRoutes(b, 1, vesk);
  // 256 interfaces later the counter is back where it started.
  EXPECT_EQ(agent->intfOifIndex(Agent::vlanIntf(257)).oifIndex, first);
}

}  // namespace
