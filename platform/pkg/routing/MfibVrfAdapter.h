#pragma once
// Routing::Multicast::Fib::MfibVrfAdapter: which MFIB applications feed one VRF, with at most one
// status of each table form per application ("pelgarPtr", "veskPtr"; each change publishes the
// application). An application with a Pelgar status is served from it, otherwise from its Vesk
// status. The look-ups below read the applications' tables; a table that reports corruption is
// handled by its own handler and counts as not having the route.
//
//   adapter->veskPtrIs(MfibAppType::sparsemode, status);
//   auto next = adapter->nextBestMfib(MfibAppType::sparsemode, key);   // another app with the key
//   MfibRoute r = adapter->appRoute(next, key);

#include <cstdint>

#include "pkg/routing/MfibRoute.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class MfibVrfAdapter : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrPelgarPtr_, "pelgarPtr");
  ZEL_ATTR_ID(attrVeskPtr_, "veskPtr");
  using PelgarStatuses = Zel::MapAttr<MfibAppType, Vorn::PtrConst<Pelgar::Multicast::Fib::Status>>;
  using VeskStatuses = Zel::MapAttr<MfibAppType, Vorn::PtrConst<Vesk::Multicast::Fib::Status>>;

  using Zel::Entity::Entity;

  PelgarStatuses const &pelgarPtr() const noexcept { return pelgarPtr_; }
  Vorn::PtrConst<Pelgar::Multicast::Fib::Status> pelgarPtr(MfibAppType app) const { return pelgarPtr_.get(app); }
  void pelgarPtrIs(MfibAppType app, Vorn::PtrConst<Pelgar::Multicast::Fib::Status> s) {
    statusesChanged();
    pelgarPtr_.set(app, std::move(s));
  }
  Vorn::PtrConst<Pelgar::Multicast::Fib::Status> pelgarPtrDel(MfibAppType app) {
    statusesChanged();
    return pelgarPtr_.del(app);
  }

  VeskStatuses const &veskPtr() const noexcept { return veskPtr_; }
  Vorn::PtrConst<Vesk::Multicast::Fib::Status> veskPtr(MfibAppType app) const { return veskPtr_.get(app); }
  void veskPtrIs(MfibAppType app, Vorn::PtrConst<Vesk::Multicast::Fib::Status> s) {
    statusesChanged();
    veskPtr_.set(app, std::move(s));
  }
  Vorn::PtrConst<Vesk::Multicast::Fib::Status> veskPtrDel(MfibAppType app) {
    statusesChanged();
    return veskPtr_.del(app);
  }

  // Whether the application serves the key (a Pelgar object, or a Vesk value, under it).
  bool appHas(MfibAppType app, IpGenRouteKey const &key) const;
  // The application's route for the key in the form the application is served in; the blank
  // route when it has none.
  MfibRoute appRoute(MfibAppType app, IpGenRouteKey const &key) const;
  // Among the applications other than `app` that serve the key, the one of the highest route
  // priority (the lower application type on equal priority); none when no other has it.
  MfibAppType nextBestMfib(MfibAppType app, IpGenRouteKey const &key) const;
  // The application the key's route comes from: the best of all that serve it; none when none.
  MfibAppType mfibAppKey(IpGenRouteKey const &key) const { return nextBestMfib(MfibAppType::none, key); }

  // The route of the key's best application (mfibAppKey) with that application's statuses, read
  // once: what a route computation needs of its MFIB entry. The Vesk route is the table's own
  // value, valid until that table changes; it is read from the application's Vesk status whatever
  // form serves the application.
  struct BestEntry {
    MfibAppType app = MfibAppType::none;
    Vorn::PtrConst<Pelgar::Multicast::Fib::Status> pelgar;
    Vorn::PtrConst<Vesk::Multicast::Fib::Status> vesk;
    Vorn::PtrConst<Pelgar::Multicast::Fib::Route> pelgarRoute;  // null: none
    Vesk::Multicast::Fib::Route const *veskRoute = nullptr;     // null: none
  };
  BestEntry bestEntry(IpGenRouteKey const &key) const;

  // What the look-ups above read, as it stands: two equal stamps mean that neither the adapter's
  // statuses nor any of their route tables changed in between, whichever adapter took them. A
  // stamp taken while a route table may report an injected corruption on a look-up is `none`,
  // equal to no other.
  struct Stamp {
    std::uint64_t statuses = 0;  // 0: none
    std::uint64_t tables = 0;
    bool valid() const noexcept { return statuses != 0; }
    bool operator==(Stamp const &o) const noexcept { return valid() && statuses == o.statuses && tables == o.tables; }
  };
  Stamp stamp() const noexcept;

  // A key's best entry kept by its reader (one per route) from one read to the next: while the
  // stamp stands, bestEntry(key, kept) hands back what it read last without reading the tables
  // again, which for a route recomputed on a change of anything but the MFIB saves the table
  // probes. The routes are held by pointer only: the stamp guarantees they are still there.
  struct KeptEntry {
    Stamp stamp;
    Pelgar::Multicast::Fib::Route const *pelgarRoute = nullptr;
    Vesk::Multicast::Fib::Route const *veskRoute = nullptr;
    MfibAppType app = MfibAppType::none;
  };
  // kept must be the same key's, or blank.
  BestEntry bestEntry(IpGenRouteKey const &key, KeptEntry &kept) const;

 private:
  static std::uint64_t nextStatuses() noexcept;
  void statusesChanged() noexcept { statuses_ = nextStatuses(); }

  PelgarStatuses pelgarPtr_{this, attrPelgarPtr_};
  VeskStatuses veskPtr_{this, attrVeskPtr_};
  // Unique across the process and every adapter: a new one on every change of a status.
  std::uint64_t statuses_ = nextStatuses();
};

}  // namespace Routing::Multicast::Fib
