/*
 * Creates the PIM status entries of interfaces and their prefix routes on first request, and
 * supplies the group prefix that marks prefix routes. Both creating calls look the key up first,
 * so a repeated call returns the stored entry instead of replacing it.
 */
#include "pkg/routing/PimIntfStatus.h"

#include "pkg/MountPath.h"

namespace Routing::Multicast::Fib::PimIntf {

Nivo::IpGenPrefix PrefixRouteInfo::prefixGroup(Nivo::AddressFamily af) {
  // Parsed once: the MFIB intake and the route computation ask for every route whether its group is this one.
  static Nivo::IpGenPrefix const v4(Nivo::IpGenAddr("224.0.0.0"), 4);
  static Nivo::IpGenPrefix const v6(Nivo::IpGenAddr("ff00::"), 8);
  switch (af) {
    case Nivo::AddressFamily::ipv4: return v4;
    case Nivo::AddressFamily::ipv6: return v6;
    default: return Nivo::IpGenPrefix();
  }
}

bool PrefixRouteInfo::isPrefixGroup(Nivo::IpGenPrefix const &group) {
  return group.af() != Nivo::AddressFamily::unknown && group == prefixGroup(group.af());
}

Vorn::Ptr<PrefixRouteInfo> IntfStatus::routeIs(Nivo::IpGenPrefix const &p) {
  if (auto r = route_.get(p)) return r;
  // The entry keeps a plain pointer to this status, so owner() must not be followed once the
  // status is gone.
  auto r = Vorn::make<PrefixRouteInfo>(p, this);
  route_.set(p, r);
  return r;
}

Vorn::Ptr<IntfStatus> Status::intfStatusIs(Nivo::IntfId intf) {
  if (auto s = intfStatus_.get(intf)) return s;
  auto s = Vorn::make<IntfStatus>(intf);
  intfStatus_.set(intf, s);
  return s;
}

std::string Status::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/fib/pimIntf/status", "routing6/multicast/fib/pimIntf/status");
}

}  // namespace Routing::Multicast::Fib::PimIntf

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::PimIntf::Status);
ZEL_REGISTER_TYPE(Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus);
