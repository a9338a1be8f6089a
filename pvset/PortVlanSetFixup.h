#pragma once
// Fanorel::PortVlanSetFixup: the last resolver of every build (type fixup). It stamps the built PV
// set with what the builders do not give it: the accepting VLAN where the route needs one, the
// fastdrop flag and route-key kind of the context, and the platform's feature flag; then it saves
// the set's hash, so the finished set is ready for comparison and sharing. The tunnel PV set, the
// tunnel use and the filter are left alone.
//
//   routeDirector->portVlanSetResolverIs(Fanorel::portVlanSetFixupFactory(af, config, hwStatus));
//
// A family without a hook object in the configuration gets the default hook's answer (feature
// flag 0); the resolver never fails.

#include "nivo/AddressFamily.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pvset/MiraRouteDirector.h"
#include "state/local/MiraConfig.h"
#include "state/local/MiraHelper.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class PortVlanSetFixup : public PortVlanSetResolverBase {
 public:
  using HwStatus = Routing::Multicast::Fib::Hardware::Status;

  PortVlanSetFixup(Nivo::AddressFamily af, Vorn::PtrConst<MiraConfig> config, Vorn::PtrConst<HwStatus> hwStatus)
      : PortVlanSetResolverBase(PortVlanSetResolverType::fixup),
        af_(af),
        config_(std::move(config)),
        hwStatus_(std::move(hwStatus)) {}
  static Vorn::Ptr<PortVlanSetFixup> PortVlanSetFixupIs(Nivo::AddressFamily af, Vorn::PtrConst<MiraConfig> config,
                                                        Vorn::PtrConst<HwStatus> hwStatus) {
    return Vorn::make<PortVlanSetFixup>(af, std::move(config), std::move(hwStatus));
  }

  Nivo::AddressFamily af() const noexcept { return af_; }
  Vorn::PtrConst<MiraConfig> const &config() const noexcept { return config_; }
  Vorn::PtrConst<HwStatus> const &hwStatus() const noexcept { return hwStatus_; }
  // The family's hook object in the configuration, else the default one.
  MiraHelper &miraHelper() const;

  // L2 routes carry their accepting VLAN unless ignoreVlanForL2Groups; routes whose incoming
  // interface is a VLAN interface carry it when the hardware status asks for it; others never.
  bool needAcceptingVlanId(Vorn::PtrConst<MrouteBuilderContext> const &ctx) const;

  void resolve(Vorn::Ptr<MiraRouteDirector> const &ctx, Vorn::PtrConst<MrouteBuilderContext> const &routeCtx) override;

 private:
  Nivo::AddressFamily const af_;
  Vorn::PtrConst<MiraConfig> const config_;
  Vorn::PtrConst<HwStatus> const hwStatus_;
};

inline Vorn::Ptr<PortVlanSetFixup> portVlanSetFixupFactory(Nivo::AddressFamily af, Vorn::PtrConst<MiraConfig> config,
                                                           Vorn::PtrConst<PortVlanSetFixup::HwStatus> hwStatus) {
  return PortVlanSetFixup::PortVlanSetFixupIs(af, std::move(config), std::move(hwStatus));
}

}  // namespace Fanorel
