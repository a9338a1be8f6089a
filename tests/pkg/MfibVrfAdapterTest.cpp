// MfibVrfAdapter::bestEntry against the adapter's own per-application look-ups: the application
// it names is mfibAppKey's, the statuses are that application's, and the routes are the ones its
// tables hold for the key, whatever mix of forms, priorities and empty entries the VRF has.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/routing/MfibVrfAdapter.h"
#include "vesk/SafeRead.h"

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::MfibAppType;
using Routing::Multicast::Fib::MfibVrfAdapter;
using PelgarStatus = Pelgar::Multicast::Fib::Status;
using VeskStatus = Vesk::Multicast::Fib::Status;

IpGenRouteKey key() { return IpGenRouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1")); }

// One application of a case: its form(s) and the priority of its route for the key (0: no route).
struct App {
  MfibAppType app;
  bool pelgar = false;
  bool vesk = false;
  int pelgarPriority = 0;
  int veskPriority = 0;
  bool nullPelgar = false;  // a Pelgar entry that holds no status
};

struct Case {
  char const *name;
  std::vector<App> apps;
  MfibAppType expected;
};

TEST(MfibVrfAdapterTest, BestEntryIsTheBestApplicationWithItsStatusesAndRoutes) {
  constexpr auto sparse = MfibAppType::sparsemode;
  constexpr auto bidir = MfibAppType::bidir;
  constexpr auto stat = MfibAppType::staticMroute;
  std::vector<Case> const cases = {
      {"no application", {}, MfibAppType::none},
      {"an application without the key", {{sparse, false, true, 0, 0}}, MfibAppType::none},
      {"Vesk only", {{sparse, false, true, 0, 1}}, sparse},
      {"Pelgar only", {{sparse, true, false, 1, 0}}, sparse},
      {"both forms: read in the Pelgar form, the Vesk value beside it", {{sparse, true, true, 2, 9}}, sparse},
      {"both forms, only the Vesk table has the key", {{sparse, true, true, 0, 9}}, MfibAppType::none},
      {"higher Vesk priority wins", {{sparse, false, true, 0, 1}, {stat, false, true, 0, 5}}, stat},
      {"equal priorities: the lower application", {{stat, false, true, 0, 5}, {sparse, false, true, 0, 5}}, sparse},
      {"a Vesk application above a Pelgar one", {{sparse, true, false, 3, 0}, {stat, false, true, 0, 4}}, stat},
      {"a Pelgar application above a Vesk one", {{sparse, false, true, 0, 3}, {bidir, true, false, 4, 0}}, bidir},
      {"a Pelgar application at a Vesk one's priority", {{bidir, true, false, 4, 0}, {sparse, false, true, 0, 4}},
       sparse},
      {"a null Pelgar entry leaves the Vesk form", {{sparse, true, true, 0, 2, true}}, sparse},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    auto const adapter = Vorn::make<MfibVrfAdapter>("red");
    for (App const &a : c.apps) {
      auto const n = std::to_string(static_cast<int>(a.app));
      if (a.pelgar) {
        auto const s = Vorn::make<PelgarStatus>("p" + n);
        if (a.pelgarPriority)
          s->routeIs(key(), Pelgar::Multicast::Fib::Route::RouteIs(key(), static_cast<std::uint8_t>(a.pelgarPriority)));
        adapter->pelgarPtrIs(a.app, a.nullPelgar ? nullptr : s);
      }
      if (a.vesk) {
        auto const s = Vorn::make<VeskStatus>("v" + n);
        if (a.veskPriority) {
          Vesk::Multicast::Fib::Route r(key());
          r.routePriority = static_cast<std::uint8_t>(a.veskPriority);
          s->routeIs(r);
        }
        adapter->veskPtrIs(a.app, s);
      }
    }

    auto const e = adapter->bestEntry(key());
    EXPECT_EQ(e.app, c.expected);
    EXPECT_EQ(e.app, adapter->mfibAppKey(key()));
    if (e.app == MfibAppType::none) continue;
    EXPECT_EQ(e.pelgar, adapter->pelgarPtr(e.app));
    EXPECT_EQ(e.vesk, adapter->veskPtr(e.app));
    EXPECT_EQ(e.pelgarRoute, e.pelgar ? ZelSharedMem::lookup(e.pelgar->routeColl(), key()) : nullptr);
    EXPECT_EQ(e.veskRoute, e.vesk ? ZelSharedMem::lookupInPlace(e.vesk->routeColl(), key()) : nullptr);
    EXPECT_TRUE(e.pelgar ? e.pelgarRoute != nullptr : e.veskRoute != nullptr) << "the winner's route";
  }
}

}  // namespace
