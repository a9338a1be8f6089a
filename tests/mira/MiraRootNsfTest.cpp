// Non-stop forwarding: the VRFs' routing gate stays shut from the initialisation until every
// multicast-enabled VRF has its MFIBs back or the 900 s window on the shared clock has passed;
// one clock serves the windows of both families and every other timer independently.

#include "MiraRootFixture.h"

namespace MiraRootTest {
namespace {

using ReadyStatus = Routing::Multicast::Fib::ReadyStatus;

class NsfTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    localStatus->configIs()->nsfSupportedIs(true);
    status->routingAllowedIs(true);
    fullVrf("red");
  }
  // Builds the root, hands it the clock and the status inputs the test keeps, then initialises.
  void start(AddressFamily af = AddressFamily::ipv4) {
    build(af);
    root->nsfTimerIs(localStatus->clock());
    root->mcastEnabledStatusIs(enabled);
    root->mcastPimStatusIs(pim);
    if (sparse) root->mfibReadyStatusIs(sparse);
    if (stat) root->staticMfibReadyStatusIs(stat);
    if (bidir) root->bidirMfibReadyStatusIs(bidir);
    root->entityManagerIs(em);
  }
  bool nsfOpen() const { return !root->nsfMiraEnabledForAllVrfs(); }
  Tumo::EventLoop &loop() { return Tumo::eventLoop(); }

  Vorn::Ptr<Routing::Multicast::Fib::VrfEnabledStatus> enabled =
      Vorn::make<Routing::Multicast::Fib::VrfEnabledStatus>("enabled");
  Vorn::Ptr<Routing::Multicast::Pim::Status> pim = Vorn::make<Routing::Multicast::Pim::Status>("pim");
  Vorn::Ptr<ReadyStatus> sparse = Vorn::make<ReadyStatus>("sparsemode");
  Vorn::Ptr<ReadyStatus> stat = Vorn::make<ReadyStatus>("static");
  Vorn::Ptr<ReadyStatus> bidir = Vorn::make<ReadyStatus>("bidir");
};

TEST_F(NsfTest, WithoutNsfSupportTheInitialisationOpensTheGateAtOnce) {
  localStatus->config()->nsfSupportedIs(false);
  enabled->vrfIs(vrf("red"));
  start();
  EXPECT_FALSE(nsfOpen());
  EXPECT_EQ(root->nsfTimerTimeMin(), Zel::Clock::never);
  auto const red = root->mira(vrf("red"));
  ASSERT_TRUE(red);
  EXPECT_TRUE(red->nsfMiraEnabled());
  EXPECT_TRUE(red->l3Enabled());
}

TEST_F(NsfTest, TheWindowClosesAfterNineHundredSecondsOfTheSharedClock) {
  enabled->vrfIs(vrf("red"));
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 4);
  double const t0 = loop().now();
  start();
  ASSERT_TRUE(nsfOpen());
  EXPECT_EQ(root->nsfTimerTimeMin(), t0 + 900);
  EXPECT_EQ(ringTraced("NSF restart started"), 1u);
  auto const red = root->mira(vrf("red"));
  EXPECT_FALSE(red->nsfMiraEnabled());
  EXPECT_FALSE(red->l3Enabled()) << "routing stays disabled while the gate is shut";
  loop().advanceTime(899.9);
  EXPECT_TRUE(nsfOpen());
  loop().advanceTime(0.1);
  EXPECT_FALSE(nsfOpen());
  EXPECT_TRUE(red->nsfMiraEnabled());
  EXPECT_TRUE(red->l3Enabled());
  EXPECT_EQ(ringTraced("NSF restart finished"), 1u);
  // A VRF that comes later starts with the gate open.
  fullVrf("blue");
  EXPECT_TRUE(root->mira(vrf("blue"))->nsfMiraEnabled());
}

TEST_F(NsfTest, WithNoMulticastEnabledVrfTheWindowClosesAtOnce) {
  start();
  EXPECT_FALSE(nsfOpen());
  EXPECT_EQ(root->nsfTimerTimeMin(), Zel::Clock::never);
}

TEST_F(NsfTest, TheWindowClosesEarlyOnceEveryEnabledVrfIsReady) {
  fullVrf("blue");
  enabled->vrfIs(vrf("red"));
  enabled->vrfIs(vrf("blue"));
  pim->pimEnabledSparseModeVrfIs(vrf("blue"), true);
  stat->vrfReadyIs(vrf("red"), true);
  start();
  ASSERT_TRUE(nsfOpen());
  // Each step is one more ready status that a VRF needs; only the last one closes the window.
  struct Step {
    char const *what;
    std::function<void()> apply;
    bool open;
  };
  Step const steps[] = {
      {"blue's sparse-mode MFIB ready", [this] { sparse->vrfReadyIs(vrf("blue"), true); }, true},
      {"bidir turned on for red, which no evaluation follows", [this] { pim->pimEnabledBidirVrfIs(vrf("red"), true); },
       true},
      {"blue's static MFIB ready, which every VRF needs", [this] { stat->vrfReadyIs(vrf("blue"), false); }, true},
      {"red's bidir MFIB ready", [this] { bidir->vrfReadyIs(vrf("red"), true); }, true},
      {"blue's static MFIB really ready", [this] { stat->vrfReadyIs(vrf("blue"), true); }, false},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.what);
    s.apply();
    EXPECT_EQ(nsfOpen(), s.open);
  }
  EXPECT_EQ(root->nsfTimerTimeMin(), Zel::Clock::never);
  EXPECT_TRUE(root->mira(vrf("blue"))->nsfMiraEnabled());
  // The deadline that is no longer armed changes nothing.
  loop().advanceTime(1000);
  EXPECT_FALSE(nsfOpen());
}

// A status the mounts lack counts as not ready, and only where a VRF needs it.
TEST_F(NsfTest, AMissingReadyStatusOnlyHoldsTheVrfsThatNeedIt) {
  struct Case {
    char const *name;
    bool bidirVrf;
    bool statusArrives;
    bool openAfterInit;
    bool openAfterArrival;
  };
  for (Case const c : {Case{"no bidir VRF", false, false, false, false},
                       Case{"a bidir VRF, the timer closes", true, false, true, true},
                       Case{"a bidir VRF, the status arrives ready", true, true, true, false}}) {
    SCOPED_TRACE(c.name);
    traces.clear();
    Vorn::Platform::traceLevelIs("Mira::MiraRoot", 1);
    double const t0 = loop().now();
    enabled->vrfIs(vrf("red"));
    pim->pimEnabledBidirVrfIs(vrf("red"), c.bidirVrf);
    stat->vrfReadyIs(vrf("red"), true);
    bidir = nullptr;
    start();
    EXPECT_EQ(nsfOpen(), c.openAfterInit);
    if (c.statusArrives) {
      auto const late = Vorn::make<ReadyStatus>("bidir");
      late->vrfReadyIs(vrf("red"), true);
      root->bidirMfibReadyStatusIs(late);
    }
    EXPECT_EQ(nsfOpen(), c.openAfterArrival);
    if (c.openAfterArrival) {
      stat->vrfReadyIs(vrf("red"), false);
      stat->vrfReadyIs(vrf("red"), true);
      EXPECT_TRUE(nsfOpen());
      EXPECT_EQ(traced("no bidir MFIB ready status"), 1u) << "traced once";
      loop().advanceTime(t0 + 900 - loop().now());
      EXPECT_FALSE(nsfOpen());
    }
    root = nullptr;
  }
}

// Without a bidir ready status and without a bidirectional VRF, the window closes on whichever
// needed status becomes ready last, each through its own subscription. VRFs default and red are
// multicast-enabled, red runs sparse mode; each case starts with one need left open.
TEST_F(NsfTest, WithoutTheBidirStatusTheLastNeededStatusClosesTheWindow) {
  struct Case {
    char const *name;
    bool redSparseReady, defaultStaticReady;
    std::function<void()> last;
  };
  Case const cases[] = {
      {"red's sparse-mode MFIB", false, true, [this] { sparse->vrfReadyIs(vrf("red"), true); }},
      {"default's static MFIB", true, false, [this] { stat->vrfReadyIs(vrf("default"), true); }},
      {"red leaves sparse mode", false, true, [this] { pim->pimEnabledSparseModeVrfIs(vrf("red"), false); }},
      {"red no longer multicast-enabled", false, true, [this] { enabled->vrfDel(vrf("red")); }},
  };
  fullVrf("default");
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    enabled = Vorn::make<Routing::Multicast::Fib::VrfEnabledStatus>("enabled");
    pim = Vorn::make<Routing::Multicast::Pim::Status>("pim");
    sparse = Vorn::make<ReadyStatus>("sparsemode");
    stat = Vorn::make<ReadyStatus>("static");
    bidir = nullptr;
    enabled->vrfIs(vrf("default"));
    enabled->vrfIs(vrf("red"));
    pim->pimEnabledSparseModeVrfIs(vrf("red"), true);
    stat->vrfReadyIs(vrf("red"), true);
    if (c.redSparseReady) sparse->vrfReadyIs(vrf("red"), true);
    if (c.defaultStaticReady) stat->vrfReadyIs(vrf("default"), true);
    start();
    ASSERT_TRUE(nsfOpen());
    c.last();
    EXPECT_FALSE(nsfOpen());
    EXPECT_EQ(root->nsfTimerTimeMin(), Zel::Clock::never);
    EXPECT_TRUE(root->mira(vrf("red"))->nsfMiraEnabled());
    EXPECT_TRUE(root->mira(vrf("default"))->nsfMiraEnabled());
    root = nullptr;
  }
}

TEST_F(NsfTest, AnotherClockClosesTheWindow) {
  enabled->vrfIs(vrf("red"));
  start();
  ASSERT_TRUE(nsfOpen());
  root->nsfTimerIs(Vorn::make<Zel::Clock>());
  EXPECT_FALSE(nsfOpen());
}

// One clock, a deadline per reactor: closing the IPv4 window early disarms only its own reactor.
TEST_F(NsfTest, OneClockServesBothFamiliesAndOtherTimersIndependently) {
  class Timer : public Zel::Clock::NotifieeConst {
   public:
    using Zel::Clock::NotifieeConst::NotifieeConst;
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
      if (attr == Zel::Clock::attrTimeMin_) firedAt = Tumo::eventLoop().now();
    }
    double firedAt = 0;
  };
  double const t0 = loop().now();
  auto const fastdrop = Vorn::make<Timer>(localStatus->clock().get());
  fastdrop->notificationActiveIs(true);
  fastdrop->timeMinIs(t0 + 100);

  enabled->vrfIs(vrf("red"));
  start(AddressFamily::ipv4);
  auto const v4 = root;
  start(AddressFamily::ipv6);
  auto const v6 = root;
  ASSERT_TRUE(!v4->nsfMiraEnabledForAllVrfs() && !v6->nsfMiraEnabledForAllVrfs());
  EXPECT_EQ(v4->nsfTimer(), v6->nsfTimer());

  loop().advanceTime(10);
  v6->staticMfibReadyStatusDel();  // only the IPv4 root sees red's static MFIB ready
  stat->vrfReadyIs(vrf("red"), true);
  EXPECT_TRUE(v4->nsfMiraEnabledForAllVrfs());
  EXPECT_EQ(v4->nsfTimerTimeMin(), Zel::Clock::never);
  EXPECT_FALSE(v6->nsfMiraEnabledForAllVrfs()) << "the IPv6 window is still armed";
  EXPECT_EQ(v6->nsfTimerTimeMin(), t0 + 900);

  loop().advanceTime(95);
  EXPECT_EQ(fastdrop->firedAt, t0 + 100);
  EXPECT_FALSE(v6->nsfMiraEnabledForAllVrfs());
  loop().advanceTime(900);
  EXPECT_TRUE(v6->nsfMiraEnabledForAllVrfs());
  fastdrop->notificationActiveIs(false);
}

TEST_F(NsfTest, HardwareRoutingFollowsWhetherAnyVrfRoutes) {
  localStatus->config()->nsfSupportedIs(false);
  start();
  auto const red = root->mira(vrf("red"));
  ASSERT_TRUE(red->l3Enabled());
  auto const before = status->waitForRoutingDisabledCnt();
  root->doMaybeUpdateHardwareRoutingEnable();
  EXPECT_TRUE(status->routingEnabled());
  EXPECT_EQ(status->waitForRoutingDisabledCnt(), before);
  mfibVrfConfig->config("red")->mcastRoutingEnabledIs(false);
  ASSERT_FALSE(red->l3Enabled());
  root->doMaybeUpdateHardwareRoutingEnable();
  root->doMaybeUpdateHardwareRoutingEnable();
  EXPECT_FALSE(status->routingEnabled());
  EXPECT_EQ(status->waitForRoutingDisabledCnt(), before + 2) << "every evaluation that ends disabled counts";
}

}  // namespace
}  // namespace MiraRootTest
