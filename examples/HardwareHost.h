#pragma once
// What a hardware agent hands the synchronous programmer: a route-table collection, the status
// tables, a fabric of simulated chips, and the programmer itself. Shared by the demo and the
// programmer benchmark.

#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "programmer/sync/MrouteProgrammer.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/Clock.h"

namespace Example {

struct HardwareHost {
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> mfib =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("hwStatus");
  Vorn::Ptr<IntfVlanId::Table> intfVlanIds = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Multicast::Group::Status> groups = Vorn::make<Multicast::Group::Status>("groupResponse");
  Vorn::Ptr<Fanorel::SimFabric> sim = Fanorel::simFabricFactory("sim");
  Vorn::Ptr<Fanorel::Fabric> fabric = Fanorel::fabricFactory("fabric");
  Vorn::Ptr<Fanorel::MrouteProgrammer> programmer;

  // Creates the programmer and its root on these inputs.
  void start() {
    programmer = Fanorel::mrouteProgrammerFactory("mrouteProgrammer");
    programmer->rootSmIs(Zel::ActivityFacility::clock(), fabric, coll, mfib, intfVlanIds, false, groups, false);
  }
};

}  // namespace Example
