// Programming L2 keys (the flood-set table) and the status they and (S,G) routes publish.

#include "AsyncHarness.h"

namespace AsyncTest {
namespace {

using Kind = Routing::Multicast::Fib::RouteKeyType;
Bridging::VlanId const vlan10(10);

class AsyncL2 : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    coll->l2FloodsetTableIs("MiraL2");
  }
  // L2 keys belong to no VRF: their state machine is the one under the empty name.
  AsyncMrouteSm *l2Sm() const { return vrfSm(""); }
  ZelMroute *l2Zm(Key const &k) const { return l2Sm()->zelMroute(k); }
  Vorn::Ptr<VlanStatus> vlanStatus(std::uint16_t v = 10) const {
    return l2Sm()->l2Status()->vlanStatus(Bridging::VlanId(v));
  }
};

// Without ingress programming the key is its output set alone, so its status depends on the set
// requests and nothing else, and no route handle is allocated.
TEST_F(AsyncL2, FloodsetOnTwoChipsWithoutIngress) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1);
  start();
  auto const k = Key::makeRouteKeyVlanFloodset(vlan10);
  auto r = l2Route(k, 10, {1, 2});
  ASSERT_EQ(requests.size(), 2u);
  // The requests form a chain: the second names the transaction of the first as the one it waits
  // behind.
  EXPECT_EQ(requests[1].blocking, requests[0].xact);
  EXPECT_EQ(c0->routeAllocs + c1->routeAllocs, 0u);
  ASSERT_TRUE(vlanStatus());
  EXPECT_EQ(vlanStatus()->vlanFloodsetStatus, ProgrammingStatus::inProgress);
  // Without ingress the wanted set is published while the requests still run; a key with ingress
  // shows it only after success.
  EXPECT_EQ(vlanStatus()->vlanFloodsetOifSet, r->oifSet());
  EXPECT_EQ(l2Zm(k)->oifSet(), r->oifSet());
  EXPECT_FALSE(c0->mtableOifSet());
  // The last chip answers first: one success out of two must leave the status at inProgress,
  // because programmed means that every chip asked has the set.
  c1->doSetAllOifSetXacts(XactResult::success);
  EXPECT_EQ(vlanStatus()->vlanFloodsetStatus, ProgrammingStatus::inProgress);
  c0->doSetAllOifSetXacts(XactResult::success);
  EXPECT_EQ(vlanStatus()->vlanFloodsetStatus, ProgrammingStatus::programmed);
  EXPECT_EQ(l2Zm(k)->routeProgrammed(), ProgrammingStatus::programmed);

  // Removal: the VLAN's entry goes with its last key.
  coll->l2FloodsetTable()->mrouteDel(k);
  EXPECT_FALSE(vlanStatus());
}

// Both chips could take ingress, but this key is programmed on the first one only, so chip1 must
// see no request and the status must not wait for it.
TEST_F(AsyncL2, UnknownMulticastWithIngressProgramsOnlyTheFirstChip) {
  auto c0 = addChip("chip0", 0, true), c1 = addChip("chip1", 1, true);
  start();
  auto const k = Key::makeRouteKeyMulticastFloodset(vlan10);
  auto r = l2Route(k, 10, {1});
  ASSERT_EQ(requests.size(), 2u);  // chip0: allocation, then ingress blocked on it
  EXPECT_EQ(requests[0].chip, "chip0");
  EXPECT_EQ(requests[1].op, 'i');
  EXPECT_EQ(requests[1].blocking, requests[0].xact);
  EXPECT_EQ(c0->routeAllocs, 1u);
  EXPECT_TRUE(c1->presets.empty());
  EXPECT_EQ(vlanStatus()->defaultRouteStatus, ProgrammingStatus::inProgress);
  EXPECT_FALSE(vlanStatus()->defaultRouteOifSet);  // recorded only on success with ingress
  c0->doSetAllOifSetXacts(XactResult::success);
  EXPECT_EQ(vlanStatus()->defaultRouteStatus, ProgrammingStatus::inProgress);
  c0->doSetAllIngressXacts(XactResult::success, false);
  EXPECT_EQ(vlanStatus()->defaultRouteStatus, ProgrammingStatus::programmed);
  EXPECT_EQ(vlanStatus()->defaultRouteOifSet, r->oifSet());
  EXPECT_TRUE(l2Zm(k)->chipInfo(0)->rpfRouteHandleCommitted());
}

TEST_F(AsyncL2, MulticastGroupPresetsTheAnsweredIdAndAnswersAgain) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1), c2 = addChip("chip2", 2);
  start();
  Multicast::Group::GroupKey const g{};
  auto const k = Key::makeRouteKeyMcastGroup(g);
  // The group's answer has to be in place before versionInc() starts the pass, which takes the id
  // from it: 7 is then preset once on each of the three chips.
  auto resp = groups->responseIs(k.mcastGroup());
  resp->successIs(true);
  resp->multicastIdIs(7);
  auto r = coll->l2FloodsetTable()->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->mcastGroupRequestIdIs(5);
  r->versionInc();
  for (auto const &c : chips) EXPECT_EQ(c->presets, std::vector<std::uint32_t>{7});
  auto gs = l2Sm()->l2Status()->mcastGroupStatus(k);
  ASSERT_TRUE(gs);
  EXPECT_EQ(gs->status(), ProgrammingStatus::inProgress);
  c0->multicastId = 0;  // the first chip knows no id: the next one names it
  completeAll();
  EXPECT_EQ(gs->status(), ProgrammingStatus::programmed);
  EXPECT_EQ(gs->multicastId(), 7u);
  EXPECT_TRUE(gs->success());
  // The route's request id comes back with the answer, while the response counter goes from 0 to
  // 1: one step for the whole pass, not one per chip.
  EXPECT_EQ(gs->requestId(), 5u);
  EXPECT_EQ(gs->responseId(), 1u);
  (void)c1;
  (void)c2;
}

// The answer's counter moves last: whoever copies the answer when it moves sees the id cleared.
TEST_F(AsyncL2, FailedGroupAnswerClearsTheIdBeforeTheCounterMoves) {
  auto c0 = addChip("chip0", 0);
  start();
  auto const k = Key::makeRouteKeyMcastGroup(Multicast::Group::GroupKey{});
  auto r = coll->l2FloodsetTable()->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->versionInc();
  completeAll();
  auto gs = l2Sm()->l2Status()->mcastGroupStatus(k);
  // Needed for the check below to mean anything: had the first pass left the id at 0, a second
  // pass that clears nothing would go unnoticed.
  ASSERT_NE(gs->multicastId(), 0u);

  struct Copier : Zel::NotifieeConst {
    using Zel::NotifieeConst::NotifieeConst;
    // The id is read inside the notification, at the moment the counter moves. Reading it after
    // the pass would give 0 even if the id were cleared too late.
    void onAttribute(Zel::AttrId a, Zel::Change const &) override {
      auto const *s = static_cast<McastGroupStatus const *>(notifier());
      if (a == McastGroupStatus::attrResponseId_) copied = s->multicastId();
    }
    // Starts at a value other than 0: if the counter never moves, this stays 99 and the check for
    // 0 fails.
    std::uint32_t copied = 99;
  };
  auto copier = Vorn::make<Copier>(gs.get());
  copier->notificationActiveIs(true);
  r->oifSetIs(oifSet({1, 2}));
  r->versionInc();
  c0->doSetAllOifSetXacts(XactResult::failure);
  EXPECT_EQ(gs->status(), ProgrammingStatus::notProgrammed);
  EXPECT_FALSE(gs->success());
  EXPECT_EQ(copier->copied, 0u);
  EXPECT_EQ(gs->hwFlags().value(), 1);  // noOifSet
  copier->notificationActiveIs(false);
}

TEST_F(AsyncL2, EthernetGroupCreatesItsEntryAndFlagsMacTableFailures) {
  auto c0 = addChip("chip0", 0);
  start();
  Nivo::EthAddr const mac("01:00:5e:01:02:03");
  auto const k = Key::makeRouteKeyEthGroup(vlan10, mac);
  l2Route(k, 10, {1});
  ASSERT_TRUE(vlanStatus());
  auto g = vlanStatus()->ethGroup(mac);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->status, ProgrammingStatus::inProgress);
  // The reason the ingress failure below will carry. The output set succeeds first, so the ingress
  // alone makes the entry notProgrammed, and the flag for interfaces must stay clear.
  c0->defaultIngressFailureReasonIs(MrouteFailureReason(MrouteFailureReason::macTableFull));
  c0->doSetAllOifSetXacts(XactResult::success);
  c0->doSetAllIngressXacts(XactResult::failure, true);
  EXPECT_EQ(g->status, ProgrammingStatus::notProgrammed);
  EXPECT_TRUE(g->hwFlags.noMacTable());
  EXPECT_FALSE(g->hwFlags.noIntfs());

  // The flood set of the VLAN keeps the entry alive when the group goes, and the reverse.
  l2Route(Key::makeRouteKeyVlanFloodset(vlan10), 10, {1});
  coll->l2FloodsetTable()->mrouteDel(k);
  ASSERT_TRUE(vlanStatus());
  EXPECT_FALSE(vlanStatus()->ethGroup(mac));
  coll->l2FloodsetTable()->mrouteDel(Key::makeRouteKeyVlanFloodset(vlan10));
  EXPECT_FALSE(vlanStatus());
}

TEST_F(AsyncL2, RefusalAtTheFirstChipAsksNoOtherChip) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1);
  start();
  // The chip refuses in the call itself, with no transaction left to complete, so reason, status,
  // counter and log are already set when l2Route() returns.
  c0->failOifSetImmediateIs(true);
  auto const k = Key::makeRouteKeyVlanFloodset(vlan10);
  l2Route(k, 10, {1});
  EXPECT_EQ(l2Zm(k)->reason().value(), c0->immediateOifSetFailureReason().value());
  EXPECT_TRUE(c1->presets.empty());
  EXPECT_EQ(vlanStatus()->vlanFloodsetStatus, ProgrammingStatus::notProgrammed);
  EXPECT_TRUE(vlanStatus()->vlanFloodsetHwFlags.noOifSet());
  EXPECT_EQ(l2Sm()->failureCounters()->failedVlanFloodset(), 1u);
  EXPECT_EQ(logCount("ETH_VLAN_FLOODSET_FORWARDING_DISABLED"), 1u);
  // Lifted before the clock moves: nothing is published again, so only the review enabled in
  // SetUp() brings the key back.
  c0->failOifSetImmediateIs(false);
  Tumo::eventLoop().advanceTime(2.0);  // the review retries
  completeAll();
  EXPECT_EQ(vlanStatus()->vlanFloodsetStatus, ProgrammingStatus::programmed);
  EXPECT_EQ(logCount("ETH_VLAN_FLOODSET_FORWARDING_RESUMED"), 1u);
}

TEST_F(AsyncL2, InvalidVlanAndEmptyFabric) {
  start();
  auto const k = Key::makeRouteKeyVlanFloodset(vlan10);
  auto r = coll->l2FloodsetTable()->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  // VLAN ids are 12 bits wide, so 5000 cannot be one. The pass must record this as its reason and
  // count a drop instead of letting an exception out of versionInc().
  r->acceptingVlanIdValueIs(5000);
  EXPECT_NO_THROW(r->versionInc());
  EXPECT_TRUE(l2Zm(k)->reason().isInvalidValues());
  EXPECT_TRUE(l2Sm()->l2Status()->vlanStatus().empty());  // not left in progress
  EXPECT_EQ(l2Sm()->dropCount(), 1u);

  l2Route(k, 10, {1});  // no chips: ends at once, not programmed
  EXPECT_FALSE(l2Zm(k)->inProgress());
  EXPECT_EQ(vlanStatus()->vlanFloodsetStatus, ProgrammingStatus::notProgrammed);
  addChip("chip0", 0);
  l2Route(k, 10, {2});
  completeAll();
  EXPECT_EQ(vlanStatus()->vlanFloodsetStatus, ProgrammingStatus::programmed);
}

// ---- (S,G) status

class AsyncStatus : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    chip = addChip("chip0", 0);
    // Gives VLANs 10, 20 and 30 their interface names, Vlan10 and so on, which the poll times of a
    // route's status are keyed by.
    for (std::uint16_t v : {10, 20, 30})
      ivt->internalVlanIdIs(Nivo::IntfId("Vlan" + std::to_string(v)), Bridging::VlanIdOrNone(v));
    table();
    start();
  }
  Key const key = sg("10.0.0.1", "239.1.1.1");
  Vorn::Ptr<RecordingChip> chip;
};

TEST_F(AsyncStatus, FlagsFromTheReason) {
  route(key, 10, {1});
  auto *r = zm(key);
  // Two reason bits at once, 8 + 512 = 520, must come out as the two lowest flags, 1 + 2 = 3.
  r->reasonIs(MrouteFailureReason((1u << 3) | (1u << 9)));
  r->doUpdateFlags();
  EXPECT_EQ(status(key)->hwFlags().value(), 3);
  EXPECT_EQ(r->routeProgrammed(), ProgrammingStatus::notProgrammed);
  r->reasonIs(MrouteFailureReason(MrouteFailureReason::blocked));
  r->doUpdateFlags();
  EXPECT_EQ(status(key)->hwFlags().value(), 0);  // bits 24 and above set no flag
}

TEST_F(AsyncStatus, NoAcceptingVlanShowsNoInterfaceAndPollTimesFollowTheFirstChip) {
  route(key, 0, {1}, "red", 5);
  completeAll();
  EXPECT_TRUE(status(key)->acceptingIntfId().isEmpty());
  EXPECT_EQ(zm(key)->routeProgrammed(), ProgrammingStatus::programmed);

  auto rs = status(key);
  // Poll times are brought in line with the first chip's fastdrop VLANs. The status starts with
  // Vlan20 and Vlan30, the chip has 10 and 20: Vlan30 is dropped, Vlan10 is added, and Vlan20
  // keeps its time of 1.0 instead of being stamped afresh.
  rs->fastdropLastPollTimeIs("Vlan20", 1.0);
  rs->fastdropLastPollTimeIs("Vlan30", 1.0);
  auto *ci = zm(key)->chipInfo(0);
  ci->fastdropIs(10);
  ci->fastdropIs(20);
  zm(key)->doUpdateStatus();
  EXPECT_FALSE(rs->fastdropLastPollTimeHas("Vlan30"));
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan10"));
  EXPECT_EQ(rs->fastdropLastPollTime("Vlan20"), 1.0);
}

}  // namespace
}  // namespace AsyncTest
