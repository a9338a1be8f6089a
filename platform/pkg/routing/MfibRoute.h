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
    pelgar_ = nullptr;
    isPelgar_ = false;
  }
  // The value a table read returned: taken over, not copied again.
  void routeIs(Vesk::Multicast::Fib::Route &&r) {
    vesk_ = std::move(r);
    pelgar_ = nullptr;
    isPelgar_ = false;
  }
  void pelgarRouteConstIs(Vorn::PtrConst<Pelgar::Multicast::Fib::Route> r) {
    pelgar_ = std::move(r);
    vesk_ = Vesk::Multicast::Fib::Route();
    isPelgar_ = true;
  }

  IpGenRouteKey const &key() const noexcept { return key_; }
  bool isPelgar() const noexcept { return isPelgar_; }
  Vesk::Multicast::Fib::Route const &veskRoute() const noexcept { return vesk_; }
  Vorn::PtrConst<Pelgar::Multicast::Fib::Route> const &pelgarRoute() const noexcept { return pelgar_; }

  Nivo::IntfId iif() const noexcept { return isPelgar_ ? (pelgar_ ? pelgar_->iif() : Nivo::IntfId()) : vesk_.iif; }
  Nivo::IntfId iifFrr() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->iifFrr() : Nivo::IntfId()) : vesk_.iifFrr;
  }
  Nivo::IntfId notify() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->notify() : Nivo::IntfId()) : vesk_.notify;
  }
  std::uint8_t routeFlags() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->routeFlags() : 0) : vesk_.routeFlags;
  }
  std::uint16_t wildcard() const noexcept { return isPelgar_ ? (pelgar_ ? pelgar_->wildcard() : 0) : vesk_.wildcard; }
  bool programmable() const noexcept { return isPelgar_ ? (pelgar_ && pelgar_->programmable()) : vesk_.programmable; }
  std::uint8_t routePriority() const noexcept {
    return isPelgar_ ? (pelgar_ ? pelgar_->routePriority() : 1) : vesk_.routePriority;
  }
  RpaIndex rpaId() const noexcept { return isPelgar_ ? (pelgar_ ? pelgar_->rpaId() : RpaIndex()) : vesk_.rpaId; }
  // A (*,G) route: its key has a source of length 0.
  bool isStarG() const noexcept { return key_.isStarG(); }
  // The (*,G) bit of the route's flag byte.
  bool starGFlag() const noexcept { return (routeFlags() & RouteFlag::starG) != 0; }
  // No route: the Vesk table's blank value, or no Pelgar object.
  bool isBlankRoute() const noexcept { return isPelgar_ ? !pelgar_ : vesk_ == Vesk::Multicast::Fib::Route(); }

 private:
  IpGenRouteKey key_;
  Vesk::Multicast::Fib::Route vesk_;
  Vorn::PtrConst<Pelgar::Multicast::Fib::Route> pelgar_;
  bool isPelgar_ = false;
};

}  // namespace Routing::Multicast::Fib
