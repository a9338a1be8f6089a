#pragma once
// What the publication tests share: routes computed the way the route review leaves them (an
// interned output-interface set, then a new version), and reads of what landed in shared memory.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "state/route/MrouteTableColl.h"
#include "state/shm/OifSetConfig.h"
#include "state/shm/ShmemMroute.h"
#include "tumo/EventLoop.h"
#include "zel/Assert.h"

namespace PublishTest {

using Key = Routing::Multicast::Fib::IpGenRouteKey;
using Fanorel::ShmemMroute;
using Pelgar::Multicast::OifSetId;

inline Key sg(char const *source, char const *group) { return Key(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group)); }

// A set of (Ethernet port, VLAN) members.
inline Fanorel::PortVlanSet members(std::initializer_list<std::pair<char const *, std::uint16_t>> pvs) {
  Fanorel::PortVlanSet s;
  for (auto const &[port, vlan] : pvs) s.portVlanIs(Fanorel::PortVlan(Nivo::IntfId(port), Bridging::VlanId(vlan)));
  return s;
}

// The route computed with output set `pvs`: the set first, then the version.
inline Vorn::Ptr<Fanorel::Mroute> compute(Fanorel::MrouteTableColl &coll, Fanorel::MrouteTable &table, Key const &key,
                                          Fanorel::PortVlanSet const &pvs) {
  auto route = table.mrouteIs(key);
  route->oifSetIs(coll.getOifSet(pvs));
  route->versionInc();
  return route;
}

// The members published under `id`; empty when nothing is published there.
inline Fanorel::PortVlanSet publishedSet(Pelgar::Multicast::OifSetConfig const &config, OifSetId id) {
  auto const entry = config.oifSet(id);
  return entry ? entry->members() : Fanorel::PortVlanSet();
}

class PublishFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
  }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }
};

}  // namespace PublishTest
