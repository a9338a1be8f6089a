/*
 * Joins the name, mount and local status that a MulticastService takes with an address family
 * fixed at construction. Creation runs from a free factory function to the static function of the
 * class, which makes the object and passes it through switchedOn() before the caller receives it.
 * The two family classes add only constructor arguments and a factory with their own return type;
 * behaviour stays in the base classes.
 */
#pragma once
// Fanorel::MiraRoutingService: the routing service of one address family, which builds the
// family's route computation and its root; Fanorel::MiraIpv4RoutingService
// ("MiraRoutingService::ipv4") and Fanorel::MiraIpv6RoutingService ("MiraRoutingService::ipv6")
// fix the name and the family. So far the service exists under its name with its inputs and
// builds no root; the root and its machines come with the routing service itself.

#include <string>

#include "mira/MiraRoot.h"
#include "nivo/AddressFamily.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class MiraRoutingService : public MulticastService {
 public:
  // The name and the family are independent arguments and are not checked against each other, so a
  // caller of this general form must pass a matching pair.
  MiraRoutingService(std::string name, Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus,
                     Nivo::AddressFamily af)
      : MulticastService(std::move(name), std::move(mount), std::move(localStatus)), af_(af) {}
  // The constructor is public, but an object made with it directly has not been through
  // switchedOn(); creation should go through here or through the factories below.
  static Vorn::Ptr<MiraRoutingService> MiraRoutingServiceIs(std::string name, Vorn::Ptr<MiraMount> mount,
                                                            Vorn::Ptr<LocalStatus> localStatus,
                                                            Nivo::AddressFamily af) {
    return switchedOn(Vorn::make<MiraRoutingService>(std::move(name), std::move(mount), std::move(localStatus), af));
  }

  Nivo::AddressFamily af() const noexcept { return af_; }
  // The family's root; null until the service has built it.
  Vorn::Ptr<MiraRoot> const &root() const noexcept { return root_; }

 private:
  // Being const, the family cannot change after construction, which also rules out assigning one
  // service to another.
  Nivo::AddressFamily const af_;
  Vorn::Ptr<MiraRoot> root_;
};

// Name and family are tied together here, so callers cannot mix them up.
class MiraIpv4RoutingService : public MiraRoutingService {
 public:
  MiraIpv4RoutingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MiraRoutingService("MiraRoutingService::ipv4", std::move(mount), std::move(localStatus),
                           Nivo::AddressFamily::ipv4) {}
  // The base class's static function would make and return a plain MiraRoutingService, so each
  // family class needs its own.
  static Vorn::Ptr<MiraIpv4RoutingService> MiraIpv4RoutingServiceIs(Vorn::Ptr<MiraMount> mount,
                                                                    Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MiraIpv4RoutingService>(std::move(mount), std::move(localStatus)));
  }
};

// Differs from the IPv4 class only in the name and the family it passes on; a change to one
// usually belongs in the other.
class MiraIpv6RoutingService : public MiraRoutingService {
 public:
  MiraIpv6RoutingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MiraRoutingService("MiraRoutingService::ipv6", std::move(mount), std::move(localStatus),
                           Nivo::AddressFamily::ipv6) {}
  static Vorn::Ptr<MiraIpv6RoutingService> MiraIpv6RoutingServiceIs(Vorn::Ptr<MiraMount> mount,
                                                                    Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MiraIpv6RoutingService>(std::move(mount), std::move(localStatus)));
  }
};

// The factories are inline because they are defined in a header that several source files may
// include; without it each would define the function again and linking would fail.
inline Vorn::Ptr<MiraRoutingService> miraRoutingServiceFactory(std::string name, Vorn::Ptr<MiraMount> mount,
                                                               Vorn::Ptr<LocalStatus> localStatus,
                                                               Nivo::AddressFamily af) {
  return MiraRoutingService::MiraRoutingServiceIs(std::move(name), std::move(mount), std::move(localStatus), af);
}
inline Vorn::Ptr<MiraIpv4RoutingService> miraIpv4RoutingServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                                       Vorn::Ptr<LocalStatus> localStatus) {
  return MiraIpv4RoutingService::MiraIpv4RoutingServiceIs(std::move(mount), std::move(localStatus));
}
inline Vorn::Ptr<MiraIpv6RoutingService> miraIpv6RoutingServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                                       Vorn::Ptr<LocalStatus> localStatus) {
  return MiraIpv6RoutingService::MiraIpv6RoutingServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
