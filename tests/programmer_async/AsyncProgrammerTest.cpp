// Root wiring and replacement, per-VRF programmers following their tables, and per-route state
// with its chip states.

#include <gtest/gtest.h>

#include "chip/SimAsyncSwitchChip.h"
#include "programmer/async/AsyncMrouteProgrammer.h"
#include "programmer/async/AsyncZelMroute.h"
#include "tumo/Clock.h"
#include "tumo/EventLoop.h"

namespace Fanorel {
namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;
using HwStatus = AsyncMrouteRootSm::HwStatus;
Key sg(char const *s, char const *g) { return Key(Nivo::IpGenAddr(s), Nivo::IpGenAddr(g)); }

struct Inputs {
  Vorn::PtrConst<Zel::Clock> clock = Zel::ActivityFacility::clock();
  Vorn::Ptr<AsyncFabric> fabric = AsyncFabric::AsyncFabricIs("fabric");
  Vorn::Ptr<MrouteTableColl> coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<HwStatus> mfib = Vorn::make<HwStatus>("status");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<MrouteReviewConfig> review = Vorn::make<MrouteReviewConfig>();
  Vorn::Ptr<AsyncMrouteRootSm::PimIntfStatus> pim = Vorn::make<AsyncMrouteRootSm::PimIntfStatus>("pim");
  Vorn::Ptr<Multicast::Group::Status> groups = Vorn::make<Multicast::Group::Status>("groups");
  Vorn::Ptr<SimAsyncSwitchChip> chip = Vorn::make<SimAsyncSwitchChip>("chip0", 0, false);

  Inputs() {
    Tumo::eventLoop().resetForTest();
    fabric->chipIs(chip);
  }
  // Passes the same eight held pointers each time, so a second call on one programmer gives back
  // the root it already has. A test that wants a rebuilt root has to call rootSmIs itself with at
  // least one input changed.
  Vorn::Ptr<AsyncMrouteRootSm> root(AsyncMrouteProgrammer &p) {
    return p.rootSmIs(clock, fabric, coll, mfib, ivt, review, pim, groups);
  }
  // Makes the table and the route if they are not there yet, otherwise updates them in place. The
  // version is set last because its change is what starts a pass on a running programmer: the
  // output set and accepting VLAN must already be in place by then. Calling again with an
  // unchanged version starts nothing, and version 0 stands for a route not computed yet.
  Vorn::Ptr<Mroute> route(char const *vrf, Key const &k, std::uint32_t version = 1) {
    auto r = coll->vrfMrouteTableIs(L3::VrfName(vrf))->mrouteIs(k);
    PortVlanSet pvs;
    pvs.portVlanIs(PortVlan(Nivo::IntfId("Ethernet1"), 100));
    r->oifSetIs(coll->getOifSet(pvs));
    r->acceptingVlanIdValueIs(10);
    r->versionIs(version);
    return r;
  }
};

TEST(AsyncRootSm, OneProgrammerAndStatusPerTableIncludingFloodset) {
  Inputs in;
  in.coll->vrfMrouteTableIs(L3::VrfName("red"));
  in.coll->vrfMrouteTableIs(L3::VrfName("blue"));
  // The flood-set table is given a name here, yet its programmer and status are found under the
  // empty VRF name. That is why two VRF tables give three programmers and the loop below includes
  // "".
  in.coll->l2FloodsetTableIs("MiraL2");
  auto p = asyncMrouteProgrammerFactory("p");
  auto root = in.root(*p);
  EXPECT_EQ(root->asyncMrouteSmColl().size(), 3u);
  for (char const *vrf : {"red", "blue", ""}) {
    EXPECT_TRUE(root->asyncMrouteSm(L3::VrfName(vrf))) << vrf;
    EXPECT_TRUE(in.mfib->vrfStatus(L3::VrfName(vrf))) << vrf;
  }
  EXPECT_EQ(in.root(*p), root);  // the same eight inputs: the same root

  // Tables are removed while the root is running, so both the programmer and the hardware status
  // of the VRF have to go in reaction to the table collection alone.
  in.coll->vrfMrouteTableDel(L3::VrfName("red"));
  EXPECT_FALSE(root->asyncMrouteSm(L3::VrfName("red")));
  EXPECT_FALSE(in.mfib->vrfStatus(L3::VrfName("red")));
  in.coll->l2FloodsetTableDel();
  EXPECT_FALSE(root->asyncMrouteSm(L3::VrfName()));
}

TEST(AsyncRootSm, ReconcilesOnlyWhenEveryVrfTableIsInitialized) {
  Inputs in;
  auto red = in.coll->vrfMrouteTableIs(L3::VrfName("red"));
  auto blue = in.coll->vrfMrouteTableIs(L3::VrfName("blue"));
  // Red is initialized before the root exists and blue only afterwards, so the root has to take in
  // the flag's present value as well as its later changes. The count stays 0 until blue completes
  // the pair.
  red->mroutesInitializedIs(true);
  in.coll->l2FloodsetTableIs("MiraL2");
  auto p = asyncMrouteProgrammerFactory("p");
  auto root = in.root(*p);
  auto *fl = root->asyncMrouteSm(L3::VrfName());
  EXPECT_EQ(fl->mfibReconciles(), 0u);
  in.coll->l2FloodsetTable()->mroutesInitializedIs(true);  // the flood-set flag takes no part
  EXPECT_EQ(fl->mfibReconciles(), 0u);
  blue->mroutesInitializedIs(true);
  // The flood-set programmer is in this collection too: its own flag does not hold reconciliation
  // back, but it reconciles together with the VRFs, and exactly once.
  for (auto const &[name, sm] : root->asyncMrouteSmColl()) EXPECT_EQ(sm->mfibReconciles(), 1u) << name;
}

TEST(AsyncRootSm, ReplacedTableGetsAFreshProgrammer) {
  Inputs in;
  in.route("red", sg("10.0.0.1", "239.1.1.1"));
  auto p = asyncMrouteProgrammerFactory("p");
  auto root = in.root(*p);
  EXPECT_TRUE(root->asyncMrouteSm(L3::VrfName("red")));
  auto fresh = Vorn::make<MrouteTable>(L3::VrfName("red"), Nivo::AddressFamily::ipv4);
  // The route goes into the new table before the table is handed over, so the fresh programmer can
  // only learn of it by reading the table when it is built, not from a later notification.
  fresh->mrouteIs(sg("10.0.0.2", "239.1.1.2"))->versionIs(1);
  EXPECT_NO_THROW(in.coll->vrfMrouteTableIs(fresh));
  // Looked up again rather than reusing an earlier pointer, since the programmer of the replaced
  // table does not live on. Both tables are named "red", so the check below compares table
  // addresses.
  auto *after = root->asyncMrouteSm(L3::VrfName("red"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mrouteTable(), fresh.get());
  EXPECT_TRUE(after->zelMroute(sg("10.0.0.2", "239.1.1.2")));
}

TEST(AsyncRootSm, RebuiltRootLeavesTheStatusTheNewOneHolds) {
  Inputs in;
  auto const k = sg("10.0.0.1", "239.1.1.1");
  in.route("red", k);
  auto p = asyncMrouteProgrammerFactory("p");
  // Only the address is kept, so the test does not itself hold the old root alive while it is
  // being replaced. It serves for comparison and must not be dereferenced after the next rootSmIs.
  auto old = in.root(*p).get();
  // A route entered by hand marks this status object. If tearing down the old root deleted the VRF
  // status, or the new root started from an empty one, the marker would be missing below.
  in.mfib->vrfStatus(L3::VrfName("red"))->routeIs(k);
  auto otherReview = Vorn::make<MrouteReviewConfig>();
  auto fresh = p->rootSmIs(in.clock, in.fabric, in.coll, in.mfib, in.ivt, otherReview, in.pim, in.groups);
  EXPECT_NE(fresh.get(), old);
  EXPECT_TRUE(in.mfib->vrfStatus(L3::VrfName("red"))->route(k));
  EXPECT_TRUE(fresh->asyncMrouteSm(L3::VrfName("red"))->zelMroute(k));
}

TEST(AsyncMrouteSm, RoutesPresentAtConstructionAreHandledOnce) {
  struct Case {
    MrouteReviewFreq freq;
    std::uint32_t passes;
    std::size_t blocked;
  };
  // With review enabled, the two routes of version 1 each start one pass and none is blocked. With
  // review disabled, they start no pass and both are recorded as blocked and failed. The third
  // route has programming state in either case, hence the size of 3.
  for (auto c :
       {Case{MrouteReviewFreq::mrouteReviewEnabled, 1, 0}, Case{MrouteReviewFreq::mrouteReviewDisabled, 0, 2}}) {
    Inputs in;
    in.review->reviewFreqIs(c.freq);
    in.route("red", sg("10.0.0.1", "239.1.1.1"));
    in.route("red", sg("10.0.0.2", "239.1.1.2"));
    in.route("red", sg("10.0.0.3", "239.1.1.3"), 0);  // not computed yet: no pass, not blocked
    auto p = asyncMrouteProgrammerFactory("p");
    // The pointer returned by root() is a temporary. The raw programmer pointer stays usable
    // because p keeps the root, so p has to outlive sm.
    auto *sm = in.root(*p)->asyncMrouteSm(L3::VrfName("red"));
    ASSERT_TRUE(sm);
    EXPECT_TRUE(sm->initialized());
    EXPECT_TRUE(sm->l2Status());
    EXPECT_TRUE(sm->reviewTimer());
    EXPECT_EQ(sm->zelMrouteColl().size(), 3u);
    EXPECT_EQ(sm->zelMroute(sg("10.0.0.1", "239.1.1.1"))->passesStarted(), c.passes);
    EXPECT_EQ(sm->blockedRoutes(), c.blocked);
    EXPECT_EQ(sm->failedMrouteColl().size(), c.blocked);
  }
}

TEST(AsyncMrouteSm, FollowsTableAndKeepsReplacedRouteProgrammed) {
  Inputs in;
  in.review->reviewFreqIs(MrouteReviewFreq::mrouteReviewEnabled);
  auto const k = sg("10.0.0.1", "239.1.1.1");
  in.route("red", k);
  auto p = asyncMrouteProgrammerFactory("p");
  auto *sm = in.root(*p)->asyncMrouteSm(L3::VrfName("red"));
  auto *zm = sm->zelMroute(k);
  ASSERT_EQ(zm->passesStarted(), 1u);
  // Copied by value, because the chip state it comes from is gone by the time the handle is used
  // to ask the chip whether the route was removed.
  RouteHandle const handle = zm->chipInfo(in.chip->index())->rpfRouteHandle();
  ASSERT_FALSE(handle.isNull());

  in.route("red", k)->noRpfIs(true);  // another attribute: no pass
  EXPECT_EQ(zm->passesStarted(), 1u);
  // A pass has two stages here, the output set and then the ingress route. Both have to succeed
  // before the route stops being in progress and version 2 can start a clean second pass.
  in.chip->doSetAllOifSetXacts(Tumo::XactResult::success);
  in.chip->doSetAllIngressXacts(Tumo::XactResult::success, false);
  EXPECT_FALSE(zm->inProgress());
  in.route("red", k, 2);
  EXPECT_EQ(zm->passesStarted(), 2u);

  auto table = in.coll->vrfMrouteTable(L3::VrfName("red"));
  // A different Mroute object under the same key, with the same output set and accepting VLAN. The
  // programming state must move over to the new object without a delete, since a delete followed
  // by an add would interrupt forwarding.
  auto replacement = Vorn::make<Mroute>(k);
  replacement->oifSetIs(in.coll->vrfMrouteTable(L3::VrfName("red"))->mroute(k)->oifSet());
  replacement->acceptingVlanIdValueIs(10);
  table->mrouteIs(replacement);
  EXPECT_EQ(sm->zelMroute(k), zm);
  EXPECT_EQ(zm->mroute(), replacement.get());
  EXPECT_EQ(zm->deletions(), 0u);
  EXPECT_TRUE(zm->chipInfo(in.chip->index()));

  // The programmer drops its reference when the route is deleted. This one keeps the state alive
  // so that its deletion count and emptied chip states can still be read; through zm alone that
  // would be a use after free.
  Vorn::Ptr<AsyncMrouteSm::ZelMroute> keep(zm);
  table->mrouteDel(k);
  EXPECT_FALSE(sm->zelMroute(k));
  EXPECT_EQ(keep->deletions(), 1u);
  EXPECT_TRUE(keep->chipInfoColl().empty());
  EXPECT_EQ(in.chip->inUseRouteHandle(handle), SimRouteHandle());  // the route left the chip
  EXPECT_FALSE(sm->failedMroute(k).mroute);
  EXPECT_THROW(sm->mrouteIs(nullptr), Zel::NullArgumentException);
}

TEST(AsyncZelMroute, SubRouteAndTransactionReactorsFollowTheChipState) {
  Inputs in;
  auto const k = sg("10.0.0.1", "239.1.1.1");
  in.route("red", k);
  auto p = asyncMrouteProgrammerFactory("p");
  auto *zm = in.root(*p)->asyncMrouteSm(L3::VrfName("red"))->zelMroute(k);
  // One state per chip, with the route kind fixed when it is made: asking again with the same kind
  // returns the same object, while another kind throws instead of changing the existing state.
  auto *ci = zm->chipInfoIs(in.chip, k.kind());
  EXPECT_EQ(zm->chipInfoIs(in.chip, k.kind()), ci);
  EXPECT_THROW(zm->chipInfoIs(in.chip, Routing::Multicast::Fib::RouteKeyType::vlanFloodset),
               Zel::ReinstantiationException);
  auto *nested = zm->nestedChipInfo(in.chip->index());

  // A transaction stored in the chip state gets a reactor; emptied, the reactor goes.
  auto pending = Vorn::make<Tumo::Xact>(2);
  ci->setIngressXactIs(pending);
  ASSERT_TRUE(nested->setIngressXact());
  EXPECT_EQ(nested->setIngressXact()->xact(), pending.get());
  ci->setIngressXactIs(nullptr);
  EXPECT_FALSE(nested->setIngressXact());

  // Sub-routes: one reactor per sub-route state, each with reactors on its transactions.
  auto n = ci->notifyIs(10);
  ASSERT_TRUE(nested->notify());
  EXPECT_EQ(nested->notify()->vlanInfo(), n.get());
  // The same transaction is stored in a second place on purpose: a reactor belongs to the slot
  // holding the transaction, not to the transaction itself.
  n->oifAllocXactIs(pending);
  ASSERT_TRUE(nested->notify()->oifAllocXact());
  n->routeHandleIs(RouteHandle(3));
  EXPECT_EQ(ci->notifyIs(10), n);  // same VLAN: the same state, handles kept
  // There is one notify state at a time. Asking for VLAN 11 replaces the state of VLAN 10, so
  // handle 3 is not carried over, the reactor now refers to the new state, and the reactor on the
  // old state's transaction has gone.
  auto other = ci->notifyIs(11);
  EXPECT_NE(other, n);
  EXPECT_TRUE(other->routeHandle().isNull());
  EXPECT_EQ(nested->notify()->vlanInfo(), other.get());
  EXPECT_FALSE(nested->notify()->oifAllocXact());
  ci->notifyDel();
  EXPECT_FALSE(nested->notify());

  // Fast-drop states are looked up by VLAN, unlike notify, so their reactors form a collection.
  // The rejected null below must leave that collection at its single entry.
  auto fd = ci->fastdropIs(20);
  ASSERT_TRUE(nested->fastdrop(20));
  EXPECT_THROW(nested->fastdropIs(nullptr), Zel::NullArgumentException);
  EXPECT_EQ(nested->fastdrop().size(), 1u);
  fd->setIngressXactIs(pending);
  EXPECT_TRUE(nested->fastdrop(20)->setIngressXact());
  ci->fastdropDel(20);
  EXPECT_FALSE(nested->fastdrop(20));
  ci->frrIs(30);
  ci->staticFastdropIs(40);
  EXPECT_TRUE(nested->frr());
  EXPECT_TRUE(nested->staticFastdrop());

  // The result tells whether there was a state to delete: index 99 belongs to no chip of this
  // test.
  EXPECT_FALSE(zm->chipInfoDel(99));
  EXPECT_TRUE(zm->chipInfoDel(in.chip->index()));
  EXPECT_FALSE(zm->chipInfo(in.chip->index()));
}

}  // namespace
}  // namespace Fanorel
