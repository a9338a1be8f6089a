#include "startup/SwitchConfiglets.h"

#include "changes/BridgingService.h"
#include "output/ProgrammerService.h"
#include "startup/MulticastServiceRoot.h"
#include "startup/SwitchedOn.h"
#include "tunnel/GreMcastService.h"
#include "tunnel/MplsService.h"

namespace Fanorel {

SwitchConfiglet::SwitchConfiglet(std::string name, Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                 MulticastServiceRoot *serviceRoot)
    : ServiceConfiglet(std::move(name), miraMount, localStatus, serviceRoot,
                       localStatus ? localStatus->config().get() : nullptr) {}

void SwitchConfiglet::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == switchAttr() && reacting()) handleInitialized();
}

void SwitchConfiglet::handleInitialized() {
  bool const on = config() && switchValue(*config());
  if (char const *sw = switchText())
    DTRACE(th(), 8, "{} {} {}{}", handlerText(), fmt::ptr(this), sw, on);
  else
    DTRACE(th(), 8, "{}", handlerText());
  if (!reacting()) return;
  if (on)
    serviceIsChecked(makeService());
  else
    serviceRoot()->serviceDel(name());
}

BridgingConfiglet::BridgingConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                     MulticastServiceRoot *serviceRoot)
    : SwitchConfiglet("bridging", std::move(miraMount), std::move(localStatus), serviceRoot) {
  handleInitialized();
}
Vorn::Ptr<MulticastService> BridgingConfiglet::makeService() const {
  return BridgingService::BridgingServiceIs(miraMount(), localStatus());
}
Vorn::Ptr<BridgingConfiglet> BridgingConfiglet::BridgingConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                                    Vorn::Ptr<LocalStatus> localStatus,
                                                                    MulticastServiceRoot *serviceRoot) {
  return switchedOn(Vorn::make<BridgingConfiglet>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

GreMcastConfiglet::GreMcastConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                     MulticastServiceRoot *serviceRoot)
    : SwitchConfiglet("greMcast", std::move(miraMount), std::move(localStatus), serviceRoot) {
  handleInitialized();
}
Vorn::Ptr<MulticastService> GreMcastConfiglet::makeService() const {
  return GreMcastService::GreMcastServiceIs(miraMount(), localStatus());
}
Vorn::Ptr<GreMcastConfiglet> GreMcastConfiglet::GreMcastConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                                    Vorn::Ptr<LocalStatus> localStatus,
                                                                    MulticastServiceRoot *serviceRoot) {
  return switchedOn(Vorn::make<GreMcastConfiglet>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

MplsConfiglet::MplsConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                             MulticastServiceRoot *serviceRoot)
    : SwitchConfiglet("mpls", std::move(miraMount), std::move(localStatus), serviceRoot) {
  handleInitialized();
}
Vorn::Ptr<MulticastService> MplsConfiglet::makeService() const {
  return MplsService::MplsServiceIs(miraMount(), localStatus());
}
Vorn::Ptr<MplsConfiglet> MplsConfiglet::MplsConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                        Vorn::Ptr<LocalStatus> localStatus,
                                                        MulticastServiceRoot *serviceRoot) {
  return switchedOn(Vorn::make<MplsConfiglet>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

ProgrammerConfiglet::ProgrammerConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                         MulticastServiceRoot *serviceRoot)
    : SwitchConfiglet("programmer", std::move(miraMount), std::move(localStatus), serviceRoot) {
  handleInitialized();
}
void ProgrammerConfiglet::postRepoint() {
  if (notificationActive()) handleInitialized();
}
Vorn::Ptr<MulticastService> ProgrammerConfiglet::makeService() const {
  return ProgrammerService::ProgrammerServiceIs(miraMount(), localStatus());
}
Vorn::Ptr<ProgrammerConfiglet> ProgrammerConfiglet::ProgrammerConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                                          Vorn::Ptr<LocalStatus> localStatus,
                                                                          MulticastServiceRoot *serviceRoot) {
  return switchedOn(Vorn::make<ProgrammerConfiglet>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

Vorn::Ptr<BridgingConfiglet> bridgingConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                      Vorn::Ptr<LocalStatus> localStatus,
                                                      MulticastServiceRoot *serviceRoot) {
  return BridgingConfiglet::BridgingConfigletIs(std::move(miraMount), std::move(localStatus), serviceRoot);
}
Vorn::Ptr<GreMcastConfiglet> greMcastConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                      Vorn::Ptr<LocalStatus> localStatus,
                                                      MulticastServiceRoot *serviceRoot) {
  return GreMcastConfiglet::GreMcastConfigletIs(std::move(miraMount), std::move(localStatus), serviceRoot);
}
Vorn::Ptr<MplsConfiglet> mplsConfigletFactory(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                              MulticastServiceRoot *serviceRoot) {
  return MplsConfiglet::MplsConfigletIs(std::move(miraMount), std::move(localStatus), serviceRoot);
}
Vorn::Ptr<ProgrammerConfiglet> programmerConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                          Vorn::Ptr<LocalStatus> localStatus,
                                                          MulticastServiceRoot *serviceRoot) {
  return ProgrammerConfiglet::ProgrammerConfigletIs(std::move(miraMount), std::move(localStatus), serviceRoot);
}

}  // namespace Fanorel
