// The cursor over a VLAN status's port entries: for ports asked in ascending order it answers
// what the status's look-up answers, across gaps on either side and past its last entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mira/VlanPortEntries.h"
#include "vorn/Ptr.h"

namespace MiraTest {
namespace {

using Fanorel::VlanPortEntries;

Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }

TEST(VlanPortEntriesTest, AscendingPortsGetTheEntriesTheLookUpFinds) {
  auto status = Vorn::make<Bridging::VlanStatus>("10", Bridging::VlanId(10));
  status->vlanPortStatusIs(intf("Ethernet2"), Bridging::VlanPortStatus(2));
  status->vlanPortStatusIs(intf("Ethernet4"), Bridging::VlanPortStatus(1));
  status->vlanPortStatusIs(intf("Ethernet5"), Bridging::VlanPortStatus(2));
  status->vlanPortStatusIs(intf("Port-Channel1"), Bridging::VlanPortStatus(2));
  // Ports before, between, on and after the entries; a port asked twice.
  std::vector<Nivo::IntfId> asked{intf("Ethernet1"), intf("Ethernet2"),     intf("Ethernet3"),
                                  intf("Ethernet4"), intf("Ethernet4"),     intf("Ethernet5"),
                                  intf("Ethernet9"), intf("Port-Channel1"), intf("Port-Channel7")};
  std::sort(asked.begin(), asked.end());
  VlanPortEntries entries(status.get());
  for (Nivo::IntfId const port : asked) EXPECT_EQ(entries.at(port), status->vlanPortStatus(port)) << port;

  VlanPortEntries none(nullptr);
  EXPECT_EQ(none.at(intf("Ethernet2")), nullptr);
  auto const empty = Vorn::make<Bridging::VlanStatus>("20", Bridging::VlanId(20));
  VlanPortEntries emptyEntries(empty.get());
  EXPECT_EQ(emptyEntries.at(intf("Ethernet2")), nullptr);
}

}  // namespace
}  // namespace MiraTest
