#pragma once
// Fanorel::VxlanMcastTunnelBuilder: the tunnel builder of VXLAN multicast tunnels (tunnel type 1),
// whose id names an underlay group. For each (tunnel, VLAN) pair of a build it records the
// dependencies (the group, the pair's VLAN, the route's SBD VLAN), sends the route to the CPU
// while the tunnel has no usable underlay, and merges the platform's encapsulation of the tunnel
// with its version as tunnel members.
//
//   pvDirector->tunnelBuilderIs(vxlanMcastTunnelBuilderFactory(hook, mount->vxlanTunnelConfigDir()));
//
// A build without an accepting VLAN adds nothing. A configuration marked for deletion stops the
// expansion after the filters and the CPU flag; a missing one does not. An empty answer of the
// hook adds nothing. Missing inputs: no hook object asks nothing, no directory reads as no
// configuration. Trace handle "Mira::Builder::VxlanMcast".

#include "pvset/L2PortVlan.h"
#include "pvset/MiraPvDirector.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class VxlanMcastTunnelBuilder : public TunnelBuilderBase {
 public:
  VxlanMcastTunnelBuilder(Vorn::Ptr<MiraHelper> miraHelper,
                          Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfigDir);
  static Vorn::Ptr<VxlanMcastTunnelBuilder> VxlanMcastTunnelBuilderIs(
      Vorn::Ptr<MiraHelper> miraHelper, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfigDir) {
    return Vorn::make<VxlanMcastTunnelBuilder>(std::move(miraHelper), std::move(tunnelConfigDir));
  }

  Vorn::Ptr<MiraHelper> const &miraHelper() const noexcept { return miraHelper_; }
  Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &tunnelConfigDir() const noexcept {
    return tunnelConfigDir_;
  }

  // Whether the tunnel sends the route to the CPU: for unknown multicast, Ethernet-group and (S,G)
  // routes while the tunnel has no configuration or one marked for deletion, or when its underlay
  // set goes to the CPU.
  bool toCpu(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) const;
  void expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) override;

 private:
  Vorn::Ptr<MiraHelper> const miraHelper_;
  Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const tunnelConfigDir_;
};

inline Vorn::Ptr<VxlanMcastTunnelBuilder> vxlanMcastTunnelBuilderFactory(
    Vorn::Ptr<MiraHelper> miraHelper, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfigDir) {
  return VxlanMcastTunnelBuilder::VxlanMcastTunnelBuilderIs(std::move(miraHelper), std::move(tunnelConfigDir));
}

}  // namespace Fanorel
