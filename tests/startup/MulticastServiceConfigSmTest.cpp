// The configuration state machine and the switch-driven configlets: which services run, in which
// order they start, and how they follow the configuration.
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "startup/MulticastServiceConfigSm.h"
#include "startup/SwitchConfiglets.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"

namespace StartupTest {
namespace {

using Nivo::AddressFamily;
using Strings = std::vector<std::string>;

// Drives a started root through its configuration object and checks which services exist
// afterwards. SetUp brings the root up with start() before it attaches the recorder, so the record
// begins after the mounts have completed. The tests set switches on config() and compare two
// views: started() gives the published history in order, services() the present collection in key
// order. Services appear once config().initializedIs(true) is called, so switches set earlier are
// evaluated together at that point, while later changes take effect at once.
class ConfigSmTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    start();
    rec = Vorn::make<Recorder>(root.get());
  }
  void TearDown() override {
    // The recorder watches the root through a raw pointer, so it goes before the base class
    // releases the root.
    rec = nullptr;
    StartupFixture::TearDown();
  }
  // The services started, in the order they were inserted.
  Strings started() const { return rec->keys("service"); }

  Vorn::Ptr<Recorder> rec;
};

TEST_F(ConfigSmTest, EverySwitchOnStartsTheServicesInConfigletOrder) {
  auto &c = config();
  // IPv6 is added first on purpose: the expected list still has ipv4 ahead of ipv6, so the order
  // does not come from the order of these calls.
  c.afIs(AddressFamily::ipv6);
  c.afIs(AddressFamily::ipv4);
  for (auto set : {&Fanorel::MiraConfig::l2EnabledIs, &Fanorel::MiraConfig::greMcastSupportedIs,
                   &Fanorel::MiraConfig::mplsTunnelSupportedIs, &Fanorel::MiraConfig::programmerSupportedIs})
    (c.*set)(true);
  // start() has already completed the mounts, so this entity comes too late for that look-up. The
  // second doMountsComplete repeats it, and must do so before the configuration is initialised for
  // "Vxlan" to be among the services.
  kem->entityIs<Vxlan::EnabledStatus>("vxlan/enabledStatus")->vtepAddrV4Is(Nivo::IpAddr(0x0a000001));
  root->doMountsComplete(Kordex::MountStatus::success, kem);  // the catalogue finds the enabled status
  c.initializedIs(true);
  EXPECT_EQ(started(), (Strings{"Vxlan", "Glue", "bridging", "greMcast", "MiraRoutingService::ipv4",
                                "MiraRoutingService::ipv6", "mpls", "programmer"}));
  auto const &sm = root->configSm();
  EXPECT_TRUE(sm->initialized());
  // Seven configlets give eight services, because the routing configlet builds one service for
  // each of the two families.
  EXPECT_EQ(sm->configletsCount(), 7u);
  // Each service carries its configlet's name and the root's catalogue and local state.
  for (auto const &[name, s] : root->serviceColl()) {
    EXPECT_EQ(s->mount(), root->mount()) << name;
    EXPECT_EQ(s->localStatus(), root->localStatus()) << name;
    EXPECT_TRUE(s->notificationActive()) << name;
  }
}

TEST_F(ConfigSmTest, WithEverySwitchOffOnlyGlueRuns) {
  config().initializedIs(true);
  // The history shows that no other service was inserted even briefly; the collection below shows
  // what is left now.
  EXPECT_EQ(started(), (Strings{"Glue"}));
  EXPECT_EQ(services(), (Strings{"Glue"}));
}

TEST_F(ConfigSmTest, InitializedAlreadyTrueWhenTheRootInitialisesStartsAtOnce) {
  // This drops the state machine, so the changes below have no observer. The machine created when
  // the root initialises again has to read the flag as it stands instead of waiting for a change.
  root->initializedIs(false);
  config().programmerSupportedIs(true);
  config().initializedIs(true);  // no state machine to see it
  EXPECT_EQ(root->serviceCount(), 0u);
  root->initializedIs(true);
  EXPECT_EQ(services(), (Strings{"Glue", "programmer"}));
}

TEST_F(ConfigSmTest, SwitchesStartAndStopTheirServicesAtRunTime) {
  config().initializedIs(true);
  struct Case {
    void (Fanorel::MiraConfig::*set)(bool const &);
    char const *service;
  };
  for (auto const &k : {Case{&Fanorel::MiraConfig::l2EnabledIs, "bridging"},
                        Case{&Fanorel::MiraConfig::greMcastSupportedIs, "greMcast"},
                        Case{&Fanorel::MiraConfig::mplsTunnelSupportedIs, "mpls"},
                        Case{&Fanorel::MiraConfig::programmerSupportedIs, "programmer"}}) {
    (config().*k.set)(true);
    // Holding the service keeps the object alive after its removal, so the loop can check that it
    // was switched off as well as taken out of the collection.
    auto const first = root->service(k.service);
    ASSERT_TRUE(first) << k.service;
    (config().*k.set)(true);  // unchanged: nothing published, nothing rebuilt
    EXPECT_EQ(root->service(k.service), first) << k.service;
    (config().*k.set)(false);
    EXPECT_FALSE(root->serviceHas(k.service)) << k.service;
    EXPECT_FALSE(first->notificationActive()) << k.service;
  }
  EXPECT_EQ(services(), (Strings{"Glue"}));
}

TEST_F(ConfigSmTest, RoutingServicesFollowTheFamilies) {
  config().afIs(AddressFamily::ipv6);
  config().initializedIs(true);
  EXPECT_EQ(services(), (Strings{"Glue", "MiraRoutingService::ipv6"}));
  config().afDel(AddressFamily::ipv6);
  EXPECT_EQ(services(), (Strings{"Glue"}));
  config().afIs(AddressFamily::ipv4);
  EXPECT_EQ(services(), (Strings{"Glue", "MiraRoutingService::ipv4"}));
  // Kept to compare identity: a rebuilt service would have the same name but be another object.
  auto const v4 = root->service("MiraRoutingService::ipv4");
  config().afIs(AddressFamily::ipv4);  // already there: publishes nothing
  EXPECT_EQ(root->service("MiraRoutingService::ipv4"), v4);
}

TEST_F(ConfigSmTest, InitializedOffRemovesEveryServiceThenOnRebuildsThemInOrder) {
  config().l2EnabledIs(true);
  config().initializedIs(true);
  // A service no configlet created goes too.
  root->serviceIs(Fanorel::MulticastService::MulticastServiceIs("foreign", root->mount(), root->localStatus()));
  auto const sm = root->configSm();
  // Holding the old service also keeps its address from being reused, so the inequality below
  // really means a new object.
  auto const bridging = root->service("bridging");
  config().initializedIs(false);
  EXPECT_EQ(root->serviceCount(), 0u);
  EXPECT_FALSE(sm->initialized());
  EXPECT_EQ(sm->configletsCount(), 0u);
  // Removals are published under "service" too, so without this clear started() would also list
  // the keys of the services just deleted.
  rec->seen.clear();
  config().initializedIs(true);
  EXPECT_EQ(started(), (Strings{"Glue", "bridging"}));
  EXPECT_NE(root->service("bridging"), bridging);  // fresh services
  // The state machine itself survives the off and on; its configlets and their services are what
  // get rebuilt.
  EXPECT_EQ(root->configSm(), sm);
}

TEST_F(ConfigSmTest, ForcedSecondEvaluationWhileRunningOnlyTraces) {
  config().initializedIs(true);
  std::vector<std::string> traces;
  Vorn::Platform::traceLevelIs("McastService::ConfigSm", 8);
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  auto const glue = root->service("Glue");
  // Called directly to evaluate again although the configuration has not changed. The first trace
  // marks the entry, the second the early return.
  root->configSm()->handleInitialized();
  // The sink captures a local vector by reference, so it is replaced before that vector goes out
  // of scope.
  Vorn::Platform::debugSinkIs({});
  Vorn::Platform::traceReset();
  EXPECT_EQ(root->service("Glue"), glue);
  EXPECT_EQ(traces,
            (Strings{"void Fanorel::MulticastServiceConfigSm::handleInitialized()",
                     "void Fanorel::MulticastServiceConfigSm::handleInitialized() Already initialized. Ignore."}));
}

TEST_F(ConfigSmTest, MplsConfigletOnlyWithOneOfItsToggles) {
  struct Case {
    bool refactor, oism, mpls;
  };
  // Either toggle is enough: with refactor on and oism off the configlet exists, and it is missing
  // when both are off.
  for (auto const &k :
       {Case{true, true, true}, Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
    // Going through false discards the configlets of the previous row, so the switch back to true
    // creates them under the new toggles. The MPLS switch stays on from the first row, which
    // leaves the toggles as the sole difference.
    config().initializedIs(false);
    Toggle::reset();
    Toggle::overrideIs("MvpnMiraRefactor", k.refactor);
    Toggle::overrideIs("OismMplsTunnel", k.oism);
    config().mplsTunnelSupportedIs(true);
    config().initializedIs(true);
    EXPECT_EQ(bool(root->configSm()->configlets("mpls")), k.mpls) << k.refactor << k.oism;
    EXPECT_EQ(root->serviceHas("mpls"), k.mpls) << k.refactor << k.oism;
  }
}

TEST_F(ConfigSmTest, DroppedStateMachineTakesItsConfigletsButLeavesTheServices) {
  config().l2EnabledIs(true);
  config().initializedIs(true);
  // The reference outlives the state machine, so the configlet can still be asked whether it was
  // retired.
  auto const bridgingConfiglet = root->configSm()->configlets("bridging");
  root->configSmDel();
  EXPECT_TRUE(bridgingConfiglet->isZombie());
  // The dropped configlet no longer follows its switch.
  config().l2EnabledIs(false);
  EXPECT_TRUE(root->serviceHas("bridging"));
  EXPECT_EQ(services(), (Strings{"Glue", "bridging"}));
}

TEST_F(ConfigSmTest, ConfigletsCollection) {
  config().initializedIs(true);
  auto const &sm = root->configSm();
  EXPECT_THROW(sm->configletsIs(nullptr), Zel::NullArgumentException);
  // The programmer switch is off here, yet its configlet exists: the switch governs the service,
  // not the configlet.
  auto const old = sm->configlets("programmer");
  auto const fresh = Fanorel::programmerConfigletFactory(root->mount(), root->localStatus(), root.get());
  // A configlet of the same name takes the place of the old one, which is retired rather than left
  // following its switch.
  sm->configletsIs(fresh);
  EXPECT_EQ(sm->configlets("programmer"), fresh);
  EXPECT_TRUE(old->isZombie());
  sm->configletsDel("programmer");
  EXPECT_TRUE(fresh->isZombie());
  EXPECT_EQ(sm->configletsCount(), 6u);  // the MPLS configlet exists: both toggles default on
}

}  // namespace
}  // namespace StartupTest
