// MfibVrfAdapter::bestEntry against the adapter's own per-application look-ups: the application
// it names is mfibAppKey's, the statuses are that application's, and the routes are the ones its
// tables hold for the key, whatever mix of forms, priorities and empty entries the VRF has; and
// an entry kept by its reader is handed back only while nothing it depends on changed.

#include <gtest/gtest.h>

#include <functional>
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

// Two reads of one key agree on everything a computation takes from them.
void expectSameEntry(MfibVrfAdapter::BestEntry const &got, MfibVrfAdapter::BestEntry const &want) {
  EXPECT_EQ(got.app, want.app);
  EXPECT_EQ(got.pelgar, want.pelgar);
  EXPECT_EQ(got.vesk, want.vesk);
  EXPECT_EQ(got.pelgarRoute, want.pelgarRoute);
  EXPECT_EQ(got.veskRoute, want.veskRoute);
}

// A VRF of a Vesk application holding the key at priority 2 and a Pelgar application without it.
struct KeptFixture {
  Vorn::Ptr<MfibVrfAdapter> adapter = Vorn::make<MfibVrfAdapter>("red");
  Vorn::Ptr<VeskStatus> sparse = Vorn::make<VeskStatus>("sparsemode");
  Vorn::Ptr<PelgarStatus> bidir = Vorn::make<PelgarStatus>("bidir");
  MfibVrfAdapter::KeptEntry kept;

  KeptFixture() {
    sparse->routeIs(veskRoute(2, Nivo::IntfId("Vlan10")));
    adapter->veskPtrIs(MfibAppType::sparsemode, sparse);
    adapter->pelgarPtrIs(MfibAppType::bidir, bidir);
  }
  static Vesk::Multicast::Fib::Route veskRoute(int priority, Nivo::IntfId iif) {
    Vesk::Multicast::Fib::Route r(key());
    r.routePriority = static_cast<std::uint8_t>(priority);
    r.iif = iif;
    return r;
  }
  // The kept read against a fresh one.
  void expectCurrent() { expectSameEntry(adapter->bestEntry(key(), kept), adapter->bestEntry(key())); }
};

// Every change that may alter what a read returns moves the stamp, and the kept read then reads
// again; the routes it hands back are the tables' current ones (a stale pointer into a table is
// a use after free the sanitizers report).
TEST(MfibVrfAdapterTest, AKeptEntryServesOnlyWhileNoStatusNorTableChanged) {
  using PelgarRoute = Pelgar::Multicast::Fib::Route;
  struct Change {
    char const *name;
    std::function<void(KeptFixture &)> apply;
  };
  std::vector<Change> const changes = {
      {"the winner's route rewritten",
       [](KeptFixture &f) { f.sparse->routeIs(f.veskRoute(2, Nivo::IntfId("Vlan20"))); }},
      {"the winner's route removed", [](KeptFixture &f) { f.sparse->routeDel(key()); }},
      {"the winner's table emptied", [](KeptFixture &f) { f.sparse->routeDelAll(); }},
      {"another key in the winner's table",
       [](KeptFixture &f) {
         Vesk::Multicast::Fib::Route other(IpGenRouteKey(Nivo::IpGenAddr("10.0.0.2"), Nivo::IpGenAddr("239.1.1.1")));
         f.sparse->routeIs(other);
       }},
      {"a higher priority in another application",
       [](KeptFixture &f) { f.bidir->routeIs(key(), PelgarRoute::RouteIs(key(), 5)); }},
      {"a lower priority in another application",
       [](KeptFixture &f) { f.bidir->routeIs(key(), PelgarRoute::RouteIs(key(), 1)); }},
      {"the winner's status replaced",
       [](KeptFixture &f) {
         auto const s = Vorn::make<VeskStatus>("sparsemode");
         s->routeIs(f.veskRoute(2, Nivo::IntfId("Vlan30")));
         f.adapter->veskPtrIs(MfibAppType::sparsemode, s);
         f.sparse = s;
       }},
      {"the winner's status removed", [](KeptFixture &f) { f.adapter->veskPtrDel(MfibAppType::sparsemode); }},
      {"the winner served in the Pelgar form",
       [](KeptFixture &f) {
         auto const s = Vorn::make<PelgarStatus>("sparsemode");
         s->routeIs(key(), PelgarRoute::RouteIs(key(), 3));
         f.adapter->pelgarPtrIs(MfibAppType::sparsemode, s);
       }},
      {"another adapter with the same statuses",
       [](KeptFixture &f) {
         auto const a = Vorn::make<MfibVrfAdapter>("red");
         a->veskPtrIs(MfibAppType::sparsemode, f.sparse);
         a->pelgarPtrIs(MfibAppType::bidir, f.bidir);
         f.adapter = a;
       }},
  };
  for (Change const &c : changes) {
    SCOPED_TRACE(c.name);
    KeptFixture f;
    f.expectCurrent();
    auto const before = f.adapter->stamp();
    EXPECT_TRUE(f.kept.stamp == before) << "the read keeps what it read";
    f.expectCurrent();  // served from what it kept
    c.apply(f);
    EXPECT_FALSE(f.adapter->stamp() == before);
    f.expectCurrent();
    // Again through the second pair of tables, one more change deep.
    f.sparse->routeIs(f.veskRoute(4, Nivo::IntfId("Vlan40")));
    f.expectCurrent();
    f.bidir->routeDelAll();
    f.expectCurrent();
  }
}

// A table that may report corruption on a look-up is read every time, so that every read
// reports it, and what a corrupt read returned is not kept for later.
TEST(MfibVrfAdapterTest, AKeptEntryIsNotUsedWhileLookupsMayReportCorruption) {
  KeptFixture f;
  auto &table = f.sparse->routeColl();
  ASSERT_NE(f.adapter->bestEntry(key(), f.kept).veskRoute, nullptr);
  table.corruptionInjectIs({.onLookup = true});
  EXPECT_FALSE(f.adapter->stamp().valid());
  for (int read = 1; read <= 2; ++read) {
    EXPECT_EQ(f.adapter->bestEntry(key(), f.kept).app, MfibAppType::none);
    EXPECT_EQ(table.corruptionCount(), static_cast<std::uint64_t>(read));
  }
  table.corruptionInjectIs({.onLookup = true, .once = true});
  EXPECT_EQ(f.adapter->bestEntry(key(), f.kept).app, MfibAppType::none);
  EXPECT_EQ(table.corruptionCount(), 3u);
  auto const again = f.adapter->bestEntry(key(), f.kept);
  EXPECT_EQ(again.app, MfibAppType::sparsemode) << "the corrupt read was not kept";
  EXPECT_EQ(again.veskRoute, ZelSharedMem::lookupInPlace(table, key()));
}

}  // namespace
