#include "pvset/GreMcastTunnelBuilder.h"

#include "pvset/PvSetTrace.h"

namespace Fanorel {

GreMcastTunnelBuilder::GreMcastTunnelBuilder(Vorn::Ptr<MiraHelper> miraHelper,
                                             Vorn::PtrConst<GreEncapActiveConfigInfo> tunnelConfigDir,
                                             Vorn::PtrConst<GreEncapStatusInfo> tunnelStatusDir)
    : TunnelBuilderBase(Multicast::Tunnel::TunnelType::gre),
      miraHelper_(std::move(miraHelper)),
      tunnelConfigDir_(std::move(tunnelConfigDir)),
      tunnelStatusDir_(std::move(tunnelStatusDir)) {}

void GreMcastTunnelBuilder::expand(Vorn::Ptr<MiraPvDirector> const &director, L2TunnelVlan const &tunnelVlan) {
  auto *const th = PvSetTrace::greMcast();
  DTRACE(th, 8, "expand {}", tunnelVlan.stringValue());
  if (!director) return;
  auto const &tunnel = tunnelVlan.tunnel;
  BuilderScratchpad &pad = director->scratchpad();
  pad.filterTunnel(tunnel);
  auto const config = tunnelConfigDir_ ? tunnelConfigDir_->tunnelConfig(tunnel) : nullptr;
  if (config && config->markedForDeletion()) {
    DTRACE(th, 9, "Tunnel marked for deletion dont expand");
    return;
  }
  if (!miraHelper_) return;
  Vorn::PtrConst<GreEncapStatus> const status = tunnelStatusDir_ ? tunnelStatusDir_->greEncapStatus(tunnel) : nullptr;
  TunnelPortVlanSet const info = miraHelper_->doGetMcastGreEncapInfo(tunnel.greIntf(), status);
  if (info.empty()) return;
  pad.tunnelVersionIs(tunnel, info.version);
  pad.mergePvSet(info.pvSet, true);
}

}  // namespace Fanorel
