#pragma once
// The fixture of the PV-set construction tests: captured debug traces (levels switched on per
// test), toggles reset after each test, and small builders of ports, VLANs, members, route keys
// and contexts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "log/Toggle.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/MrouteBuilderContext.h"
#include "state/pvset/PortVlan.h"
#include "state/pvset/PortVlanSet.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "zel/Assert.h"

namespace PvSetTest {

using Fanorel::PortVlan;
using Fanorel::PortVlanSet;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
using Kind = Routing::Multicast::Fib::RouteKeyType;

inline Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }
inline Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }
// vlanOrOutLif is 32 bits wide because an outLif can exceed a VLAN's range; the route property
// test uses values from 70000 up.
inline PortVlan pv(char const *port, std::uint32_t vlanOrOutLif, std::uint32_t flags = 0, std::uint16_t overlay = 0) {
  return PortVlan(intf(port), vlanOrOutLif, flags, overlay);
}
// A repeated member is not added a second time, so size() can be smaller than the list.
inline PortVlanSet pvSet(std::initializer_list<PortVlan> members) {
  PortVlanSet s;
  for (auto const &m : members) s.portVlanIs(m);
  return s;
}
inline RouteKey sgKey(char const *source = "10.0.0.1", char const *group = "239.1.1.1") {
  return RouteKey(Nivo::IpGenAddr(source), Nivo::IpGenAddr(group));
}
inline Vorn::Ptr<Fanorel::MrouteBuilderContext> context(RouteKey const &key = sgKey(), std::uint16_t acceptingVlan = 0,
                                                        char const *acceptingIntf = "") {
  auto ctx = Fanorel::mrouteBuilderContextFactory();
  ctx->routeKeyIs(key);
  ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(acceptingVlan));
  ctx->acceptingIntfIdIs(intf(acceptingIntf));
  return ctx;
}

class PvSetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    // The sink holds this, so it must be replaced before the fixture object is destroyed; TearDown
    // does that.
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
  }
  void TearDown() override {
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Toggle::reset();
  }

  void traceOn(std::string const &handle, int level = 9) { Vorn::Platform::traceLevelIs(handle, level); }
  bool traced(std::string const &text) const {
    return std::any_of(traces.begin(), traces.end(),
                       [&](std::string const &t) { return t.find(text) != std::string::npos; });
  }

  std::vector<std::string> traces;
};

}  // namespace PvSetTest
