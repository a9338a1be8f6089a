/*
 * Fills the per-interface boundary map in two ways: an object made on first request and shared by
 * later callers, or one the caller supplies.
 */
#include "pkg/routing/MfibStatus.h"

namespace Routing::Multicast::Fib {

Vorn::Ptr<Nivo::IntfBoundaryStatus> Status::intfBoundaryStatusIs(std::string const &intf) {
  if (auto b = intfBoundaryStatus_.get(intf)) return b;
  auto b = Vorn::make<Nivo::IntfBoundaryStatus>(intf);
  intfBoundaryStatus_.set(intf, b);
  return b;
}

void Status::intfBoundaryStatusIs(std::string const &intf, Vorn::Ptr<Nivo::IntfBoundaryStatus> const &b) {
  // Null is refused because the other overload reads null as absence.
  if (!b) throw Zel::NullArgumentException("Routing::Multicast::Fib::Status", "intfBoundaryStatus");
  intfBoundaryStatus_.set(intf, b);
}

}  // namespace Routing::Multicast::Fib

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::Status);
ZEL_REGISTER_TYPE(Nivo::IntfBoundaryStatus);
