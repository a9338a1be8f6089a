// The routing root's LAG, MLAG and MACsec reactions: which LAGs and sub-interfaces a
// port-channel's member changes and its status's coming and going mark in the local change set,
// the MLAG interface marks, the configured-LAG-members switch, the machines the root keeps for its
// user, and that teardown and re-initialisation leave no reactor behind.

#include <functional>
#include <string>
#include <vector>

#include "RootReactionsFixture.h"
#include "mira/MacSecSm.h"
#include "mira/MiraRootReactors.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/mlag/MlagStatus.h"
#include "state/dirty/DirtyInfo.h"
#include "state/local/MacSecEnabledIntf.h"
#include "zel/Assert.h"

namespace MiraRootTest {
namespace {

using Names = std::vector<std::string>;

// Each test changes a LAG, MLAG or configuration input and then reads the marked interface names
// with marks->takeLags(), which gives the marks made since the last call.
class MiraRootLagTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    // The listener watches the IPv4 dirty set and exists before the root, so it also hears marks
    // made while the root is being set up or destroyed.
    marks = Vorn::make<RootChangeMarks>(localStatus->afStatusIs(AddressFamily::ipv4)->afDirtySetIs());
    // Port-Channel1 with two members and two sub-interfaces; Port-Channel2 without members.
    auto const pc1 = lagDir->intfStatusIs(intf("Port-Channel1"));
    pc1->memberIs(intf("Ethernet1"));
    pc1->memberIs(intf("Ethernet2"));
    lagDir->intfStatusIs(intf("Port-Channel2"));
    fullVrf("red");
  }
  void TearDown() override {
    // Switched off first, so that nothing the base teardown does is recorded.
    marks->notificationActiveIs(false);
    MiraRootFixture::TearDown();
  }
  void buildLag(bool initialize = true) {
    auto in = inputs();
    in.lagStatusDir = lagDir;
    in.mlagStatus = mlag;
    in.brConfig = brConfig;
    root = MiraRoot::MiraRootIs(in);
    if (initialize) root->entityManagerIs(em);
    // Has to follow the initialisation, because entries made earlier would sit in a directory that
    // is then replaced.
    subIntfs();
    settle();
  }
  // The sub-interfaces of Port-Channel1; each initialisation starts a new, empty directory.
  void subIntfs() {
    // There may be no directory yet when buildLag(false) left the root uninitialised; then nothing
    // is added.
    if (auto const &d = root->parentIntfToSubIntfDir()) {
      d->subIntfIs(intf("Port-Channel1"), intf("Port-Channel1.10"));
      d->subIntfIs(intf("Port-Channel1"), intf("Port-Channel1.20"));
    }
  }
  void settle() {
    // Pending work runs before the marks are cleared, so that nothing it marks can leak into the
    // next check.
    runUntilIdle();
    marks->clear();
    // VRF "red" has no routing object while the root is uninitialised, hence the null check.
    if (auto const m = root->mira(vrf("red"))) m->mrouteTable()->dirtyInfoIs()->clear();
  }
  bool redAllVlansMarked() const {
    return root->mira(vrf("red"))->mrouteTable()->dirtyInfoIs()->dirtyVlan() == Fanorel::DirtyInfo::allBits;
  }
  // Looks the status up afresh on each call and gives null once it has been removed from the
  // directory.
  Vorn::Ptr<Interface::EthLagIntfStatus> pc(int n) const {
    return lagDir->intfStatus(intf(("Port-Channel" + std::to_string(n)).c_str()));
  }

  Vorn::Ptr<RootChangeMarks> marks;
  Vorn::Ptr<Interface::EthLagIntfStatusDir> lagDir = Vorn::make<Interface::EthLagIntfStatusDir>("lag");
  Vorn::Ptr<Mlag::Status> mlag = Vorn::make<Mlag::Status>("mlag");
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("bridging");
};

// The comparison depends on order: the LAG comes first, then its sub-interfaces by number.
Names const pc1AndSubs{"Port-Channel1", "Port-Channel1.10", "Port-Channel1.20"};

TEST_F(MiraRootLagTest, APortChannelsMemberChangesAndItsStatusLeavingWithMembersMarkTheLagAndItsSubInterfaces) {
  struct Case {
    char const *name;
    std::function<void()> change;
    Names marked;
  };
  // The cases build on each other and must stay in this order: Ethernet3 is added and then
  // removed, and Port-Channel3 is created, given a member and deleted. The lambdas call pc() only
  // when they run, so pc(3) may name a status that does not exist while the table is built.
  Case const cases[] = {
      {"a member added", [&] { pc(1)->memberIs(intf("Ethernet3")); }, pc1AndSubs},
      {"a member removed", [&] { pc(1)->memberDel(intf("Ethernet3")); }, pc1AndSubs},
      {"a member without sub-interfaces", [&] { pc(2)->memberIs(intf("Ethernet4")); }, {"Port-Channel2"}},
      {"the member removed again", [&] { pc(2)->memberDel(intf("Ethernet4")); }, {"Port-Channel2"}},
      {"a status without members removed", [&] { lagDir->intfStatusDel(intf("Port-Channel2")); }, {}},
      {"a new status", [&] { lagDir->intfStatusIs(intf("Port-Channel3")); }, {}},
      {"its first member", [&] { pc(3)->memberIs(intf("Ethernet5")); }, {"Port-Channel3"}},
      {"a status with one member removed", [&] { lagDir->intfStatusDel(intf("Port-Channel3")); }, {"Port-Channel3"}},
      {"a status with two members removed", [&] { lagDir->intfStatusDel(intf("Port-Channel1")); }, pc1AndSubs},
  };
  buildLag();
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(marks->takeLags(), c.marked);
  }
  // The reactor must also drop its entry for a status that has left the directory.
  EXPECT_FALSE(root->lagStatusReactor()->lagIntfStatus(intf("Port-Channel1")));
}

TEST_F(MiraRootLagTest, CreatingOrRePointingAPortChannelsReactorMarksNothing) {
  buildLag();
  ASSERT_TRUE(root->lagStatusReactor());
  // One entry for each status, including Port-Channel2, which has no members.
  EXPECT_EQ(root->lagStatusReactor()->lagIntfStatus().size(), 2u);
  EXPECT_TRUE(marks->takeLags().empty()) << "the initialisation's reactors mark nothing";
  // Points Port-Channel1's entry at the status of Port-Channel2. Swapping the watched status is
  // not a change of members, so nothing is marked.
  root->lagStatusReactor()->lagIntfStatusIs(intf("Port-Channel1"), pc(2));
  EXPECT_TRUE(marks->takeLags().empty());
  EXPECT_EQ(root->lagStatusReactorIs(lagDir), root->lagStatusReactor()) << "the same directory keeps the reactor";
  EXPECT_TRUE(marks->takeLags().empty());
}

TEST_F(MiraRootLagTest, AnMlagInterfaceChangeMarksThatInterfaceAlone) {
  buildLag(false);
  // The MLAG entry is set while the root is built but not initialised, so nobody reacts to it yet.
  mlag->intfStatusIs(intf("Port-Channel2"), Mlag::IntfStatus(3, 0, 0, 0));
  EXPECT_TRUE(marks->takeLags().empty()) << "nothing before the initialisation";
  // Does by hand what buildLag() skipped, including the sub-interfaces, so that their absence from
  // the marks below means something.
  root->entityManagerIs(em);
  subIntfs();
  settle();
  struct Case {
    char const *name;
    std::function<void()> change;
  };
  // The entry goes through its whole life in order; the second value differs from the first only
  // in its second number, which is enough to count as a change.
  Case const cases[] = {
      {"added", [&] { mlag->intfStatusIs(intf("Port-Channel1"), Mlag::IntfStatus(3, 1, 0, 0)); }},
      {"changed", [&] { mlag->intfStatusIs(intf("Port-Channel1"), Mlag::IntfStatus(3, 2, 0, 0)); }},
      {"removed", [&] { mlag->intfStatusDel(intf("Port-Channel1")); }},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(marks->takeLags(), Names{"Port-Channel1"}) << "its sub-interfaces are not marked";
  }
  // Setting the peer link is not a change of an MLAG interface and marks no LAG.
  mlag->peerLinkIs(intf("Port-Channel9"));
  EXPECT_TRUE(marks->takeLags().empty());
}

// Turning the switch off again does not bring the reactor back: the glue service's LAG machine
// marks member changes while the switch is off.
TEST_F(MiraRootLagTest, TheConfiguredLagMembersSwitchAfterStartUpHandsLagMarksToTheGlueService) {
  // The switch may only be turned on with expandLag; with another operation the root asserts.
  localStatus->config()->lagOperationIs(Fanorel::LagOperation::expandLag);
  buildLag();
  localStatus->config()->configuredLagMembersInOifSetIs(true);
  // Port-Channel2 has no members and is therefore not among the marked LAGs.
  EXPECT_EQ(marks->takeLags(), pc1AndSubs) << "every LAG with members, as the reactor is detached";
  EXPECT_FALSE(root->lagStatusReactor());
  EXPECT_TRUE(redAllVlansMarked());
  // No listener is left on the port-channel's status, so the next member change goes unmarked.
  EXPECT_EQ(pc(1)->notifieeCount(), 0u);
  pc(1)->memberIs(intf("Ethernet3"));
  EXPECT_TRUE(marks->takeLags().empty());
  // Clears the all-VLANs mark set by turning the switch on, so that the check after turning it off
  // sees a new one.
  settle();

  localStatus->config()->configuredLagMembersInOifSetIs(false);
  EXPECT_TRUE(redAllVlansMarked());
  EXPECT_FALSE(root->lagStatusReactor());
  pc(1)->memberDel(intf("Ethernet3"));
  EXPECT_TRUE(marks->takeLags().empty());
}

// What counts is when the switch is turned on: set before the root exists, it leaves the reactor
// in place, while turning it on later detaches it.
TEST_F(MiraRootLagTest, WithTheSwitchOnAtStartUpTheReactorStaysAndAnotherLagOperationIsAnInvariantBroken) {
  localStatus->config()->lagOperationIs(Fanorel::LagOperation::expandLag);
  localStatus->config()->configuredLagMembersInOifSetIs(true);
  buildLag();
  ASSERT_TRUE(root->lagStatusReactor());
  pc(1)->memberIs(intf("Ethernet3"));
  EXPECT_EQ(marks->takeLags(), pc1AndSubs);

  // The operation is changed while the switch is off, and the assertion comes only from turning
  // the switch on again. It is thrown straight out of the setter.
  localStatus->config()->configuredLagMembersInOifSetIs(false);
  localStatus->config()->lagOperationIs(Fanorel::LagOperation::keepLag);
  try {
    localStatus->config()->configuredLagMembersInOifSetIs(true);
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_EQ(std::string(e.what()),
              "config()->lagOperation() == Fanorel::expandLag(): Feature works only with expandLag");
  }
}

// --- The machines the root keeps for its user ---

// A machine of the glue service's kind, instantiated here through the root's typed setters.
struct FakeConfiguredLagMemberSm : Vorn::Node {
  // The constructor only stores the inputs and leaves the machine inactive; the factory below
  // turns it on.
  FakeConfiguredLagMemberSm(Vorn::PtrConst<Lag::Config> c, Vorn::PtrConst<Interface::EthIntfStatusDir> e,
                            Vorn::Ptr<Fanorel::LagExpansion> s)
      : config(std::move(c)), eth(std::move(e)), expansion(std::move(s)) {}
  // The root receives only the type, so the fake offers a factory, accessors and switches for the
  // root's typed setter to work with. The control argument is accepted and ignored.
  static Vorn::Ptr<FakeConfiguredLagMemberSm> ConfiguredLagMemberSmIs(Vorn::PtrConst<Lag::Config> c,
                                                                       Vorn::PtrConst<Interface::EthIntfStatusDir> e,
                                                                       Vorn::Ptr<Fanorel::LagExpansion> s,
                                                                       Quorx::SmControl const &) {
    auto sm = Vorn::make<FakeConfiguredLagMemberSm>(std::move(c), std::move(e), std::move(s));
    // The machine starts active, so a test that finds a new one inactive knows that the root
    // switched it off.
    sm->active = true;
    return sm;
  }
  // The accessors expose the stored inputs, which is what makes it possible to tell whether an
  // existing machine was built from equal ones.
  Vorn::PtrConst<Lag::Config> const &lagConfig() const { return config; }
  Vorn::PtrConst<Interface::EthIntfStatusDir> const &ethIntfStatusDir() const { return eth; }
  Vorn::Ptr<Fanorel::LagExpansion> const &status() const { return expansion; }
  // The two switches merely record what the root last asked for, which the tests then read
  // directly.
  void hasNotificationActiveIs(bool on) { active = on; }
  void zelDoZombieReactors(bool z) { zombie = z; }
  Vorn::PtrConst<Lag::Config> config;
  Vorn::PtrConst<Interface::EthIntfStatusDir> eth;
  Vorn::Ptr<Fanorel::LagExpansion> expansion;
  bool active = false;
  bool zombie = false;
};

// The counterpart for changes of the LAG expansion, with two inputs and the same two recorded
// flags.
struct FakeLagExpansionChangeSm : Vorn::Node {
  FakeLagExpansionChangeSm(Vorn::PtrConst<Fanorel::LagExpansion> e, Vorn::Ptr<Fanorel::DirtyChangeSet> c)
      : expansion(std::move(e)), changeSet(std::move(c)) {}
  static Vorn::Ptr<FakeLagExpansionChangeSm> LagExpansionChangeSmIs(Vorn::PtrConst<Fanorel::LagExpansion> e,
                                                                    Vorn::Ptr<Fanorel::DirtyChangeSet> c) {
    auto sm = Vorn::make<FakeLagExpansionChangeSm>(std::move(e), std::move(c));
    sm->active = true;
    return sm;
  }
  Fanorel::LagExpansion const *lagExpansion() const { return expansion.get(); }
  Vorn::Ptr<Fanorel::DirtyChangeSet> const &dirtyChangeSet() const { return changeSet; }
  void hasNotificationActiveIs(bool on) { active = on; }
  void zelDoZombieReactors(bool z) { zombie = z; }
  Vorn::PtrConst<Fanorel::LagExpansion> expansion;
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet;
  bool active = false;
  bool zombie = false;
};

// Detaching the root detaches both machines; a machine made later takes the root's state.
TEST_F(MiraRootLagTest, TheUsersLagMachinesAreDetachedWithTheRootAndANewOneTakesItsState) {
  buildLag();
  auto const lagConfig = Vorn::make<Lag::Config>("lagConfig");
  auto const expansion = root->lagExpansionIs();
  auto const changeSet = root->localChangeSet();
  // A null Ethernet status directory is accepted as an input like any other.
  auto const members = root->configuredLagMembersSmIs<FakeConfiguredLagMemberSm>(lagConfig, nullptr, expansion, {});
  auto const lags = root->lagExpansionChangeSmIs<FakeLagExpansionChangeSm>(expansion, changeSet);
  // Detaching sets the zombie flag and also turns notifications off; undoing it restores both.
  root->zelDoZombieReactors(true);
  for (auto const *sm : {&members->zombie, &lags->zombie}) EXPECT_TRUE(*sm);
  EXPECT_FALSE(members->active);
  EXPECT_FALSE(lags->active);
  root->zelDoZombieReactors(false);
  for (auto const *sm : {&members->zombie, &lags->zombie}) EXPECT_FALSE(*sm);
  EXPECT_TRUE(members->active);
  EXPECT_TRUE(lags->active);

  root->zelDoZombieReactors(true);
  // The null change set differs from the input of the existing machine, so a new one is built. Its
  // factory makes it active, yet the root hands it over detached and inactive.
  auto const detached = root->lagExpansionChangeSmIs<FakeLagExpansionChangeSm>(expansion, nullptr);
  EXPECT_TRUE(detached->zombie);
  EXPECT_FALSE(detached->active);
  root->zelDoZombieReactors(false);
  // The root is attached again but its notifications are off, so the machine made next is inactive
  // without being a zombie.
  root->hasNotificationActiveIs(false);
  auto const off = root->configuredLagMembersSmIs<FakeConfiguredLagMemberSm>(lagConfig, nullptr, nullptr, {});
  EXPECT_FALSE(off->zombie);
  EXPECT_FALSE(off->active);
  // One call on the root reaches both machines, whichever state each of them was created in.
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(off->active);
  EXPECT_TRUE(detached->active);
}

TEST_F(MiraRootLagTest, TheUsersMachinesAreKeptForEqualInputsAndSwitchedWithTheRoot) {
  buildLag();
  auto const lagConfig = Vorn::make<Lag::Config>("lagConfig");
  auto const eth = Vorn::make<Interface::EthIntfStatusDir>("eth");
  auto const expansion = root->lagExpansionIs();
  auto const sm = root->configuredLagMembersSmIs<FakeConfiguredLagMemberSm>(lagConfig, eth, expansion, {});
  EXPECT_TRUE(sm->active);
  // Equal inputs give back the same object, so a caller may repeat the call without losing the
  // machine's state.
  EXPECT_EQ(root->configuredLagMembersSmIs<FakeConfiguredLagMemberSm>(lagConfig, eth, expansion, {}), sm);
  root->hasNotificationActiveIs(false);
  EXPECT_FALSE(sm->active);
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(sm->active);
  // Only the Ethernet directory differs, and that already leads to a new machine.
  auto const other = root->configuredLagMembersSmIs<FakeConfiguredLagMemberSm>(lagConfig, nullptr, expansion, {});
  EXPECT_NE(other, sm);
  EXPECT_FALSE(sm->active) << "the old machine is switched off";
  // The switch turned off after start-up drops it.
  localStatus->config()->lagOperationIs(Fanorel::LagOperation::expandLag);
  // The operation was set to expandLag just before, as the root asserts on it when the switch goes
  // on.
  localStatus->config()->configuredLagMembersInOifSetIs(true);
  localStatus->config()->configuredLagMembersInOifSetIs(false);
  EXPECT_FALSE(root->configuredLagMembersSm<FakeConfiguredLagMemberSm>());
  // The test's own pointer keeps the dropped machine alive, so its switched-off state can still be
  // read.
  EXPECT_FALSE(other->active);
}

TEST_F(MiraRootLagTest, TheMacsecMachineFollowsItsSet) {
  buildLag();
  auto const set = Fanorel::MacSecEnabledIntf::MacSecEnabledIntfIs("macsec");
  root->macSecEnabledIntfIs(set);
  auto *const macSec = root->miraMacSecSm();
  ASSERT_TRUE(macSec);
  EXPECT_TRUE(macSec->notificationActive());
  root->macSecEnabledIntfIs(set);
  EXPECT_EQ(root->miraMacSecSm(), macSec) << "the same set keeps the machine";
  // The raw pointer above does not keep the machine alive. This counted one does, so the last
  // check can still read it after the root has let go.
  Vorn::Ptr<Fanorel::MacSecSm> const held(macSec);
  root->hasNotificationActiveIs(false);
  EXPECT_FALSE(held->notificationActive()) << "switched with the root";
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(held->notificationActive());
  // A null set removes the machine, and the root switches it off before or while dropping it.
  root->macSecEnabledIntfIs(nullptr);
  EXPECT_FALSE(root->miraMacSecSm());
  EXPECT_FALSE(held->notificationActive());
}

// --- Teardown and re-initialisation ---

TEST_F(MiraRootLagTest, ReinitialisationKeepsTheReactorAndTheRootGoneLeavesNoneAndMarksTheLagsWithMembers) {
  buildLag();
  auto const *const reactor = root->lagStatusReactor();
  // Three initialisations in a row, each with an entity manager and a path of its own, from "/0"
  // to "/2".
  for (int run = 0; run < 3; ++run)
    root->entityManagerIs(Vorn::make<Kordex::EntityManager>("em", rootPath + "/" + std::to_string(run)));
  EXPECT_EQ(root->lagStatusReactor(), reactor);
  // Still exactly one listener on the status and one on the directory: repeated initialisation
  // must not stack reactors.
  EXPECT_EQ(pc(1)->notifieeCount(), 1u);
  EXPECT_EQ(lagDir->notifieeCount(), 1u);
  EXPECT_TRUE(marks->takeLags().empty());
  // Each initialisation started an empty directory, so it is filled again here; otherwise only
  // Port-Channel1 itself would be marked when the root goes.
  subIntfs();
  // Dropping the test's pointer destroys the root and with it the reactor.
  root = nullptr;
  EXPECT_EQ(marks->takeLags(), pc1AndSubs) << "detaching the reactor marks every LAG that still has members";
  EXPECT_EQ(pc(1)->notifieeCount(), 0u);
  EXPECT_EQ(lagDir->notifieeCount(), 0u);
  EXPECT_EQ(mlag->notifieeCount(), 0u);
  // Changes after the root is gone must find no listener, neither for members nor for MLAG
  // interfaces.
  pc(1)->memberIs(intf("Ethernet9"));
  mlag->intfStatusIs(intf("Port-Channel1"), Mlag::IntfStatus(3, 0, 0, 0));
  EXPECT_TRUE(marks->takeLags().empty());
}

TEST_F(MiraRootLagTest, ADirectoryReplacedOrRemovedDetachesTheOldReactor) {
  buildLag();
  auto const other = Vorn::make<Interface::EthLagIntfStatusDir>("other");
  other->intfStatusIs(intf("Port-Channel5"))->memberIs(intf("Ethernet7"));
  root->lagStatusReactorIs(other);
  // Port-Channel5 has a member but is missing here, because attaching to a directory marks
  // nothing; only the detached side is marked.
  EXPECT_EQ(marks->takeLags(), pc1AndSubs) << "the old reactor is detached after the new one is built";
  EXPECT_EQ(pc(1)->notifieeCount(), 0u);
  root->lagStatusReactorIs(nullptr);
  // Removing the directory detaches the second reactor, which now marks its own LAG. Port-Channel5
  // has no sub-interfaces, so it stands alone.
  EXPECT_EQ(marks->takeLags(), Names{"Port-Channel5"});
  EXPECT_FALSE(root->lagStatusReactor());
}

}  // namespace
}  // namespace MiraRootTest
