// The routing package's machines that fill a family's local VLAN-group status: straight
// inversions of the VLAN-group status (flood groups) and of the forwarding status (mappings).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/iptunnel/IpTunnelGroupToVlanSm.h"
#include "pkg/iptunnel/IpTunnelUnderlayToOverlaySm.h"

namespace {

using namespace Routing::Multicast;

Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }
Bridging::VlanId vid(unsigned v) { return Bridging::VlanId(v); }
// The leading number is part of the route but not of the local key, so routes to one group with
// leading 7 and 8 meet in one local entry.
UnderlayRoute ul(char const *g, std::uint32_t leading = 7) {
  return UnderlayRoute(leading, addr("10.0.0.1"), addr(g), TunnelType::vxlan, 1);
}

// "group:vlan,vlan" per entry of the flood-group map.
std::vector<std::string> floods(IpTunnelVlanGroupLocalStatus const &s) {
  std::vector<std::string> out;
  for (auto const &[k, e] : s.floodGroupToVlan()) {
    std::string line = k.group.stringValue() + ":";
    // The line ends in a colon only before the first VLAN, so commas appear just between VLANs.
    for (auto const v : e->vlan()) line += (line.back() == ':' ? "" : ",") + v.stringValue();
    out.push_back(line);
  }
  return out;
}
std::vector<std::string> mcasts(IpTunnelVlanGroupLocalStatus const &s) {
  std::vector<std::string> out;
  for (auto const &[k, e] : s.multicastGroupToVlanGroup()) {
    std::string line = k.group.stringValue() + ":";
    for (auto const &g : e->vlanGroup())
      line += (line.back() == ':' ? "" : ",") + g.vlanId.stringValue() + "/" + g.group.stringValue();
    out.push_back(line);
  }
  return out;
}

TEST(IpTunnelGroupToVlanSm, KeepsTheVlansOfEveryFloodGroupUnderItsLocalKey) {
  auto status = Vorn::make<IpTunnelVlanGroupStatus>("groups");
  auto local = Vorn::make<IpTunnelVlanGroupLocalStatus>();
  status->vlanToFloodGroupIs(vid(10))->floodGroupIs(ul("239.1.1.1"));
  // VLAN 10 got its group before the machine was made, so the next check shows that it takes in
  // existing entries at its start and not only later changes.
  auto sm = IpTunnelGroupToVlanSm::IpTunnelGroupToVlanSmIs(status, local);
  EXPECT_EQ(floods(*local), std::vector<std::string>{"239.1.1.1:10"});
  EXPECT_TRUE(local->floodGroupToVlan(localStatusKey(ul("239.1.1.1"))));  // leading 0, tunnel type none
  status->vlanToFloodGroupIs(vid(20))->floodGroupIs(ul("239.1.1.1"));
  // VLAN 20 now holds two routes, leading 7 and 8, under one local key. It is listed once, and it
  // must stay until both routes are gone, so removing the first cannot simply drop the VLAN.
  status->vlanToFloodGroup(vid(20))->floodGroupIs(ul("239.1.1.1", 8));  // the same key once more
  status->vlanToFloodGroup(vid(10))->floodGroupIs(ul("239.1.1.2"));
  EXPECT_EQ(floods(*local), (std::vector<std::string>{"239.1.1.1:10,20", "239.1.1.2:10"}));
  status->vlanToFloodGroup(vid(20))->floodGroupDel(ul("239.1.1.1"));  // still there through the other
  EXPECT_EQ(floods(*local), (std::vector<std::string>{"239.1.1.1:10,20", "239.1.1.2:10"}));
  status->vlanToFloodGroupDel(vid(20));
  // The old entry of VLAN 10 goes away whole, with no delete for its two groups. The machine has
  // to withdraw both itself and drop the local entries left without a VLAN.
  status->vlanToFloodGroupIs(Vorn::make<VlanToFloodGroup>(vid(10)));  // replaced by an empty entry
  EXPECT_EQ(floods(*local), std::vector<std::string>{});
}

TEST(IpTunnelUnderlayToOverlaySm, KeepsTheOverlayGroupsMappedOntoEveryUnderlayRoute) {
  auto status = Vorn::make<IpTunnelForwardingStatus>("fwd");
  auto local = Vorn::make<IpTunnelVlanGroupLocalStatus>();
  // a has no source and b has one, but both name overlay group 225.0.0.1. The local entry holds
  // VLAN and group without the source, so the two give one element.
  OverlayRoute const a(Nivo::IpGenAddr(), addr("225.0.0.1")), b(addr("10.9.9.9"), addr("225.0.0.1"));
  status->vlanStatusIs(vid(10))->overlayToUnderlayIs(a, IpTunnelMapping(a, ul("239.1.1.1")));
  auto sm = IpTunnelUnderlayToOverlaySm::IpTunnelUnderlayToOverlaySmIs(status, local);
  EXPECT_EQ(mcasts(*local), std::vector<std::string>{"239.1.1.1:10/225.0.0.1"});
  status->vlanStatus(vid(10))->overlayToUnderlayIs(b, IpTunnelMapping(b, ul("239.1.1.1")));  // same overlay group
  status->vlanStatus(vid(10))->overlayToUnderlayIs(a, IpTunnelMapping(a, ul("239.1.1.2")));  // moved
  EXPECT_EQ(mcasts(*local), (std::vector<std::string>{"239.1.1.1:10/225.0.0.1", "239.1.1.2:10/225.0.0.1"}));
  // Removing the VLAN's status takes both mappings with it, without a delete for either route.
  status->vlanStatusDel(vid(10));
  EXPECT_EQ(mcasts(*local), std::vector<std::string>{});
}

}  // namespace
