/*
 * Keeps the routing services under the service root in step with the configuration's address
 * families. The constructor checks both families once, and later changes of the af attribute
 * arrive through onAttribute(). Both ways end in handleAf(), which reads the current set and then
 * starts or removes that family's service.
 */
#include "startup/MiraRoutingServiceConfiglet.h"

#include "overlay/RootMachines.h"
#include "routing/MiraRoutingService.h"
#include "service/SwitchedOn.h"
#include "startup/MulticastServiceRoot.h"
#include "tunnel/MvpnMiraUnderlaySmOld.h"

namespace Fanorel {

// Without a local status the base class gets a null notifier, so config() is null and handleAf()
// treats both families as absent.
MiraRoutingServiceConfiglet::MiraRoutingServiceConfiglet(Vorn::Ptr<MiraMount> miraMount,
                                                         Vorn::Ptr<LocalStatus> localStatus,
                                                         MulticastServiceRoot *serviceRoot)
    : ServiceConfiglet("MiraRoutingService::", miraMount, localStatus, serviceRoot,
                       localStatus ? localStatus->config().get() : nullptr) {
  handleInitialized();
}

// The changed family is the change's key. Whether it was added or removed is not examined here,
// because handleAf() looks it up in the set again.
void MiraRoutingServiceConfiglet::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == MiraConfig::attrAf_ && reacting()) handleAf(change.key<Nivo::AddressFamily>());
}

void MiraRoutingServiceConfiglet::handleInitialized() {
  DTRACE(th(), 8, "void Fanorel::MiraRoutingServiceConfiglet::handleInitialized()");
  // The roots run the earlier MVPN machines themselves when both MVPN toggles are off, and make
  // their overlay machines through the creators overlay/ installs.
  Tunnel::installMvpnMachines();
  Overlay::installRootMachines();
  handleAf(Nivo::AddressFamily::ipv4);
  handleAf(Nivo::AddressFamily::ipv6);
}

void MiraRoutingServiceConfiglet::handleAf(Nivo::AddressFamily af) {
  DTRACE(th(), 8, "void Fanorel::MiraRoutingServiceConfiglet::handleAf(Nivo::AddressFamily)({})", af);
  if (!reacting()) return;
  if (config() && config()->afHas(af)) {
    if (af == Nivo::AddressFamily::ipv4)
      serviceRoot()->serviceIs(MiraIpv4RoutingService::MiraIpv4RoutingServiceIs(miraMount(), localStatus()));
    else
      serviceRoot()->serviceIs(MiraIpv6RoutingService::MiraIpv6RoutingServiceIs(miraMount(), localStatus()));
  } else {
    // The name must equal the one the service was registered under: "MiraRoutingService::" plus
    // "ipv4" gives "MiraRoutingService::ipv4".
    serviceRoot()->serviceDel(name() + Zel::enumText(af));
  }
}

Vorn::Ptr<MiraRoutingServiceConfiglet> MiraRoutingServiceConfiglet::MiraRoutingServiceConfigletIs(
    Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus, MulticastServiceRoot *serviceRoot) {
  // switchedOn() receives the finished object, so the constructor's first pass over the families
  // has already run by then.
  return switchedOn(Vorn::make<MiraRoutingServiceConfiglet>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

Vorn::Ptr<MiraRoutingServiceConfiglet> miraRoutingServiceConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                                          Vorn::Ptr<LocalStatus> localStatus,
                                                                          MulticastServiceRoot *serviceRoot) {
  return MiraRoutingServiceConfiglet::MiraRoutingServiceConfigletIs(std::move(miraMount), std::move(localStatus),
                                                                    serviceRoot);
}

}  // namespace Fanorel
