// The kernel upcall intake: which upcalls become records, the outside-input rules (short
// messages, other types), the flow cap, the time budget of one run, and the kernel socket seam.
#include <sys/socket.h>

#include "FastdropFixture.h"
#include "log/Recorder.h"
#include "nivo/Pkt.h"

namespace FastdropTest {
namespace {

using FastdropUpcalls = Fixture;

// One row of the rules table: the upcall and the state expected after it. Counted and recorded are
// separate because an upcall can be counted without leaving a record, or leave one without being
// counted.
struct IntakeCase {
  char const *name;
  Bytes message;
  bool starG;              // the status says the hardware drops (*,G)
  bool recorded;           // the group is recorded on Vlan10
  std::size_t sources;     // with this many sources
  std::uint32_t counted;   // noCacheCounter after the message
  std::uint64_t tooShort;  // dropped as shorter than an upcall
};

class FastdropIntake : public Fixture, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(FastdropIntake, RecordsOnlyNoCacheUpcallsInsideADenyPrefixOfTheirInterface) {
  IntakeCase const &c = GetParam();
  boundary("Vlan10", pfx("239.0.0.0", 8));
  boundary("Vlan30", pfx("0.0.0.0", 0));
  start();
  // Set once the machine is already running, so the starG row also requires that a later change of
  // this status reaches the intake.
  if (c.starG) status()->hwMulticastStarGSupportedIs(true);
  inject(c.message);
  EXPECT_EQ(hasGroup("Vlan10", "239.1.1.1"), c.recorded);
  EXPECT_EQ(sources("Vlan10", "239.1.1.1").size(), c.sources);
  EXPECT_EQ(sm->noCacheCounter(), c.counted);
  EXPECT_EQ(sm->drops().tooShort, c.tooShort);
  // Both counts are unsigned, so a zero sum means that neither interface got a group, whichever
  // one the upcall named.
  EXPECT_EQ(groupCount("Vlan20") + groupCount("Vlan30"), 0u);
  auto const map = sm->trieUserMap(intf("Vlan10"));
  // The map is expected in the rows that record nothing too. The assert stops the test here,
  // because the next statement dereferences it.
  ASSERT_NE(map, nullptr);
  auto const entry = map->trieEntryInfo(pfx("239.0.0.0", 8));
  // The user map has to agree with the status: the group hangs under its deny prefix exactly when
  // it was recorded. A missing entry counts as not recorded.
  EXPECT_EQ(entry && entry->group(addr("239.1.1.1")), c.recorded);
}

// Cuts a 28-byte upcall (20 bytes of fields and 8 of packet) down to n bytes. Its content would
// otherwise match on Vlan10, so length alone decides the drop.
Bytes shortMessage(std::size_t n) {
  Bytes b = upcall(1, "10.0.0.1", "239.1.1.1");
  b.resize(n);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FastdropIntake,
    ::testing::Values(IntakeCase{"match", upcall(1, "10.0.0.1", "239.1.1.1"), false, true, 1, 1, 0},
                      IntakeCase{"noMatch", upcall(1, "10.0.0.1", "238.1.1.1"), false, false, 0, 1, 0},
                      IntakeCase{"noBoundary", upcall(2, "10.0.0.1", "239.1.1.1"), false, false, 0, 0, 0},
                      IntakeCase{"unknownVif", upcall(9, "10.0.0.1", "239.1.1.1"), false, false, 0, 0, 0},
                      IntakeCase{"wrongType", upcall(1, "10.0.0.1", "239.1.1.1", 2), false, false, 0, 0, 0},
                      IntakeCase{"exactly20Bytes", upcall(1, "10.0.0.1", "239.1.1.1", 1, 0), false, true, 1, 1, 0},
                      IntakeCase{"short19", shortMessage(19), false, false, 0, 0, 1},
                      IntakeCase{"short12", shortMessage(12), false, false, 0, 0, 1},
                      IntakeCase{"empty", Bytes{}, false, false, 0, 0, 1},
                      IntakeCase{"defaultRouteNeverMatches", upcall(3, "10.0.0.1", "239.1.1.1"), false, false, 0, 1, 0},
                      IntakeCase{"starG", upcall(1, "10.0.0.1", "239.1.1.1"), true, true, 0, 1, 0}),
    [](auto const &info) { return std::string(info.param.name); });

// The two bad messages are queued ahead of the good one, so reading the third proves that neither
// ended the run. Each has its own source address, so the recorded source tells which message got
// through.
TEST_F(FastdropUpcalls, BadMessagesInOneRunAreSkippedAndTheNextIsStillRead) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  auto const pam = sm->mrtPam()->pam();
  // Queued while the intake does not listen, then read in one run.
  sm->hasNotificationActiveIs(false);
  Bytes twelve = upcall(1, "10.0.0.1", "239.1.1.1");
  twelve.resize(12);
  pam->inject(twelve);
  pam->inject(upcall(1, "10.0.0.2", "239.1.1.1", 2));
  pam->inject(upcall(1, "10.0.0.3", "239.1.1.1"));
  sm->rxPkt();
  EXPECT_EQ(sources("Vlan10", "239.1.1.1"), (std::vector<std::string>{"10.0.0.3"}));
  EXPECT_EQ(sm->drops().tooShort, 1u);
  // Only the third message counts: the second is long enough but of type 2, so it shows up in
  // neither counter.
  EXPECT_EQ(sm->noCacheCounter(), 1u);
  EXPECT_EQ(pam->packetsWaiting(), 0u);
}

TEST_F(FastdropUpcalls, TheSameUpcallAgainChangesNothingButTheCounter) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  inject(1, "10.0.0.1", "239.1.1.1");
  int published = 0;
  struct Count : Zel::NotifieeConst {
    using Zel::NotifieeConst::NotifieeConst;
    // Must be set before notifications are switched on, since the callback dereferences it.
    int *n;
    void onAttribute(Zel::AttrId, Zel::Change const &) override { ++*n; }
  };
  // Created after the first upcall, so that the changes which recorded the flow are not counted
  // and any later notification comes from the repeat.
  auto counter = Vorn::make<Count>(status()->fastdrop(intf("Vlan10")).get());
  counter->n = &published;
  counter->notificationActiveIs(true);
  inject(1, "10.0.0.1", "239.1.1.1");
  EXPECT_EQ(published, 0);
  EXPECT_EQ(sm->noCacheCounter(), 2u);
  EXPECT_EQ(status()->flowCount(), 1u);
  // Switched off before the test body ends, because the callback writes to a local variable.
  counter->notificationActiveIs(false);
}

TEST_F(FastdropUpcalls, UpcallsBeforeTheMachineIsBuiltOrWithoutAKernelStatusReadNothing) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  auto pam = mrtPamFactory(Nivo::AddressFamily::ipv4, Nivo::NamespaceName("default"));
  // Built by hand because makeSm() always passes the vif status; here it is null, so vif 1 cannot
  // be mapped to Vlan10.
  sm = boundaryFastdropSmFactory(vrf, pam, status(), mfib, nullptr, hw, BoundarySmMode::system, nullptr);
  inject(1, "10.0.0.1", "239.1.1.1");
  EXPECT_EQ(groupCount("Vlan10"), 0u);
  EXPECT_EQ(pam->pam()->packetsWaiting(), 1u) << "left for a machine that can map it";
}

// --- The flow cap ---

class FastdropLimit : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    boundary("Vlan10", pfx("239.0.0.0", 8));
    start();
    sm->fastdropLimitIs(100);
  }
  static std::string source(int i) { return "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1); }
  // Sends one upcall per index, from inclusive and to exclusive, so spoof(0, 150) offers 150
  // flows.
  void spoof(int from, int to, char const *group = "239.1.1.1") {
    for (int i = from; i < to; ++i) inject(1, source(i).c_str(), group);
  }
  // The tests compare this total with absolute numbers, so messages recorded by an earlier test
  // must not remain in the recorder.
  static std::uint64_t exceeded() { return Log::recorder().count("MROUTE_FASTDROP_LIMIT_EXCEEDED"); }
};

TEST_F(FastdropLimit, SpoofedSourcesBeyondTheLimitAreDroppedCountedAndRaisedOnce) {
  spoof(0, 150);
  EXPECT_EQ(sources("Vlan10", "239.1.1.1").size(), 100u);
  EXPECT_EQ(status()->flowCount(), 100u);
  EXPECT_EQ(sm->drops().limitReached, 50u);
  EXPECT_EQ(exceeded(), 1u);
  EXPECT_TRUE(sm->fastdropLimitReached());
  // A flow already recorded is no new flow: it is still taken (and changes nothing).
  inject(1, source(5).c_str(), "239.1.1.1");
  EXPECT_EQ(sm->drops().limitReached, 50u);
}

// The first 101 upcalls fill the limit of 100 and drop one. With ten flows removed, 15 new ones
// arrive: ten fit and five are dropped, under a second message. The new flows use another group,
// which shows that the limit covers the VRF and not each group.
TEST_F(FastdropLimit, EveryCrossingRaisesOnceAndRemovalsByAnyoneMakeRoom) {
  spoof(0, 101);
  EXPECT_EQ(exceeded(), 1u);
  // The route side prunes ten flows: the VRF is below its limit again.
  auto const g = status()->fastdrop(intf("Vlan10"))->group(addr("239.1.1.1"));
  // Deletes directly on the status, not through the machine, so the flow count must follow
  // removals the machine did not make.
  for (int i = 0; i < 10; ++i) g->sourceDel(addr(source(i).c_str()));
  EXPECT_EQ(status()->flowCount(), 90u);
  spoof(200, 215, "239.2.2.2");
  EXPECT_EQ(status()->flowCount(), 100u);
  EXPECT_EQ(exceeded(), 2u);
  EXPECT_EQ(sm->drops().limitReached, 1u + 5u);
}

TEST_F(FastdropLimit, TheConfiguredLimitIsBoundedAtWhatASixteenBitCountReaches) {
  sm->fastdropLimitIs(70000);
  EXPECT_EQ(sm->fastdropLimitEffective(), 65535u);
  sm->fastdropLimitIs(0);
  inject(1, "10.0.0.1", "239.1.1.1");
  // With a limit of 0 even the first flow is refused, and no empty group may stay behind for it.
  EXPECT_EQ(groupCount("Vlan10"), 0u);
  EXPECT_EQ(exceeded(), 1u);
}

// --- The time budget ---

TEST_F(FastdropUpcalls, ARunStopsAtItsBudgetAndALaterRunReadsTheRest) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  auto const pam = sm->mrtPam()->pam();
  sm->hasNotificationActiveIs(false);
  for (int i = 0; i < 120; ++i) pam->inject(upcall(1, ("10.0.0." + std::to_string(i + 1)).c_str(), "239.1.1.1"));
  // The intake listens again before the cut run, since what that run leaves is to be read from the
  // event loop, without another call by the test.
  sm->hasNotificationActiveIs(true);
  // Every time read moves the clock 0.01 s: the run reads while it is before start + 0.5 s.
  Tumo::eventLoop().readAdvanceIs(0.01);
  double const before = Tumo::eventLoop().now();
  sm->rxPkt();
  double const took = Tumo::eventLoop().now() - before;
  Tumo::eventLoop().readAdvanceIs(0);
  std::size_t const first = sources("Vlan10", "239.1.1.1").size();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 120u);
  // The slack covers clock reads outside the budget check, such as the ones this test makes around
  // the run, which also move the clock.
  EXPECT_LT(took, 0.5 + 0.05) << "no run much over its budget";
  EXPECT_EQ(sm->rxRunsCut(), 1u);
  EXPECT_EQ(pam->packetsWaiting(), 120u - first);
  // No further arrival: the next loop turn runs the intake again.
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(sources("Vlan10", "239.1.1.1").size(), 120u);
  EXPECT_EQ(pam->packetsWaiting(), 0u);
}

// --- The kernel socket ---

TEST_F(FastdropUpcalls, UpcallsFromTheKernelSocketAreReadAndIgmpPacketsOnItPassedOver) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  auto const pam = sm->mrtPam()->pam();
  ASSERT_GE(pam->socket(), 0) << "enabled: the socket is open";
  // Asserted because the sends below index the first test end.
  ASSERT_EQ(testEnds.size(), 1u);
  Bytes igmp = upcall(1, "10.0.0.9", "239.1.1.1");
  igmp[9] = 2;  // an IGMP packet the raw socket also gets: its protocol where an upcall has 0
  Bytes const up = upcall(1, "10.0.0.1", "239.1.1.1");
  Zel::Sys::packetSocketSend(testEnds[0], igmp.data(), igmp.size(), 0);
  // Sent behind the IGMP packet, so its arrival in the status shows that a skipped packet does not
  // hold up the next one.
  Zel::Sys::packetSocketSend(testEnds[0], up.data(), up.size(), 0);
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(sources("Vlan10", "239.1.1.1"), (std::vector<std::string>{"10.0.0.1"}));
  EXPECT_EQ(pam->igmpPacketsSkipped(), 1u);
  // Disabling closes it.
  pam->enabledIs(false);
  EXPECT_EQ(pam->socket(), -1);
  // The test's own end stays open until TearDown, so this count covers the machine's side only.
  EXPECT_EQ(Zel::Sys::packetSocketsOpen(), 0u);
}

TEST_F(FastdropUpcalls, MoreUpcallsThanOneSocketReadTakesAreAllReadInOneRun) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  for (int i = 0; i < 40; ++i) {
    Bytes const up = upcall(1, ("10.0.0." + std::to_string(i + 1)).c_str(), "239.1.1.1");
    ASSERT_EQ(Zel::Sys::packetSocketSend(testEnds[0], up.data(), up.size(), 0), static_cast<ssize_t>(up.size()));
  }
  // Called directly, with no event loop turn before the checks, so this single call must drain all
  // 40 messages.
  sm->rxPkt();
  EXPECT_EQ(sources("Vlan10", "239.1.1.1").size(), 40u);
  EXPECT_EQ(sm->rxRunsCut(), 0u);
}

TEST_F(FastdropUpcalls, WithoutKernelMulticastRoutingTheEndpointStillTakesInjectedUpcalls) {
  // Set before start(), because the socket is opened while the machine is being built, and cleared
  // right afterwards so that it affects no later socket.
  Zel::Sys::packetSocketErrorIs(ENOPROTOOPT);
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  Zel::Sys::packetSocketErrorIs(0);
  EXPECT_EQ(sm->mrtPam()->pam()->socket(), -1);
  EXPECT_EQ(sm->mrtPam()->pam()->socketError(), ENOPROTOOPT);
  inject(1, "10.0.0.1", "239.1.1.1");
  EXPECT_TRUE(hasGroup("Vlan10", "239.1.1.1"));
}

}  // namespace
}  // namespace FastdropTest
