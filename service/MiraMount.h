#pragma once
// Fanorel::MiraMount: the mount catalogue, every piece of outside state the route-computation side
// reads or writes. Start-up uses it in two steps: while the mount groups are open, mountAll
// registers the state-database mounts (one profile, "Mroute-include") and the shared-memory
// tables one by one; once the mounts are complete, initializeMounts looks every entity up by its
// path into a typed attribute (null when nothing of that type is there), fills the per-family
// parts and the tunnel directory collections, and marks the catalogue initialised. Every
// attribute change is published. Each mount is one row of the tables in MiraMount.cpp and
// MiraAfMount.cpp (service/MountRows.h), which the profile, the registration and the look-ups
// all walk.

#include <string>
#include <vector>

#include "kordex/EntityManager.h"
#include "kordex/MountGroup.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/HwCapabilities.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/counters/MrouteCounterIndexToTunnelCounterKeyTable.h"
#include "pkg/evpn/EvpnStatus.h"
#include "pkg/interface/EthIntfStatusDir.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/interface/LagConfig.h"
#include "pkg/ip/AllVrfStatusLocal.h"
#include "pkg/ip/IpStatus.h"
#include "pkg/ip/L3IntfStatusDir.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/iptunnel/OismFloodSet.h"
#include "pkg/irb/GatewayEsStatus.h"
#include "pkg/irb/GmpProxyStatus.h"
#include "pkg/mlag/MlagStatus.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/redundancy/RedundancyConfig.h"
#include "pkg/redundancy/RedundancyStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pkg/vxlan/MlagStatus.h"
#include "pkg/vxlan/VtiStatusDir.h"
#include "service/MiraAfMount.h"
#include "state/config/MulticastHardwareConfig.h"
#include "state/shm/OifSetConfig.h"
#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/TunnelDirColl.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "vesk/EntityManager.h"
#include "zel/Attr.h"

// A notifying reference attribute: getter, and setter that publishes when the reference differs.
#define FANOREL_MOUNT_ATTR(PtrType, name, Name)                                            \
 public:                                                                                   \
  ZEL_ATTR_ID(attr##Name##_, #name);                                                       \
  PtrType const &name() const noexcept { return name##_; }                                 \
  void name##Is(PtrType const &p) { ::Zel::assignAttr(*this, name##_, p, attr##Name##_); } \
                                                                                           \
 private:                                                                                  \
  PtrType name##_;                                                                         \
                                                                                           \
 public:

namespace Fanorel {

class MiraMount : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrAfMount_, "afMount");
  ZEL_ATTR_ID(attrTunnelConfigDirColl_, "tunnelConfigDirColl");
  ZEL_ATTR_ID(attrTunnelStatusDirColl_, "tunnelStatusDirColl");
  ZEL_ATTR_ID(attrInitialized_, "initialized");

  MiraMount();
  ~MiraMount() override;
  static Vorn::Ptr<MiraMount> MiraMountIs() { return Vorn::make<MiraMount>(); }

  // The two address-family parts, IPv4 and IPv6, exist from construction.
  Vorn::Ptr<MiraAfMount> afMount(Nivo::AddressFamily af) const { return afMount_.get(af); }
  auto const &afMountColl() const noexcept { return afMount_; }
  Vorn::Ptr<MiraAfMount> afMountIs(Nivo::AddressFamily af);
  Vorn::Ptr<MiraAfMount> afMountDel(Nivo::AddressFamily af) { return afMount_.del(af); }
  void afMountDelAll() { afMount_.delAll(); }

  // State database.
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Bridging::Topology::Config>, brTopo, BrTopo)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Bridging::Config>, bridgingConfig, BridgingConfig)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Bridging::HwCapabilities>, bridgingHwCapabilities, BridgingHwCapabilities)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Interface::EthIntfStatusDir>, ethIntfStatusDir, EthIntfStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Evpn::EvpnStatus>, evpnStatus, EvpnStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<L3::Intf::StatusDir>, l3IntfStatusDir, L3IntfStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Lag::Config>, lagConfigDir, LagConfigDir)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Interface::EthLagIntfStatusDir>, lagStatusDir, LagStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Bridging::VlanStatusDir>, vlanStatusDir, VlanStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Vxlan::VtiStatusDir>, vtiStatusDir, VtiStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Redundancy::RedundancyStatus>, redundancyStatus, RedundancyStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Redundancy::RedundancyConfig>, redundancyConfig, RedundancyConfig)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Vxlan::EnabledStatus>, vxlanEnabledStatus, VxlanEnabledStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Vxlan::MlagStatus>, vxlanMlagStatus, VxlanMlagStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Mlag::Status>, mlagStatus, MlagStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Ip::AllVrfStatusLocal>, allVrfStatusLocal, AllVrfStatusLocal)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Ip::Status>, ipStatus, IpStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Ip6::Status>, ip6Status, Ip6Status)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib>, mcastTunnelRib, McastTunnelRib)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir>, vxlanTunnelConfigDir, VxlanTunnelConfigDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>, vxlanHerTunnelConfigDir,
                     VxlanHerTunnelConfigDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<VplsPwEncapConfigDir>, vplsTunnelConfigDir, VplsTunnelConfigDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<GreEncapActiveConfigInfo>, greTunnelConfigInfo, GreTunnelConfigInfo)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>, mvpnTunnelConfigDir,
                     MvpnTunnelConfigDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir>, vxlanBumTunnelConfigDir,
                     VxlanBumTunnelConfigDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelStatusDir>, vxlanTunnelStatusDir, VxlanTunnelStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>, vxlanHerTunnelStatusDir,
                     VxlanHerTunnelStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<VplsPwEncapStatusDir>, vplsTunnelStatusDir, VplsTunnelStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<GreEncapStatusInfo>, greTunnelStatusInfo, GreTunnelStatusInfo)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>, mvpnTunnelStatusDir,
                     MvpnTunnelStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelStatusDir>, vxlanBumTunnelStatusDir,
                     VxlanBumTunnelStatusDir)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<MulticastHardwareConfig>, multicastHardwareConfig, MulticastHardwareConfig)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Irb::Multicast::GmpProxyStatus>, gmpProxyStatus, GmpProxyStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMapWrapper>, vrfNameToIdMapWrapper, VrfNameToIdMapWrapper)

  // Shared memory.
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus>, mvpnIntfStatus, MvpnIntfStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet>, oismFloodSet, OismFloodSet)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Vrf::VrfIdMap::Status>, vrfIdToNameStatus, VrfIdToNameStatus)
  FANOREL_MOUNT_ATTR(Vorn::PtrConst<Irb::Multicast::GatewayEsStatus>, oismGatewayStatus, OismGatewayStatus)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable>,
                     mrouteCounterIndexToTunnelCounterKeyTable, MrouteCounterIndexToTunnelCounterKeyTable)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<Pelgar::Multicast::OifSetConfig>, oifSetConfig, OifSetConfig)

  // The configuration and status directory of each tunnel kind, filled once initialised.
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl() const noexcept {
    return tunnelConfigDirColl_;
  }
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> tunnelConfigDirCollIs();
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> tunnelConfigDirCollDel() {
    return Zel::delAttr(*this, tunnelConfigDirColl_, attrTunnelConfigDirColl_);
  }
  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> const &tunnelStatusDirColl() const noexcept {
    return tunnelStatusDirColl_;
  }
  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> tunnelStatusDirCollIs();
  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> tunnelStatusDirCollDel() {
    return Zel::delAttr(*this, tunnelStatusDirColl_, attrTunnelStatusDirColl_);
  }

  FANOREL_MOUNT_ATTR(Vorn::Ptr<Kordex::EntityManager>, kordexEm, KordexEm)
  FANOREL_MOUNT_ATTR(Vorn::Ptr<ZelSharedMem::EntityManager>, shmemEm, ShmemEm)

  bool initialized() const noexcept { return initialized_; }
  // On a change runs handleInitialized (while true), then publishes.
  void initializedIs(bool v);

  // Registration, while the mount groups are open. `publishedTables` adds the tables this side
  // publishes; mountAll asks for them.
  void mountAll(Kordex::MountGroup &kordexGroup, ZelSharedMem::MountGroup &shmemGroup);
  void mountAllWithArgs(Kordex::MountGroup &kordexGroup, ZelSharedMem::MountGroup &shmemGroup, bool publishedTables);
  // Look-up, once the mounts are complete; a second call repeats the look-ups only.
  void initializeMounts(Vorn::Ptr<Kordex::EntityManager> const &kordexEm,
                        Vorn::Ptr<ZelSharedMem::EntityManager> const &shmemEm);
  void setKordexMounts(Vorn::Ptr<Kordex::EntityManager> const &em);
  void setShmemMounts(Vorn::Ptr<ZelSharedMem::EntityManager> const &em);
  // The IP status views of the two families, and the tunnel directory collections.
  void handleInitialized();

  // The state-database paths the catalogue reads, with their access: the entries of the mount
  // profile "Mroute-include".
  static std::vector<Kordex::MountEntry> kordexMountEntries();
  static char const *mountProfileName() noexcept { return "Mroute-include"; }

 private:
  Zel::MapAttr<Nivo::AddressFamily, Vorn::Ptr<MiraAfMount>> afMount_{this, attrAfMount_};
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> tunnelConfigDirColl_;
  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> tunnelStatusDirColl_;
  bool initialized_ = false;
};

inline Vorn::Ptr<MiraMount> miraMountFactory() { return Vorn::make<MiraMount>(); }

}  // namespace Fanorel

#undef FANOREL_MOUNT_ATTR
