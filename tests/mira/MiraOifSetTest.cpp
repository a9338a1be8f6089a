// Output-set helpers: pruning the incoming VLAN only when its one forwarding port filters its own
// source, interning PV sets and tunnel/version lists, group MACs and the MLAG orphan-peer rule.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mira/MiraOifSet.h"
#include "mira/MiraRoot.h"
#include "zel/Assert.h"

namespace MiraTest {
namespace {

using Bridging::Topology::PortState;
using Fanorel::PortVlan;
using Fanorel::PortVlanSet;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }
Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }

// The fixture first builds empty bridging inputs and a root over them, and only then do tests add
// ports and filtering. The helpers under test take the root, so they see whatever was written into
// these shared objects after the root was made.
class MiraOifSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    topo = Vorn::make<Bridging::Topology::Config>("topo");
    vlanStatus = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
    brConfig = Vorn::make<Bridging::Config>("brConfig");
    // Must come last, since makeRoot copies the three pointers into the inputs; a root made
    // earlier would hold null ones.
    makeRoot(nullptr);
  }

  // A root over the bridging inputs; with local state, its bag reaches the process-wide tables.
  void makeRoot(Vorn::Ptr<Fanorel::LocalStatus> localStatus) {
    Fanorel::MiraRoot::Inputs in;
    in.mrouteTableColl = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    in.brTopo = topo;
    in.vlanStatusDir = vlanStatus;
    in.brConfig = brConfig;
    in.ipGenStatus = Vorn::make<IpGen::Ipv4Status>(nullptr);
    if (localStatus) {
      in.info = Fanorel::MiraRootInfo::MiraRootInfoIs();
      in.info->localStatusIs(std::move(localStatus));
    }
    root = Fanorel::MiraRoot::MiraRootIs(in);
  }

 public:
  // A port of the VLAN's topology in `state`, and (statusState != 0) in the VLAN's status.
  void port(std::uint16_t vlan, char const *name, PortState state = PortState::forwarding,
            std::uint8_t statusState = 2) {
    // The topology entry and the VLAN status are separate conditions for a port to count. With
    // statusState 0 the VLAN status is still created but gets no entry for this port, which
    // differs from a VLAN that has no status at all.
    topo->vidToTopoMapIs(vid(vlan))->topoPortConfigIs({intf(name), state});
    auto s = vlanStatus->vlanStatusIs(vid(vlan));
    if (statusState) s->vlanPortStatusIs(intf(name), Bridging::VlanPortStatus(statusState));
  }
  // In the cases below, 1 stands for filtering off and 2 for filtering on.
  void filtering(char const *name, std::uint8_t value) {
    brConfig->switchIntfConfigIs(intf(name))->sourcePortFilteringIs(value);
  }

  // Members on the incoming VLAN 10 (two ports, one out-LIF) and on VLAN 20.
  static PortVlanSet routeSet() {
    // Builds a new set of four members on each call, so a test can prune one copy and compare it
    // with another.
    PortVlanSet s;
    s.portVlanIs(PortVlan(intf("Ethernet1"), vid(10)));
    s.portVlanIs(PortVlan(intf("Ethernet2"), 10u, PortVlan::mlagPortFlag));
    s.portVlanIs(PortVlan(intf("Ethernet3"), 5000u));
    s.portVlanIs(PortVlan(intf("Ethernet1"), vid(20)));
    return s;
  }

  // These members and the helpers above are public because the case lambdas reach them through a
  // MiraOifSetTest reference. The test body belongs to a derived class, and protected access
  // through a base reference would not compile there.
  Vorn::Ptr<Fanorel::MiraRoot> root;
  Vorn::Ptr<Bridging::Topology::Config> topo;
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatus;
  Vorn::Ptr<Bridging::Config> brConfig;
};

TEST_F(MiraOifSetTest, IncomingVlanIsPrunedOnlyWhenItsOneForwardingPortFiltersItsSource) {
  struct Case {
    char const *name;
    std::function<void(MiraOifSetTest &)> arrange;
    // The value 0 covers both "no port counts" and "one port, filtering off". Pruning is expected
    // for exactly 1, so 0 and 2 must both leave the set alone.
    std::int32_t fwdPorts;
  };
  Case const cases[] = {
      {"no topology", [](MiraOifSetTest &t) { t.vlanStatus->vlanStatusIs(vid(10)); }, 0},
      {"no VLAN status", [](MiraOifSetTest &t) { t.topo->vidToTopoMapIs(vid(10)); }, 0},
      {"two forwarding ports",
       [](MiraOifSetTest &t) {
         t.port(10, "Ethernet1");
         t.port(10, "Ethernet2");
       },
       2},
      {"one port, filtering off",
       [](MiraOifSetTest &t) {
         t.port(10, "Ethernet1");
         t.filtering("Ethernet1", 1);
       },
       0},
      {"one port, filtering on",
       [](MiraOifSetTest &t) {
         t.port(10, "Ethernet1");
         t.filtering("Ethernet1", 2);
       },
       1},
      {"one port, no switch configuration", [](MiraOifSetTest &t) { t.port(10, "Ethernet1"); }, 1},
      {"the CPU never counts",
       [](MiraOifSetTest &t) {
         t.port(10, "Cpu");
         t.port(10, "Ethernet1");
       },
       1},
      {"blocked and status-less ports do not count",
       [](MiraOifSetTest &t) {
         t.port(10, "Ethernet1");
         t.port(10, "Ethernet2", PortState::discarding);
         t.port(10, "Ethernet3", PortState::forwarding, 0);
         // Ethernet4 gets a default-constructed status. The lookup relies on the first port() call
         // having created the VLAN's status, and the next line passes 0 so that it adds the
         // forwarding state without overwriting this entry.
         t.vlanStatus->vlanStatus(vid(10))->vlanPortStatusIs(intf("Ethernet4"), Bridging::VlanPortStatus());
         t.port(10, "Ethernet4", PortState::forwarding, 0);
       },
       1},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest runs SetUp once per test, not per table row. Without this call, the ports of
    // earlier rows would remain and change the count.
    SetUp();
    c.arrange(*this);
    EXPECT_EQ(Fanorel::fwdPortsInIif(*root, vid(10)), c.fwdPorts);
    PortVlanSet s = routeSet();
    Fanorel::maybePruneFromOif(*root, s, Bridging::VlanIdOrNone(10));
    PortVlanSet expected = routeSet();
    if (c.fwdPorts == 1) {
      // Both VLAN-10 port members go, whatever their property word; the out-LIF and VLAN 20 stay.
      expected.portVlanDel(PortVlan(intf("Ethernet1"), vid(10)));
      expected.portVlanDel(PortVlan(intf("Ethernet2"), 10u, PortVlan::mlagPortFlag));
      // Comparing the sets alone would also pass if neither the pruning nor portVlanDel removed
      // anything. The size proves that two of the four members went.
      EXPECT_EQ(s.size(), 2u);
    }
    EXPECT_TRUE(s == expected);
  }
}

TEST_F(MiraOifSetTest, NoIncomingVlanPrunesNothing) {
  // This port alone would give VLAN 10 a count of 1, so a prunable VLAN does exist. The member
  // carries VLAN 0 to show that "no incoming VLAN" is not matched against it as if it were VLAN 0.
  port(10, "Ethernet1");
  PortVlanSet s;
  s.portVlanIs(PortVlan(intf("Ethernet1"), 0u));  // a member without VLAN
  Fanorel::maybePruneFromOif(*root, s, Bridging::VlanIdOrNone());
  EXPECT_EQ(s.size(), 1u);
}

TEST_F(MiraOifSetTest, EqualPvSetsShareOneOutputSet) {
  PortVlanSet a = routeSet();
  PortVlanSet b = routeSet();
  auto const oa = Fanorel::getOifSet(*root, a);
  // Two null results would also compare equal, so the first must exist before sharing means
  // anything.
  ASSERT_TRUE(oa);
  EXPECT_EQ(oa, Fanorel::getOifSet(*root, b));
  // The to-CPU flag is part of a set's identity: the members are still equal, yet the output set
  // differs.
  b.toCpuIs(true);
  EXPECT_NE(oa, Fanorel::getOifSet(*root, b));
}

TEST_F(MiraOifSetTest, EqualTunnelVersionListsOfRoutesShareOneStoredList) {
  makeRoot(Fanorel::LocalStatus::LocalStatusIs());
  using Multicast::Tunnel::TunnelId;
  // Allocates a new list on every call, so equal pointers on two routes can only come from the
  // stored list being shared.
  auto list = [](std::uint64_t version) {
    auto l = Vorn::make<Fanorel::TVList>();
    l->tVPairIs({TunnelId::fromGreIntf(intf("Tunnel1")), version});
    l->tVPairIs({TunnelId::fromVpls(intf("Ethernet7")), 3});
    return l;
  };
  Fanorel::Mroute r1(RouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1")));
  Fanorel::Mroute r2(RouteKey(Nivo::IpGenAddr("10.0.0.2"), Nivo::IpGenAddr("239.1.1.1")));
  Fanorel::updateTunnelVersionSet(*root, r1, list(1));
  Fanorel::updateTunnelVersionSet(*root, r2, list(1));
  ASSERT_TRUE(r1.tunVersionInit());
  EXPECT_EQ(r1.tunVersionInit(), r2.tunVersionInit());
  EXPECT_TRUE(r1.tunVersionInit()->has(TunnelId::fromGreIntf(intf("Tunnel1")), 1));

  // Moving r2 to version 2 must give it another list and leave r1 on its own.
  Fanorel::updateTunnelVersionSet(*root, r2, list(2));
  EXPECT_NE(r1.tunVersionInit(), r2.tunVersionInit());
  // An empty list and a null one both leave the route without a stored list.
  Fanorel::updateTunnelVersionSet(*root, r1, Vorn::make<Fanorel::TVList>());
  EXPECT_FALSE(r1.tunVersionInit());
  Fanorel::updateTunnelVersionSet(*root, r2, nullptr);
  EXPECT_FALSE(r2.tunVersionInit());
}

TEST(MiraOifSetHelpers, GroupMacFollowsTheFamilyMappingAndRefusesNoAddress) {
  Zel::assertionHandlerIs(&Zel::throwOnAssert);
  // IPv4 keeps the low 23 bits of the group: 129 is 0x81, its top bit is dropped, and 01:01:02
  // remains. IPv6 below keeps the low 32 bits, here 00:01:00:03.
  EXPECT_EQ(Fanorel::ethAddrFromIpAddr(Nivo::IpGenAddr("239.129.1.2")), Nivo::EthAddr("01:00:5e:01:01:02"));
  EXPECT_EQ(Fanorel::ethAddrFromIpAddr(Nivo::IpGenAddr("ff05::1:3")), Nivo::EthAddr("33:33:00:01:00:03"));
  try {
    // A default-constructed address belongs to neither family, so the throwing handler installed
    // above turns the assertion into the exception caught here.
    Fanorel::ethAddrFromIpAddr(Nivo::IpGenAddr());
    FAIL() << "no assertion";
  } catch (std::exception const &e) {
    EXPECT_NE(std::string(e.what()).find("0 && \"Unknown Address family\""), std::string::npos) << e.what();
  }
}

TEST(MiraOifSetHelpers, OrphanPeerInterfaces) {
  auto mlag = Vorn::make<Mlag::Status>("mlag");
  mlag->intfStatusIs(intf("Ethernet1"), Mlag::IntfStatus(3, 0, 0, 2));  // peer side down
  mlag->intfStatusIs(intf("Ethernet2"), Mlag::IntfStatus(3, 2, 0, 2));  // second field wins
  mlag->intfStatusIs(intf("Ethernet3"), Mlag::IntfStatus(3, 0, 2, 0));
  struct Case {
    char const *intf;
    Mlag::Status const *status;
    bool orphanPeer;
  };
  // A name starting with "Peer" is enough, even with a null status. Other names need a status
  // entry: Ethernet1 qualifies through its fields, while Ethernet9 has no entry and Ethernet1
  // without a status cannot qualify.
  Case const cases[] = {
      {"PeerEthernet1", nullptr, true}, {"PeerPort-Channel2", mlag.get(), true}, {"Ethernet1", mlag.get(), true},
      {"Ethernet2", mlag.get(), false}, {"Ethernet3", mlag.get(), false},        {"Ethernet9", mlag.get(), false},
      {"Ethernet1", nullptr, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.intf);
    EXPECT_EQ(Fanorel::isOrphanPeerIntf(intf(c.intf), c.status), c.orphanPeer);
  }
}

}  // namespace
}  // namespace MiraTest
