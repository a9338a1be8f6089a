// The tunnel mapping tracker: a VLAN entry marks its VLAN, an overlay route's mapping its overlay
// group (or the VLAN, for a route standing for any group).

#include "OverlayFixture.h"
#include "overlay/MiraEvpnTunnelMappingSm.h"

namespace {

using namespace OverlayTest;
using Fanorel::MiraEvpnTunnelMappingSm;
using Routing::Multicast::IpTunnelForwardingStatus;
using Routing::Multicast::IpTunnelMapping;
using Routing::Multicast::IpTunnelVlanForwardingStatus;
using Routing::Multicast::OverlayRoute;
using Routing::Multicast::UnderlayRoute;

OverlayRoute ov(char const *s, char const *g) { return OverlayRoute(addr(s), addr(g)); }
// The underlay source is fixed and the group varies, so a test can change a mapping's value while
// its overlay route, the key, stays the same.
IpTunnelMapping mapping(OverlayRoute const &r, char const *g) {
  return IpTunnelMapping(r, UnderlayRoute(addr("10.0.0.1"), addr(g)));
}

class EvpnTunnelMapping : public OverlayTest::OverlayTest {
 protected:
  // Both domains start through here and share one change set; the status passed in is what tells
  // their machines apart.
  Vorn::Ptr<MiraEvpnTunnelMappingSm> start(Vorn::PtrConst<IpTunnelForwardingStatus> const &s) {
    return MiraEvpnTunnelMappingSm::MiraEvpnTunnelMappingSmIs(s, changeSet);
  }
  Vorn::Ptr<IpTunnelForwardingStatus> local = Vorn::make<IpTunnelForwardingStatus>("local");
  Vorn::Ptr<IpTunnelForwardingStatus> remote = Vorn::make<IpTunnelForwardingStatus>("remote");
};

TEST_F(EvpnTunnelMapping, CreationMarksEveryVlanOnceAndNoGroup) {
  // This mapping is in place before the machine is made. The VLAN mark at creation covers it, so
  // no group mark is expected beside it.
  local->vlanStatusIs(vid(10))->overlayToUnderlayIs(ov("", "225.0.0.1"), mapping(ov("", "225.0.0.1"), "239.1.1.1"));
  local->vlanStatusIs(vid(20));
  auto sm = start(local);
  EXPECT_TRUE(sm->initialized());
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 20"}));
  EXPECT_EQ(sm->tunnelVlanFwdingStatus().size(), 2u);
}

TEST_F(EvpnTunnelMapping, VlanEntriesMarkTheVlanAndMappingsTheGroupOrTheVlan) {
  auto sm = start(local);
  auto entry = Vorn::make<IpTunnelVlanForwardingStatus>(vid(30));
  // Filled before the entry goes into the table, so the three mappings arrive together with their
  // VLAN.
  for (char const *g : {"225.0.0.1", "225.0.0.2", "225.0.0.3"}) entry->overlayToUnderlayIs(ov("", g), mapping(ov("", g), "239.1.1.1"));
  local->vlanStatusIs(entry);
  EXPECT_EQ(marks->take(), Lines{"vlan 30"});  // its overlay routes are covered by the VLAN mark
  // The route has a specific source, but the mark carries just the VLAN and the group.
  auto const sg = ov("10.9.9.9", "225.0.0.1");
  entry->overlayToUnderlayIs(sg, mapping(sg, "239.1.1.1"));   // added
  entry->overlayToUnderlayIs(sg, mapping(sg, "239.1.1.2"));   // changed
  entry->overlayToUnderlayDel(sg);                            // removed
  EXPECT_EQ(marks->take(), (Lines{"vlanGroupAddr 30 225.0.0.1", "vlanGroupAddr 30 225.0.0.1",
                                  "vlanGroupAddr 30 225.0.0.1"}));
  auto const any = ov("", "0.0.0.0");
  entry->overlayToUnderlayIs(any, mapping(any, "239.1.1.1"));
  EXPECT_EQ(marks->take(), Lines{"vlan 30"});
  auto replacement = Vorn::make<IpTunnelVlanForwardingStatus>(vid(30));
  local->vlanStatusIs(replacement);  // the reactor moves to the new entry
  // A change to the replaced entry must leave no mark. The two marks below come from the
  // replacement's arrival and from its own new mapping.
  entry->overlayToUnderlayDel(any);
  replacement->overlayToUnderlayIs(sg, mapping(sg, "239.1.1.1"));
  EXPECT_EQ(marks->take(), (Lines{"vlan 30", "vlanGroupAddr 30 225.0.0.1"}));
  local->vlanStatusDel(vid(30));
  EXPECT_EQ(marks->take(), Lines{"vlan 30"});
  // The reactor has to go with its VLAN, or it would go on following an entry the table has
  // dropped.
  EXPECT_EQ(sm->tunnelVlanFwdingStatus().size(), 0u);
}

TEST_F(EvpnTunnelMapping, BothDomainsMarkIntoOneChangeSet) {
  local->vlanStatusIs(vid(10));
  remote->vlanStatusIs(vid(10));
  auto l = start(local);
  auto r = start(remote);
  // Each machine marks for itself and the recorder does not merge them, so the same VLAN shows up
  // twice.
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 10"}));
}

TEST_F(EvpnTunnelMapping, AZombieKeepsItsReactorsButMarksNothing) {
  auto sm = start(local);
  // Set before the VLAN appears, so the reactor created for it afterwards has to take over the
  // zombie state from the machine.
  sm->zelDoZombieReactors(true);
  auto entry = local->vlanStatusIs(vid(40));
  entry->overlayToUnderlayIs(ov("", "225.0.0.1"), mapping(ov("", "225.0.0.1"), "239.1.1.1"));
  EXPECT_EQ(marks->take(), Lines{});
  ASSERT_NE(sm->tunnelVlanFwdingStatus(vid(40)), nullptr);
  EXPECT_TRUE(sm->tunnelVlanFwdingStatus(vid(40))->isZombie());
  sm->zelDoZombieReactors(false);
  // The reactor was kept and still follows the entry, so this removal is marked as soon as the
  // zombie state ends. The mapping added earlier is not marked after the fact.
  entry->overlayToUnderlayDel(ov("", "225.0.0.1"));
  EXPECT_EQ(marks->take(), Lines{"vlanGroupAddr 40 225.0.0.1"});
  EXPECT_THROW(sm->tunnelVlanFwdingStatusIs(nullptr), Zel::NullArgumentException);
}

}  // namespace
