// The GMP proxy tracker: every VLAN the proxy status holds at creation, and every change of a
// VLAN's entry, marks that VLAN.

#include "OverlayFixture.h"
#include "overlay/MiraEvpnProxySm.h"

namespace {

using namespace OverlayTest;
using Fanorel::MiraEvpnProxySm;
using Irb::Multicast::IgmpProxyVlan;

class EvpnProxy : public OverlayTest::OverlayTest {
 protected:
  // Made anew for each test, so a test starts with no proxy VLANs.
  Vorn::Ptr<Irb::Multicast::IgmpProxyStatus> proxy = Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy");
};

TEST_F(EvpnProxy, MarksTheVlansPresentAtCreationAndEveryChangeAfter) {
  proxy->igmpProxyVlanIs(IgmpProxyVlan(vid(10)));
  proxy->igmpProxyVlanIs(IgmpProxyVlan(vid(20)));
  auto sm = MiraEvpnProxySm::MiraEvpnProxySmIs(proxy, changeSet);
  Lines created = marks->take();
  // Sorted because the order of the pass at creation is not part of what is promised.
  std::sort(created.begin(), created.end());
  EXPECT_EQ(created, (Lines{"vlan 10", "vlan 20"}));
  proxy->igmpProxyVlanIs(IgmpProxyVlan(vid(30)));
  // The entry keeps its value, but the notification alone is enough for a mark, so adding,
  // notifying and deleting give three.
  proxy->igmpProxyVlanNotify(vid(30));  // changed in place
  proxy->igmpProxyVlanDel(vid(30));
  EXPECT_EQ(marks->take(), (Lines{"vlan 30", "vlan 30", "vlan 30"}));
  sm->hasNotificationActiveIs(false);
  proxy->igmpProxyVlanIs(IgmpProxyVlan(vid(40)));  // not replayed when switched back on
  sm->hasNotificationActiveIs(true);
  proxy->igmpProxyVlanDel(vid(20));
  EXPECT_EQ(marks->take(), Lines{"vlan 20"});
}

TEST_F(EvpnProxy, WithoutAProxyStatusAndOverAnEmptyOneNothingIsMarked) {
  auto none = MiraEvpnProxySm::MiraEvpnProxySmIs(nullptr, changeSet);
  // The status exists but holds no VLAN, so the pass at creation finds nothing to mark.
  auto empty = MiraEvpnProxySm::MiraEvpnProxySmIs(proxy, changeSet);
  EXPECT_EQ(marks->take(), Lines{});
}

TEST_F(EvpnProxy, ADamagedTableEndsTheFullPassKeepingWhatWasMarked) {
  for (unsigned v = 10; v < 15; ++v) proxy->igmpProxyVlanIs(IgmpProxyVlan(vid(v)));
  // Two advances succeed and the third fails. The pass has then visited three of the five VLANs,
  // hence three marks and one counted corruption; it ends there without undoing them.
  proxy->igmpProxyVlanColl().corruptionInjectIs(
      {.onLookup = false, .onIterStart = false, .onAdvanceAfter = 2u, .once = true});
  auto sm = MiraEvpnProxySm::MiraEvpnProxySmIs(proxy, changeSet);
  // Checks the number and not the names, which would depend on the table's order.
  EXPECT_EQ(marks->take().size(), 3u);
  EXPECT_EQ(proxy->igmpProxyVlanColl().corruptionCount(), 1u);
}

}  // namespace
