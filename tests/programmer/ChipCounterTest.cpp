// The chips' failure counters against the route's failure mask: a chip counts a route exactly
// while the route's mask holds that chip's bit, whichever pass set or cleared it, also a pass
// that stopped before reaching the chip.
#include <ostream>
#include <string>
#include <vector>

#include "ProgrammerHarness.h"
#include "programmer/sync/ZelBoundaryMroute.h"

namespace ProgrammerTest {
namespace {

using Fanorel::SimSwitchChip;

void routesFull(SimSwitchChip &chip) { chip.routeTotalIs(0); }
void outputSetsFull(SimSwitchChip &chip) { chip.pvNumFreeIs(0); }
// Room for the main route only: the notify route is refused.
void oneRouteOnly(SimSwitchChip &chip) { chip.routeTotalIs(1); }
// The chip holds none of the route's entries when mended (its failure tore the route down).
void mend(SimSwitchChip &chip) {
  chip.routeTotalIs(1000);
  chip.pvNumFreeIs(chip.pvTotal());
  chip.mrouteTcamFreeIs(true);
  chip.mtableFreeIs(true);
}

std::uint64_t oifBit(std::uint32_t index) { return std::uint64_t{1} << index; }
std::uint64_t routeBit(std::uint32_t index) { return std::uint64_t{1} << (16 + index); }

class ChipCounters : public Harness {
 protected:
  void SetUp() override {
    Harness::SetUp();
    chips = {addChip("a", 0), addChip("b", 1), addChip("c", 2)};
  }

  Vorn::Ptr<Fanorel::Mroute> notifyRoute(Fanorel::MrouteTable &t, Key const &k) {
    auto r = t.mrouteIs(k);
    r->oifSetIs(oifSet({1, 2}));
    r->acceptingVlanIdValueIs(10);
    r->notifyingVlanIdValueIs(20);
    r->notifyOifSetIs(oifSet({3}));
    r->versionInc();
    return r;
  }

  // Every chip's counters are the route's bits for that chip.
  void expectCountersFollow(std::uint64_t mask) const {
    for (auto const &chip : chips) {
      SCOPED_TRACE(chip->name());
      auto const *zc = vrfSm()->zelChip(chip->name());
      ASSERT_NE(zc, nullptr);
      EXPECT_EQ(zc->oifFailed(), (mask & oifBit(chip->index())) ? 1u : 0u);
      EXPECT_EQ(zc->routeFailed(), (mask & routeBit(chip->index())) ? 1u : 0u);
    }
  }

  std::vector<Vorn::Ptr<SimSwitchChip>> chips;
};

// The route first fails on the last chip; the next pass fails on the first chip and never reaches
// the last one, whose bit leaves the mask.
struct EarlyStop {
  char const *name;
  bool notify;                         // the route has a notify route
  void (*breakLast)(SimSwitchChip &);  // before the first pass
  std::uint64_t firstMask;
  void (*breakFirst)(SimSwitchChip &);  // before the second pass
  std::uint64_t secondMask;
};

void PrintTo(EarlyStop const &c, std::ostream *os) { *os << c.name; }

class ChipCountersEarlyStop : public ChipCounters, public ::testing::WithParamInterface<EarlyStop> {};

TEST_P(ChipCountersEarlyStop, ChipsThePassNeverReachedGiveBackTheirCount) {
  EarlyStop const &c = GetParam();
  auto a = chips[0], last = chips[2];
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  c.breakLast(*last);
  auto r = c.notify ? notifyRoute(*t, k) : route(*t, k, 10);
  start();
  auto *zm = vrfSm()->zelMroute(k);
  ASSERT_EQ(zm->reason(), c.firstMask);
  expectCountersFollow(c.firstMask);

  mend(*last);
  c.breakFirst(*a);
  r->versionInc();
  ASSERT_EQ(zm->reason(), c.secondMask);
  expectCountersFollow(c.secondMask);
  EXPECT_TRUE(vrfSm()->failedMrouteHas(k));

  mend(*a);
  r->versionInc();
  ASSERT_EQ(zm->reason(), 0u);
  expectCountersFollow(0);
  EXPECT_FALSE(vrfSm()->failedMrouteHas(k));
  for (auto const &chip : chips) EXPECT_EQ(activeRoutes(*chip), c.notify ? 2u : 1u) << chip->name();
}

INSTANTIATE_TEST_SUITE_P(Passes, ChipCountersEarlyStop,
                         ::testing::Values(EarlyStop{"RouteRefusedLastThenOutputSetFirst", false, routesFull,
                                                     routeBit(2), outputSetsFull, oifBit(0)},
                                           EarlyStop{"OutputSetRefusedLastThenFirst", false, outputSetsFull, oifBit(2),
                                                     outputSetsFull, oifBit(0)},
                                           EarlyStop{"RouteRefusedLastThenFirst", false, routesFull, routeBit(2),
                                                     routesFull, routeBit(0)},
                                           EarlyStop{"NotifyRouteRefusedLastThenOutputSetFirst", true, oneRouteOnly,
                                                     routeBit(2), outputSetsFull, oifBit(0)}),
                         [](::testing::TestParamInfo<EarlyStop> const &info) { return std::string(info.param.name); });

// A pass that ends on the retry path keeps the route's mask, and so the chips keep their counts,
// also those of chips the pass got past before a chip answered "not ready".
TEST_F(ChipCounters, APassLeftForRetryKeepsTheCountsOfItsMask) {
  auto a = chips[0], b = chips[1];
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  outputSetsFull(*a);
  auto r = route(*t, k, 10);
  start();
  auto *zm = vrfSm()->zelMroute(k);
  ASSERT_EQ(zm->reason(), oifBit(0));
  expectCountersFollow(oifBit(0));

  mend(*a);
  b->allocateMtableOifSetReasonIs(Fanorel::MrouteFailureReason::intfsNotReady);
  r->versionInc();
  ASSERT_TRUE(vrfSm()->retryMrouteHas(k));
  EXPECT_EQ(zm->reason(), oifBit(0));
  expectCountersFollow(oifBit(0));

  b->allocateMtableOifSetReasonIs(0);
  r->versionInc();
  EXPECT_EQ(zm->reason(), 0u);
  expectCountersFollow(0);
}

// A chip's counts belong to that chip: a route still holding the bit of a chip that left gives
// nothing back to the chip that took its index.
class ChipLeaving : public Harness {};

TEST_F(ChipLeaving, AChipTakingTheIndexOfOneThatLeftKeepsItsOwnCount) {
  addChip("a", 0);
  addChip("b", 1, 0);
  auto t = table();
  Key const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.1.2");
  route(*t, k1, 10);
  start();
  ASSERT_EQ(vrfSm()->zelMroute(k1)->reason(), routeBit(1));
  fabric->chipDel("b");
  addChip("c", 1, 0);
  route(*t, k2, 10);
  auto const *c = vrfSm()->zelChip("c");
  ASSERT_EQ(c->routeFailed(), 1u);
  t->mrouteDel(k1);
  EXPECT_EQ(c->routeFailed(), 1u);
  t->mrouteDel(k2);
  EXPECT_EQ(c->routeFailed(), 0u);
}

TEST_F(ChipLeaving, ABoundaryFailureOnAChipThatLeftIsNotTakenForOneOnItsSuccessor) {
  addChip("a", 0);
  addChip("b", 1, 1000, 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto bd = t->boundaryMrouteIs(k);
  bd->fastdropIs(Bridging::VlanId(10), oifSet({1}));
  start();
  auto *zb = vrfSm()->zelBoundaryMroute(k);
  ASSERT_EQ(zb->reason(), oifBit(1));
  fabric->chipDel("b");
  EXPECT_EQ(zb->reason(), 0u);
  // The chip taking index 1 has no room either: the VLAN, programmed there as it joins, fails on
  // it, and that chip counts it.
  addChip("c", 1, 1000, 0);
  auto const *c = vrfSm()->zelChip("c");
  EXPECT_EQ(zb->reason(), oifBit(1));
  EXPECT_EQ(c->oifFailed(), 1u);
  bd->fastdropIs(Bridging::VlanId(10), nullptr);
  EXPECT_EQ(c->oifFailed(), 0u);
  EXPECT_EQ(zb->reason(), 0u);
}

}  // namespace
}  // namespace ProgrammerTest
