#pragma once
// Fanorel::MiraAfMount: the per-address-family part of the mount catalogue, one for IPv4 and one
// for IPv6, created by the catalogue. It holds the family's mounted inputs and outputs, looked up
// by path once the mounts are complete (setKordexMounts, setShmemMounts), and the MFIB ready
// status of each routing application ("sparsemode", "static", "bidir"). It publishes nothing:
// its readers take the references when they are built.

#include <string>
#include <vector>

#include "kordex/EntityManager.h"
#include "nivo/AddressFamily.h"
#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/bridging/VxlanGmpSnoopingConfig.h"
#include "pkg/counters/MrouteCounterKeyMapTable.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/iptunnel/IpTunnelForwardingStatus.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/iptunnel/McastEvpnStatus.h"
#include "pkg/iptunnel/VxlanStatus.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/irb/McastIrbStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "pkg/mvpn/MvpnVrfStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/MbrIntf.h"
#include "pkg/routing/McastVrfLeakConfig.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pkg/routing/PimStatus.h"
#include "pkg/routing/ReadyStatus.h"
#include "pkg/routing/SparseModeStatus.h"
#include "pkg/routing/VrfConfig.h"
#include "pkg/routing/VrfEnabledStatus.h"
#include "state/shm/L2MrouteConfig.h"
#include "state/shm/L3MrouteConfig.h"
#include "state/shm/MrouteVxlanDecapTable.h"
#include "vesk/EntityManager.h"
#include "zel/Collections.h"

// A silent reference attribute: getter and setter (declares the field, leaves access public).
#define FANOREL_AF_MOUNT_ATTR(PtrType, name)               \
 public:                                                   \
  PtrType const &name() const noexcept { return name##_; } \
  void name##Is(PtrType const &p) {                        \
    if (name##_ != p) name##_ = p;                         \
  }                                                        \
                                                           \
 private:                                                  \
  PtrType name##_;                                         \
                                                           \
 public:

namespace Fanorel {

class MiraAfMount : public Vorn::Node {
 public:
  explicit MiraAfMount(Nivo::AddressFamily af) : af_(af) {}

  Nivo::AddressFamily af() const noexcept { return af_; }

  FANOREL_AF_MOUNT_ATTR(Vorn::Ptr<IpGen::Status>, ipGenStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus>, localIpTunnelVlanGroupStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus>, remoteIpTunnelVlanGroupStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf>, mbrIntf)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::Fib::VrfEnabledStatus>, mcastEnabledStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::Pim::Status>, mcastPimStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Zel::Dir>, mfibDir)
  FANOREL_AF_MOUNT_ATTR(Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status>, mfibHardwareStatus)

  // Ready status per routing application. A null status removes the entry; none publishes.
  using ReadyStatusPtr = Vorn::PtrConst<Routing::Multicast::Fib::ReadyStatus>;
  ReadyStatusPtr mfibReadyStatus(std::string const &app) const;
  auto const &mfibReadyStatusColl() const noexcept { return mfibReadyStatus_; }
  void mfibReadyStatusIs(std::string const &app, ReadyStatusPtr const &status);
  void mfibReadyStatusDel(std::string const &app) { mfibReadyStatus_.erase(app); }
  void mfibReadyStatusDelAll() { mfibReadyStatus_.clear(); }

  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig>, mfibVrfConfig)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Zel::Dir>, multicastIntfsAppDir)
  FANOREL_AF_MOUNT_ATTR(Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status>, pimIntfStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::Vxlan::Status>, pimVxlanStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Zel::Dir>, prefixMrouteStatusDir)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Zel::Dir>, routingInfoDir)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Bridging::IgmpSnooping::Status>, snoopingStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus>, sparseModeStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::McastEvpnStatus>, mcastEvpnStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig>, vxlanSnoopingConfig)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus>, mvpnTunnelEncapStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus>, oismTunnelEncapStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus>, staticMvpnTunnelEncapStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::VrfLeak::McastVrfLeakConfig>, vrfLeakConfig)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus>, evpnGmpProxyStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus>, staticGmpProxyStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig>, ipTunnelDecapConfig)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Irb::Multicast::McastIrbStatus>, irbStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::Ptr<MrouteVxlanDecapTable>, mrouteVxlanDecapTable)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::MvpnVrfStatus>, mplsVrfStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::Ptr<Vesk::Multicast::L2MrouteConfig>, l2MrouteConfig)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::MrouteCounterKeyMapTable>, mrouteCounterKeyMapTable)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus>, ipTunnelForwardingStatus)
  FANOREL_AF_MOUNT_ATTR(Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus>,
                        ipTunnelForwardingStatusRemoteDomain)
  FANOREL_AF_MOUNT_ATTR(Vorn::Ptr<Pelgar::Multicast::L3MrouteConfig>, l3MrouteConfig)

  // Look the family's state-database and shared-memory entities up; nothing mounted at a path,
  // or an entity of another type, gives null.
  void setKordexMounts(Kordex::EntityManager const *em);
  void setShmemMounts(ZelSharedMem::EntityManager const *em);

  // The family's state-database paths with their access, for the mount profile.
  static std::vector<Kordex::MountEntry> kordexMountEntries(Nivo::AddressFamily af);
  // The family's shared-memory mounts, in order; `publishedTables` adds the tables this side
  // publishes.
  static void registerShmemMounts(ZelSharedMem::MountGroup &group, Nivo::AddressFamily af, bool publishedTables);

 private:
  Nivo::AddressFamily const af_;
  Zel::OrderedMap<std::string, ReadyStatusPtr> mfibReadyStatus_;
};

}  // namespace Fanorel

#undef FANOREL_AF_MOUNT_ATTR
