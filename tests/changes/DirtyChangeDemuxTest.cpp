// The dirty change demultiplexer: which output change sets see a change, in which order.

#include "changes/DirtyChangeDemuxSm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fanorel::DirtyChangeHandler;
using Fanorel::DirtyChangeSet;

Bridging::VlanIdOrNone vlan(unsigned v) { return Bridging::VlanIdOrNone(v); }
Nivo::IntfId intf(std::string const &n) { return Nivo::IntfId(n); }

// Records "<set>:<kind>" in one shared journal, so the order across sets shows.
struct Journal : DirtyChangeHandler {
  // The journal is a plain pointer to the fixture's vector, which has to outlive this handler.
  Journal(Vorn::PtrConst<DirtyChangeSet> const &cs, std::string n, std::vector<std::string> *j)
      : DirtyChangeHandler(cs), name(std::move(n)), journal(j) {}
  void note(char const *kind) { journal->push_back(name + ":" + kind); }
  // The overrides keep the kind and drop the details of a change; a test that cares about those
  // reads the info of the output change set.
  void handleVlanDirty(Bridging::VlanIdOrNone) override { note("vlan"); }
  void handlePdVlanDirty(Bridging::VlanIdOrNone) override { note("pd"); }
  void handleLagDirty(Nivo::IntfId) override { note("lag"); }
  void handleAllVlansDirty() override { note("allVlans"); }
  void handleIpTunnelDirty(Nivo::IpGenAddr const &) override { note("ipTunnel"); }
  void handleMcastTunnelDirty(L3::VrfName const &, Multicast::Tunnel::TunnelId const &) override { note("tunnel"); }
  void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &) override { note("route"); }
  std::string name;
  std::vector<std::string> *journal;
};

// The demultiplexer sits between one input set and three outputs, each heard by a Journal. Tests
// mark the input and compare the shared journal. No event loop is run, so the marks must arrive
// within the call that makes them.
class DirtyChangeDemuxTest : public ::testing::Test {
 protected:
  // VLAN 10 routed on Vlan10 in VRF A; VLAN 20 on Vlan20 in VRF C; VLAN 30 has no interface.
  void SetUp() override {
    intfVlan->internalVlanIdIs(intf("Vlan10"), vlan(10));
    intfVlan->internalVlanIdIs(intf("Vlan20"), vlan(20));
    l3Status->intfStatusIs(intf("Vlan10"))->vrfNameIs(L3::VrfName("A"));
    l3Status->intfStatusIs(intf("Vlan20"))->vrfNameIs(L3::VrfName("C"));
    // VRF B gets no change set, which the leak test relies on when it expects B to be skipped.
    addOutput("L2", true);
    addOutput("A");
    addOutput("C");
    demux = Fanorel::DirtyChangeDemuxSm::DirtyChangeDemuxSmIs(input, intfVlan, l3Status, leak, root);
  }
  // For a VRF the name is both the key in the root and the journal's label; for L2 it is only the
  // label.
  void addOutput(std::string const &name, bool l2 = false) {
    auto cs = Vorn::make<DirtyChangeSet>();
    if (l2)
      root->l2ChangeSetIs(cs);
    else
      root->l3ChangeSetIs(L3::VrfName(name), cs);
    auto j = Vorn::make<Journal>(cs, name, &journal);
    // Switched on once the object is complete, when calls dispatch to the overrides of Journal.
    j->hasNotificationActiveIs(true);
    // Keeps the handler referenced after the local pointer goes out of scope.
    journals.push_back(j);
  }
  // Returns the entries and leaves the journal empty, so an expectation sees only what was marked
  // since the previous take.
  std::vector<std::string> take() { return std::exchange(journal, {}); }

  Vorn::Ptr<DirtyChangeSet> input = Vorn::make<DirtyChangeSet>();
  Vorn::Ptr<IntfVlanId::Table> intfVlan = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
  Vorn::Ptr<L3::Intf::StatusDir> l3Status = Vorn::make<L3::Intf::StatusDir>("status");
  Vorn::Ptr<Routing::Multicast::VrfLeak::McastVrfLeakConfig> leak =
      Vorn::make<Routing::Multicast::VrfLeak::McastVrfLeakConfig>("leak");
  Vorn::Ptr<Fanorel::DirtyChangeSetRoot> root = Vorn::make<Fanorel::DirtyChangeSetRoot>();
  // Declared before journals, and so destroyed after them: the handlers point into this vector.
  std::vector<std::string> journal;
  std::vector<Vorn::Ptr<Journal>> journals;
  Vorn::Ptr<Fanorel::DirtyChangeDemuxSm> demux;
};

// VLAN 10 leads over Vlan10 to VRF A, whose leak entries name B and C. The entries are added after
// the demultiplexer was created and still count for the next mark.
TEST_F(DirtyChangeDemuxTest, VlanChangeReachesL2TheVlansVrfAndItsLeakingVrfsSkippingThoseWithoutChangeSet) {
  leak->vrfConfigIs(L3::VrfName("A"))->vrfIs(L3::VrfName("B"));  // B has no change set
  leak->vrfConfigIs(L3::VrfName("A"))->vrfIs(L3::VrfName("C"));
  input->markVlanDirty(vlan(10));
  EXPECT_EQ(take(), (std::vector<std::string>{"L2:vlan", "A:vlan", "C:vlan"}));
  EXPECT_EQ(root->l3ChangeSet(L3::VrfName("C"))->info().vlan, vlan(10));  // the input's info, copied

  // A leak entry naming the VLAN's own VRF: that VRF hears it twice.
  leak->vrfConfigIs(L3::VrfName("A"))->vrfIs(L3::VrfName("A"));
  input->markPdVlanDirty(vlan(10));
  // The leak entry for A was added last but comes before C, so the order is not that of insertion.
  EXPECT_EQ(take(), (std::vector<std::string>{"L2:pd", "A:pd", "A:pd", "C:pd"}));
}

// The two cases stop at different points: VLAN 30 is a VLAN without an interface, so only the VRF
// part is missing, while no VLAN at all keeps the mark even from L2.
TEST_F(DirtyChangeDemuxTest, VlanWithoutVrfReachesOnlyL2AndVlanNoneNothing) {
  input->markVlanDirty(vlan(30));
  EXPECT_EQ(take(), std::vector<std::string>{"L2:vlan"});
  input->markVlanDirty(Bridging::VlanIdOrNone());
  EXPECT_TRUE(take().empty());
}

TEST_F(DirtyChangeDemuxTest, BroadcastKindsAndTheirOrder) {
  input->markLagDirty(intf("Port-Channel1"));
  auto lag = take();
  // Has to stop the test on failure, since front() on an empty vector is undefined. The order
  // among the VRFs is left open; only the place of L2 is checked.
  ASSERT_EQ(lag.size(), 3u);
  EXPECT_EQ(lag.front(), "L2:lag");  // L2 first, then every VRF

  input->markAllVlansDirty();
  auto all = take();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.back(), "L2:allVlans");  // every VRF first, L2 last

  // Without a VLAN a route or tunnel-address change reaches everyone; with one only its list.
  auto const key = Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr(Nivo::IpAddr("10.0.0.1")),
                                                          Nivo::IpGenAddr(Nivo::IpAddr("239.1.1.1")));
  input->dirtyRouteIs(key);
  EXPECT_EQ(take().size(), 3u);
  // VLAN 20 leads to VRF C and no leak is configured in this test, so A stays out.
  input->markVlanRouteDirty(vlan(20), key);
  EXPECT_EQ(take(), (std::vector<std::string>{"L2:route", "C:route"}));
  input->markVlanIpTunnelDirty(vlan(20), Nivo::IpGenAddr(Nivo::IpAddr("10.1.1.1")));
  EXPECT_EQ(take(), (std::vector<std::string>{"L2:ipTunnel", "C:ipTunnel"}));
  input->markIpTunnelDirty(Nivo::IpGenAddr(Nivo::IpAddr("10.1.1.1")));
  EXPECT_EQ(take().size(), 3u);
}

// The leak from A to C is there to show that it is not followed: unlike a VLAN change, a tunnel
// change goes neither to leaking VRFs nor to L2. An unknown VRF name ends the change without an
// entry.
TEST_F(DirtyChangeDemuxTest, TunnelChangeReachesOnlyTheVrfItNames) {
  leak->vrfConfigIs(L3::VrfName("A"))->vrfIs(L3::VrfName("C"));
  auto const pw = Multicast::Tunnel::TunnelId::fromVpls(intf("Ethernet9"));
  input->markMcastTunnelDirty(L3::VrfName("A"), pw);
  EXPECT_EQ(take(), std::vector<std::string>{"A:tunnel"});
  input->markMcastTunnelDirty(L3::VrfName("nowhere"), pw);
  EXPECT_TRUE(take().empty());
}

// The final count of two, L2 and A, also shows that the mark made while switched off is not
// delivered later; it would make four.
TEST_F(DirtyChangeDemuxTest, SwitchedOffItForwardsNothing) {
  demux->hasNotificationActiveIs(false);
  input->markVlanDirty(vlan(10));
  EXPECT_TRUE(take().empty());
  demux->hasNotificationActiveIs(true);
  input->markVlanDirty(vlan(10));
  EXPECT_EQ(take().size(), 2u);
}

}  // namespace
