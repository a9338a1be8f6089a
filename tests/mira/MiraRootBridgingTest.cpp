// The routing root's VLAN marks and its reactors on the bridging state: which VLANs reach the
// family's change set when a VLAN changes topology, when a port enters or leaves forwarding, when
// a VLAN status or its member ports change, and when the VLAN and switch-interface configurations,
// PIM enablement or the bidirectional-PIM switch change; the forwarding-port counts per topology;
// and how the reactors stop reacting when the root is switched off, becomes a zombie or goes.

#include <utility>
#include <vector>

#include "MiraRootFixture.h"
#include "mira/MiraRootReactors.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/dirty/DirtyInfo.h"

namespace MiraRootTest {
namespace {

using Bridging::Topology::PortState;
using Bridging::Topology::TopoConfig;
using Bridging::Topology::TopoPortConfig;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }

// Records the VLAN marks of a change set, in order.
class VlanMarks : public Fanorel::DirtyChangeHandler {
 public:
  explicit VlanMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : Fanorel::DirtyChangeHandler(cs) {}
  // Repeats are kept, so tests can check both the order and the number of marks.
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { vlans.push_back(v.value()); }
  std::vector<std::uint16_t> vlans;
};

// Tests fill the bridging objects, build a root over them with buildBridging and then change the
// same objects. Marks that reach the IPv4 change set collect in the recorder, and takeMarks
// separates one step from the next. Marks that go straight to a VRF's table are read from that
// table's dirty info instead.
class MiraRootBridgingTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    marks = Vorn::make<VlanMarks>(localStatus->afStatusIs(AddressFamily::ipv4)->afDirtySetIs());
    // Listening starts before any root exists, so marks made while a root is built or initialised
    // are recorded too. That is why tests often discard a first takeMarks().
    marks->notificationActiveIs(true);
  }
  void TearDown() override {
    // The recorder is switched off before the base fixture tears down the state it listens to.
    marks->notificationActiveIs(false);
    MiraRootFixture::TearDown();
  }

  MiraRoot::Inputs bridgingInputs(bool l2Enabled = false) {
    auto in = inputs();
    in.brTopo = brTopo;
    in.vlanStatusDir = vlanStatusDir;
    in.brConfig = brConfig;
    in.pimEnabled = pimEnabled;
    in.sparseModeStatus = sparseModeStatus;
    in.l2Enabled = l2Enabled;
    return in;
  }
  void buildBridging(bool initialized = true, bool l2Enabled = false) {
    root = MiraRoot::MiraRootIs(bridgingInputs(l2Enabled));
    // Setting the entity manager is what initialises the root. With false, a test can look at the
    // root before that and take this step itself.
    if (initialized) root->entityManagerIs(em);
  }
  // Empties the recorder as it reads it, so each expectation covers only the marks since the
  // previous call.
  std::vector<std::uint16_t> takeMarks() { return std::exchange(marks->vlans, {}); }

  // A topology shared by the given VLANs.
  Vorn::Ptr<TopoConfig> topology(char const *name, std::vector<std::uint16_t> const &vlans) {
    // All the VLANs get the same object, so one port state change concerns each of them.
    auto t = Vorn::make<TopoConfig>(name);
    for (auto v : vlans) brTopo->vidToTopoMapIs(vid(v), t);
    return t;
  }
  // Membership is written to the VLAN configuration, not to the VLAN status. It decides which
  // VLANs a port's forwarding change marks.
  void member(std::uint16_t vlan, char const *port) { brConfig->vlanConfigIs(vid(vlan))->intfIs(intf(port)); }
  static void portState(TopoConfig &t, char const *port, PortState s) { t.topoPortConfigIs({intf(port), s}); }
  // An empty result means that no count is published for the topology, which is different from a
  // published count of 0.
  std::optional<std::uint32_t> count(char const *topo) const { return root->forwardingPorts(topo); }
  // Gives a null pointer when no VLAN uses the topology any more. The root must have been built
  // with a topology input.
  MiraRoot::ZelBrTopo::ZelTopo *zelTopo(char const *name) const { return root->zelBrTopo()->zelTopo(name); }

  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topology");
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("bridging");
  Vorn::Ptr<Fanorel::PimEnabled> pimEnabled = Vorn::make<Fanorel::PimEnabled>();
  Vorn::Ptr<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus =
      Vorn::make<Routing::Multicast::Fib::SparseModeStatus>("sparseMode");
  Vorn::Ptr<VlanMarks> marks;
};

// --- VLAN marks ---

TEST_F(MiraRootBridgingTest, ChangeSetMarksPassEveryMarkOnAtAnyTime) {
  buildBridging(false);
  root->markVlanDirtyInChangeSet(vid(10));
  root->markVlanDirty(vid(10));
  root->doMarkVlanDirty(vid(20));
  root->doMarkL3IntfVlanDirty(vid(30));
  // The only one of the five marks that waits for initialisation, hence no 40 in the expected
  // list.
  root->doMaybeMarkVlanDirty(vid(40));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 10, 20, 30})) << "repeats are not merged; no gate but one";

  root->entityManagerIs(em);
  takeMarks();
  root->doMaybeMarkVlanDirty(vid(40));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{40}));
  root->handleDel();
  root->doMaybeMarkVlanDirty(vid(40));
  EXPECT_TRUE(takeMarks().empty()) << "nothing after the deletion handling";
}

TEST_F(MiraRootBridgingTest, DfMarkReachesOnlyTheMiraOfTheVlansOwnVrf) {
  fullVrf("default");
  fullVrf("red");
  fullVrf("blue");
  intfIs("Vlan10", "red", 10);
  // VLAN 30 leads to an interface but the interface leads to no VRF, whereas VLAN 20 does not even
  // lead to an interface. Both lookups must end without a mark.
  intfVlanIdTable->internalVlanIdIs(intf("Vlan30"), Bridging::VlanIdOrNone(30));  // no IP status
  buildBridging();
  auto const red = root->mira(vrf("red"));
  auto const blue = root->mira(vrf("blue"));
  auto const def = root->mira(vrf("default"));
  ASSERT_TRUE(red && blue && def);
  // Sets all filter bits on all three tables, so that a table left unmarked is explained by the
  // choice of VRF and not by an empty filter.
  for (auto const &m : {red, blue, def})
    m->mrouteTable()->doUpdateVrfVlanFilter(Fanorel::DirtyInfo::allBits, Fanorel::DirtyInfo::allBits);
  takeMarks();

  struct Case {
    std::uint16_t vlan;
    bool redMarked;
  } const cases[] = {{10, true}, {20, false} /* no routed interface */, {30, false} /* interface unknown */};
  for (auto const &c : cases) {
    SCOPED_TRACE(c.vlan);
    // Dirty bits stay set until cleared, so a mark from the case for VLAN 10 would otherwise show
    // up in the later ones.
    for (auto const &m : {red, blue, def}) m->mrouteTable()->dirtyInfoIs()->dirtyDfVlanIs(0);
    root->doMarkDfVlanDirty(vid(c.vlan));
    EXPECT_EQ(red->mrouteTable()->dirtyInfoIs()->dirtyDfVlan() != 0, c.redMarked);
    EXPECT_EQ(blue->mrouteTable()->dirtyInfoIs()->dirtyDfVlan(), 0u);
    EXPECT_EQ(def->mrouteTable()->dirtyInfoIs()->dirtyDfVlan(), 0u) << "no fall-back to the default VRF";
  }
  EXPECT_TRUE(takeMarks().empty()) << "the DF mark bypasses the change set";
}

TEST_F(MiraRootBridgingTest, FastFailoverMarksTheInterfacesVlanOnEntryAndExit) {
  intfIs("Vlan10", "default", 10);
  // Internal VLAN 0 stands for having none.
  intfIs("Vlan20", "default", 0);
  buildBridging(false);
  sparseModeStatus->fastFailoverIntfIs(intf("Vlan10"));
  EXPECT_TRUE(takeMarks().empty()) << "not before initialisation";

  root->entityManagerIs(em);
  takeMarks();
  sparseModeStatus->fastFailoverIntfIs(intf("Vlan20"));
  EXPECT_TRUE(takeMarks().empty()) << "an interface without internal VLAN marks nothing";
  // Vlan10 was added before initialisation without a mark, but its removal now marks, and so does
  // adding it again: two marks for VLAN 10.
  sparseModeStatus->fastFailoverIntfDel(intf("Vlan10"));
  sparseModeStatus->fastFailoverIntfIs(intf("Vlan10"));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 10}));
}

// --- Bridging topology ---

TEST_F(MiraRootBridgingTest, CountsStartFromThePortsForwardingAtInitialisation) {
  auto const a = topology("A", {10, 20});
  portState(*a, "Ethernet1", PortState::forwarding);
  portState(*a, "Ethernet2", PortState::forwarding);
  // A learning port does not count, so three configured ports give 2.
  portState(*a, "Ethernet3", PortState::learning);
  buildBridging(false);
  EXPECT_FALSE(count("A")) << "nothing is published before initialisation";
  takeMarks();
  root->entityManagerIs(em);
  EXPECT_EQ(count("A"), 2u);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 20})) << "every VLAN is marked once";

  // One port leaves forwarding, taking the count from 2 to 1. Ethernet3 then goes from learning to
  // disabled, which crosses no forwarding boundary and leaves the count at 1.
  portState(*a, "Ethernet1", PortState::discarding);
  EXPECT_EQ(count("A"), 1u);
  portState(*a, "Ethernet3", PortState::disabled);
  EXPECT_EQ(count("A"), 1u) << "between two non-forwarding states";
  EXPECT_TRUE(takeMarks().empty()) << "no VLAN has the ports as members";

  brTopo->vidToTopoMapDel(vid(10));
  brTopo->vidToTopoMapDel(vid(20));
  EXPECT_FALSE(count("A")) << "the topology's last VLAN left: no entry, and no write-back";
  EXPECT_FALSE(root->zelBrTopo()->zelTopo("A"));
  // 4294967295 is 0 minus 1 in 32 unsigned bits. It would appear if a port counted down after its
  // topology's entry was gone and wrote the result back.
  for (auto const &[name, n] : root->forwardingPorts()) EXPECT_NE(n, 4294967295u) << name;
}

TEST_F(MiraRootBridgingTest, APortLeavingForwardingMarksExactlyTheVlansItIsAMemberOf) {
  auto const a = topology("A", {10, 20, 30});
  member(10, "Ethernet1");
  member(20, "Ethernet2");
  member(30, "Ethernet1");
  buildBridging();
  takeMarks();

  // VLAN 20 shares the topology but has only Ethernet2 as a member, so it must be missing from the
  // marks. The same two VLANs are marked again when the port leaves forwarding.
  portState(*a, "Ethernet1", PortState::forwarding);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 30}));
  EXPECT_EQ(count("A"), 1u);
  portState(*a, "Ethernet1", PortState::discarding);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 30}));
  EXPECT_EQ(count("A"), 0u);

  // Removing a port's configuration counts down and marks only while it was forwarding.
  portState(*a, "Ethernet2", PortState::forwarding);
  // Ethernet1 goes from discarding to learning, so it is configured but not forwarding when
  // removed. Its removal marks nothing, while removing the forwarding Ethernet2 marks VLAN 20 and
  // takes the count from 1 to 0.
  portState(*a, "Ethernet1", PortState::learning);
  takeMarks();
  a->topoPortConfigDel(intf("Ethernet1"));
  EXPECT_TRUE(takeMarks().empty());
  a->topoPortConfigDel(intf("Ethernet2"));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{20}));
  EXPECT_EQ(count("A"), 0u);
}

TEST_F(MiraRootBridgingTest, VlansMovingBetweenTopologiesAreMarkedOnceAndTopologiesFollowTheirVlans) {
  auto const a = topology("A", {10, 20});
  auto const b = topology("B", {30});
  portState(*a, "Ethernet1", PortState::forwarding);
  portState(*b, "Ethernet2", PortState::forwarding);
  buildBridging();
  takeMarks();

  // The VLAN leaves A and enters B in a single write, which must give one mark and not one for
  // each side.
  brTopo->vidToTopoMapIs(vid(10), b);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10}));
  EXPECT_FALSE(zelTopo("A")->vidListHas(vid(10)));
  EXPECT_TRUE(zelTopo("B")->vidListHas(vid(10)));

  // Rewriting the same topology marks again; a topology with other VLANs keeps its reactors.
  auto const *beforeB = zelTopo("B");
  // B still has VLAN 10 from the move above, so losing VLAN 30 for a moment does not empty it and
  // its reactor object survives, as the pointer comparison shows.
  brTopo->vidToTopoMapIs(vid(30), nullptr);
  brTopo->vidToTopoMapIs(vid(30), b);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{30, 30}));
  EXPECT_EQ(zelTopo("B"), beforeB);

  // A's last VLAN moves: A and its port reactors go, its forwarding port counts down without
  // marking (the VLAN list is empty), and its entry is removed.
  brTopo->vidToTopoMapIs(vid(20), b);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{20}));
  EXPECT_FALSE(zelTopo("A"));
  EXPECT_FALSE(count("A"));
  EXPECT_EQ(count("B"), 1u);

  // A VLAN whose entry holds no topology is only marked.
  brTopo->vidToTopoMapDel(vid(30));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{30}));
  EXPECT_FALSE(zelTopo("B")->vidListHas(vid(30)));
}

TEST_F(MiraRootBridgingTest, APortForwardingBeforeInitialisationIsCountedFromInitialisationOn) {
  auto const a = topology("A", {10});
  member(10, "Ethernet1");
  buildBridging(false);
  takeMarks();
  // The change makes no mark, yet it must be included in the starting count. Otherwise the later
  // step out of forwarding would count down from 0.
  portState(*a, "Ethernet1", PortState::forwarding);
  EXPECT_TRUE(takeMarks().empty()) << "no mark before initialisation";
  root->entityManagerIs(em);
  EXPECT_EQ(count("A"), 1u);
  takeMarks();
  portState(*a, "Ethernet1", PortState::disabled);
  EXPECT_EQ(count("A"), 0u) << "never below 0";
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10}));
}

TEST_F(MiraRootBridgingTest, TopologyTeardownRunsTheTopologyFirstThenItsPorts) {
  auto const a = topology("A", {10, 20});
  // Only VLAN 20 has the port as a member, so the port's own mark can be told from those of the
  // topology: 10 and 20 come from the topology, and the last 20 from the port.
  member(20, "Ethernet1");
  portState(*a, "Ethernet1", PortState::forwarding);
  buildBridging();
  takeMarks();
  root->zelDoZombieReactors(true);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 20, 20}))
      << "the topology with a forwarding port marks its VLANs, then the port marks its member VLAN";
  EXPECT_FALSE(count("A")) << "the entry goes after the ports, without a write-back";
  EXPECT_TRUE(root->zelBrTopo()->isZombie());
}

TEST_F(MiraRootBridgingTest, ARevivedTopologyCountsItsPortsAgain) {
  auto const a = topology("A", {10});
  member(10, "Ethernet1");
  portState(*a, "Ethernet1", PortState::forwarding);
  buildBridging();
  // The teardown treats the port as having left forwarding, although its configuration still says
  // forwarding. Reviving restores the reactors but does not read that state again.
  root->zelDoZombieReactors(true);
  root->zelDoZombieReactors(false);
  ASSERT_TRUE(zelTopo("A"));
  auto const *port = zelTopo("A")->zelTopoPort(intf("Ethernet1"));
  ASSERT_TRUE(port);
  EXPECT_FALSE(zelTopo("A")->isZombie());
  EXPECT_FALSE(port->isZombie());
  EXPECT_FALSE(count("A")) << "reviving publishes nothing by itself";
  takeMarks();
  // For the revived reactor this is a step between two non-forwarding states, so it marks nothing.
  // The next write enters forwarding and takes the count from nothing to 1.
  portState(*a, "Ethernet1", PortState::learning);
  EXPECT_TRUE(takeMarks().empty()) << "the teardown left the port out of forwarding";
  portState(*a, "Ethernet1", PortState::forwarding);
  EXPECT_EQ(count("A"), 1u) << "the topology publishes again once revived";
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10}));
}

// --- VLAN status and configuration ---

TEST_F(MiraRootBridgingTest, VlanStatusesMarkTheirVlanOnlyOnceInitialised) {
  vlanStatusDir->vlanStatusIs(vid(10));
  buildBridging(false);
  ASSERT_TRUE(root->zelVlanStatusDir()->vlanStatus(vid(10))) << "a reactor per status present at construction";
  takeMarks();
  vlanStatusDir->vlanStatusIs(vid(20));
  EXPECT_TRUE(takeMarks().empty()) << "not before initialisation";

  root->entityManagerIs(em);
  takeMarks();
  vlanStatusDir->vlanStatusIs(vid(30));
  vlanStatusDir->vlanStatusDel(vid(10));
  // VLAN 40 never had a status, so this removal must add no third mark.
  vlanStatusDir->vlanStatusDel(vid(40));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{30, 10})) << "a VLAN without a status is no change";
  EXPECT_FALSE(root->zelVlanStatusDir()->vlanStatus(vid(10)));

  // Passing the object already followed must not replace the reactor or mark the VLAN.
  root->zelVlanStatusDir()->vlanStatusIs(vlanStatusDir->vlanStatus(vid(30)));
  EXPECT_TRUE(takeMarks().empty()) << "the status the reactor already follows runs nothing";
  // The three setters refuse null with an exception, and the empty marks afterwards show that they
  // do so before marking.
  EXPECT_THROW(root->zelVlanStatusDir()->vlanStatusIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(root->vlanConfigIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(root->zelBrTopo()->topoIs(nullptr), Zel::NullArgumentException);
  EXPECT_TRUE(takeMarks().empty());
}

TEST_F(MiraRootBridgingTest, MemberPortChangesMarkTheVlanEvenBeforeInitialisation) {
  // The pointer keeps the status usable after the directory drops it, so the test can change it
  // once its reactor has been retired.
  auto const status = vlanStatusDir->vlanStatusIs(vid(10));
  buildBridging(false);
  takeMarks();
  // Adding an entry, changing it and removing it each give one mark. Unlike the directory's own
  // changes, these do not wait for initialisation.
  status->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(2));
  status->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(1));
  status->vlanPortStatusDel(intf("Ethernet1"));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 10, 10}));

  vlanStatusDir->vlanStatusDel(vid(10));
  takeMarks();
  status->vlanPortStatusIs(intf("Ethernet2"), Bridging::VlanPortStatus(2));
  EXPECT_TRUE(takeMarks().empty()) << "the removed status's reactor is a zombie";
}

TEST_F(MiraRootBridgingTest, MacLearningChangesMarkTheVlanEvenWhenTheValueStays) {
  brConfig->vlanConfigIs(vid(10));
  buildBridging(false);
  ASSERT_TRUE(root->zelVlanConfig(vid(10)));
  takeMarks();
  brConfig->vlanConfig(vid(10))->macLearningIs(false);
  // Notifies without changing the value. The reactor follows the notification and does not compare
  // values, so the VLAN is marked a second time.
  brConfig->vlanConfig(vid(10))->notifyMacLearning();
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 10}));

  brConfig->vlanConfigIs(vid(20));
  EXPECT_TRUE(root->zelVlanConfig(vid(20)));
  EXPECT_TRUE(takeMarks().empty()) << "creating a reactor runs nothing";
  // Holding the removed configuration allows a change to it below, which must no longer reach the
  // root.
  auto const removed = brConfig->vlanConfig(vid(20));
  brConfig->vlanConfigDel(vid(20));
  EXPECT_FALSE(root->zelVlanConfig(vid(20)));
  removed->macLearningIs(false);
  EXPECT_TRUE(takeMarks().empty());
}

TEST_F(MiraRootBridgingTest, FloodingChangesMarkAllVlansOfTheInterfacesVrf) {
  fullVrf("default");
  fullVrf("red");
  intfIs("Ethernet1", "red", 0);
  brConfig->switchIntfConfigIs(intf("Ethernet1"));
  brConfig->switchIntfConfigIs(intf("Ethernet9"));  // no IP status: the default VRF
  struct Case {
    char const *name;
    bool l2Enabled;
    char const *port;
    bool redMarked, defaultMarked;
  } const cases[] = {
      {"flooding off in red", true, "Ethernet1", true, false},
      {"unknown interface", true, "Ethernet9", false, true},
      {"L2 disabled", false, "Ethernet1", false, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own root because L2 enablement is a construction input.
    buildBridging(true, c.l2Enabled);
    // Building and initialising can leave bits set, so both tables start from zero before the
    // change under test.
    for (auto const *v : {"red", "default"}) root->mira(vrf(v))->mrouteTable()->dirtyInfoIs()->dirtyVlanIs(0);
    brConfig->switchIntfConfig(intf(c.port))->floodingEnabledIs(false);
    EXPECT_EQ(root->mira(vrf("red"))->mrouteTable()->dirtyInfoIs()->dirtyVlan() != 0, c.redMarked);
    EXPECT_EQ(root->mira(vrf("default"))->mrouteTable()->dirtyInfoIs()->dirtyVlan() != 0, c.defaultMarked);
    // Restores the setting after the expectations, so that switching flooding off is again a real
    // change in the next case.
    brConfig->switchIntfConfig(intf(c.port))->floodingEnabledIs(true);
    root = nullptr;
  }
}

TEST_F(MiraRootBridgingTest, SwitchInterfaceSettingsAndAReplacedObjectMarkTheVrfButTranslationsDoNot) {
  fullVrf("red");
  fullVrf("blue");
  intfIs("Ethernet1", "red", 0);
  intfIs("Ethernet9", "red", 0);
  intfIs("Ethernet2", "blue", 0);
  struct Case {
    char const *what;
    std::function<void(Bridging::Config &)> change;
    bool marked;
  };
  // Looks the object up when the change runs. The loop replaces Ethernet1's configuration for
  // every case, so a pointer taken here would refer to an object no longer in use.
  auto const of = [](Bridging::Config &c) { return c.switchIntfConfig(intf("Ethernet1")); };
  std::vector<Case> const cases{
      {"flooding off", [&](auto &c) { of(c)->floodingEnabledIs(false); }, true},
      {"mode", [&](auto &c) { of(c)->modeIs(6); }, true},
      {"source-port filtering", [&](auto &c) { of(c)->sourcePortFilteringIs(2); }, true},
      {"the same setting again", [&](auto &c) { of(c)->floodingEnabledIs(true); }, false},
      {"another object", [](auto &c) {
         // The new object has the same settings as the old one. Replacing the object is enough to
         // mark the VRF.
         c.switchIntfConfigIs(intf("Ethernet1"), Vorn::make<Bridging::SwitchIntfConfig>("Ethernet1", intf("Ethernet1")));
       }, true},
      {"an egress translation",
       [&](auto &c) { of(c)->egressVlanXlateIs(Bridging::VlanXlateKey(10), Bridging::VlanXlateMapping(20)); }, false},
      // A port without configuration floods and filters source ports: gaining or losing one counts.
      {"the configuration removed", [](auto &c) { c.switchIntfConfigDel(intf("Ethernet1")); }, true},
      {"the configuration added", [](auto &c) { c.switchIntfConfigIs(intf("Ethernet9")); }, true},
      {"a port of another VRF", [](auto &c) { c.switchIntfConfigIs(intf("Ethernet2")); }, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    // Ethernet9 and Ethernet1 return to a known state while no root exists, so the reset itself
    // marks nothing. Without the removal, Ethernet9's configuration could be left over from an
    // earlier run of the "added" case.
    brConfig->switchIntfConfigDel(intf("Ethernet9"));
    brConfig->switchIntfConfigIs(intf("Ethernet1"), Vorn::make<Bridging::SwitchIntfConfig>("Ethernet1", intf("Ethernet1")));
    buildBridging(true, true);
    ASSERT_TRUE(root->brSwitchIntfConfig(intf("Ethernet1")));
    auto const di = root->mira(vrf("red"))->mrouteTable()->dirtyInfoIs();
    // Cleared just before the change, so only what the change itself marks is judged.
    di->dirtyVlanIs(0);
    c.change(*brConfig);
    EXPECT_EQ(di->dirtyVlan() != 0, c.marked);
    // Dropping the root here lets the next pass reset the configuration unobserved.
    root = nullptr;
  }
}

TEST_F(MiraRootBridgingTest, PimEnabledMarksTheVlanOnceInitialised) {
  buildBridging(false);
  pimEnabled->pimVlanEnabledIs(vid(10), true);
  EXPECT_TRUE(takeMarks().empty());
  root->entityManagerIs(em);
  takeMarks();
  // Switching PIM off and switching IGMP on both count: the mark depends neither on the direction
  // of the change nor on which of the two protocols it concerns.
  pimEnabled->pimVlanEnabledIs(vid(10), false);
  pimEnabled->igmpVlanEnabledIs(vid(20), true);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 20}));
}

TEST_F(MiraRootBridgingTest, BidirInOifSetMarksOnlyTheVrfsWithBidirectionalPim) {
  fullVrf("default");
  fullVrf("red");
  buildBridging();
  auto const pim = Vorn::make<Routing::Multicast::Pim::Status>("pim");
  pim->pimEnabledBidirVrfIs(vrf("red"), true);
  // An entry that holds false must be treated like no bidirectional PIM, so the default VRF is
  // listed here on purpose.
  pim->pimEnabledBidirVrfIs(vrf("default"), false);
  root->mcastPimStatusIs(pim);
  auto const dirty = [&](char const *v) { return root->mira(vrf(v))->mrouteTable()->dirtyInfoIs()->dirtyVlan(); };
  // Cleared after the PIM status is attached, so that the bits checked below come from the switch
  // alone.
  for (auto const *v : {"red", "default"}) root->mira(vrf(v))->mrouteTable()->dirtyInfoIs()->dirtyVlanIs(0);
  root->bidirInOifSetIs(true);
  // All bits are set, so the whole VRF is affected and not single VLANs.
  EXPECT_EQ(dirty("red"), Fanorel::DirtyInfo::allBits);
  EXPECT_EQ(dirty("default"), 0u);
  root->mira(vrf("red"))->mrouteTable()->dirtyInfoIs()->dirtyVlanIs(0);
  root->bidirInOifSetIs(true);
  EXPECT_EQ(dirty("red"), 0u) << "the same value does nothing";
}

// --- Switching ---

TEST_F(MiraRootBridgingTest, SwitchedOffOrZombieReactorsIgnoreTheBridgingState) {
  auto const a = topology("A", {10});
  member(10, "Ethernet1");
  auto const status = vlanStatusDir->vlanStatusIs(vid(10));
  brConfig->vlanConfigIs(vid(10));
  buildBridging();
  // Changes every bridging object once. VLAN 20's status is added and removed again, so the
  // directory ends as it began and the sequence can be repeated with another port state.
  auto const touch = [&](PortState s) {
    portState(*a, "Ethernet1", s);
    status->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(static_cast<std::uint8_t>(s)));
    brConfig->vlanConfig(vid(10))->notifyMacLearning();
    // Writes the topology the VLAN already has, which gives no mark even while the reactors are
    // on.
    brTopo->vidToTopoMapIs(vid(10), a);
    vlanStatusDir->vlanStatusIs(vid(20));
    vlanStatusDir->vlanStatusDel(vid(20));
  };
  takeMarks();
  root->hasNotificationActiveIs(false);
  touch(PortState::learning);
  EXPECT_TRUE(takeMarks().empty()) << "switched off";
  root->hasNotificationActiveIs(true);
  // Going from learning to forwarding is a change that marks a member VLAN. With the member port
  // and MAC learning it accounts for the three marks of VLAN 10; adding and removing a status
  // gives the two of VLAN 20.
  touch(PortState::forwarding);
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10, 10, 10, 20, 20}))
      << "port, member port, MAC learning, status added and removed; the topology entry is unchanged";

  root->zelDoZombieReactors(true);
  EXPECT_TRUE(root->zelVlanStatusDir()->isZombie());
  EXPECT_TRUE(root->zelVlanConfig(vid(10))->isZombie());
  takeMarks();
  // The port would leave forwarding here and mark VLAN 10 if its reactor still listened, so the
  // empty result does show the zombie state at work.
  touch(PortState::discarding);
  EXPECT_TRUE(takeMarks().empty()) << "zombie";
}

TEST_F(MiraRootBridgingTest, ARootWithoutBridgingInputsHasNoBridgingReactors) {
  build();
  root->entityManagerIs(em);
  EXPECT_FALSE(root->zelBrTopo());
  EXPECT_FALSE(root->zelVlanStatusDir());
  // No expectation follows: switching off, retiring and reviving only have to get through with the
  // bridging reactors absent.
  root->hasNotificationActiveIs(false);
  root->zelDoZombieReactors(true);
  root->zelDoZombieReactors(false);
}

}  // namespace
}  // namespace MiraRootTest
