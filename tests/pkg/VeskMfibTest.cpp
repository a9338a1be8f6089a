// The Vesk MFIB entry's interface-wise combinations, its trace text, the status iterator's error
// knob and the cached iterator.

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "pkg/routing/MfibRoute.h"
#include "pkg/routing/VeskMfib.h"
#include "zel/Collections.h"

namespace {

using Vesk::Multicast::Fib::Route;
using Vesk::Multicast::Fib::RouteIntf;
namespace Flag = Routing::Multicast::Fib::IntfFlag;

Route entry(std::vector<RouteIntf> intfs) {
  Route r(Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1")));
  r.iif = Nivo::IntfId("Vlan10");
  for (auto const &i : intfs) r.intfFlagsIs(i.oifIndex, i.flags);
  return r;
}

TEST(VeskMfibRoute, DifferencesSplitIntoDeletedAndAddedFlagBits) {
  // last: 1 forward, 2 forward|notify, 3 accept.  now: 2 forward, 3 accept, 4 forward.
  Route const last = entry({{1, Flag::forward}, {2, Flag::forward | Flag::notify}, {3, Flag::accept}});
  Route now = entry({{2, Flag::forward}, {3, Flag::accept}, {4, Flag::forward}});
  now.iif = Nivo::IntfId("Vlan30");

  Route const diff = now ^ last;
  EXPECT_EQ(diff.intfs, (std::vector<RouteIntf>{{1, Flag::forward}, {2, Flag::notify}, {4, Flag::forward}}));
  EXPECT_EQ((diff & last).intfs, (std::vector<RouteIntf>{{1, Flag::forward}, {2, Flag::notify}}));
  EXPECT_EQ((diff & now).intfs, (std::vector<RouteIntf>{{4, Flag::forward}}));
  EXPECT_EQ((now & last).intfs, (std::vector<RouteIntf>{{2, Flag::forward}, {3, Flag::accept}}));
  // The other fields are the left operand's.
  EXPECT_EQ((now & last).iif, Nivo::IntfId("Vlan30"));
  EXPECT_EQ((last & now).iif, Nivo::IntfId("Vlan10"));
  EXPECT_TRUE((now ^ now).intfs.empty());
  EXPECT_TRUE((now & Route()).intfs.empty());
  EXPECT_TRUE(now.isEq(now));
  EXPECT_FALSE(now.isEq(last));
}

TEST(VeskMfibRoute, InPlaceCombinationsEqualTheOperatorsWhateverTheTargetHeld) {
  Route a = entry({{2, Flag::forward}, {3, Flag::accept}, {4, Flag::forward | Flag::frr}});
  a.iifFrr = Nivo::IntfId("Vlan40");
  a.notify = Nivo::IntfId("Vlan50");
  a.staticFastdrop = Nivo::IntfId("Vlan60");
  a.notifyProgrammable = true;
  a.programmable = false;
  a.routeFlags = 0x42;
  a.wildcard = 7;
  a.routePriority = 9;
  Route const b = entry({{1, Flag::forward}, {3, Flag::accept}, {4, Flag::forward}, {9, Flag::notify}});
  // A target holding another route and a longer list: every field is replaced.
  Route held(Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr("10.9.9.9"), Nivo::IpGenAddr("239.9.9.9")));
  held.iif = Nivo::IntfId("Vlan99");
  held.routeFlags = 0x01;
  for (std::uint16_t i = 1; i < 20; ++i) held.intfs.push_back({i, Flag::accept});
  using Operands = std::pair<Route const *, Route const *>;
  for (auto const &[x, y] : {Operands{&a, &b}, Operands{&b, &a}}) {
    Route out = held;
    Vesk::Multicast::Fib::andInto(out, *x, *y);
    EXPECT_EQ(out, *x & *y);
    out = held;
    Vesk::Multicast::Fib::xorInto(out, *x, *y);
    EXPECT_EQ(out, *x ^ *y);
    Route fields = *x;  // every field but the list is the left operand's
    fields.intfs = out.intfs;
    EXPECT_EQ(out, fields);
  }
}

TEST(VeskMfibRoute, VeskStringNamesTheListAsIndexAndFlags) {
  std::string const s = entry({{3, Flag::forward}, {7, Flag::accept | Flag::noRpf}}).veskString();
  EXPECT_NE(s.find("iif Vlan10"), std::string::npos) << s;
  EXPECT_NE(s.find("[3:0x01 7:0x0a]"), std::string::npos) << s;
}

// The route view over a value it reads in place answers as a copy of that value would, and any
// later route given to it replaces the value it reads: a view still reading the earlier value
// would hand the intake a stale route.
TEST(MfibRouteView, ReadsAReferencedValueAsACopyAndDropsItForTheNextRoute) {
  using Routing::Multicast::Fib::MfibRoute;
  Route held = entry({{2, Flag::forward}});
  held.iifFrr = Nivo::IntfId("Vlan40");
  held.notify = Nivo::IntfId("Vlan50");
  held.programmable = false;
  held.routeFlags = 0x42;
  held.wildcard = 7;
  held.routePriority = 9;
  held.rpaId = Routing::Multicast::Fib::RpaIndex(3);
  auto const fields = [](MfibRoute const &v) {
    return std::tuple(v.iif(), v.iifFrr(), v.notify(), v.programmable(), v.routeFlags(), v.wildcard(),
                      v.routePriority(), v.rpaId(), v.isBlankRoute(), v.isPelgar(), v.veskRoute());
  };
  MfibRoute copied(held.key);
  copied.routeIs(held);
  MfibRoute inPlace(held.key);
  inPlace.routeRefIs(held);
  EXPECT_EQ(fields(inPlace), fields(copied));
  EXPECT_EQ(&inPlace.veskRoute(), &held);

  Route const other = entry({{5, Flag::accept}});
  Route blank;
  for (int next = 0; next < 3; ++next) {
    MfibRoute v(held.key);
    v.routeRefIs(held);
    MfibRoute want(held.key);
    if (next == 0) {
      v.routeIs(other);
      want.routeIs(other);
    } else if (next == 1) {
      v.routeIs(Route(other));
      want.routeIs(other);
    } else {
      v.pelgarRouteConstIs(nullptr);
      want.pelgarRouteConstIs(nullptr);
    }
    SCOPED_TRACE(next);
    EXPECT_EQ(fields(v), fields(want));
    EXPECT_NE(&v.veskRoute(), &held);
  }
  // A blank value read in place is the blank route.
  MfibRoute none(held.key);
  none.routeRefIs(blank);
  EXPECT_TRUE(none.isBlankRoute());
}

struct VeskMfibStatus : ::testing::Test {
  Vorn::Ptr<Vesk::Multicast::Fib::Status> status = Vorn::make<Vesk::Multicast::Fib::Status>("sparsemode");
  Route const route = entry({{1, Flag::forward}, {2, Flag::forward}, {3, Flag::accept}});
  void SetUp() override {
    for (Vesk::Multicast::Fib::OifIndex i : {1, 2, 3})
      status->oifIndexIntfIs({i, Nivo::IntfId(fmt::format("Vlan{}", 10 * i))});
  }
};

TEST_F(VeskMfibStatus, InjectedIteratorErrorEndsOneWalkAfterTheGivenCount) {
  status->iteratorErrorInjectIs(1);
  Vesk::Multicast::Fib::RouteIntfIteratorConst failing(*status, route);
  EXPECT_TRUE(failing.error());
  EXPECT_EQ(std::distance(failing.begin(), failing.end()), 1);
  EXPECT_FALSE(status->iteratorErrorInject());  // used up

  Vesk::Multicast::Fib::RouteIntfIteratorConst next(*status, route);
  EXPECT_FALSE(next.error());
  EXPECT_EQ(std::distance(next.begin(), next.end()), 3);

  // A count beyond the list still fails the walk, at its end.
  status->iteratorErrorInjectIs(10);
  Vesk::Multicast::Fib::RouteIntfIteratorConst atEnd(*status, route);
  EXPECT_TRUE(atEnd.error());
  EXPECT_EQ(std::distance(atEnd.begin(), atEnd.end()), 3);
}

TEST_F(VeskMfibStatus, CorruptOifIndexReadEndsTheWalkAfterTheInterfacesBefore) {
  // The walk reads one index per step: the first read succeeds, the second meets the damage.
  Vesk::Multicast::Fib::RouteIntfIteratorConst walk(*status, route);
  std::vector<Nivo::IntfId> seen;
  bool armed = false;
  for (auto const &i : walk) {
    seen.push_back(i.intf);
    if (!armed) status->oifIndexIntfColl().corruptionInjectIs({.onLookup = true, .once = true});
    armed = true;
  }
  EXPECT_TRUE(walk.error());
  EXPECT_EQ(seen, (std::vector<Nivo::IntfId>{Nivo::IntfId("Vlan10")}));
  // The damage was reported once; walking again reads the table again, now whole.
  std::vector<Nivo::IntfId> again;
  for (auto const &i : walk) again.push_back(i.intf);
  EXPECT_EQ(again.size(), 3u);
}

struct Record {
  Zel::OrderedMap<Vesk::Multicast::Fib::OifIndex, Nivo::IntfId> cache;
  auto const &oifIndexIntfIdCache() const { return cache; }
};

TEST_F(VeskMfibStatus, CachedIteratorResolvesThroughTheRecordNotTheStatus) {
  Record rec;
  rec.cache.put(1, Nivo::IntfId("Vlan99"));
  rec.cache.put(3, Nivo::IntfId("Vlan30"));
  std::vector<Nivo::IntfId> seen;
  for (auto const &i : Vesk::Multicast::Fib::CachedMapRouteIntfIteratorConst<Record>(rec, route))
    seen.push_back(i.intf);
  EXPECT_EQ(seen, (std::vector<Nivo::IntfId>{Nivo::IntfId("Vlan99"), Nivo::IntfId(), Nivo::IntfId("Vlan30")}));
}

}  // namespace
