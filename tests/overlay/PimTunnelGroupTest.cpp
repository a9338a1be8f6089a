// The underlay groups a family's overlay uses: the road of one group through both domains, the
// group-by's counting, whole VLAN entries, reconciliation of a stale output, and the start run
// synchronously and in slices with input changes between them.

#include <fmt/format.h>

#include <map>
#include <random>
#include <set>

#include "OverlayFixture.h"
#include "overlay/PimTunnelGroupSm.h"

namespace {

using namespace OverlayTest;
using Fanorel::EncapGroupStatus;
using Fanorel::PimTunnelGroupSm;
using Irb::Multicast::Domain;
using Routing::Multicast::IpTunnelForwardingStatus;
using Routing::Multicast::IpTunnelMapping;
using Routing::Multicast::IpTunnelVlanForwardingStatus;
using Routing::Multicast::IpTunnelVlanGroupStatus;
using Routing::Multicast::OverlayRoute;
using Routing::Multicast::TunnelType;
using Routing::Multicast::UnderlayRoute;
using Groups = std::map<std::string, std::string>;

// Only source and group vary, so two calls with the same strings give equal values, and unflood()
// can find what flood() put in.
UnderlayRoute ul(char const *s, char const *g) { return UnderlayRoute(0, addr(s), addr(g), TunnelType::vxlan, 1); }
OverlayRoute ov(char const *s, char const *g) { return OverlayRoute(addr(s), addr(g)); }

// The groups each change of the output names, with the domain a reader finds ("-": removed).
struct Reader : Zel::NotifieeConst {
  // Notifications start in the constructor, so a Reader made after start() sees none of the
  // start's own writes.
  explicit Reader(EncapGroupStatus const *s) : Zel::NotifieeConst(s), status(s) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (a != EncapGroupStatus::attrGroup_) return;
    auto const &g = c.key<Nivo::IpGenAddr>();
    // The domain is read back from the status during the callback, so the line records what a
    // subscriber would find at that moment, with "-" for a group already gone.
    seen.push_back(g.stringValue() + "=" + (status->groupHas(g) ? Irb::Multicast::stringValue(status->group(g)) : "-"));
  }
  // Reading empties the list, so each expectation covers only the events since the previous
  // take().
  Lines take() { return std::exchange(seen, {}); }
  // A plain pointer: the status must outlive the Reader.
  EncapGroupStatus const *status;
  Lines seen;
};

Groups groupsOf(EncapGroupStatus const &s) {
  Groups out;
  for (auto const &[g, d] : s.groupColl()) out[g.stringValue()] = Irb::Multicast::stringValue(d);
  return out;
}

// Holds the four inputs (flood groups and overlay-to-underlay mappings, one pair per domain) and
// the output the machine fills from them. The static helpers edit one VLAN of one input. Tests
// compare groupsOf(), the output as strings, with literals or with expected(), which works out the
// answer from the inputs without the machine.
class PimTunnelGroup : public OverlayTest::OverlayTest {
 protected:
  // Passing another output lets two machines run over the same inputs without writing to the same
  // place.
  Vorn::Ptr<PimTunnelGroupSm> start(Quorx::SmControl const &c, Vorn::Ptr<EncapGroupStatus> const &o = nullptr) {
    return PimTunnelGroupSm::PimTunnelGroupSmIs(localGroups, localFwd, remoteGroups, remoteFwd, o ? o : out, c);
  }
  static void flood(IpTunnelVlanGroupStatus &s, unsigned vlan, UnderlayRoute const &u) {
    s.vlanToFloodGroupIs(vid(vlan))->floodGroupIs(u);
  }
  static void unflood(IpTunnelVlanGroupStatus &s, unsigned vlan, UnderlayRoute const &u) {
    // Looks the VLAN up rather than creating it, and leaves the VLAN's entry in place even when
    // its last flood group goes. Removing the entry itself is a different event, tested
    // separately.
    if (auto e = s.vlanToFloodGroup(vid(vlan))) e->floodGroupDel(u);
  }
  static void map(IpTunnelForwardingStatus &s, unsigned vlan, OverlayRoute const &r, UnderlayRoute const &u) {
    // The overlay route is both the key and a field of the mapping; here the two agree.
    s.vlanStatusIs(vid(vlan))->overlayToUnderlayIs(r, IpTunnelMapping(r, u));
  }
  static void unmap(IpTunnelForwardingStatus &s, unsigned vlan, OverlayRoute const &r) {
    if (auto e = s.vlanStatus(vid(vlan))) e->overlayToUnderlayDel(r);
  }
  // What the inputs give, computed directly.
  Groups expected() const {
    std::set<std::string> local, remote;
    // Sets are enough because only presence matters for the result: ten uses of a group and one
    // use give the same output.
    auto collect = [](IpTunnelVlanGroupStatus const &gs, IpTunnelForwardingStatus const &fs, std::set<std::string> &into) {
      for (auto const &[v, e] : gs.vlanToFloodGroup())
        for (auto const &u : e->floodGroup()) into.insert(u.group.stringValue());
      for (auto const &[v, e] : fs.vlanStatus())
        for (auto it = e->overlayToUnderlayColl().begin(); !it.atEnd(); ++it)
          into.insert(it->value.underlayRoute.group.stringValue());
    };
    collect(*localGroups, *localFwd, local);
    collect(*remoteGroups, *remoteFwd, remote);
    Groups out;
    // Remote goes in first so that local overwrites it: a group in both sets ends as "local".
    for (auto const &g : remote) out[g] = "remote";
    for (auto const &g : local) out[g] = "local";
    return out;
  }

  Vorn::Ptr<IpTunnelVlanGroupStatus> localGroups = Vorn::make<IpTunnelVlanGroupStatus>("localGroups");
  Vorn::Ptr<IpTunnelForwardingStatus> localFwd = Vorn::make<IpTunnelForwardingStatus>("localFwd");
  Vorn::Ptr<IpTunnelVlanGroupStatus> remoteGroups = Vorn::make<IpTunnelVlanGroupStatus>("remoteGroups");
  Vorn::Ptr<IpTunnelForwardingStatus> remoteFwd = Vorn::make<IpTunnelForwardingStatus>("remoteFwd");
  Vorn::Ptr<EncapGroupStatus> out = Vorn::make<EncapGroupStatus>();
};

TEST_F(PimTunnelGroup, OneGroupFromLocalToBothDomainsToRemoteToGone) {
  // Tracing has to be on for the conflict message to be counted below.
  traceOn("PimTunnelGroupSm", 0);
  auto sm = start(sync());
  ASSERT_TRUE(sm->ready());
  Reader r(out.get());
  std::string const conflict = "Conflict - both evpn domains have the same underlay group 239.1.1.1";

  flood(*localGroups, 10, ul("10.0.0.1", "239.1.1.1"));
  EXPECT_EQ(r.take(), Lines{"239.1.1.1=local"});
  map(*remoteFwd, 20, ov("", "225.0.0.1"), ul("10.0.0.9", "239.1.1.1"));
  EXPECT_EQ(r.take(), Lines{});  // the local domain wins: domain 1 kept, nothing published
  EXPECT_EQ(traced(conflict), 1u);
  map(*remoteFwd, 21, ov("", "225.0.0.2"), ul("10.0.0.9", "239.1.1.1"));
  EXPECT_EQ(traced(conflict), 2u);  // on every event that leaves both sets non-empty
  // One flood group on the local side; on the remote side the same underlay route counts twice,
  // once for VLAN 20 and once for VLAN 21.
  EXPECT_EQ(sm->groupByAttr0(addr("239.1.1.1")), 1u);
  EXPECT_EQ(sm->groupByAttr1(addr("239.1.1.1")), 2u);

  unflood(*localGroups, 10, ul("10.0.0.1", "239.1.1.1"));
  // The last local use going turns the group remote in one notification, with no removal in
  // between.
  EXPECT_EQ(r.take(), Lines{"239.1.1.1=remote"});
  unmap(*remoteFwd, 20, ov("", "225.0.0.1"));
  // The remote count falls from 2 to 1, which changes neither presence nor domain.
  EXPECT_EQ(r.take(), Lines{});
  unmap(*remoteFwd, 21, ov("", "225.0.0.2"));
  EXPECT_EQ(r.take(), Lines{"239.1.1.1=-"});
  EXPECT_EQ(sm->groupByAttr0Count() + sm->groupByAttr1Count(), 0u);  // no empty group entry is kept
}

TEST_F(PimTunnelGroup, AMappingMovingToAnotherGroupWritesTheNewOneFirst) {
  auto sm = start(sync());
  Reader r(out.get());
  map(*localFwd, 10, ov("", "225.0.0.1"), ul("10.0.0.1", "239.1.1.1"));
  map(*localFwd, 11, ov("", "225.0.0.1"), ul("10.0.0.1", "239.1.1.1"));
  EXPECT_EQ(r.take(), Lines{"239.1.1.1=local"});
  map(*localFwd, 10, ov("", "225.0.0.1"), ul("10.0.0.1", "239.1.1.2"));
  EXPECT_EQ(r.take(), Lines{"239.1.1.2=local"});  // VLAN 11 still uses g1
  map(*localFwd, 11, ov("", "225.0.0.1"), ul("10.0.0.1", "239.1.1.2"));
  EXPECT_EQ(r.take(), Lines{"239.1.1.1=-"});  // g2 already written; g1 loses its last element
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.2", "local"}}));
}

TEST_F(PimTunnelGroup, AChangedMappingGivingTheSameElementKeepsTheGroup) {
  auto sm = start(sync());
  Reader r(out.get());
  auto const route = ov("", "225.0.0.1");
  map(*localFwd, 10, route, ul("10.0.0.1", "239.1.1.1"));
  // Discards the event of the first mapping, so the empty lists expected below speak only for the
  // later changes.
  r.take();
  // Only the mapping's overlay field changes: old and new give one element.
  localFwd->vlanStatus(vid(10))->overlayToUnderlayIs(
      route, IpTunnelMapping(ov("10.1.1.1", "225.0.0.1"), ul("10.0.0.1", "239.1.1.1")));
  EXPECT_EQ(r.take(), Lines{});
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "local"}}));
  // Still 1: adding the new element and then withdrawing an equal old one would have left 0 and
  // removed the group.
  EXPECT_EQ(sm->groupByAttr0(addr("239.1.1.1")), 1u);
  // Another underlay source is another element: the new one in, the old one out, the group stays.
  localFwd->vlanStatus(vid(10))->overlayToUnderlayIs(route, IpTunnelMapping(route, ul("10.0.0.2", "239.1.1.1")));
  EXPECT_EQ(r.take(), Lines{});
  // The source is part of the element, so the count passes through a real exchange, one in and one
  // out, and ends at 1 again.
  EXPECT_EQ(sm->groupByAttr0(addr("239.1.1.1")), 1u);
}

TEST_F(PimTunnelGroup, UsesCountPerVlanOverlayRouteAndKind) {
  auto sm = start(sync());
  auto const u = ul("10.0.0.1", "239.1.1.1");
  flood(*localGroups, 10, u);
  flood(*localGroups, 20, u);
  map(*localFwd, 10, ov("", "225.0.0.1"), u);  // a mapping and a flood group of one VLAN: two elements
  // Three uses of one underlay route: flood groups in VLANs 10 and 20, and the mapping in VLAN 10.
  EXPECT_EQ(sm->groupByAttr0(addr("239.1.1.1")), 3u);
  unflood(*localGroups, 10, u);
  unflood(*localGroups, 20, u);
  // With both flood groups gone, the mapping alone keeps the group.
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "local"}}));
  unmap(*localFwd, 10, ov("", "225.0.0.1"));
  EXPECT_EQ(groupsOf(*out), Groups{});
}

TEST_F(PimTunnelGroup, AWholeVlanEntryComesAndGoesInOneEvent) {
  auto sm = start(sync());
  Reader r(out.get());
  // The entry is filled before it is attached, so the machine meets both mappings in one event
  // instead of one by one.
  auto entry = Vorn::make<IpTunnelVlanForwardingStatus>(vid(30));
  entry->overlayToUnderlayIs(ov("", "225.0.0.1"), IpTunnelMapping(ov("", "225.0.0.1"), ul("10.0.0.1", "239.1.1.1")));
  entry->overlayToUnderlayIs(ov("", "225.0.0.2"), IpTunnelMapping(ov("", "225.0.0.2"), ul("10.0.0.1", "239.1.1.2")));
  remoteFwd->vlanStatusIs(entry);
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "remote"}, {"239.1.1.2", "remote"}}));
  auto floods = Vorn::make<Routing::Multicast::VlanToFloodGroup>(vid(30));
  floods->floodGroupIs(ul("10.0.0.1", "239.1.1.2"));
  floods->floodGroupIs(ul("10.0.0.1", "239.1.1.3"));
  localGroups->vlanToFloodGroupIs(floods);
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "remote"}, {"239.1.1.2", "local"}, {"239.1.1.3", "local"}}));
  r.take();
  remoteFwd->vlanStatusDel(vid(30));  // every mapping of the VLAN withdrawn
  EXPECT_EQ(r.take(), Lines{"239.1.1.1=-"});
  localGroups->vlanToFloodGroupDel(vid(30));
  EXPECT_EQ(groupsOf(*out), Groups{});
}

TEST_F(PimTunnelGroup, AStaleOutputIsReconciledAfterBothPasses) {
  flood(*localGroups, 10, ul("10.0.0.1", "239.1.1.1"));
  map(*remoteFwd, 20, ov("", "225.0.0.1"), ul("10.0.0.9", "239.1.1.2"));
  out->groupIs(addr("239.1.1.1"), Domain::remote);  // in use, but with another domain
  out->groupIs(addr("239.9.9.9"), Domain::local);   // used by nobody
  // Yielding at every chance cuts the start into small slices, so the output can be inspected
  // between them.
  yieldAlways();
  auto sm = start(async());
  Groups const before = groupsOf(*out);
  // Nothing is written before the insertion scan, which follows both passes of all four inputs.
  while (sm->groupStatusGroupOutput()->reconciliationState() == PimTunnelGroupSm::Output::skipBoth) {
    ASSERT_EQ(groupsOf(*out), before);
    // If the loop ran dry with the output still held back, this fails the test instead of spinning
    // forever.
    ASSERT_FALSE(Tumo::eventLoop().idle());
    runOnce();
  }
  runUntilIdle();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "local"}, {"239.1.1.2", "remote"}}));
  EXPECT_EQ(scheduler->tasksNamed("PimTunnelGroupSm-groupStatusGroupOutputTask").size(), 0u);  // dropped when ready
}

TEST_F(PimTunnelGroup, ACorruptedMappingReadRemovesNoGroupUntilACleanRescan) {
  map(*localFwd, 10, ov("", "225.0.0.1"), ul("10.0.0.1", "239.1.1.1"));
  map(*localFwd, 10, ov("", "225.0.0.2"), ul("10.0.0.1", "239.1.1.2"));
  out->groupIs(addr("239.1.1.1"), Domain::local);
  out->groupIs(addr("239.1.1.2"), Domain::local);
  out->groupIs(addr("239.9.9.9"), Domain::local);  // stale
  // The start is asynchronous so that the damage can be injected after the first pass and before
  // the second has read the mappings.
  auto sm = start(async());
  while (!sm->initialScanDone()) runOnce();
  // The second pass of VLAN 10's mappings meets a damaged table.
  localFwd->vlanStatus(vid(10))->overlayToUnderlayColl().corruptionInjectIs(
      {.onLookup = false, .onIterStart = true, .onAdvanceAfter = std::nullopt, .once = true});
  runUntilIdle();
  EXPECT_FALSE(sm->ready());
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "local"}, {"239.1.1.2", "local"}, {"239.9.9.9", "local"}}));
  // The injection fires once, so the rescan that becomes due after the retry delay reads an intact
  // table.
  Tumo::eventLoop().advanceTime(Quorx::ScanLevel::corruptionRetryDelay);
  runUntilIdle();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "local"}, {"239.1.1.2", "local"}}));
}

TEST_F(PimTunnelGroup, AFloodGroupChangeTheMachineMissedIsCountedWhenItsVlanGoes) {
  flood(*localGroups, 10, ul("10.0.0.1", "239.1.1.1"));
  auto sm = start(sync());
  // With notifications off the next flood group reaches the input but not the machine, which goes
  // on counting only 239.1.1.1.
  sm->hasNotificationActiveIs(false);
  flood(*localGroups, 10, ul("10.0.0.1", "239.1.1.2"));  // never delivered
  sm->hasNotificationActiveIs(true);
  EXPECT_EQ(groupsOf(*out), (Groups{{"239.1.1.1", "local"}}));
  localGroups->vlanToFloodGroupDel(vid(10));  // no abort: counted, and every member withdrawn
  EXPECT_EQ(sm->dropCount(), 1u);
  EXPECT_EQ(groupsOf(*out), Groups{});
}

TEST_F(PimTunnelGroup, SynchronousAndSlicedStartsEndEqualWithChangesBetweenSlices) {
  // A fixed seed, so a failing sequence comes back when the same build is run again.
  std::mt19937 rng(36);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  // The ranges are small on purpose of collisions: 12 groups over 6 VLANs and 2 sources make
  // shared groups, domain conflicts and last-use removals frequent.
  auto group = [&] { return fmt::format("239.1.{}.{}", pick(2), pick(6)); };
  auto source = [&] { return fmt::format("10.0.0.{}", 1 + pick(2)); };
  auto overlay = [&] { return OverlayRoute(Nivo::IpGenAddr(), Nivo::IpGenAddr(fmt::format("225.0.0.{}", pick(4)))); };
  auto change = [&] {
    unsigned const vlan = 10 + pick(6);
    bool const remote = pick(2) == 1;
    auto &groups = remote ? *remoteGroups : *localGroups;
    auto &fwd = remote ? *remoteFwd : *localFwd;
    UnderlayRoute const u(0, Nivo::IpGenAddr(source()), Nivo::IpGenAddr(group()), TunnelType::vxlan, 1);
    switch (pick(6)) {
      case 0: flood(groups, vlan, u); break;
      case 1:
        // Takes an element that is present, since a randomly built route would seldom match one;
        // the check guards against a missing VLAN entry and an empty set.
        if (auto e = groups.vlanToFloodGroup(vid(vlan)); e && !e->floodGroup().empty())
          unflood(groups, vlan, *e->floodGroup().begin());
        break;
      case 2: map(fwd, vlan, overlay(), u); break;
      case 3: unmap(fwd, vlan, overlay()); break;
      case 4: groups.vlanToFloodGroupDel(vid(vlan)); break;  // a whole VLAN, maybe the one a scan stands on
      default: fwd.vlanStatusDel(vid(vlan)); break;
    }
  };
  // Fills the inputs before either machine starts, so the scans have something to walk.
  for (int i = 0; i < 60; ++i) change();
  auto const slicedOut = Vorn::make<EncapGroupStatus>();
  slicedOut->groupIs(addr("239.9.9.9"), Domain::remote);
  slicedOut->groupIs(addr("239.1.0.0"), Domain::remote);
  yieldAlways();
  auto sliced = start(async(), slicedOut);
  auto whole = start(sync());
  ASSERT_TRUE(whole->ready());
  int slices = 0;
  // One slice, then one input change, so changes land both ahead of and behind the point the scans
  // have reached.
  while (!sliced->ready()) {
    // A bound, so a start that does not converge fails instead of hanging.
    ASSERT_LT(++slices, 100000);
    runOnce();
    change();
    EXPECT_EQ(groupsOf(*out), expected());  // the synchronous machine follows every change
  }
  runUntilIdle();
  // Shows the start really was cut up; finishing in a few slices would have left the changes in
  // between untested.
  EXPECT_GT(slices, 10);
  EXPECT_EQ(groupsOf(*slicedOut), expected());
  EXPECT_EQ(groupsOf(*out), expected());
  for (int i = 0; i < 40; ++i) {
    change();
    // No loop run in between: once ready, the sliced machine writes within the change itself, just
    // as the synchronous one does.
    EXPECT_EQ(groupsOf(*slicedOut), groupsOf(*out));
  }
}

TEST_F(PimTunnelGroup, EveryInputIsRequired) {
  // Any of the inputs handed over by start() may be nulled this way, because it passes the
  // fixture's pointers on as they are.
  localFwd = nullptr;
  EXPECT_THROW(
      {
        try {
          // The inner try checks the text, which names the missing argument; the rethrow then lets
          // EXPECT_THROW check the type.
          start(sync());
        } catch (Zel::AssertionFailure const &e) {
          EXPECT_NE(std::string(e.what()).find("tunnelForwardingLocalDomainStatus() && \"Pointer SM args cannot be "
                                               "null unless they are marked Optional\""),
                    std::string::npos);
          throw;
        }
      },
      Zel::AssertionFailure);
}

}  // namespace
