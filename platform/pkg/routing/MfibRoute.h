#pragma once
// Routing::Multicast::Fib::MfibRoute: one view of an MFIB route of either table form, built from
// the key and then the route as the application's table holds it (a Vesk value, or a Pelgar
// object or none). A missing route reads as the blank route: no interfaces, priority 1.
//
//   MfibRoute r(key);
//   r.routeIs(veskStatus->route(key));            // or r.pelgarRouteConstIs(pelgarStatus->route(key))
//   if (!r.isBlankRoute() && r.programmable()) use(r.iif(), r.notify());

#include <cstdint>
#include <utility>

#include "pkg/routing/PelgarMfib.h"
#include "pkg/routing/VeskMfib.h"

namespace Routing::Multicast::Fib {

class MfibRoute {
 public:
  explicit MfibRoute(IpGenRouteKey const &key) : key_(key) {}

  void routeIs(Vesk::Multicast::Fib::Route const &r) {
    vesk_ = r;
    ref_ = nullptr;
    pelgar_ = nullptr;
    isPelgar_ = false;
  }
  // The value a table read returned: taken over, not copied again.
  void routeIs(Vesk::Multicast::Fib::Route &&r) {
    vesk_ = std::move(r);
    ref_ = nullptr;
    pelgar_ = nullptr;
    isPelgar_ = false;
  }
  // A value the caller keeps alive and unchanged while the view is in use (the entry a table walk
  // holds pinned): read in place, as a copy would cost an allocation per route of the walk.
  void routeRefIs(Vesk::Multicast::Fib::Route const &r) {
    ref_ = &r;
    pelgar_ = nullptr;
    isPelgar_ = false;
  }
  void pelgarRouteConstIs(Vorn::PtrConst<Pelgar::Multicast::Fib::Route> r) {
    pelgar_ = std::move(r);
    vesk_ = Vesk::Multicast::Fib::Route();
    ref_ = nullptr;
    isPelgar_ = true;
  }

  IpGenRouteKey const &key() const noexcept { return key_; }
  bool isPelgar() const noexcept { return isPelgar_; }
  Vesk::Multicast::Fib::Route const &veskRoute() const noexcept { return ref_ ? *ref_ : vesk_; }
  Vorn::PtrConst<Pelgar::Multicast::Fib::Route> const &pelgarRoute() const noexcept { return pelgar_; }

  Nivo::IntfId iif() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->iif() : Nivo::IntfId()) : veskRoute().iif;
  }
  Nivo::IntfId iifFrr() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->iifFrr() : Nivo::IntfId()) : veskRoute().iifFrr;
  }
  Nivo::IntfId notify() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->notify() : Nivo::IntfId()) : veskRoute().notify;
  }
  std::uint8_t routeFlags() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->routeFlags() : 0) : veskRoute().routeFlags;
  }
  std::uint16_t wildcard() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->wildcard() : 0) : veskRoute().wildcard;
  }
  bool programmable() const noexcept {
    return isPelgar_ ? (pelgar_ && pelgar_->programmable()) : veskRoute().programmable;
  }
  std::uint8_t routePriority() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->routePriority() : 1) : veskRoute().routePriority;
  }
  RpaIndex rpaId() const noexcept { return isPelgar_ ? (pelgar_ ? pelgar_->rpaId() : RpaIndex()) : veskRoute().rpaId; }
  // A (*,G) route: its key has a source of length 0.
  bool isStarG() const noexcept { return key_.isStarG(); }
  // The (*,G) bit of the route's flag byte.
  bool starGFlag() const noexcept { return (routeFlags() & RouteFlag::starG) != 0; }
  // No route: the Vesk table's blank value, or no Pelgar object.
  bool isBlankRoute() const noexcept { return isPelgar_ ? !pelgar_ : veskRoute() == Vesk::Multicast::Fib::blankRoute(); }

 private:
  IpGenRouteKey key_;
  Vesk::Multicast::Fib::Route vesk_;
  Vesk::Multicast::Fib::Route const *ref_ = nullptr;  // when set, the value in place of vesk_
  Vorn::PtrConst<Pelgar::Multicast::Fib::Route> pelgar_;
  bool isPelgar_ = false;
};

}  // namespace Routing::Multicast::Fib
