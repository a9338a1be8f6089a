// The BUM VTEP counter: counts derived from the VLANs that list each VTEP through joins, leaves,
// flood-set removal and replacement, the deletion of a BUM configuration at 0, the marks of each
// change, the start's deletions, the tunnel statuses, teardown and corrupted reads.

#include <string>
#include <vector>

#include "changes/MiraGlueService.h"
#include "overlay/MiraBumVtepSm.h"
#include "tests/overlay/OverlayFixture.h"

namespace {

using Bridging::VlanId;
using Fanorel::MiraBumVtepSm;
using Multicast::Tunnel::TunnelId;
using Nivo::IpGenAddr;
using ::OverlayTest::KeyRecorder;
using Routing::Multicast::Evpn::OismFloodSet;
using Routing::Multicast::Evpn::OismVlanFloodSet;

IpGenAddr ip(char const *a) { return IpGenAddr(a); }
TunnelId bum(char const *a) { return TunnelId::fromVxlanBum(ip(a)); }

// The marks a change set received, as "vlan <id>" and "tunnel <address>" lines; a tunnel mark
// also notes whether the VTEP's BUM configuration was still there.
struct ConfigMarks : Fanorel::DirtyChangeHandler {
  ConfigMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs, Multicast::Vxlan::VxlanBumTunnelConfigDir const *dir)
      : DirtyChangeHandler(cs), dir_(dir) {
    hasNotificationActiveIs(true);
  }
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { seen.push_back(fmt::format("vlan {}", v.value())); }
  void handleIpTunnelDirty(IpGenAddr const &a) override {
    bool const config = dir_ && dir_->tunnelConfigHas(TunnelId::fromVxlanBum(a));
    seen.push_back(fmt::format("tunnel {}{}", a.stringValue(), config ? "" : " (no config)"));
  }
  std::vector<std::string> take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;
  Multicast::Vxlan::VxlanBumTunnelConfigDir const *dir_;
};
using Lines = std::vector<std::string>;

class BumVtepCountTest : public OverlayTest::OverlayTest {
 protected:
  void TearDown() override {
    if (sm) sm->hasNotificationActiveIs(false);
    sm = nullptr;
    OverlayTest::OverlayTest::TearDown();
  }
  Vorn::Ptr<MiraBumVtepSm> start() { return MiraBumVtepSm::MiraBumVtepSmIs(changeSet, configDir, statusDir, table); }
  Vorn::Ptr<OismVlanFloodSet> fs(unsigned vlan) { return table->floodSetIs(VlanId(vlan)); }
  void config(char const *vtep) { configDir->tunnelConfigIs(bum(vtep)); }
  bool hasConfig(char const *vtep) const { return configDir->tunnelConfigHas(bum(vtep)); }
  std::uint32_t count(char const *vtep) const { return sm->refCount(ip(vtep)); }

  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> configDir =
      Vorn::make<Multicast::Vxlan::VxlanBumTunnelConfigDir>("bumConfig");
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelStatusDir> statusDir =
      Vorn::make<Multicast::Vxlan::VxlanBumTunnelStatusDir>("bumStatus");
  Vorn::Ptr<OismFloodSet> table = Vorn::make<OismFloodSet>("oismFloodSet");
  Vorn::Ptr<ConfigMarks> configMarks = Vorn::make<ConfigMarks>(changeSet, configDir.get());
  Vorn::Ptr<MiraBumVtepSm> sm;
};

TEST_F(BumVtepCountTest, AVtepLeavingOneVlanThenTheOtherLosesItsConfigurationAtTheLast) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  fs(20)->vtepIs(ip("10.0.0.1"));
  config("10.0.0.1");
  sm = start();
  EXPECT_EQ(count("10.0.0.1"), 2u);
  EXPECT_EQ(configMarks->take(), (Lines{"vlan 10", "vlan 20"}));

  fs(10)->vtepDel(ip("10.0.0.1"));
  EXPECT_EQ(count("10.0.0.1"), 1u);
  EXPECT_TRUE(hasConfig("10.0.0.1"));
  EXPECT_EQ(configMarks->take(), Lines{"tunnel 10.0.0.1"});

  fs(20)->vtepDel(ip("10.0.0.1"));  // the deletion is settled before the mark
  EXPECT_FALSE(hasConfig("10.0.0.1"));
  EXPECT_EQ(sm->refCountCount(), 0u);
  EXPECT_EQ(configMarks->take(), Lines{"tunnel 10.0.0.1 (no config)"});

  fs(30)->vtepIs(ip("10.0.0.1"));  // joins again: counted, not recreated here
  EXPECT_EQ(count("10.0.0.1"), 1u);
  EXPECT_FALSE(hasConfig("10.0.0.1"));
  EXPECT_EQ(configMarks->take(), Lines{"vlan 30"});
}

TEST_F(BumVtepCountTest, AFloodSetAddedWithThreeVtepsCountsEachAndMarksItsVlanPerVtep) {
  sm = start();
  auto set = Vorn::make<OismVlanFloodSet>(VlanId(10));
  for (auto const *a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) set->vtepIs(ip(a));
  table->floodSetIs(VlanId(10), set);
  for (auto const *a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) EXPECT_EQ(count(a), 1u) << a;
  EXPECT_EQ(configMarks->take(), (Lines{"vlan 10", "vlan 10", "vlan 10"}));
}

// Removing a VLAN's flood set takes its VLAN out of every VTEP it listed (the counts follow); the
// VLAN is marked once and each VTEP that left it once.
TEST_F(BumVtepCountTest, RemovingAFloodSetUncountsItsVtepsAndReAddingCountsThemAgain) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  fs(10)->vtepIs(ip("10.0.0.2"));
  fs(20)->vtepIs(ip("10.0.0.2"));
  config("10.0.0.1");
  config("10.0.0.2");
  sm = start();
  configMarks->take();

  table->floodSetDel(VlanId(10));
  EXPECT_EQ(count("10.0.0.1"), 0u);
  EXPECT_FALSE(hasConfig("10.0.0.1"));
  EXPECT_EQ(count("10.0.0.2"), 1u);
  EXPECT_TRUE(hasConfig("10.0.0.2"));
  auto const lines = configMarks->take();
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "vlan 10"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tunnel 10.0.0.1 (no config)"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tunnel 10.0.0.2"), 1);

  fs(10)->vtepIs(ip("10.0.0.1"));
  EXPECT_EQ(count("10.0.0.1"), 1u);
  EXPECT_EQ(configMarks->take(), Lines{"vlan 10"});
}

// A replaced flood-set object is diffed against what the VLAN counted.
TEST_F(BumVtepCountTest, ARePointedFloodSetMovesTheCountsFromTheOldVtepsToTheNew) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  fs(10)->vtepIs(ip("10.0.0.2"));
  config("10.0.0.1");
  sm = start();
  configMarks->take();

  auto replacement = Vorn::make<OismVlanFloodSet>(VlanId(10));
  replacement->vtepIs(ip("10.0.0.2"));
  replacement->vtepIs(ip("10.0.0.3"));
  table->floodSetIs(VlanId(10), replacement);
  EXPECT_EQ(count("10.0.0.1"), 0u);
  EXPECT_FALSE(hasConfig("10.0.0.1"));
  EXPECT_EQ(count("10.0.0.2"), 1u);
  EXPECT_EQ(count("10.0.0.3"), 1u);
  EXPECT_EQ(configMarks->take(), (Lines{"tunnel 10.0.0.1 (no config)", "vlan 10"}));

  replacement->vtepDel(ip("10.0.0.3"));  // the reactor follows the new object
  EXPECT_EQ(count("10.0.0.3"), 0u);
}

// A pair that was never counted leaves no trace, and one counted twice counts once: no count
// goes below 0 or wraps.
TEST_F(BumVtepCountTest, RepeatedOrUnknownPairsChangeNoCount) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  sm = start();
  configMarks->take();
  sm->hasNotificationActiveIs(false);
  fs(10)->vtepIs(ip("10.0.0.9"));  // not seen
  sm->hasNotificationActiveIs(true);
  fs(10)->vtepDel(ip("10.0.0.9"));  // a removal of a pair never counted
  EXPECT_EQ(count("10.0.0.9"), 0u);
  EXPECT_EQ(sm->refCountColl().find(ip("10.0.0.9")), nullptr);

  sm->floodSet(VlanId(10))->handleVtep(ip("10.0.0.1"));  // a presence seen twice
  EXPECT_EQ(count("10.0.0.1"), 1u);
  EXPECT_TRUE(configMarks->take().empty());
}

TEST_F(BumVtepCountTest, AFloodSetFiledUnderAnotherVlanIsDroppedAndCounted) {
  sm = start();
  auto stray = Vorn::make<OismVlanFloodSet>(VlanId(20));
  stray->vtepIs(ip("10.0.0.1"));
  table->floodSetIs(VlanId(10), stray);
  EXPECT_EQ(sm->floodSetCount(), 0u);
  EXPECT_EQ(count("10.0.0.1"), 0u);
  EXPECT_EQ(sm->dropCount(), 1u);
  table->floodSetDel(VlanId(10));
  EXPECT_EQ(sm->floodSetCount(), 0u);
}

TEST_F(BumVtepCountTest, TheStartDeletesTheConfigurationsOfUnlistedVtepsOnly) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  config("10.0.0.1");
  config("10.0.0.2");
  sm = start();
  EXPECT_TRUE(sm->initialized());
  EXPECT_TRUE(hasConfig("10.0.0.1"));
  EXPECT_FALSE(hasConfig("10.0.0.2"));
  sm->hasNotificationActiveIs(false);
  sm = nullptr;

  // Without a configuration directory the counts are built and nothing is deleted.
  config("10.0.0.2");
  auto noDir = MiraBumVtepSm::MiraBumVtepSmIs(changeSet, nullptr, statusDir, table);
  EXPECT_TRUE(noDir->initialized());
  EXPECT_EQ(noDir->refCount(ip("10.0.0.1")), 1u);
  fs(10)->vtepDel(ip("10.0.0.1"));
  EXPECT_EQ(noDir->refCount(ip("10.0.0.1")), 0u);
  EXPECT_TRUE(hasConfig("10.0.0.1"));
  EXPECT_TRUE(hasConfig("10.0.0.2"));
  noDir->hasNotificationActiveIs(false);
}

TEST_F(BumVtepCountTest, TunnelStatusesMarkTheirTunnelWhenNewReplacedOrAtANewVersion) {
  statusDir->tunnelStatusIs(bum("10.0.0.1"));
  sm = start();
  EXPECT_EQ(configMarks->take(), Lines{"tunnel 10.0.0.1 (no config)"});

  auto s2 = statusDir->tunnelStatusIs(bum("10.0.0.2"));
  EXPECT_EQ(configMarks->take(), Lines{"tunnel 10.0.0.2 (no config)"});
  s2->versionIs(7);
  EXPECT_EQ(configMarks->take(), Lines{"tunnel 10.0.0.2 (no config)"});
  statusDir->tunnelStatusIs(Vorn::make<Multicast::Tunnel::Status>(bum("10.0.0.2")));  // replaced
  EXPECT_EQ(configMarks->take(), Lines{"tunnel 10.0.0.2 (no config)"});
  s2->versionIs(8);  // the old object is no longer watched
  statusDir->tunnelStatusDel(bum("10.0.0.2"));
  EXPECT_TRUE(configMarks->take().empty());

  statusDir->tunnelStatusIs(TunnelId::fromVxlanIR(ip("10.0.0.3")));  // another kind: dropped, counted
  EXPECT_TRUE(configMarks->take().empty());
  EXPECT_EQ(sm->dropCount(), 1u);
}

TEST_F(BumVtepCountTest, AnUnchangedCountNeitherRunsTheHandlerNorPublishes) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  config("10.0.0.1");
  sm = start();
  KeyRecorder<IpGenAddr> published(sm.get(), MiraBumVtepSm::attrRefCount_);
  sm->refCountIs(ip("10.0.0.1"), 1);
  EXPECT_TRUE(published.keys.empty());
  sm->refCountIs(ip("10.0.0.1"), 0);  // a new value runs the handler: 0 deletes the configuration
  EXPECT_FALSE(hasConfig("10.0.0.1"));
  EXPECT_FALSE(published.keys.empty());
}

TEST_F(BumVtepCountTest, TeardownMarksEveryVlanAndKeepsTheConfigurations) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  fs(20)->vtepIs(ip("10.0.0.1"));
  config("10.0.0.1");
  statusDir->tunnelStatusIs(bum("10.0.0.1"));
  sm = start();
  configMarks->take();
  sm->hasNotificationActiveIs(false);
  sm = nullptr;
  EXPECT_EQ(configMarks->take(), (Lines{"vlan 10", "vlan 20"}));
  EXPECT_TRUE(hasConfig("10.0.0.1"));
  fs(10)->vtepDel(ip("10.0.0.1"));  // nothing follows any more
  EXPECT_TRUE(configMarks->take().empty());
}

// An unreadable VTEP set changes no count, and the start deletes nothing until every flood set
// was read cleanly; the machine reads again a second later.
TEST_F(BumVtepCountTest, CorruptedReadsChangeNoCountAndHoldTheStartsDeletionsBack) {
  fs(10)->vtepIs(ip("10.0.0.1"));
  fs(20)->vtepIs(ip("10.0.0.2"));
  config("10.0.0.1");
  config("10.0.0.2");
  config("10.0.0.3");
  ZelSharedMem::CorruptionInjection inj;
  inj.onIterStart = true;
  fs(20)->vtepColl().corruptionInjectIs(inj);
  sm = start();
  EXPECT_TRUE(sm->reconcilePending());
  EXPECT_TRUE(hasConfig("10.0.0.2"));
  EXPECT_TRUE(hasConfig("10.0.0.3"));  // no deletion on an incomplete view
  EXPECT_EQ(count("10.0.0.1"), 1u);

  fs(20)->vtepColl().corruptionInjectIs({});
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_FALSE(sm->reconcilePending());
  EXPECT_EQ(count("10.0.0.2"), 1u);
  EXPECT_TRUE(hasConfig("10.0.0.2"));
  EXPECT_FALSE(hasConfig("10.0.0.3"));

  inj = {};
  inj.onLookup = true;
  fs(20)->vtepColl().corruptionInjectIs(inj);
  fs(20)->vtepDel(ip("10.0.0.2"));  // unreadable: the count stays
  EXPECT_EQ(count("10.0.0.2"), 1u);
  EXPECT_TRUE(hasConfig("10.0.0.2"));
  fs(20)->vtepColl().corruptionInjectIs({});
  Tumo::eventLoop().advanceTime(1.0);  // read again: the VTEP has left
  EXPECT_EQ(count("10.0.0.2"), 0u);
  EXPECT_FALSE(hasConfig("10.0.0.2"));
}

// On the process-wide change set, through the glue service's demultiplexers: a VTEP leaving its
// last flood set reaches every VRF change set as its underlay tunnel, which the route review
// recomputes.
TEST_F(BumVtepCountTest, TheLastLeaveReachesEveryVrfChangeSetAsAnUnderlayTunnel) {
  struct Tunnels : Fanorel::DirtyChangeHandler {
    using DirtyChangeHandler::DirtyChangeHandler;
    void handleIpTunnelDirty(IpGenAddr const &a) override { seen.push_back(a.stringValue()); }
    std::vector<std::string> seen;
  };
  auto mount = Fanorel::MiraMount::MiraMountIs();
  auto ls = Fanorel::LocalStatus::LocalStatusIs();
  ls->config()->intfVlanIdTableIs(Vorn::make<IntfVlanId::Table>("intfVlanIdTable"));
  mount->l3IntfStatusDirIs(Vorn::make<L3::Intf::StatusDir>("status"));
  std::vector<Vorn::Ptr<Tunnels>> vrfs;
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6}) {
    auto cs = Vorn::make<Fanorel::DirtyChangeSet>();
    ls->afStatus(af)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName("red"), cs);
    vrfs.push_back(Vorn::make<Tunnels>(cs));
    vrfs.back()->hasNotificationActiveIs(true);
  }
  auto glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  fs(10)->vtepIs(ip("10.0.0.1"));
  config("10.0.0.1");
  sm = MiraBumVtepSm::MiraBumVtepSmIs(ls->dirtyChangeSet(), configDir, statusDir, table);
  fs(10)->vtepDel(ip("10.0.0.1"));
  EXPECT_FALSE(hasConfig("10.0.0.1"));
  for (auto const &v : vrfs) EXPECT_EQ(v->seen, std::vector<std::string>{"10.0.0.1"});
  sm->hasNotificationActiveIs(false);
  sm = nullptr;
  glue = nullptr;
}

}  // namespace
