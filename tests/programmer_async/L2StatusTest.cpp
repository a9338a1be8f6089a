/*
 * Checks the status objects that L2 programming publishes its results in, with no programmer or
 * chip involved. One L2Status holds an entry per VLAN, which in turn holds Ethernet groups and
 * multihome flood sets, and beside these an entry per multicast group. Accessors ending in Is
 * return the entry, created if need be, while the plain ones only look up. A Recorder listens on
 * one object, so the tests can require a notification for each real change and none otherwise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmer/async/L2Status.h"
#include "zel/Exception.h"
#include "zel/TextForm.h"

namespace Fanorel {
namespace {

using Key = Routing::Multicast::Fib::IpGenRouteKey;

class Recorder : public Zel::NotifieeConst {
 public:
  explicit Recorder(Zel::Notifier const *n) : Zel::NotifieeConst(n) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override { events.push_back(a->name); }
  // Names in order of arrival, repeats kept, so a needless notification shows up as an extra
  // element.
  std::vector<std::string> events;
};

TEST(L2StatusTest, EntriesStartWithTheirOwnDefaults) {
  auto l2 = l2StatusFactory("");
  EXPECT_EQ(l2->name(), "");
  auto v = l2->vlanStatusIs(Bridging::VlanId(10));
  EXPECT_EQ(v->vlanFloodsetStatus, ProgrammingStatus::notPresent);
  EXPECT_EQ(v->vxlanCoreSideFloodsetStatus, ProgrammingStatus::notPresent);
  EXPECT_EQ(v->defaultRouteStatus, ProgrammingStatus::notPresent);
  EXPECT_TRUE(v->empty());
  EXPECT_EQ(v->ethGroupIs(Nivo::EthAddr("01:00:5e:01:01:01"))->status, ProgrammingStatus::notProgrammed);
  EXPECT_EQ(v->evpnMultihomeFloodsetsIs(Nivo::IpGenAddr("1.1.1.1"))->status, ProgrammingStatus::notProgrammed);
  // Sub-entries count although neither is programmed yet.
  EXPECT_FALSE(v->empty());
  auto g = l2->mcastGroupStatusIs(Key::makeRouteKeyMcastGroup({}));
  EXPECT_EQ(g->status(), ProgrammingStatus::notPresent);
  EXPECT_EQ(g->multicastId(), 0u);
  EXPECT_FALSE(g->success());
}

TEST(L2StatusTest, CollectionsAreKeyedAndPublishOnlyOnChange) {
  auto l2 = L2Status::L2StatusIs("l2");
  Recorder rec(l2.get());
  auto v = l2->vlanStatusIs(Bridging::VlanId(10));
  EXPECT_EQ(l2->vlanStatusIs(Bridging::VlanId(10)), v) << "the same entry";
  EXPECT_EQ(l2->vlanStatus(Bridging::VlanId(10)), v);
  EXPECT_EQ(l2->vlanStatus(Bridging::VlanId(11)), nullptr) << "a lookup never creates";
  EXPECT_EQ(l2->vlanStatusDel(Bridging::VlanId(11)), nullptr);
  // Only the creation counts: asking again for the same entry, looking up, and deleting an absent
  // VLAN notify nobody.
  EXPECT_EQ(rec.events, std::vector<std::string>{"vlanStatus"});

  auto const gk = Key::makeRouteKeyMcastGroup({});
  EXPECT_EQ(l2->mcastGroupStatus(gk), nullptr);
  auto g = l2->mcastGroupStatusIs(gk);
  EXPECT_EQ(l2->mcastGroupStatusIs(gk), g);
  EXPECT_EQ(l2->vlanStatusDel(Bridging::VlanId(10)), v);
  l2->vlanStatusIs(Bridging::VlanId(20));
  l2->vlanStatusIs(Bridging::VlanId(30));
  rec.events.clear();
  l2->vlanStatusDelAll();
  l2->mcastGroupStatusDelAll();
  // One event for each entry removed: VLANs 20 and 30, then the group; VLAN 10 was deleted before.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"vlanStatus", "vlanStatus", "mcastGroupStatus"}));
}

TEST(L2StatusTest, GroupStatusSettersCompareFirstAndResponseIdWraps) {
  auto g = Vorn::make<McastGroupStatus>(Key::makeRouteKeyMcastGroup({}));
  Recorder rec(g.get());
  g->statusIs(ProgrammingStatus::notPresent);
  g->successIs(false);
  g->multicastIdIs(0);
  EXPECT_EQ(g->responseIdInc(0), 0u);
  EXPECT_TRUE(rec.events.empty()) << "setting current values notifies nobody";
  g->statusIs(ProgrammingStatus::programmed);
  g->hwFlagsIs(McastGroupStatus::HwFlags::noOifSet_);
  // The largest 32-bit value: one more wraps the counter to 0, and both steps count as changes.
  g->responseIdIs(4294967295u);
  EXPECT_EQ(g->responseIdInc(1), 0u);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"status", "hwFlags", "responseId", "responseId"}));
}

TEST(L2StatusTest, FlagSetsTakeTheirRangeAndTextForm) {
  EthGroup::HwFlags const both(3u);
  EXPECT_TRUE(both.noMacTable());
  EXPECT_TRUE(both.noIntfs());
  EXPECT_EQ(both.stringValue(), "Value('Fanorel::EthGroup::HwFlags', ** {'noMacTable': True, 'noIntfs': True})");
  // Two flags allow 0 to 3, so 4 is out of range; the multicast group's single flag allows 0 and
  // 1, so 2 is.
  EXPECT_THROW(EthGroup::HwFlags(4u), Zel::RangeException);
  EXPECT_THROW(McastGroupStatus::HwFlags(2u), Zel::RangeException);
  EXPECT_FALSE(static_cast<bool>(EthGroup::HwFlags()));
  EXPECT_TRUE(static_cast<bool>(VlanStatus::VlanFloodsetHwFlags(VlanStatus::VlanFloodsetHwFlags::unused_)));
  // A set with a single flag is written as a plain boolean, not in the Value form above.
  EXPECT_EQ(McastGroupStatus::HwFlags(1u).stringValue(), "True");

  std::string const text = "Value('Fanorel::VlanStatus::DefaultRouteHwFlags', ** {'noRoute': True, 'noIntfs': False})";
  Zel::CharRange r(text);
  EXPECT_EQ(VlanStatus::DefaultRouteHwFlags(r).value(), 1u);
  EXPECT_EQ(ProgrammingStatusInstance(3u), ProgrammingStatus::programmed);
  EXPECT_EQ(ProgrammingStatusInstance("inProgress"), ProgrammingStatus::inProgress);
}

}  // namespace
}  // namespace Fanorel
