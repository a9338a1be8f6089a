#pragma once
// Fanorel::VxlanMcastHerTunnelBuilder: the tunnel builder of VXLAN head-end-replication tunnels
// (tunnel type 2), whose id names one remote VTEP. For each (tunnel, VLAN) pair of a build it
// records the dependencies (the VTEP, the pair's VLAN, the route's SBD VLAN), chooses the VLAN the
// VTEP is reached in (the pair's own when the VLAN's OISM flood set lists the VTEP, else the
// route's SBD VLAN), merges the platform's encapsulation in that VLAN with its version as tunnel
// members, and marks the tunnel's configuration as having SMET state present.
//
//   pvDirector->tunnelBuilderIs(vxlanMcastHerTunnelBuilderFactory(hook, mount->vxlanHerTunnelConfigDir(),
//                                                                 mount->oismFloodSet()));
//
// The builder never clears smetPresent: the configuration walk does, for configurations no route
// uses. A build without an accepting VLAN adds nothing; a configuration marked for deletion stops
// after the filters; a VTEP outside the flood set in a route without SBD VLAN adds only filters.
// An unreadable flood set counts as not listing the VTEP. Trace handle "Mira::Builder::VxlanMcastHER".

#include "pkg/iptunnel/OismFloodSet.h"
#include "pvset/L2PortVlan.h"
#include "pvset/MiraPvDirector.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class VxlanMcastHerTunnelBuilder : public TunnelBuilderBase {
 public:
  VxlanMcastHerTunnelBuilder(Vorn::Ptr<MiraHelper> miraHelper,
                             Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> tunnelConfigDir,
                             Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet);
  static Vorn::Ptr<VxlanMcastHerTunnelBuilder> VxlanMcastHerTunnelBuilderIs(
      Vorn::Ptr<MiraHelper> miraHelper, Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> tunnelConfigDir,
      Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet) {
    return Vorn::make<VxlanMcastHerTunnelBuilder>(std::move(miraHelper), std::move(tunnelConfigDir),
                                                  std::move(oismFloodSet));
  }

  Vorn::Ptr<MiraHelper> const &miraHelper() const noexcept { return miraHelper_; }
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &tunnelConfigDir() const noexcept {
    return tunnelConfigDir_;
  }
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet() const noexcept { return oismFloodSet_; }

  void expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) override;

 private:
  bool inOismFloodSet(Bridging::VlanId vlan, Nivo::IpGenAddr const &vtep) const;

  Vorn::Ptr<MiraHelper> const miraHelper_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const tunnelConfigDir_;
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const oismFloodSet_;
};

inline Vorn::Ptr<VxlanMcastHerTunnelBuilder> vxlanMcastHerTunnelBuilderFactory(
    Vorn::Ptr<MiraHelper> miraHelper, Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> tunnelConfigDir,
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet) {
  return VxlanMcastHerTunnelBuilder::VxlanMcastHerTunnelBuilderIs(std::move(miraHelper), std::move(tunnelConfigDir),
                                                                  std::move(oismFloodSet));
}

}  // namespace Fanorel
