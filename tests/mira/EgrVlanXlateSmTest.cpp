// The egress VLAN translation reactor: which PD VLANs each change of the bridging configuration
// marks in the change set, and the root's switch that keeps the reactor.

#include "mira/EgrVlanXlateSm.h"

#include "MiraRootFixture.h"

namespace MiraRootTest {
namespace {

using Bridging::VlanXlateKey;
using Bridging::VlanXlateMapping;
using Marks = std::vector<unsigned>;

// Collects the marks in the order they arrive. Plain VLAN marks go to a separate list so that a
// test can show none were made.
struct PdVlanMarks : Fanorel::DirtyChangeHandler {
  using DirtyChangeHandler::DirtyChangeHandler;
  void handlePdVlanDirty(Bridging::VlanIdOrNone v) override { seen.push_back(v.value()); }
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { other.push_back(v.value()); }
  // Returns the marks since the last call and leaves the list empty, so each expectation covers
  // only the step just before it.
  Marks take() { return std::exchange(seen, {}); }
  Marks seen, other;
};

class EgrVlanXlateSmTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    populate();
  }
  // E1 translates VLANs 10 and 20 on egress, E2 VLAN 30; E3 has no translation.
  void populate() {
    brConfig = Vorn::make<Bridging::Config>("brConfig");
    changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
    marks = Vorn::make<PdVlanMarks>(changeSet);
    // Switched on before the translations are written; from here on the collector sees each mark
    // put into this change set.
    marks->hasNotificationActiveIs(true);
    xlate("Ethernet1", 10, 110);
    xlate("Ethernet1", 20, 120);
    xlate("Ethernet2", 30, 130);
    brConfig->switchIntfConfigIs(intf("Ethernet3"));
  }
  // Goes through switchIntfConfigIs(), which also serves for a port that is already configured: a
  // second call for Ethernet1 adds to its translations.
  void xlate(char const *port, std::uint16_t vlan, std::uint16_t to) {
    brConfig->switchIntfConfigIs(intf(port))->egressVlanXlateIs(VlanXlateKey(vlan), VlanXlateMapping(to));
  }
  // A configuration object of `port` with the given translations, not yet published.
  Vorn::Ptr<Bridging::SwitchIntfConfig> object(char const *port, std::vector<std::uint16_t> const &vlans) {
    auto c = Vorn::make<Bridging::SwitchIntfConfig>(port, intf(port));
    // Each VLAN maps to itself plus 100, for example 20 to 120.
    for (auto v : vlans) c->egressVlanXlateIs(VlanXlateKey(v), VlanXlateMapping(v + 100));
    return c;
  }
  Vorn::Ptr<Fanorel::EgrVlanXlateSm> make() {
    // The trace level is raised before creation because the lines written during the initial walk
    // are counted too.
    Vorn::Platform::traceLevelIs("EgrVlanXlateSm", 8);
    return Fanorel::EgrVlanXlateSm::EgrVlanXlateSmIs(brConfig, changeSet);
  }

  Vorn::Ptr<Bridging::Config> brConfig;
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet;
  Vorn::Ptr<PdVlanMarks> marks;
};

TEST_F(EgrVlanXlateSmTest, CreationMarksEveryTranslatedKeyOnceAndDestructionNothing) {
  auto sm = make();
  EXPECT_EQ(marks->take(), (Marks{10, 20, 30}));
  // Ethernet3 is followed as well although it has no translation, so a key added to it later is
  // noticed.
  EXPECT_EQ(sm->brSwitchIntfConfig().size(), 3u);
  // One walk per interface, with a reaction line per key, in both traces.
  EXPECT_EQ(traced("NestedSm_BrSwitchIntfConfig::handleEgrVlanXlate() initialize"), 3u);
  EXPECT_EQ(ringTraced("NestedSm_BrSwitchIntfConfig::handleEgrVlanXlate() initialize"), 3u);
  EXPECT_EQ(traced("handleEgrVlanXlate(Bridging::VlanXlateKey) vlan: 20"), 1u);
  EXPECT_EQ(ringTraced("handleEgrVlanXlate(Bridging::VlanXlateKey) vlan: 20"), 1u);
  sm = nullptr;
  EXPECT_EQ(marks->take(), Marks{});
  EXPECT_TRUE(marks->other.empty()) << "only PD VLAN marks";
}

TEST_F(EgrVlanXlateSmTest, EachChangeMarksTheKeysItConcernsAndNoOthers) {
  // One change applied to the populated configuration, with the marks expected in order and the
  // number of keys refused. Replacing Ethernet1's {10, 20} by {20, 60} gives the union 10, 20, 60,
  // with the shared 20 marked once. Mapping 50 to 10 marks the key 50 and not the target 10. The
  // keys 0 and 4095 are no VLANs: each adds one drop and no mark, and a valid key beside it is
  // still marked.
  struct Case {
    char const *what;
    std::function<void()> change;
    Marks marks;
    std::uint64_t drops = 0;
  };
  std::vector<Case> const cases{
      {"a translation added", [&] { xlate("Ethernet1", 40, 140); }, {40}},
      {"a mapping changed", [&] { xlate("Ethernet1", 10, 111); }, {10}},
      {"the same mapping written again", [&] { xlate("Ethernet1", 10, 110); }, {}},
      {"a translation removed", [&] { brConfig->switchIntfConfig(intf("Ethernet1"))->egressVlanXlateDel(VlanXlateKey(20)); },
       {20}},
      {"a translation to a VLAN that is another key", [&] { xlate("Ethernet3", 50, 10); }, {50}},
      {"an interface's other settings", [&] {
         // Changes the same object that holds the translations, so the reactor must tell its
         // attributes apart.
         auto c = brConfig->switchIntfConfig(intf("Ethernet1"));
         c->floodingEnabledIs(false);
         c->sourcePortFilteringIs(2);
         c->modeIs(6);
       }, {}},
      {"a new configuration", [&] { brConfig->switchIntfConfigIs(intf("Ethernet4"), object("Ethernet4", {40, 50})); },
       {40, 50}},
      {"a new configuration without translations", [&] { brConfig->switchIntfConfigIs(intf("Ethernet5")); }, {}},
      // Routes were built with the old map and are rebuilt with the new one.
      {"a configuration replaced", [&] { brConfig->switchIntfConfigIs(intf("Ethernet1"), object("Ethernet1", {20, 60})); },
       {10, 20, 60}},
      {"a configuration removed", [&] { brConfig->switchIntfConfigDel(intf("Ethernet2")); }, {30}},
      {"a key that is no VLAN", [&] { xlate("Ethernet1", 4095, 10); }, {}, 1},
      {"a new configuration with a key that is no VLAN",
       [&] { brConfig->switchIntfConfigIs(intf("Ethernet4"), object("Ethernet4", {0, 70})); }, {70}, 1},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    // Builds a new configuration, change set and collector for each case, so no case sees the
    // changes of an earlier one.
    populate();
    auto sm = make();
    // Discards the marks that creation makes for 10, 20 and 30; what follows comes from the change
    // alone.
    marks->take();
    EXPECT_NO_THROW(c.change());
    EXPECT_EQ(marks->take(), c.marks);
    EXPECT_EQ(sm->dropCount(), c.drops);
  }
}

TEST_F(EgrVlanXlateSmTest, TheReactorFollowsReplacedAndRemovedConfigurationsOnly) {
  auto sm = make();
  // Holding the pointer keeps the replaced object alive, so it can still be written to after the
  // configuration has let it go.
  auto const old = brConfig->switchIntfConfig(intf("Ethernet1"));
  brConfig->switchIntfConfigIs(intf("Ethernet1"), object("Ethernet1", {80}));
  marks->take();
  old->egressVlanXlateIs(VlanXlateKey(90), VlanXlateMapping(190));  // the object that went
  EXPECT_EQ(marks->take(), Marks{});
  // The replacement object is the one being followed now: removing its key 80 produces a mark.
  brConfig->switchIntfConfig(intf("Ethernet1"))->egressVlanXlateDel(VlanXlateKey(80));
  EXPECT_EQ(marks->take(), Marks{80});

  auto const gone = brConfig->switchIntfConfig(intf("Ethernet2"));
  brConfig->switchIntfConfigDel(intf("Ethernet2"));
  EXPECT_EQ(sm->brSwitchIntfConfig(intf("Ethernet2")), nullptr);
  marks->take();
  gone->egressVlanXlateIs(VlanXlateKey(31), VlanXlateMapping(131));
  EXPECT_EQ(marks->take(), Marks{});

  // Switching the reactor off silences both levels: a key change inside a known interface and the
  // arrival of a new interface.
  sm->hasNotificationActiveIs(false);
  xlate("Ethernet1", 40, 140);
  brConfig->switchIntfConfigIs(intf("Ethernet6"), object("Ethernet6", {60}));
  EXPECT_EQ(marks->take(), Marks{});
  EXPECT_THROW(sm->brSwitchIntfConfigIs(nullptr), Zel::NullArgumentException);
}

TEST_F(EgrVlanXlateSmTest, WithoutBridgingConfigurationNothingIsWatchedAndTheChangeSetIsRequired) {
  // A null configuration is accepted and leaves the reactor idle, while a null change set fails an
  // assertion.
  auto sm = Fanorel::EgrVlanXlateSm::EgrVlanXlateSmIs(nullptr, changeSet);
  EXPECT_TRUE(sm->brSwitchIntfConfig().empty());
  EXPECT_EQ(marks->take(), Marks{});
  EXPECT_THROW(Fanorel::EgrVlanXlateSm::EgrVlanXlateSmIs(brConfig, nullptr), Zel::AssertionFailure);
}

TEST_F(EgrVlanXlateSmTest, TheRootKeepsTheReactorWhileTranslationWithL3MulticastIsRequired) {
  auto in = inputs();
  in.brConfig = brConfig;
  root = Fanorel::MiraRoot::MiraRootIs(in);
  auto const local = root->localChangeSet();
  ASSERT_TRUE(local);
  // The root makes its own local change set, so the fixture's collector would see nothing; this
  // one listens there, and it must be active before the reactor is created to catch the first
  // marks.
  auto const rootMarks = Vorn::make<PdVlanMarks>(local);
  rootMarks->hasNotificationActiveIs(true);
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 8);

  EXPECT_EQ(root->vlanXlateHelperSm(), nullptr);
  root->egrVlanXlateWithL3McastRequiredIs(true);
  auto *const sm = root->vlanXlateHelperSm();
  ASSERT_NE(sm, nullptr);
  EXPECT_EQ(sm->bridgingConfig(), brConfig.get());
  EXPECT_EQ(rootMarks->take(), (Marks{10, 20, 30}));
  EXPECT_EQ(traced("handleVlanXlateL3McastInit Enable vlanXlateHelperSm"), 1u);
  // The pointer and the empty mark list together show that the reactor was not rebuilt, since a
  // rebuild would mark 10, 20 and 30 again.
  root->egrVlanXlateWithL3McastRequiredIs(true);  // unchanged: the same reactor, no marks
  EXPECT_EQ(root->vlanXlateHelperSm(), sm);
  EXPECT_EQ(root->vlanXlateHelperSmIs(brConfig, local), sm);
  EXPECT_EQ(rootMarks->take(), Marks{});

  // Switched with the root.
  root->hasNotificationActiveIs(false);
  xlate("Ethernet1", 40, 140);
  EXPECT_EQ(rootMarks->take(), Marks{});
  // Switching on again does not make up for what was missed: VLAN 40, added while the root was
  // off, never appears, and the next take() gives 50 alone.
  root->hasNotificationActiveIs(true);
  xlate("Ethernet1", 50, 150);
  EXPECT_EQ(rootMarks->take(), Marks{50});

  // Clearing the requirement drops the reactor, so the later change to Ethernet1 has no one to
  // mark it.
  root->egrVlanXlateWithL3McastRequiredIs(false);
  EXPECT_EQ(root->vlanXlateHelperSm(), nullptr);
  EXPECT_EQ(traced("handleVlanXlateL3McastInit Delete vlanXlateHelperSm"), 1u);
  xlate("Ethernet1", 60, 160);
  EXPECT_EQ(rootMarks->take(), Marks{});
}

}  // namespace
}  // namespace MiraRootTest
