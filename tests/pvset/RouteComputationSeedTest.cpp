// The seed of the incremental starts: the members of the route's output set with every flag of a
// new set, whatever flags, NAT VLANs and FRR marks the stored set or the reused storage carry.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "state/pvset/PortVlanSet.h"

namespace {

using Fanorel::PortVlan;
using Fanorel::PortVlanSet;

PortVlanSet withMembers() {
  PortVlanSet s;
  s.portVlanIs(PortVlan(Nivo::IntfId("Ethernet1"), 10));
  s.portVlanIs(PortVlan(Nivo::IntfId("Ethernet2"), 10));
  s.portVlanIs(PortVlan(Nivo::IntfId("Ethernet1"), 20));
  return s;
}

TEST(RouteComputationSeedTest, TheSeedHoldsTheMembersAndNoneOfTheFlags) {
  struct Case {
    char const *what;
    std::function<void(PortVlanSet &)> mark;
  };
  std::vector<Case> const cases = {
      {"nothing", [](PortVlanSet &) {}},
      {"to CPU", [](PortVlanSet &s) { s.toCpuIs(true); }},
      {"accepting VLAN", [](PortVlanSet &s) { s.acceptingVlanIdIs(10); }},
      {"fastdrop", [](PortVlanSet &s) { s.fastdropIs(true); }},
      {"type", [](PortVlanSet &s) { s.typeIs(8); }},
      {"feature flag", [](PortVlanSet &s) { s.featureFlagIs(3); }},
      {"plain VLAN flood set", [](PortVlanSet &s) { s.plainVlanFloodsetIs(true); }},
      {"bidirectional", [](PortVlanSet &s) { s.bidirIs(true); }},
      {"flag byte", [](PortVlanSet &s) { s.flagsIs(PortVlanSet::cpuHerFlag); }},
      {"NAT VLANs", [](PortVlanSet &s) { s.natVlanIs(10, true); s.natVlanIs(20, true); }},
      {"FRR marks", [](PortVlanSet &s) {
         s.portVlanFrrIs(PortVlan(Nivo::IntfId("Ethernet1"), 10), true);
         s.portVlanFrrIs(PortVlan(Nivo::IntfId("Ethernet2"), 10), true);
       }},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.what);
    for (bool const hashed : {false, true}) {
      PortVlanSet from = withMembers();
      c.mark(from);
      if (hashed) from.saveHash();
      PortVlanSet expected;
      expected.merge(from);

      // Reused storage holding another set with every flag.
      PortVlanSet out;
      out.portVlanIs(PortVlan(Nivo::IntfId("Ethernet9"), 99));
      for (Case const &other : cases) other.mark(out);
      out.membersOf(from);

      EXPECT_EQ(out, expected);
      EXPECT_EQ(out.hash(), expected.hash());
      out.portVlanIs(PortVlan(Nivo::IntfId("Ethernet3"), 30));
      expected.portVlanIs(PortVlan(Nivo::IntfId("Ethernet3"), 30));
      EXPECT_EQ(out.hash(), expected.hash()) << "a change after the seed drops any kept hash";
    }
  }
}

}  // namespace
