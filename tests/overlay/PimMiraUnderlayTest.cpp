// The PIM underlay change marker: when a VXLAN multicast tunnel counts as changed (the hardware
// revision gate) and what it marks then (the VLANs flooding to the group, the overlay VLAN groups
// mapped onto it, or the group's IP tunnel).

#include <functional>

#include "OverlayFixture.h"
#include "overlay/PimMiraUnderlaySm.h"
#include "state/tunnel/VxlanTunnelDirs.h"

namespace {

using namespace OverlayTest;
using Fanorel::PimMiraUnderlaySm;
using Fanorel::VxlanMcastTunnelToRevision;
using Multicast::Tunnel::TunnelId;
using Routing::Multicast::OverlayVlanGroup;
using Routing::Multicast::TunnelType;
using Routing::Multicast::UnderlayRoute;

char const *const group = "239.1.1.1";
char const *const vtep = "10.0.0.1";

// Marks are compared as an ordered list, so both the order and the repeated multicast pair count:
// one flooding VLAN with a proxy entry yields exactly these five lines.
Lines const proxyMarks{"route vlanFloodset(10)", "route multicastFloodset(10)", "route multicastV6Floodset(10)",
                       "route multicastFloodset(10)", "route multicastV6Floodset(10)"};

// Takes `a` by value, so extending the shared `proxyMarks` leaves the constant itself unchanged.
Lines plus(Lines a, Lines const &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PimMiraUnderlay : public OverlayTest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::OverlayTest::SetUp();
    dirs->tunnelStatusDirIs(dir);
    // Must stay equal to `vtep`, which key() uses as the source address of the underlay routes.
    enabled->vtepAddrV4Is(Nivo::IpAddr("10.0.0.1"));
  }

 public:
  // Hands over whatever `local` and `proxy` point to at the time of the call, so a test that
  // replaces them must do so first. Public, like the members below, because the case lambdas reach
  // them through a PimMiraUnderlay reference.
  Vorn::Ptr<PimMiraUnderlaySm> start() {
    return PimMiraUnderlaySm::PimMiraUnderlaySmIs(dirs, enabled, revisions, local, proxy, changeSet);
  }
  static UnderlayRoute key(std::uint8_t trailing = 1) {
    return UnderlayRoute(0, addr(vtep), addr(group), TunnelType::none, trailing);
  }
  void floods(unsigned vlan) { local->floodGroupToVlanIs(key())->vlanIs(vid(vlan)); }
  void proxied(unsigned vlan) { proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(vlan))); }
  // The hardware revision is entered under the group address alone, while the tunnel status is
  // entered under the TunnelId.
  void revision(std::uint32_t r) { revisions->tunnelToRevisionIs(VxlanMcastTunnelToRevision(addr(group), r)); }
  static TunnelId tunnel() { return TunnelId::fromVxlanMcast(addr(group)); }

  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> dirs = Vorn::make<Multicast::Tunnel::StatusDirColl>();
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelStatusDir> dir =
      Vorn::make<Multicast::Vxlan::VxlanMcastTunnelStatusDir>("vxlanMcast");
  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
  Vorn::Ptr<Fanorel::VxlanMcastTunnelToRevisionColl> revisions = Vorn::make<Fanorel::VxlanMcastTunnelToRevisionColl>();
  Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupLocalStatus> local =
      Vorn::make<Routing::Multicast::IpTunnelVlanGroupLocalStatus>();
  Vorn::Ptr<Irb::Multicast::IgmpProxyStatus> proxy = Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy");
};

TEST_F(PimMiraUnderlay, TheHardwareRevisionGate) {
  struct Case {
    char const *name;
    bool usedForVersionUpdate;
    int statusVersion;  // -1: no status
    int hwRevision;     // -1: no revision entry
    TunnelId id;
    bool marks;
  };
  // Same address as tunnel() but a different kind, so only the kind can make the machine turn it
  // away.
  TunnelId const other = TunnelId::fromVxlanIR(addr(group));
  std::vector<Case> const cases{
      {"revisions not used, no status, no revision", false, -1, -1, tunnel(), true},
      {"no tunnel status", true, -1, 7, tunnel(), false},
      {"no hardware revision", true, 7, -1, tunnel(), false},
      {"hardware behind", true, 7, 6, tunnel(), false},
      {"hardware caught up", true, 7, 7, tunnel(), true},
      {"revision 0 of the tunnel's own address", true, 0, 0, tunnel(), true},
      {"another tunnel kind", false, 7, 7, other, false},
  };
  floods(10);
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    revisions->usedForVersionUpdateIs(c.usedForVersionUpdate);
    // Both inputs are cleared for each row. Otherwise the revision 7 set by "no tunnel status"
    // would survive into "no hardware revision", match its version 7 and mark.
    dir->tunnelStatusDel(tunnel());
    revisions->tunnelToRevisionDelAll();
    if (c.statusVersion >= 0) dir->tunnelStatusIs(tunnel())->versionIs(static_cast<std::uint64_t>(c.statusVersion));
    if (c.hwRevision >= 0) revision(static_cast<std::uint32_t>(c.hwRevision));
    auto sm = start();
    // Starting can already mark a tunnel that has caught up; those marks are discarded so that
    // only the direct call below is measured.
    marks->take();
    std::uint64_t const drops = sm->drops();
    // Called directly because rows without a status, or with the other tunnel kind, have no
    // directory entry whose change could trigger it.
    sm->handleVersion(c.id);
    EXPECT_EQ(marks->take(), c.marks ? Lines{"vlanIpTunnel 10 239.1.1.1"} : Lines{});
    // An id of another kind is counted as a drop; a tunnel held back by the gate is not, though
    // neither leaves a mark.
    EXPECT_EQ(sm->drops() - drops, c.id == other ? 1u : 0u);
  }
}

TEST_F(PimMiraUnderlay, WhatAChangedTunnelMarks) {
  struct Case {
    char const *name;
    std::function<void(PimMiraUnderlay &)> setup;
    Lines expected;
  };
  // No case sets a hardware revision, so the marks expected here depend on usedForVersionUpdate
  // being off from the start. An empty flood entry still counts as found: it suppresses the
  // "ipTunnel" fallback that a group in neither map gets.
  std::vector<Case> const cases{
      {"a flooding VLAN with a proxy entry: its flood and unknown-multicast routes",
       [](PimMiraUnderlay &t) {
         t.floods(10);
         t.proxied(10);
       },
       proxyMarks},
      {"a flooding VLAN without one: its IP tunnel", [](PimMiraUnderlay &t) { t.floods(10); },
       {"vlanIpTunnel 10 239.1.1.1"}},
      {"a flood entry without VLANs and no overlay group: nothing",
       [](PimMiraUnderlay &t) { t.local->floodGroupToVlanIs(key()); }, {}},
      {"in neither map: the group's IP tunnel", [](PimMiraUnderlay &) {}, {"ipTunnel 239.1.1.1"}},
      {"an overlay group only under trailing field 0",
       [](PimMiraUnderlay &t) {
         t.local->multicastGroupToVlanGroupIs(key(0))->vlanGroupIs(OverlayVlanGroup(vid(20), addr("225.0.0.1")));
       },
       {"vlanIpTunnel 20 239.1.1.1"}},
      {"both maps: both sets of marks, no IP tunnel mark",
       [](PimMiraUnderlay &t) {
         t.floods(10);
         t.proxied(10);
         t.local->multicastGroupToVlanGroupIs(key())->vlanGroupIs(OverlayVlanGroup(vid(20), addr("225.0.0.1")));
         t.local->multicastGroupToVlanGroupIs(key())->vlanGroupIs(OverlayVlanGroup(vid(21), addr("225.0.0.2")));
       },
       plus(proxyMarks, {"vlanIpTunnel 20 239.1.1.1", "vlanIpTunnel 21 239.1.1.1"})},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh maps per case, replaced before setup fills them and start() passes them on. With the
    // old ones, VLAN 10's proxy entry from the first case would turn the second case's IP tunnel
    // mark into flood routes.
    local = Vorn::make<Routing::Multicast::IpTunnelVlanGroupLocalStatus>();
    proxy = Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy");
    c.setup(*this);
    auto sm = start();
    auto status = dir->tunnelStatusIs(tunnel());  // added: handled
    EXPECT_EQ(marks->take(), c.expected);
    // A version change repeats the full set of marks, not just a difference from those made on
    // adding.
    status->versionIs(status->version() + 1);
    EXPECT_EQ(marks->take(), c.expected);
    // Lets the next case add the status anew instead of finding it present. The recorder is
    // shared, so a mark made on removal would show up in that next case.
    dir->tunnelStatusDel(tunnel());
  }
}

TEST_F(PimMiraUnderlay, AVersionMarksOnceTheHardwareRevisionReachesIt) {
  floods(10);
  revisions->usedForVersionUpdateIs(true);
  auto status = dir->tunnelStatusIs(tunnel());
  status->versionIs(7);
  revision(7);
  auto sm = start();
  EXPECT_EQ(marks->take(), Lines{"vlanIpTunnel 10 239.1.1.1"});  // already caught up at start
  // Version 8 is ahead of hardware revision 7, and then of 6, so neither step marks; revision 8
  // then releases a single mark.
  status->versionIs(8);
  revision(6);
  EXPECT_EQ(marks->take(), Lines{});
  revision(8);
  EXPECT_EQ(marks->take(), Lines{"vlanIpTunnel 10 239.1.1.1"});
  revisions->usedForVersionUpdateIs(false);  // alone: nothing
  EXPECT_EQ(marks->take(), Lines{});
  // The hardware revision is still 8, behind version 9, yet this marks because the gate is now
  // off.
  status->versionIs(9);  // every change marks now
  EXPECT_EQ(marks->take(), Lines{"vlanIpTunnel 10 239.1.1.1"});
  // With the gate off, version 10 would mark on its own, so the empty result below shows that the
  // machine has stopped listening.
  sm->hasNotificationActiveIs(false);
  status->versionIs(10);
  revision(10);
  EXPECT_EQ(marks->take(), Lines{});
}

TEST_F(PimMiraUnderlay, EveryInputIsRequired) {
  // The refusal comes from the factory itself, before any tunnel is handled; here the proxy status
  // is the null input.
  EXPECT_THROW(PimMiraUnderlaySm::PimMiraUnderlaySmIs(dirs, enabled, revisions, local, nullptr, changeSet),
               Zel::NullArgumentException);
}

}  // namespace
