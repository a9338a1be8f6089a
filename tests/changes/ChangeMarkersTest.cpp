// The change markers: the bridging status machines, the configured LAG member machine, the LAG,
// redundancy, tunnel policy and EVPN gateway reactors. Each test reads the marks a change set
// received, as "<kind> <value>" lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "changes/BridgingStatusChangeSms.h"
#include "changes/ConfiguredLagMemberSm.h"
#include "changes/LagChangeSms.h"
#include "changes/TunnelPolicyChangeSms.h"
#include "tumo/EventLoop.h"
#include "tumo/Task.h"
#include "zel/Assert.h"

namespace {

using Fanorel::DirtyChangeSet;
Nivo::IntfId intf(std::string const &n) { return Nivo::IntfId(n); }

// Keeps every mark as a line of its own, in order of arrival. Repeated marks are not merged, so
// the tests can check how many were sent as well as which.
struct Marks : Fanorel::DirtyChangeHandler {
  explicit Marks(Vorn::PtrConst<DirtyChangeSet> const &cs) : DirtyChangeHandler(cs) {}
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { seen.push_back(fmt::format("vlan {}", v.value())); }
  void handleLagDirty(Nivo::IntfId l) override { seen.push_back("lag " + l.stringValue()); }
  void handleAllVlansDirty() override { seen.push_back("allVlans"); }
  void handleL1PortDirty(Nivo::IntfId p) override { seen.push_back("l1 " + p.stringValue()); }
  // Hands over the lines and leaves the list empty, so a result covers just the marks since the
  // previous take(). Comparing it with Lines{} therefore proves silence since then.
  std::vector<std::string> take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;
};

using Lines = std::vector<std::string>;
Lines times(std::string const &line, std::size_t n) { return Lines(n, line); }

class ChangeMarkersTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Makes a failed Zel assertion throw, which the EXPECT_THROW and EXPECT_NO_THROW checks in
    // these tests depend on.
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    marks->hasNotificationActiveIs(true);
  }
  // The event loop is global. Resetting it at both ends keeps a task left over from one test from
  // running in the next.
  void TearDown() override { Tumo::eventLoop().resetForTest(); }

  // Start options for a machine. Without async it is expected to be ready when its factory
  // returns. With async the start runs as work on scheduler, and a test must call runUntilIdle()
  // before it can count on ready().
  Quorx::SmControl control(bool async = false) const {
    Quorx::SmControl c;
    c.priority = 3;
    if (async) {
      c.scheduler = scheduler;
      c.synchronous = Quorx::SmControl::asynchronousMode;
    }
    return c;
  }

  // Has to stay declared before marks: members are initialised in order of declaration, and marks
  // is built from this one.
  Vorn::Ptr<DirtyChangeSet> changeSet = Vorn::make<DirtyChangeSet>();
  Vorn::Ptr<Marks> marks = Vorn::make<Marks>(changeSet);
  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
};

// ---- VLAN port membership ----

class VlanStatusChangeTest : public ChangeMarkersTest {
 protected:
  // VLAN 10 gets two ports and VLAN 20 none, so the number of marks shows whether they are sent
  // per port or per VLAN. The table-driven test also calls this by hand to fill a new directory.
  void SetUp() override {
    ChangeMarkersTest::SetUp();
    auto v10 = dir->vlanStatusIs(Bridging::VlanId(10));
    v10->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(2));
    v10->vlanPortStatusIs(intf("Ethernet2"), Bridging::VlanPortStatus(2));
    dir->vlanStatusIs(Bridging::VlanId(20));  // no port
  }
  Vorn::Ptr<Bridging::VlanStatusDir> dir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
};

TEST_F(VlanStatusChangeTest, EachChangeMarksItsVlanOncePerPortEntryAndTheStartNothing) {
  struct Case {
    char const *what;
    std::function<void(Bridging::VlanStatusDir &)> change;
    Lines marks;
  };
  // Builds an edit that writes one port's status, creating the VLAN if it is not there. The
  // arguments are captured by copy because the edit runs long after this call has returned.
  auto const port = [](unsigned v, char const *p, std::uint8_t s) {
    return [=](Bridging::VlanStatusDir &d) { d.vlanStatusIs(Bridging::VlanId(v))->vlanPortStatusIs(intf(p), Bridging::VlanPortStatus(s)); };
  };
  std::vector<Case> const cases{
      {"a port added", port(10, "Ethernet3", 2), {"vlan 10"}},
      {"a port's status replaced", port(10, "Ethernet1", 1), {"vlan 10"}},
      {"a port removed", [](auto &d) { d.vlanStatus(Bridging::VlanId(10))->vlanPortStatusDel(intf("Ethernet2")); },
       {"vlan 10"}},
      {"a VLAN with two ports removed", [](auto &d) { d.vlanStatusDel(Bridging::VlanId(10)); }, times("vlan 10", 2)},
      {"a VLAN without ports removed", [](auto &d) { d.vlanStatusDel(Bridging::VlanId(20)); }, {}},
      {"a VLAN without ports added", [](auto &d) { d.vlanStatusIs(Bridging::VlanId(30)); }, {}},
      {"a port of the portless VLAN", port(20, "Ethernet4", 2), {"vlan 20"}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    // On the first pass this writes the same entries again, as the framework has already called it
    // once. On later passes it fills the empty directory made at the end of the loop, so no case
    // sees the edits of another.
    SetUp();
    auto sm = Fanorel::Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(dir, changeSet, control());
    ASSERT_TRUE(sm->ready());
    EXPECT_EQ(marks->take(), Lines{});
    c.change(*dir);
    EXPECT_EQ(marks->take(), c.marks);
    sm.reset();  // dropping the machine marks nothing
    EXPECT_EQ(marks->take(), Lines{});
    dir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  }
}

TEST_F(VlanStatusChangeTest, AReplacedVlanStatusObjectWithdrawsTheOldPortsAndBringsTheNew) {
  auto sm = Fanorel::Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(dir, changeSet, control());
  auto fresh = Vorn::make<Bridging::VlanStatus>("10", Bridging::VlanId(10));
  fresh->vlanPortStatusIs(intf("Ethernet7"), Bridging::VlanPortStatus(2));
  // The directory's own setter keeps the object; a republished status arrives as a new object.
  auto &coll = const_cast<Bridging::VlanStatusDir::VlanStatuses &>(dir->vlanStatus());
  EXPECT_NO_THROW(coll.set(Bridging::VlanId(10), fresh));
  // Ethernet1 and Ethernet2 of the old object are withdrawn and Ethernet7 of the new one is added:
  // 2 + 1 = 3 marks, all for VLAN 10.
  EXPECT_EQ(marks->take(), times("vlan 10", 3));
  // This edit goes to the new object, so its mark shows that the machine now follows that one.
  fresh->vlanPortStatusDel(intf("Ethernet7"));
  EXPECT_EQ(marks->take(), Lines{"vlan 10"});
}

TEST_F(VlanStatusChangeTest, MissedNotificationsAreCountedAndTheRemovalsStillSent) {
  auto sm = Fanorel::Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(dir, changeSet, control());
  auto v10 = dir->vlanStatus(Bridging::VlanId(10));
  // A port entry written while the machine did not listen: the version moves on unseen.
  sm->hasNotificationActiveIs(false);
  v10->vlanPortStatusIs(intf("Ethernet3"), Bridging::VlanPortStatus(2));
  sm->hasNotificationActiveIs(true);
  // Listening again does not reveal the gap. It is noticed when the VLAN is removed below.
  EXPECT_EQ(sm->dropCount(), 0u);
  EXPECT_NO_THROW(dir->vlanStatusDel(Bridging::VlanId(10)));
  EXPECT_EQ(sm->dropCount(), 1u);
  // The port missed while the machine was not listening is withdrawn like the others: Ethernet1,
  // Ethernet2 and Ethernet3 give 3 marks. The missed change shows in the drop count and does not
  // stop the removals.
  EXPECT_EQ(marks->take(), times("vlan 10", 3));
}

TEST_F(VlanStatusChangeTest, DeleteAllMarksEveryPortEntry) {
  auto sm = Fanorel::Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(dir, changeSet, control());
  sm->doDeleteAll();
  // VLAN 10 gives one mark for each of its two ports, and VLAN 20, having none, gives nothing.
  EXPECT_EQ(marks->take(), times("vlan 10", 2));
}

TEST_F(VlanStatusChangeTest, AsynchronousStartUnderAlwaysYieldingSchedulerMarksLikeTheSynchronousOne) {
  for (int i = 0; i < 20; ++i)
    dir->vlanStatusIs(Bridging::VlanId(100 + i))->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(2));
  // Yielding at every chance cuts the start into as many pieces as possible, and the 22 VLANs give
  // it enough to be interrupted over.
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto sm = Fanorel::Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(dir, changeSet, control(true));
  // Proves that the start was really cut short. Had it finished already, the edit below would not
  // fall into it.
  EXPECT_FALSE(sm->ready());
  // A change during the start is not marked: the machine is not ready.
  dir->vlanStatus(Bridging::VlanId(10))->vlanPortStatusIs(intf("Ethernet3"), Bridging::VlanPortStatus(2));
  Tumo::eventLoop().runUntilIdle();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(marks->take(), Lines{});
  // VLAN 10 has three ports by now. Ethernet3 was added during the start and not marked, but the
  // machine must know it all the same, so the removal gives 3 marks and not 2.
  dir->vlanStatusDel(Bridging::VlanId(10));
  dir->vlanStatus(Bridging::VlanId(105))->vlanPortStatusIs(intf("Ethernet9"), Bridging::VlanPortStatus(2));
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 10", "vlan 10", "vlan 105"}));
}

// ---- Ethernet interface activity and LAG membership ----

TEST_F(ChangeMarkersTest, EthernetInterfaceIsMarkedOnEveryMacActiveChangeAndWhenItGoes) {
  auto dir = Vorn::make<Interface::EthIntfStatusDir>("ethIntfStatus");
  dir->intfStatusIs(intf("Ethernet1"))->macActiveIs(true);
  auto sm = Fanorel::Bridging::EthIntfStatusDirChangeSm::EthIntfStatusDirChangeSmIs(dir, changeSet, control());
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(marks->take(), Lines{});
  // Two opposite changes leave the value as it was and still give two marks, since each change
  // counts and not the net result.
  dir->intfStatus(intf("Ethernet1"))->macActiveIs(false);
  dir->intfStatus(intf("Ethernet1"))->macActiveIs(true);
  dir->intfStatus(intf("Ethernet1"))->activeIs(false);  // not watched
  EXPECT_EQ(marks->take(), times("l1 Ethernet1", 2));
  dir->intfStatusIs(intf("Ethernet2"));
  dir->intfStatusDel(intf("Ethernet1"));
  EXPECT_EQ(marks->take(), (Lines{"l1 Ethernet2", "l1 Ethernet1"}));
  // A status object replaced under its id: marked once, and the new object is the one followed.
  auto const old = dir->intfStatus(intf("Ethernet2"));
  auto fresh = Vorn::make<Interface::EthIntfStatus>("Ethernet2", intf("Ethernet2"));
  const_cast<Interface::EthIntfStatusDir::IntfStatuses &>(dir->intfStatus()).set(intf("Ethernet2"), fresh);
  EXPECT_EQ(marks->take(), Lines{"l1 Ethernet2"});
  // The replaced object was kept in old so that it can still be written. A mark here would mean
  // that the machine had not let go of it.
  const_cast<Interface::EthIntfStatus &>(*old).macActiveIs(true);
  EXPECT_EQ(marks->take(), Lines{});
  fresh->macActiveIs(true);
  EXPECT_EQ(marks->take(), Lines{"l1 Ethernet2"});
}

TEST_F(ChangeMarkersTest, LagIsMarkedOncePerMemberChangeAndPerMemberOfAReplacedStatus) {
  auto dir = Vorn::make<Interface::EthLagIntfStatusDir>("lagStatus");
  auto pc1 = dir->intfStatusIs(intf("Port-Channel1"));
  pc1->memberIs(intf("Ethernet1"));
  pc1->memberIs(intf("Ethernet2"));
  auto sm = Fanorel::Bridging::EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSmIs(dir, changeSet, control());
  EXPECT_EQ(marks->take(), Lines{});
  pc1->memberIs(intf("Ethernet3"));
  pc1->memberDel(intf("Ethernet3"));
  // One mark for the member added and one for the same member removed.
  EXPECT_EQ(marks->take(), times("lag Port-Channel1", 2));
  // Two members replaced by a status object with three: five marks.
  auto fresh = Vorn::make<Interface::EthLagIntfStatus>("Port-Channel1", intf("Port-Channel1"));
  for (auto const *m : {"Ethernet4", "Ethernet5", "Ethernet6"}) fresh->memberIs(intf(m));
  const_cast<Interface::EthLagIntfStatusDir::IntfStatuses &>(dir->intfStatus()).set(intf("Port-Channel1"), fresh);
  EXPECT_EQ(marks->take(), times("lag Port-Channel1", 5));
  dir->intfStatusDel(intf("Port-Channel1"));
  // The removal is counted by the new object's three members, not by the two that the machine
  // started with.
  EXPECT_EQ(marks->take(), times("lag Port-Channel1", 3));
}

// The interface and LAG status machines started asynchronously under a scheduler that yields at
// every chance: nothing of the start is marked, and the same edits afterwards give the same marks.
TEST_F(ChangeMarkersTest, InterfaceAndLagMachinesUnderAlwaysYieldingSchedulerMarkLikeSynchronousOnes) {
  // Does the same start and the same edits in either mode and returns the marks, so the two runs
  // can be compared. Directories and machines are made anew for each run, while the change set,
  // marks and scheduler are shared.
  auto const run = [&](bool async) {
    auto eth = Vorn::make<Interface::EthIntfStatusDir>("ethIntfStatus");
    auto lags = Vorn::make<Interface::EthLagIntfStatusDir>("lagStatus");
    for (int i = 1; i <= 12; ++i) {
      eth->intfStatusIs(intf(fmt::format("Ethernet{}", i)))->macActiveIs(true);
      lags->intfStatusIs(intf(fmt::format("Port-Channel{}", i)))->memberIs(intf(fmt::format("Ethernet{}", i)));
    }
    if (async) scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
    auto ethSm = Fanorel::Bridging::EthIntfStatusDirChangeSm::EthIntfStatusDirChangeSmIs(eth, changeSet, control(async));
    auto lagSm = Fanorel::Bridging::EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSmIs(lags, changeSet, control(async));
    // One check for both modes: a synchronous start must leave both machines ready, and an
    // asynchronous one must leave at least one of them unfinished.
    EXPECT_EQ(ethSm->ready() && lagSm->ready(), !async);
    Tumo::eventLoop().runUntilIdle();
    EXPECT_TRUE(ethSm->ready() && lagSm->ready());
    // The start must be silent in both modes. Emptying the list here also means that what is
    // returned below comes from the edits alone.
    EXPECT_EQ(marks->take(), Lines{});
    eth->intfStatus(intf("Ethernet3"))->macActiveIs(false);
    eth->intfStatusDel(intf("Ethernet4"));
    lags->intfStatus(intf("Port-Channel5"))->memberIs(intf("Ethernet20"));
    lags->intfStatusDel(intf("Port-Channel6"));
    lags->intfStatusIs(intf("Port-Channel20"))->memberIs(intf("Ethernet21"));
    Tumo::eventLoop().runUntilIdle();
    // The scheduler outlives the run, so its yield policy is put back to the default.
    scheduler->yieldPolicyIs(Tumo::YieldPolicy());
    return marks->take();
  };
  auto const synchronous = run(false);
  // Each edit touches one interface or one LAG member, hence one mark apiece. Port-Channel6 had a
  // single member, and the new Port-Channel20 is marked for its first member.
  EXPECT_EQ(synchronous, (Lines{"l1 Ethernet3", "l1 Ethernet4", "lag Port-Channel5", "lag Port-Channel6",
                                "lag Port-Channel20"}));
  EXPECT_EQ(run(true), synchronous);
}

TEST_F(ChangeMarkersTest, NullInputsFailTheArgumentCheck) {
  // The null comes first as the directory and then, in the second call, as the change set, so both
  // arguments are covered.
  EXPECT_THROW(Fanorel::Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(nullptr, changeSet, control()),
               Zel::AssertionFailure);
  EXPECT_THROW(Fanorel::Bridging::EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSmIs(
                   Vorn::make<Interface::EthLagIntfStatusDir>("d"), nullptr, control()),
               Zel::AssertionFailure);
}

// ---- configured LAG members ----

class ConfiguredLagTest : public ChangeMarkersTest {
 public:
  // Ethernet1 and Ethernet2 configured in Port-Channel1, both hardware-active.
  void SetUp() override {
    ChangeMarkersTest::SetUp();
    for (auto const *p : {"Ethernet1", "Ethernet2"}) {
      configure(p, "Port-Channel1");
      up(p);
    }
  }
  // Puts an interface into a LAG. A null lag takes it out of its LAG but keeps its own
  // configuration entry. This and the other helpers are public because the case lambdas reach them
  // through a ConfiguredLagTest &, which the derived test classes could not do with protected
  // members.
  void configure(char const *phy, char const *lag) {
    auto l = lag ? lagConfig->lagIntfConfigIs(intf(lag)) : nullptr;
    lagConfig->phyIntfIs(intf(phy))->lagIs(l);
  }
  void up(char const *phy, bool on = true) {
    // Creates the status if there is none. The active flag is set true whatever on says, so the
    // tests vary the MAC state alone.
    auto s = status->intfStatusIs(intf(phy));
    s->macActiveIs(on);
    s->activeIs(true);
  }
  // Uses whatever tables the fixture holds at the time of the call, so a test that wants a fresh
  // or prefilled expansion has to put it in place first.
  Vorn::Ptr<Fanorel::ConfiguredLagMemberSm> start(bool async = false) {
    return Fanorel::ConfiguredLagMemberSm::ConfiguredLagMemberSmIs(lagConfig, status, expansion, control(async));
  }
  // "LAG: members" per entry.
  Lines table() const {
    // Lines and members come out in the order of the collections, which the expected tables
    // follow.
    Lines out;
    for (auto const &[lag, e] : expansion->lagColl()) {
      std::string line = lag.stringValue() + ":";
      for (auto const &m : e->member()) line += " " + m.stringValue();
      out.push_back(line);
    }
    return out;
  }
  Vorn::Ptr<Lag::Config> lagConfig = Vorn::make<Lag::Config>("lagConfig");
  Vorn::Ptr<Interface::EthIntfStatusDir> status = Vorn::make<Interface::EthIntfStatusDir>("ethIntfStatus");
  Vorn::Ptr<Fanorel::LagExpansion> expansion = Fanorel::LagExpansion::LagExpansionIs();
};

TEST_F(ConfiguredLagTest, TheTableHoldsExactlyTheActiveConfiguredMembers) {
  struct Case {
    char const *what;
    std::function<void(ConfiguredLagTest &)> change;
    Lines table;
  };
  // A member is in the table when three things hold: it is configured in a LAG, the LAG's id is a
  // port-channel, and its status is there with the MAC active. The cases take these away one at a
  // time or bring them in a different order.
  std::vector<Case> const cases{
      {"nothing changes", [](auto &) {}, {"Port-Channel1: Ethernet1 Ethernet2"}},
      {"a member's MAC goes down", [](auto &t) { t.up("Ethernet2", false); }, {"Port-Channel1: Ethernet1"}},
      {"a status goes", [](auto &t) { t.status->intfStatusDel(intf("Ethernet1")); }, {"Port-Channel1: Ethernet2"}},
      {"the last member goes, and its entry",
       [](auto &t) {
         // The two members are lost in different ways, one through its status and one through its
         // configuration. The entry has to go with the last of them and not stay behind empty.
         t.status->intfStatusDel(intf("Ethernet1"));
         t.configure("Ethernet2", nullptr);
       },
       {}},
      {"a member moves to another LAG", [](auto &t) { t.configure("Ethernet2", "Port-Channel2"); },
       {"Port-Channel1: Ethernet1", "Port-Channel2: Ethernet2"}},
      {"a configuration removed", [](auto &t) { t.lagConfig->phyIntfDel(intf("Ethernet1")); }, {"Port-Channel1: Ethernet2"}},
      {"a new member without status, then up",
       [](auto &t) {
         // Configuration comes before any status here, so the member can enter the table only on
         // the second step.
         t.configure("Ethernet3", "Port-Channel3");
         t.up("Ethernet3");
       },
       {"Port-Channel1: Ethernet1 Ethernet2", "Port-Channel3: Ethernet3"}},
      {"a LAG id that is no port-channel", [](auto &t) { t.configure("Ethernet1", "Ethernet9"); },
       {"Port-Channel1: Ethernet2"}},
      {"an interface in no LAG changes", [](auto &t) { t.up("Ethernet8"); }, {"Port-Channel1: Ethernet1 Ethernet2"}},
      {"the same LAG notified again", [](auto &t) { t.configure("Ethernet1", "Port-Channel1"); },
       {"Port-Channel1: Ethernet1 Ethernet2"}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each case, so that nothing left by the previous machine is taken for a
    // result of this one.
    expansion = Fanorel::LagExpansion::LagExpansionIs();
    auto sm = start();
    ASSERT_TRUE(sm->ready());
    // Every case starts from the same table. An ASSERT, since a wrong start would make the
    // comparison after the change meaningless.
    ASSERT_EQ(table(), Lines{"Port-Channel1: Ethernet1 Ethernet2"});
    c.change(*this);
    EXPECT_EQ(table(), c.table);
    // The machine is dropped before its inputs are replaced. SetUp() then fills the new ones with
    // the same two members for the next case.
    sm.reset();
    lagConfig = Vorn::make<Lag::Config>("lagConfig");
    status = Vorn::make<Interface::EthIntfStatusDir>("ethIntfStatus");
    SetUp();
  }
}

TEST_F(ConfiguredLagTest, TheStartReconcilesAnEarlierTable) {
  expansion->lagIs(intf("Port-Channel1"))->memberIs(intf("Ethernet5"));  // no longer configured
  expansion->lagIs(intf("Port-Channel7"))->memberIs(intf("Ethernet6"));  // a LAG gone
  expansion->lagIs(intf("Port-Channel1"))->memberIs(intf("Ethernet1"));  // still valid
  auto sm = start();
  EXPECT_TRUE(sm->ready());
  // Port-Channel7 is gone as an entry, Ethernet5 is out, Ethernet1 was kept, and Ethernet2, which
  // the earlier table lacked, has been added.
  EXPECT_EQ(table(), Lines{"Port-Channel1: Ethernet1 Ethernet2"});
  sm.reset();  // dropping the machine leaves the table
  EXPECT_EQ(table(), Lines{"Port-Channel1: Ethernet1 Ethernet2"});
}

TEST_F(ConfiguredLagTest, AsynchronousStartUnderAlwaysYieldingSchedulerGivesTheSameTable) {
  for (int i = 0; i < 12; ++i) {
    auto const p = fmt::format("Ethernet{}", 20 + i);
    configure(p.c_str(), i % 2 ? "Port-Channel4" : "Port-Channel5");
    // The MAC is down for i = 0, 3, 6 and 9, so Ethernet20, 23, 26 and 29 stay out and 8 of the 12
    // interfaces count. The choice by i % 2 above spreads them over two LAGs.
    up(p.c_str(), i % 3 != 0);
  }
  // A leftover entry, so that the start has something to remove as well as something to add.
  expansion->lagIs(intf("Port-Channel9"))->memberIs(intf("Ethernet99"));
  auto const syncExpansion = Fanorel::LagExpansion::LagExpansionIs();
  std::swap(expansion, const_cast<Vorn::Ptr<Fanorel::LagExpansion> &>(syncExpansion));
  expansion->lagIs(intf("Port-Channel9"))->memberIs(intf("Ethernet99"));
  // The synchronous result serves as the expected table, so the test needs no list of its own.
  auto const syncSm = start();
  Lines const expected = table();
  std::swap(expansion, const_cast<Vorn::Ptr<Fanorel::LagExpansion> &>(syncExpansion));
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto sm = start(true);
  EXPECT_FALSE(sm->ready());
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(table(), expected);
}

// ---- LAG expansion and redundancy reactors ----

TEST_F(ConfiguredLagTest, AMemberAddedAndRemovedMarksItsLagThroughTheExpansion) {
  // Two machines in a row: this one turns configuration and status into the expansion table, and
  // lagSm turns changes of that table into marks. This one is given no change set, so every mark
  // below has passed through the table.
  auto sm = start();
  auto lagSm = Fanorel::LagExpansionChangeSm::LagExpansionChangeSmIs(expansion, changeSet);
  EXPECT_EQ(marks->take(), Lines{"lag Port-Channel1"});  // every LAG once at creation
  configure("Ethernet3", "Port-Channel1");
  up("Ethernet3");
  EXPECT_EQ(table(), Lines{"Port-Channel1: Ethernet1 Ethernet2 Ethernet3"});
  status->intfStatusDel(intf("Ethernet3"));
  EXPECT_EQ(table(), Lines{"Port-Channel1: Ethernet1 Ethernet2"});
  // Just two marks, one for Ethernet3 entering the table and one for it leaving. Configuring it
  // before it had a status changed nothing in the table.
  EXPECT_EQ(marks->take(), times("lag Port-Channel1", 2));
  // A new LAG: its entry's creation and its first member; its removal with its last member.
  configure("Ethernet4", "Port-Channel2");
  up("Ethernet4");
  // There is one member machine per LAG in the table. It comes with the LAG's entry and has to go
  // with it, as the check after the removal shows.
  EXPECT_NE(lagSm->lagMemberChangeSm(intf("Port-Channel2")), nullptr);
  status->intfStatusDel(intf("Ethernet4"));
  EXPECT_EQ(lagSm->lagMemberChangeSm(intf("Port-Channel2")), nullptr);
  EXPECT_EQ(marks->take(), times("lag Port-Channel2", 4));
  // The same LAG notified again re-evaluates the member in place: no removal first, so nothing
  // changes and nothing is marked.
  configure("Ethernet1", "Port-Channel1");
  EXPECT_EQ(marks->take(), Lines{});
  // From here on lagSm passes nothing on. Ethernet1 does lose its active MAC on the next line,
  // which would otherwise take it out of the table and mark the LAG.
  lagSm->hasNotificationActiveIs(false);
  up("Ethernet1", false);
  EXPECT_EQ(marks->take(), Lines{});
}

TEST_F(ChangeMarkersTest, RedundancyReactorMarksAllVlansOnEveryChangeAndAtCreation) {
  auto config = Vorn::make<Redundancy::RedundancyConfig>("redundancy");
  auto sm = Fanorel::LagHandleRedundancyChangeSm::LagHandleRedundancyChangeSmIs(config, changeSet);
  EXPECT_EQ(marks->take(), Lines{"allVlans"});
  config->switchoverHotswapBumIs(true);
  config->switchoverHotswapBumIs(false);
  EXPECT_EQ(marks->take(), times("allVlans", 2));
  // A null configuration is accepted here, unlike the null inputs of the bridging machines. There
  // is nothing to follow, so even the mark at creation is left out.
  auto none = Fanorel::LagHandleRedundancyChangeSm::LagHandleRedundancyChangeSmIs(nullptr, changeSet);
  EXPECT_EQ(marks->take(), Lines{});
}

// ---- tunnel policy and EVPN gateway ----

TEST_F(ChangeMarkersTest, TunnelPolicyReactorMarksEveryVlanEnteringOrLeavingThePolicy) {
  auto policy = Vorn::make<Irb::Multicast::McastTunnelPolicy>();
  policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(10));
  policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(20));
  auto sm = Fanorel::McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(policy, changeSet);
  // VLANs already in the policy are marked when the reactor is created, whereas the bridging
  // status machines start in silence.
  EXPECT_EQ(marks->take(), (Lines{"vlan 10", "vlan 20"}));
  policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(30));
  policy->ingressVlanAllowedDel(Bridging::ExtendedVlanId(10));
  EXPECT_EQ(marks->take(), (Lines{"vlan 30", "vlan 10"}));
  policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(5000));  // no VLAN: dropped, counted
  EXPECT_EQ(marks->take(), Lines{});
  EXPECT_EQ(sm->dropCount(), 1u);
  // The bounds: 1 and 4094 are VLANs, 0 and 4095 are not.
  for (std::uint16_t v : {1, 4094, 0, 4095}) policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(v));
  EXPECT_EQ(marks->take(), (Lines{"vlan 1", "vlan 4094"}));
  // The count goes on from the 5000 dropped earlier: 0 and 4095 bring it from 1 to 3.
  EXPECT_EQ(sm->dropCount(), 3u);
  // A reactor without a change set can be created, but it has nowhere to send its marks. Passing
  // null must not fail.
  auto silent = Fanorel::McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(policy, nullptr);
  policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(40));
  EXPECT_EQ(marks->take(), Lines{"vlan 40"});  // from the first reactor only
}

TEST_F(ChangeMarkersTest, GatewayReactorMarksChangedExtendedVlansAndDropsThoseWithoutRoutes) {
  auto gw = Vorn::make<Irb::Multicast::GatewayEsStatus>("gateway");
  for (std::uint16_t v : {10, 20, 5000}) gw->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(v)));
  auto sm = Fanorel::EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(gw, changeSet);
  auto created = marks->take();
  // Sorted because the order in which the reactor walks the gateway table is not part of what is
  // tested.
  std::sort(created.begin(), created.end());
  EXPECT_EQ(created, (Lines{"vlan 10", "vlan 20"}));
  // 5000 is above 4094, the highest VLAN, so it is counted as dropped and gives no mark.
  EXPECT_EQ(sm->dropCount(), 1u);
  gw->vlanStatusDel(Bridging::ExtendedVlanId(20));
  // The key stays the same and the second argument changes, first to 1 and then to 2. Each new
  // value under VLAN 10 gives a mark of its own.
  gw->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(10), 1));
  gw->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(10), 2));
  EXPECT_EQ(marks->take(), (Lines{"vlan 20", "vlan 10", "vlan 10"}));
  sm->hasNotificationActiveIs(false);
  gw->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(30)));
  sm->hasNotificationActiveIs(true);
  EXPECT_EQ(marks->take(), Lines{});  // not replayed
}

// A gateway table that reports corruption while the start walks it: the walk ends there with the
// table told, the keys walked stay marked, and later changes are still followed.
TEST_F(ChangeMarkersTest, ACorruptGatewayTableEndsTheStartWalkAndLaterChangesAreStillMarked) {
  auto gw = Vorn::make<Irb::Multicast::GatewayEsStatus>("gateway");
  for (std::uint16_t v : {10, 20, 30}) gw->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(v)));
  ZelSharedMem::CorruptionInjection inj;
  // The first advance still succeeds and the next one reports corruption, so two of the three keys
  // are walked. Limiting it to a single report leaves the table working for the removal further
  // down.
  inj.onAdvanceAfter = 1;
  inj.once = true;
  gw->vlanStatusColl().corruptionInjectIs(inj);
  Vorn::Ptr<Fanorel::EvpnGatewayChangeSm> sm;
  // The variable is declared outside the macro, since the machine has to live on for the later
  // checks while the macro runs its statement in a block of its own.
  ASSERT_NO_THROW(sm = Fanorel::EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(gw, changeSet));
  // The number alone is checked, because which two keys come first depends on the order of the
  // walk.
  EXPECT_EQ(marks->take().size(), 2u);  // the first key, and the one the first advance reached
  EXPECT_EQ(gw->vlanStatusColl().corruptionCount(), 1u);
  // VLAN 30 has to be marked whether or not the broken walk got as far as its key: following
  // changes does not depend on having walked the entry.
  gw->vlanStatusDel(Bridging::ExtendedVlanId(30));
  EXPECT_EQ(marks->take(), Lines{"vlan 30"});
}

}  // namespace
