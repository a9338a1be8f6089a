/*
 * Installs two tunnel state machines and then hands a new glue service to the base class, all from
 * within the constructor. The creators switch the configlet's own notifications on only after
 * construction has finished.
 */
#include "startup/GlueConfiglet.h"

#include "changes/MiraGlueService.h"
#include "overlay/McastTunnelPolicySm.h"
#include "service/SwitchedOn.h"
#include "tunnel/TunnelConfigReviewSm.h"

namespace Fanorel {

GlueConfiglet::GlueConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                             MulticastServiceRoot *serviceRoot)
    : ServiceConfiglet("Glue", std::move(miraMount), std::move(localStatus), serviceRoot) {
  // The base class has taken over the pointers by now, so the method reads them back through the
  // accessors; the moved-from parameters must not be used here.
  handleInitialized();
}

void GlueConfiglet::handleInitialized() {
  DTRACE(th(), 8, "void Fanorel::GlueConfiglet::handleInitialized()");
  // When not reacting, nothing is installed and no service is built.
  if (!reacting()) return;
  Tunnel::installTunnelConfigReview();
  Irb::Multicast::installTunnelPolicySm();
  serviceIsChecked(MiraGlueService::MiraGlueServiceIs(miraMount(), localStatus()));
}

Vorn::Ptr<GlueConfiglet> GlueConfiglet::GlueConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                        Vorn::Ptr<LocalStatus> localStatus,
                                                        MulticastServiceRoot *serviceRoot) {
  return switchedOn(Vorn::make<GlueConfiglet>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

Vorn::Ptr<GlueConfiglet> glueConfigletFactory(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                              MulticastServiceRoot *serviceRoot) {
  return GlueConfiglet::GlueConfigletIs(std::move(miraMount), std::move(localStatus), serviceRoot);
}

}  // namespace Fanorel
