#pragma once
// The Vesk form of an MFIB: Vesk::Multicast::Fib::Status, the shared-memory table in which one
// routing application publishes the routes of one VRF as values (collection "route", each change
// announcing the key), with the table "oifIndexIntf" that maps the OIF indexes of the routes'
// interface lists to interfaces. A missing key reads as the blank route (Route{}, priority 1).
//
//   Vesk::Multicast::Fib::Route r(key);
//   r.iif = vlan10; r.intfFlagsIs(status->oifIndexFor(vlan20), IntfFlag::forward);
//   status->routeIs(r);
//   for (auto const &i : RouteIntfIteratorConst(*status, r)) use(i.intf, i.flags);
//
// The entity's name is the application's name ("sparsemode", "static", "bidir"). Every read may
// report corruption (vesk/SafeRead.h reads it safely).
//
// Two entries combine interface by interface, flag bit by flag bit: (a ^ b) & b is what b held
// and a no longer holds, (a ^ b) & a what a added. The route computation diffs the entry it used
// last against the current one this way.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nivo/IntfId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/routing/MfibAppType.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Vesk::Multicast::Fib {

using OifIndex = std::uint16_t;

// One interface of a route's list: its OIF index and its flag byte (Routing::...::IntfFlag).
struct RouteIntf {
  OifIndex oifIndex = 0;
  std::uint8_t flags = 0;
  bool operator==(RouteIntf const &) const = default;
};

// One MFIB route value. Interfaces other than the list are held by id.
struct Route {
  using Key = Routing::Multicast::Fib::IpGenRouteKey;

  Key key;
  Nivo::IntfId iif;
  Nivo::IntfId iifFrr;
  Nivo::IntfId notify;
  Nivo::IntfId staticFastdrop;
  bool notifyProgrammable = false;
  bool programmable = true;
  std::uint8_t routeFlags = 0;  // Routing::Multicast::Fib::RouteFlag
  // 0 for a plain (*,G) entry; what the wildcard bookkeeping of the route intake tests.
  std::uint16_t wildcard = 0;
  std::uint8_t routePriority = 1;
  Routing::Multicast::Fib::RpaIndex rpaId;
  // Every field above is copied by fieldsOf (VeskMfib.cpp), which a new field must join.
  std::vector<RouteIntf> intfs;  // ascending OIF index, each once

  Route() = default;
  explicit Route(Key const &k) : key(k) {}
  Key const &routeKey() const noexcept { return key; }

  // The flags of an OIF index in the list (0 when absent); 0 removes the entry.
  std::uint8_t intfFlags(OifIndex index) const noexcept;
  void intfFlagsIs(OifIndex index, std::uint8_t flags);
  // Sets or clears the forward flag of the index.
  void oifIs(OifIndex index, bool forward);

  bool operator==(Route const &) const = default;
  bool isEq(Route const &o) const { return *this == o; }
  // Trace text: the key, the interfaces other than the list, the flags and the list as
  // "index:flags" pairs.
  std::string veskString() const;
};

// The interfaces both entries hold with the flag bits both hold (&), or with the flag bits exactly
// one of them holds (^); an interface left with no flag is not in the result. Every field other
// than the interface list is the left operand's.
Route operator&(Route const &a, Route const &b);
Route operator^(Route const &a, Route const &b);
// The same into `out` (neither operand), keeping the storage of its list: a route computation
// combines entries for every route it computes.
void andInto(Route &out, Route const &a, Route const &b);
void xorInto(Route &out, Route const &a, Route const &b);

struct RouteKeyOf {
  Route::Key const &operator()(Route const &r) const noexcept { return r.key; }
};

// The blank route (no entry), built once: its readers compare with it or store it per route.
Route const &blankRoute() noexcept;

// OIF index -> interface.
struct OifIndexIntf {
  OifIndex oifIndex = 0;
  Nivo::IntfId intfId;

  OifIndexIntf() = default;
  OifIndexIntf(OifIndex i, Nivo::IntfId intf) noexcept : oifIndex(i), intfId(intf) {}
  OifIndex key() const noexcept { return oifIndex; }
  ZEL_VALUE_FIELDS(OifIndexIntf, "Vesk::Multicast::Fib::OifIndexIntf", oifIndex, intfId);
};

// Interface -> OIF index; an absent entry reads as no interface and index 512.
struct IntfOifIndex {
  static constexpr OifIndex noIndex = 512;
  Nivo::IntfId intfId;
  OifIndex oifIndex = noIndex;

  IntfOifIndex() = default;
  IntfOifIndex(Nivo::IntfId intf, OifIndex i) noexcept : intfId(intf), oifIndex(i) {}
  Nivo::IntfId key() const noexcept { return intfId; }
  ZEL_VALUE_FIELDS(IntfOifIndex, "Vesk::Multicast::Fib::IntfOifIndex", intfId, oifIndex);
};

class Status : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;

  ZEL_VESK_TABLE_KEYED(route, Route, Route::Key, Route, RouteKeyOf)
  ZEL_VESK_TABLE(oifIndexIntf, OifIndexIntf, OifIndex, OifIndexIntf)

  // Test knob: the next status iterator built on this status resolves at most n interfaces and
  // then reports an error, as a walk that meets a damaged table does; the knob is used up by it.
  void iteratorErrorInjectIs(std::optional<std::uint32_t> afterIntfs) const noexcept {
    iteratorErrorAfter_ = afterIntfs;
  }
  std::optional<std::uint32_t> iteratorErrorInject() const noexcept { return iteratorErrorAfter_; }
  // Takes the armed injection (for the iterator).
  std::optional<std::uint32_t> iteratorErrorTake() const noexcept { return std::exchange(iteratorErrorAfter_, {}); }

 private:
  mutable std::optional<std::uint32_t> iteratorErrorAfter_;
};

// The interfaces of a route's list resolved through the status, in list order, one OIF-index
// read per step (nothing is copied: a route computation walks one per route). A corrupt read is
// reported to that table and ends the walk with error() set, after the interfaces resolved
// before it. Walking again reads again.
class RouteIntfIteratorConst {
 public:
  struct Intf {
    Nivo::IntfId intf;
    std::uint8_t flags;
    OifIndex oifIndex;
  };
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Intf;
    using difference_type = std::ptrdiff_t;
    using pointer = Intf const *;
    using reference = Intf const &;
    const_iterator() = default;
    Intf const &operator*() const noexcept { return cur_; }
    Intf const *operator->() const noexcept { return &cur_; }
    const_iterator &operator++() {
      ++i_;
      resolve();
      return *this;
    }
    bool operator==(const_iterator const &o) const noexcept { return i_ == o.i_; }

   private:
    friend class RouteIntfIteratorConst;
    struct AtEnd {};
    const_iterator(RouteIntfIteratorConst const *owner, std::size_t i) : owner_(owner), i_(i) { resolve(); }
    const_iterator(RouteIntfIteratorConst const *owner, std::size_t i, AtEnd) noexcept : owner_(owner), i_(i) {}
    void resolve();
    RouteIntfIteratorConst const *owner_ = nullptr;
    std::size_t i_ = 0;
    Intf cur_{};
  };

  RouteIntfIteratorConst(Status const &status, Route const &route);
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, stop_, const_iterator::AtEnd{}); }
  bool error() const noexcept { return error_; }

 private:
  friend class const_iterator;
  Status const &status_;
  Route const &route_;
  std::size_t stop_;                          // the list's size, or where an injected error ends it
  std::optional<std::uint32_t> failAfter_;   // the test knob taken at construction
  mutable bool error_ = false;
};

// The interfaces of an entry resolved through a route record's own cache of OIF index to
// interface (record.oifIndexIntfIdCache().find(index), null when absent: the empty interface),
// in list order. It reads no shared table, so it cannot fail.
template <class Record>
class CachedMapRouteIntfIteratorConst {
 public:
  using Intf = RouteIntfIteratorConst::Intf;
  class const_iterator {
   public:
    const_iterator(Record const &record, std::vector<RouteIntf>::const_iterator it) : record_(&record), it_(it) {}
    Intf operator*() const {
      auto const *intf = record_->oifIndexIntfIdCache().find(it_->oifIndex);
      return Intf{intf ? *intf : Nivo::IntfId(), it_->flags, it_->oifIndex};
    }
    const_iterator &operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const_iterator const &o) const noexcept { return it_ == o.it_; }

   private:
    Record const *record_;
    std::vector<RouteIntf>::const_iterator it_;
  };

  CachedMapRouteIntfIteratorConst(Record const &record, Route const &route) : record_(record), route_(route) {}
  const_iterator begin() const { return const_iterator(record_, route_.intfs.begin()); }
  const_iterator end() const { return const_iterator(record_, route_.intfs.end()); }

 private:
  Record const &record_;
  Route const &route_;
};

}  // namespace Vesk::Multicast::Fib
