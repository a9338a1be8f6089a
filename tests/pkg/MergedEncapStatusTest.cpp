// The merge of the three MVPN encapsulation statuses: per VRF and key, the first input holding the key wins.

#include <gtest/gtest.h>

#include "pkg/mvpn/MergedMcastTunnelEncapStatusSm.h"

using namespace Routing::Multicast;

namespace {
MvpnRouteKey rk(char const *g) { return MvpnRouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr(g)); }
MvpnEncapTunnel tree(char const *t) { return MvpnEncapTunnel(MulticastTreeId(t)); }
L3::VrfId vrf(int v) { return L3::VrfId(static_cast<std::uint32_t>(v)); }
}  // namespace

TEST(MergedEncapStatus, TheFirstInputHoldingAKeyWinsAndAVrfStaysWhileAnInputHoldsIt) {
  auto a = Vorn::make<MvpnTunnelEncapStatus>("a");
  auto b = Vorn::make<MvpnTunnelEncapStatus>("b");
  auto c = Vorn::make<MvpnTunnelEncapStatus>("c");
  auto out = Vorn::make<MvpnTunnelEncapStatus>("MergedTunnelEncapStatus");
  b->vrfStatusIs(vrf(1))->encapTunnelIs(rk("239.1.1.1"), tree("B"));  // before the machine
  // The argument order is the precedence: a before b before c. The value already in b must reach
  // the output without a further change.
  auto sm = MergedMcastTunnelEncapStatusSm::MergedMcastTunnelEncapStatusSmIs(a, b, c, out, Quorx::SmControl());
  auto value = [&](int v, char const *g) -> std::string {
    auto s = out->vrfStatus(vrf(v));
    // Gives "none" both for a missing VRF and for a missing key, which is why the presence of a
    // VRF is checked separately below.
    auto const *e = s ? s->lookupEncapTunnel(rk(g)) : nullptr;
    return e ? e->encapTunnel.stringValue() : "none";
  };
  EXPECT_EQ(value(1, "239.1.1.1"), "B");
  a->vrfStatusIs(vrf(1))->encapTunnelIs(rk("239.1.1.1"), tree("A"));
  EXPECT_EQ(value(1, "239.1.1.1"), "A");
  a->vrfStatus(vrf(1))->encapTunnelDel(rk("239.1.1.1"));
  EXPECT_EQ(value(1, "239.1.1.1"), "B") << "the next input's value comes back";
  // Input c holds only a per-interface tunnel for VRF 2, and that is enough for the VRF to appear
  // in the output.
  c->vrfStatusIs(vrf(2))->encapIntfTunnelIs(MvpnRouteIntfKey(rk("239.1.1.2"), Nivo::IntfId("Vlan10")),
                                            MvpnEncapIntfTunnel(MulticastTreeId("C")));
  ASSERT_TRUE(out->vrfStatusHas(vrf(2)));
  c->vrfStatusDel(vrf(2));
  EXPECT_FALSE(out->vrfStatusHas(vrf(2))) << "no input holds the VRF";
  // Only the key was deleted from a earlier, not its VRF 1. With b's gone, the output keeps an
  // empty VRF 1: present, but with no tunnel for the key.
  b->vrfStatusDel(vrf(1));
  EXPECT_TRUE(out->vrfStatusHas(vrf(1))) << "input a still holds VRF 1";
  EXPECT_EQ(value(1, "239.1.1.1"), "none");
  EXPECT_EQ(sm->in2(), b);
}
