// The glue service as its inputs move: a demultiplexer whose inputs differ is replaced by one on
// the new inputs (the old one goes silent), and the configuration switch that chooses the LAG
// machines is followed while the service runs, on the configuration it holds, and only while it
// is switched on and alive.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "changes/MiraGlueService.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"

namespace {

using Fanorel::DirtyChangeDemuxSm;
using Fanorel::DirtyChangeSet;
using Nivo::AddressFamily;

L3::VrfName const red("red");
Nivo::IntfId const vlan10("Vlan10");

// Counts the VLAN marks that arrive at the change set it is attached to; the VLAN itself is
// ignored, since the tests mark VLAN 10 alone.
struct Counter : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  int vlans = 0;
  void handleVlanDirty(Bridging::VlanIdOrNone) override { ++vlans; }
};

class GlueFollowTest : public ::testing::Test {
 protected:
  // The VLAN table and the interface status must be in place before a test builds the service,
  // because a service that starts without the VLAN table has no demultiplexer to replace. Together
  // they resolve VLAN 10 to Vlan10 and Vlan10 to VRF red.
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    ls->config()->intfVlanIdTableIs(vlanTable());
    mount->l3IntfStatusDirIs(l3Status());
    v4 = counterOn(ls->afStatus(AddressFamily::ipv4)->dirtyChangeSetRootIs());
    // The sink captures this fixture, so TearDown has to install an empty one before the fixture
    // is destroyed.
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
    Vorn::Platform::traceLevelIs("McastService::Glue", 8);
  }
  void TearDown() override {
    // The service goes first, while the counters and the trace sink it may still reach are in
    // place.
    glue = nullptr;
    for (auto const &c : counters) c->hasNotificationActiveIs(false);
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Tumo::eventLoop().resetForTest();
  }

  // Each call returns a new table with the same content. The replacement test relies on this: its
  // changed table differs from the first one by identity only, and VLAN 10 still resolves to
  // Vlan10.
  static Vorn::Ptr<IntfVlanId::Table> vlanTable() {
    auto t = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
    t->internalVlanIdIs(vlan10, Bridging::VlanIdOrNone(10));
    return t;
  }
  // A new directory on each call, again equal in content, so a swapped one still puts Vlan10 in
  // red.
  static Vorn::Ptr<L3::Intf::StatusDir> l3Status() {
    auto d = Vorn::make<L3::Intf::StatusDir>("status");
    d->intfStatusIs(vlan10)->vrfNameIs(red);
    return d;
  }
  // A counter on red's change set in the root.
  Vorn::Ptr<Counter> counterOn(Vorn::Ptr<Fanorel::DirtyChangeSetRoot> const &root) {
    auto cs = Vorn::make<DirtyChangeSet>();
    root->l3ChangeSetIs(red, cs);
    auto c = Vorn::make<Counter>(cs);
    c->hasNotificationActiveIs(true);
    // The list keeps the counter alive and lets TearDown switch it off, including one that a test
    // made on a root of its own.
    counters.push_back(c);
    return c;
  }
  // Compares whole trace texts, so a message that merely contains the text is not counted.
  std::size_t traced(std::string const &text) const {
    return static_cast<std::size_t>(std::count(traces.begin(), traces.end(), text));
  }

  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Counter> v4;
  std::vector<Vorn::Ptr<Counter>> counters;
  std::vector<std::string> traces;
  Vorn::Ptr<Fanorel::MiraGlueService> glue;
};

TEST_F(GlueFollowTest, ADemultiplexerWhoseInputsChangedIsReplacedAndTheOldOneFallsSilent) {
  auto const otherRoot = Vorn::make<Fanorel::DirtyChangeSetRoot>();
  auto const elsewhere = counterOn(otherRoot);
  auto const otherInput = Vorn::make<DirtyChangeSet>();
  struct Case {
    char const *name;
    std::function<void(DirtyChangeDemuxSm::Inputs &)> change;
  };
  // Each case alters one input and leaves the path from VLAN 10 to red intact, so the same
  // delivery check fits them all.
  Case const cases[] = {
      {"input change set", [&](auto &in) { in.input = otherInput; }},
      {"internal VLAN table", [](auto &in) { in.intfVlanIdTable = vlanTable(); }},
      {"L3 interface status", [](auto &in) { in.l3IntfStatusDir = l3Status(); }},
      {"VRF leak configuration",
       [](auto &in) { in.vrfLeakCtx = Vorn::make<Routing::Multicast::VrfLeak::McastVrfLeakConfig>("leak"); }},
      {"output change-set root", [&](auto &in) { in.outputChangeRoot = otherRoot; }},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
    // This copy keeps the old machine alive after its slot is refilled. Its silence below
    // therefore comes from being switched off, not from being destroyed.
    auto const old = glue->globalDirtyIpv4DemuxSm();
    ASSERT_TRUE(old);
    auto in = old->inputs();
    c.change(in);
    auto const fresh = glue->globalDirtyIpv4DemuxSmIs(in);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(glue->globalDirtyIpv4DemuxSm(), fresh);
    EXPECT_TRUE(fresh->inputs() == in);
    EXPECT_TRUE(fresh->notificationActive());
    EXPECT_FALSE(old->notificationActive());

    // One mark on the new input reaches red once, through the new machine only.
    auto &dest = in.outputChangeRoot == otherRoot ? *elsewhere : *v4;
    // The destination is the other root's counter in the last case and the IPv4 counter otherwise.
    // Where input and root are unchanged, an old machine that was still active would deliver the
    // same mark again and give before + 2.
    int const before = dest.vlans;
    int const v4Before = v4->vlans;
    (in.input == otherInput ? otherInput : ls->dirtyChangeSet())->markVlanDirty(Bridging::VlanIdOrNone(10));
    EXPECT_EQ(dest.vlans, before + 1);
    // Reached in the output root case only: a rise of the IPv4 counter would mean that something
    // still writes to the former root.
    if (&dest != v4.get()) {
      EXPECT_EQ(v4->vlans, v4Before);
    }
    if (in.input != ls->dirtyChangeSet()) {
      int const seen = v4->vlans;
      ls->dirtyChangeSet()->markVlanDirty(Bridging::VlanIdOrNone(10));
      EXPECT_EQ(v4->vlans, seen) << "the old input reaches nobody through this slot";
    }
    glue = nullptr;
  }
}

TEST_F(GlueFollowTest, TheLagMemberSwitchIsFollowedAtRunTimeOnTheHeldConfiguration) {
  std::string const on = "handleConfiguredLagMembers configuredLagMembersInOifSet: true";
  std::string const off = "handleConfiguredLagMembers configuredLagMembersInOifSet: false";
  auto &config = *ls->config();
  glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  EXPECT_EQ(traced(off), 2u) << "the configuration's arrival, then the start-up";

  traces.clear();
  config.configuredLagMembersInOifSetIs(true);
  EXPECT_EQ(traced(on), 1u);
  config.l2EnabledIs(true);
  config.nsfSupportedIs(true);
  config.configuredLagMembersInOifSetIs(true);  // no change
  EXPECT_EQ(traced(on), 1u) << "other switches and unchanged values choose nothing";
  config.configuredLagMembersInOifSetIs(false);
  EXPECT_EQ(traced(off), 1u);

  // Another configuration is evaluated at once and followed in place of the first.
  auto const other = Fanorel::MiraConfig::MiraConfigIs();
  // Set before the handover, so the one trace expected after configIs comes from evaluating the
  // new configuration and not from a later change.
  other->configuredLagMembersInOifSetIs(true);
  traces.clear();
  glue->configIs(other);
  EXPECT_EQ(traced(on), 1u);
  // The first configuration was left at false, so this is a real change, and the missing trace
  // shows that nobody listens rather than that the value stayed the same.
  config.configuredLagMembersInOifSetIs(true);
  EXPECT_EQ(traced(on), 1u) << "the first configuration is no longer followed";
  other->configuredLagMembersInOifSetIs(false);
  EXPECT_EQ(traced(off), 1u);

  // Switched off, nothing is followed and nothing replayed; a zombie follows nothing either.
  traces.clear();
  glue->hasNotificationActiveIs(false);
  // This change falls into the switched-off period. Switching on again does not report it, while
  // the next change back to false is reported once.
  other->configuredLagMembersInOifSetIs(true);
  glue->hasNotificationActiveIs(true);
  EXPECT_TRUE(traces.empty());
  other->configuredLagMembersInOifSetIs(false);
  EXPECT_EQ(traced(off), 1u);
  traces.clear();
  glue->zelDoZombieReactors(true);
  other->configuredLagMembersInOifSetIs(true);
  EXPECT_TRUE(traces.empty());
}

}  // namespace
