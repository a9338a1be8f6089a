#pragma once
// Fanorel::GreMcastTunnelBuilder: the tunnel builder of GRE tunnels (tunnel type 6). It turns a GRE
// tunnel of a route into the members that carry the GRE encapsulation, as the platform hook
// computes them from the tunnel's encapsulation status, and records the tunnel's version so that a
// new encapsulation recomputes the route. Registered while MiraConfig.greMcastSupported is set.
//
//   pvDirector->tunnelBuilderIs(greMcastTunnelBuilderFactory(hook, mount->greTunnelConfigInfo(),
//                                                            mount->greTunnelStatusInfo()));
//
// The tunnel always joins the build's filter. A configuration marked for deletion stops the
// expansion; a missing configuration does not. The VLAN of the pair is not read: the hook's
// members carry their own. Without a hook object nothing is added. Trace handle
// "Mira::Builder::GreMcast".

#include "pvset/L2PortVlan.h"
#include "pvset/MiraPvDirector.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/GreEncapDirs.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class GreMcastTunnelBuilder : public TunnelBuilderBase {
 public:
  GreMcastTunnelBuilder(Vorn::Ptr<MiraHelper> miraHelper, Vorn::PtrConst<GreEncapActiveConfigInfo> tunnelConfigDir,
                        Vorn::PtrConst<GreEncapStatusInfo> tunnelStatusDir);
  static Vorn::Ptr<GreMcastTunnelBuilder> GreMcastTunnelBuilderIs(Vorn::Ptr<MiraHelper> miraHelper,
                                                                  Vorn::PtrConst<GreEncapActiveConfigInfo> configDir,
                                                                  Vorn::PtrConst<GreEncapStatusInfo> statusDir) {
    return Vorn::make<GreMcastTunnelBuilder>(std::move(miraHelper), std::move(configDir), std::move(statusDir));
  }

  Vorn::Ptr<MiraHelper> const &miraHelper() const noexcept { return miraHelper_; }
  Vorn::PtrConst<GreEncapActiveConfigInfo> const &tunnelConfigDir() const noexcept { return tunnelConfigDir_; }
  Vorn::PtrConst<GreEncapStatusInfo> const &tunnelStatusDir() const noexcept { return tunnelStatusDir_; }

  void expand(Vorn::Ptr<MiraPvDirector> const &director, L2TunnelVlan const &tunnelVlan) override;

 private:
  Vorn::Ptr<MiraHelper> miraHelper_;
  Vorn::PtrConst<GreEncapActiveConfigInfo> tunnelConfigDir_;
  Vorn::PtrConst<GreEncapStatusInfo> tunnelStatusDir_;
};

inline Vorn::Ptr<GreMcastTunnelBuilder> greMcastTunnelBuilderFactory(
    Vorn::Ptr<MiraHelper> miraHelper, Vorn::PtrConst<GreEncapActiveConfigInfo> tunnelConfigDir,
    Vorn::PtrConst<GreEncapStatusInfo> tunnelStatusDir) {
  return GreMcastTunnelBuilder::GreMcastTunnelBuilderIs(std::move(miraHelper), std::move(tunnelConfigDir),
                                                        std::move(tunnelStatusDir));
}

}  // namespace Fanorel
