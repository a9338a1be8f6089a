#pragma once
// Fanorel::MiraRoot: the root of route computation of one address family, built and owned by the
// family's routing service from 36 inputs (Inputs, in the service's order). It follows the VRFs
// and keeps one per-VRF route state (Fanorel::Mira) for every VRF that has its MFIB
// configuration, its routing information and (except "default") its local VRF status and MFIB
// adapter; it keeps the VRF name and identifier maps, the interface configuration reactors, the
// non-stop-forwarding gate and the RPF-failure socket of the family.
//
//   auto root = MiraRoot::MiraRootIs(inputs);      // built, first initialisation run, switched on
//   root->entityManagerIs(kordexEm);               // initialises: MFIB directories, VRFs, NSF, socket
//   root->doDeleteMira(vrf);                       // marked; removed once its review emptied the table
//
// Sources: MiraRoot.cpp (data model, construction, switching, destruction), MiraRootInit.cpp
// (initialisation and deletion handling), MiraRootVrf.cpp (per-VRF route state and the MFIB
// directory machines), MiraRootVrfId.cpp (VRF names and identifiers, MVPN hand-over, lookups),
// IntfConfigSm.cpp (interface configuration reactors), MiraRootNsf.cpp (non-stop forwarding),
// MiraRootVlan.cpp (VLAN dirty marks), MiraRootBridging.cpp (bridging topology, VLAN status and
// VLAN and switch-interface configuration reactors), MiraRootL2.cpp (L2 routes and the L2 review
// object), MiraRootMcastIntf.cpp (multicast-interface applications and VLAN group maps),
// MiraRootVxlan.cpp (VXLAN VLANs and the VTI status), MiraRootChecks.cpp (EVPN and port checks),
// MiraRootSbd.cpp (SBD VLAN maps), MiraRootDecap.cpp (decapsulation, HER underlay, PIM-VXLAN
// interfaces), MiraRootMvpn.cpp (tunnel RIB), MiraRootTunnel.cpp (GRE and VPLS reactors),
// MiraRootLag.cpp (LAG and MLAG reactions); docs/root-reactions.md.
//
// The directors of the family and the machines of the folders above are held type-erased
// (mira/ErasedRef.h) and read back with their type only where it is complete.
//
// Never: drop a Mira other than through doDeleteMira while its review may run, or call the
// handlers before the root is switched on (they do nothing while `initialized` is false anyway).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kordex/EntityManager.h"
#include "mira/ErasedRef.h"
#include "mira/IntfConfigSm.h"
#include "mira/Mira.h"
#include "mira/MiraL2.h"
#include "mira/MiraRootInfo.h"
#include "mira/RpfFailureSocket.h"
#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/bridging/SubIntfMapping.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/counters/MrouteCounterIndexToTunnelCounterKeyTable.h"
#include "pkg/counters/MrouteCounterKeyMapTable.h"
#include "pkg/evpn/EvpnVlanFilteredFloodSet.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/interface/LagConfig.h"
#include "pkg/interface/SubIntfConfigDir.h"
#include "pkg/ip/AllVrfStatusLocal.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/ip/IpGenStatusSm.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/iptunnel/OismFloodSet.h"
#include "pkg/iptunnel/VxlanStatus.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mlag/MlagStatus.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/routing/MbrIntf.h"
#include "pkg/routing/MfibDirSm.h"
#include "pkg/routing/MfibVrfDir.h"
#include "pkg/routing/MulticastIntfsApp.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pkg/routing/PimStatus.h"
#include "pkg/routing/ReadyStatus.h"
#include "pkg/routing/SparseModeStatus.h"
#include "pkg/routing/VrfConfig.h"
#include "pkg/routing/VrfEnabledStatus.h"
#include "quorx/SmControl.h"
#include "state/local/MacSecEnabledIntf.h"
#include "state/config/ConfigValues.h"
#include "state/config/PimEnabled.h"
#include "state/config/StaticNatInfo.h"
#include "state/local/BoundaryFastdropStatus.h"
#include "state/local/LocalStatus.h"
#include "state/local/MiraConfig.h"
#include "state/local/MiraHelper.h"
#include "state/local/VxlanMcastTunnelToRevision.h"
#include "state/route/MrouteTableColl.h"
#include "state/route/ReviewInfo.h"
#include "state/shm/MrouteVxlanDecapTable.h"
#include "state/tunnel/McastGreTunnelIntfStatus.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/TunnelDirColl.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "tumo/FileDescriptor.h"
#include "tumo/TaskScheduler.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"
#include "zel/NestedColl.h"
#include "zel/Subscription.h"

namespace Fanorel {

class ConfiguredLagMemberSm;
class DirtyChangeDemuxSm;
class LagExpansionChangeSm;
class MacSecSm;
class EgrVlanXlateSm;
class MiraHerUnderlaySm;
class MiraRouteDirector;
class MrouteVxlanDecapTableSm;
class TunConfigReviewSm;
class MrouteBuilderContext;

class MiraRoot : public Vorn::Node, public MiraHelperRoot {
 public:
  // The 36 inputs, in the routing service's order; every one may be absent.
  struct Inputs {
    Vorn::Ptr<MrouteTableColl> mrouteTableColl;                                       // 1
    Vorn::PtrConst<Zel::Clock> clock;                                                 // 2
    Vorn::PtrConst<Bridging::Topology::Config> brTopo;                                // 3
    Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir;                            // 4
    Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir;                      // 5
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus;                    // 6
    Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig;                 // 7
    Vorn::PtrConst<Zel::Dir> mfibDir;                                                 // 8
    Vorn::Ptr<Zel::FileDescriptor> fileDescriptor;                                    // 9
    Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status;                      // 10
    Vorn::PtrConst<Zel::Clock> fastdropClock;                                         // 11
    Vorn::PtrConst<Zel::Clock> fastdropLogClock;                                      // 12
    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable;                                // 13
    LagOperation lagOperation = LagOperation::keepLag;                                // 14
    bool l2Enabled = false;                                                           // 15
    Vorn::PtrConst<PimEnabled> pimEnabled;                                            // 16
    Vorn::PtrConst<Zel::Dir> routingInfoDir;                                          // 17
    Vorn::PtrConst<Mlag::Status> mlagStatus;                                          // 18
    Vorn::PtrConst<Bridging::Config> brConfig;                                        // 19
    Vorn::PtrConst<StaticNatInfo> staticNatInfo;                                      // 20
    Vorn::Ptr<ReviewInfo> reviewInfo;                                                 // 21
    Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal;                          // 22
    Vorn::Ptr<IpGen::Status> ipGenStatus;                                             // 23
    Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus;                // 24
    Vorn::PtrConst<Zel::Dir> prefixMrouteStatusDir;                                   // 25
    bool ignoreVlanForL2Groups = false;                                               // 26
    PortPropertyMask portPropertyMask;                                                // 27
    Vorn::Ptr<BoundaryFastdrop::StatusColl> boundaryFastdropStatusColl;               // 28
    Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> mbrIntf;                         // 29
    Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus;       // 30
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelVlanGrpStatus;  // 31
    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> tunnelConfigDirColl;                  // 32
    Vorn::Ptr<Multicast::Tunnel::StatusDirColl> tunnelStatusDirColl;                  // 33
    Vorn::Ptr<MrouteVxlanDecapTable> mrouteVxlanDecapTable;                           // 34
    Vorn::Ptr<MiraRootInfo> info;                                                     // 35
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet;              // 36

    bool operator==(Inputs const &) const = default;
  };

  static constexpr Nivo::AddressFamily ipv4 = Nivo::AddressFamily::ipv4;
  static constexpr Zel::Seconds nsfTimerPeriod = 900;

  explicit MiraRoot(Inputs in);
  MiraRoot(Vorn::Ptr<MrouteTableColl> mrouteTableColl, Vorn::PtrConst<Zel::Clock> clock,
           Vorn::PtrConst<Bridging::Topology::Config> brTopo, Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir,
           Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
           Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
           Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig, Vorn::PtrConst<Zel::Dir> mfibDir,
           Vorn::Ptr<Zel::FileDescriptor> fileDescriptor, Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status,
           Vorn::PtrConst<Zel::Clock> fastdropClock, Vorn::PtrConst<Zel::Clock> fastdropLogClock,
           Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, LagOperation lagOperation, bool l2Enabled,
           Vorn::PtrConst<PimEnabled> pimEnabled, Vorn::PtrConst<Zel::Dir> routingInfoDir,
           Vorn::PtrConst<Mlag::Status> mlagStatus, Vorn::PtrConst<Bridging::Config> brConfig,
           Vorn::PtrConst<StaticNatInfo> staticNatInfo, Vorn::Ptr<ReviewInfo> reviewInfo,
           Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal, Vorn::Ptr<IpGen::Status> ipGenStatus,
           Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus,
           Vorn::PtrConst<Zel::Dir> prefixMrouteStatusDir, bool ignoreVlanForL2Groups,
           PortPropertyMask portPropertyMask, Vorn::Ptr<BoundaryFastdrop::StatusColl> boundaryFastdropStatusColl,
           Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> mbrIntf,
           Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus,
           Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelVlanGrpStatus,
           Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> tunnelConfigDirColl,
           Vorn::Ptr<Multicast::Tunnel::StatusDirColl> tunnelStatusDirColl,
           Vorn::Ptr<MrouteVxlanDecapTable> mrouteVxlanDecapTable, Vorn::Ptr<MiraRootInfo> info,
           Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet);
  ~MiraRoot() override;

  // Builds the root (which runs its first initialisation) and switches it on.
  static Vorn::Ptr<MiraRoot> MiraRootIs(Inputs in);
  template <class... A>
  static Vorn::Ptr<MiraRoot> MiraRootIs(A &&...args) {
    auto r = Vorn::make<MiraRoot>(std::forward<A>(args)...);
    r->hasNotificationActiveIs(true);
    return r;
  }

  // The 36 inputs as given.
  Inputs const &inputs() const noexcept { return in_; }
  Nivo::AddressFamily af() const noexcept { return in_.mrouteTableColl ? in_.mrouteTableColl->af() : ipv4; }

  // --- Switching ---
  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool active);
  bool zombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool zombie);

  // --- Inputs ---
  Vorn::Ptr<MrouteTableColl> const &mrouteTableColl() const noexcept { return in_.mrouteTableColl; }
  Vorn::PtrConst<Zel::Clock> const &clock() const noexcept { return in_.clock; }
  Vorn::PtrConst<Bridging::Topology::Config> const &brTopo() const noexcept { return in_.brTopo; }
  Vorn::PtrConst<Bridging::VlanStatusDir> const &vlanStatusDir() const noexcept { return in_.vlanStatusDir; }
  Vorn::PtrConst<Interface::EthLagIntfStatusDir> const &lagStatusDir() const noexcept { return in_.lagStatusDir; }
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus() const noexcept { return in_.snoopingStatus; }
  Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> const &mfibVrfConfig() const noexcept { return in_.mfibVrfConfig; }
  Vorn::PtrConst<Zel::Dir> const &mfibDir() const noexcept { return in_.mfibDir; }
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status() const noexcept { return in_.status; }
  Vorn::PtrConst<Zel::Clock> const &fastdropClock() const noexcept { return in_.fastdropClock; }
  Vorn::PtrConst<Zel::Clock> const &fastdropLogClock() const noexcept { return in_.fastdropLogClock; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return in_.intfVlanIdTable; }
  LagOperation lagOperation() const noexcept { return in_.lagOperation; }
  // L2 multicast enabled on all VLANs; kept from start-up.
  bool l2Enabled() const noexcept { return in_.l2Enabled; }
  Vorn::PtrConst<PimEnabled> const &pimEnabled() const noexcept { return in_.pimEnabled; }
  Vorn::PtrConst<Zel::Dir> const &routingInfoDir() const noexcept { return in_.routingInfoDir; }
  Vorn::PtrConst<Mlag::Status> const &mlagStatus() const noexcept { return in_.mlagStatus; }
  Vorn::PtrConst<Bridging::Config> const &brConfig() const noexcept { return in_.brConfig; }
  Vorn::PtrConst<StaticNatInfo> const &staticNatInfo() const noexcept { return in_.staticNatInfo; }
  Vorn::Ptr<ReviewInfo> const &reviewInfo() const noexcept { return in_.reviewInfo; }
  Vorn::PtrConst<Ip::AllVrfStatusLocal> const &allVrfStatusLocal() const noexcept { return in_.allVrfStatusLocal; }
  Vorn::Ptr<IpGen::Status> const &ipGenStatus() const noexcept { return in_.ipGenStatus; }
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> const &pimIntfStatus() const noexcept {
    return in_.pimIntfStatus;
  }
  Vorn::PtrConst<Zel::Dir> const &prefixMrouteStatusDir() const noexcept { return in_.prefixMrouteStatusDir; }
  bool ignoreVlanForL2Groups() const noexcept { return in_.ignoreVlanForL2Groups; }
  PortPropertyMask portPropertyMask() const noexcept { return in_.portPropertyMask; }
  Vorn::Ptr<BoundaryFastdrop::StatusColl> const &boundaryFastdropStatusColl() const noexcept {
    return in_.boundaryFastdropStatusColl;
  }
  Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> const &mbrIntf() const noexcept { return in_.mbrIntf; }
  Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> const &sparseModeStatus() const noexcept {
    return in_.sparseModeStatus;
  }
  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &tunnelVlanGrpStatus() const noexcept {
    return in_.tunnelVlanGrpStatus;
  }
  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &tunnelConfigDirColl() const noexcept {
    return in_.tunnelConfigDirColl;
  }
  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> const &tunnelStatusDirColl() const noexcept {
    return in_.tunnelStatusDirColl;
  }
  Vorn::Ptr<MrouteVxlanDecapTable> const &mrouteVxlanDecapTable() const noexcept { return in_.mrouteVxlanDecapTable; }
  Vorn::Ptr<MiraRootInfo> const &info() const noexcept { return in_.info; }
  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet() const noexcept {
    return in_.oismFloodSet;
  }

  // --- Derived through the bag ---
  // The family's own change set; null without the bag or its family status.
  Vorn::Ptr<DirtyChangeSet> localChangeSet() const;
  Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupLocalStatus> tunnelVlanGrpLocalStatus() const;
  // Both the one process-wide tunnel/version de-duplication table; null without local status.
  Vorn::Ptr<DedupTVListTable> mcastTunnelDedupTable() const;
  Vorn::Ptr<DedupTVListTable> vplsTunnelDedupTable() const { return mcastTunnelDedupTable(); }
  Vorn::Ptr<LagExpansion> lagExpansion() const;
  Vorn::Ptr<LagExpansion> lagExpansionIs();
  Vorn::Ptr<LagExpansion> lagExpansionDel();
  Vorn::PtrConst<Routing::Multicast::MvpnVrfStatus> mplsVrfStatus() const;
  void mplsVrfStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnVrfStatus> s);
  template <class D = MiraRouteDirector>
  Vorn::Ptr<D> routeDirector() const {
    return in_.info ? in_.info->template routeDirector<D>() : nullptr;
  }
  template <class D = MiraPvDirector>
  Vorn::Ptr<D> pvDirector() const {
    return in_.info ? in_.info->template pvDirector<D>() : nullptr;
  }
  // A clone of the bag's route director, made by the initialisation.
  template <class D = MiraRouteDirector>
  Vorn::Ptr<D> secondaryRouteDirector() const {
    return secondaryRouteDirector_.get<D>();
  }
  template <class D>
  void secondaryRouteDirectorIs(Vorn::Ptr<D> d) {
    secondaryRouteDirector_.is(std::move(d));
  }
  ErasedRef const &secondaryRouteDirectorRef() const noexcept { return secondaryRouteDirector_; }

  // The tunnel configuration reviewer (tunnel/), held type-erased, or null. The setter keeps the
  // present reviewer when it was built from the same three objects, otherwise creates one (on)
  // and releases the old one switched off; the remover switches it off and returns it.
  template <class R = TunConfigReviewSm>
  Vorn::Ptr<R> tunConfigReviewSm() const {
    return tunConfigReviewSm_.get<R>();
  }
  template <class R = TunConfigReviewSm>
  Vorn::Ptr<R> tunConfigReviewSmIs(Vorn::Ptr<MrouteTableColl> const &coll,
                                   Vorn::PtrConst<Multicast::Tunnel::TunnelVersionListDirColl> const &versionLists,
                                   Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &configDirs) {
    if (auto cur = tunConfigReviewSm_.get<R>(); cur && cur->mrouteTableColl() == coll &&
                                                 cur->tunVersionListDirColl() == versionLists &&
                                                 cur->tunnelConfigDirColl() == configDirs)
      return cur;
    auto fresh = R::TunConfigReviewSmIs(coll, versionLists, configDirs);
    ErasedRef const old = std::exchange(tunConfigReviewSm_, {});
    tunConfigReviewSm_.is(fresh);
    old.hasNotificationActiveIs(false);
    return fresh;
  }
  Vorn::Ptr<Vorn::Node> tunConfigReviewSmDel() {
    ErasedRef const old = std::exchange(tunConfigReviewSm_, {});
    old.hasNotificationActiveIs(false);
    return old.node();
  }

  // --- The overlay's machines, made by the root itself ---
  // The VXLAN decapsulation-table machine (made when the VRF "default" gets its route state, on
  // that VRF's route table, the bag's decapsulation configuration and the root's decapsulation
  // table) and the head-end-replication underlay machine (made once, by the first VRF, on the
  // root, its HER tunnel status directory and its OISM flood sets) belong to overlay/, which
  // installs their creators as tunnel/ installs the MVPN ones (`Overlay::installRootMachines()`,
  // called by the routing configlet): a creator reads the inputs from the root, keeps the machine
  // in its slot when it watches the same objects and otherwise replaces it, releasing the present
  // one (switched off) before it builds the new one. Without an installed creator there is none.
  struct OverlayMachineCreators {
    void (*mrouteVxlanDecapTableSm)(MiraRoot &, ErasedRef &slot);
    void (*miraHerUnderlaySm)(MiraRoot &, ErasedRef &slot);
  };
  static void overlayMachineCreatorsIs(OverlayMachineCreators c) noexcept { overlayMachineCreators_ = c; }
  static OverlayMachineCreators const &overlayMachineCreators() noexcept { return overlayMachineCreators_; }
  // The typed getters are instantiated only where the machine's type is complete.
  template <class S = MrouteVxlanDecapTableSm>
  Vorn::Ptr<S> mrouteVxlanDecapTableSm() const {
    return mrouteVxlanDecapTableSm_.get<S>();
  }
  ErasedRef const &mrouteVxlanDecapTableSmRef() const noexcept { return mrouteVxlanDecapTableSm_; }
  ErasedRef const &mrouteVxlanDecapTableSmIs();
  Vorn::Ptr<Vorn::Node> mrouteVxlanDecapTableSmDel() { return machineDel(mrouteVxlanDecapTableSm_); }
  template <class S = MiraHerUnderlaySm>
  Vorn::Ptr<S> miraHerUnderlaySm() const {
    return miraHerUnderlaySm_.get<S>();
  }
  ErasedRef const &miraHerUnderlaySmRef() const noexcept { return miraHerUnderlaySm_; }
  ErasedRef const &miraHerUnderlaySmIs();
  Vorn::Ptr<Vorn::Node> miraHerUnderlaySmDel() { return machineDel(miraHerUnderlaySm_); }

  // Machines only the root's user sets (changes/, above this folder), held type-erased: each
  // setter keeps the present machine when it was built from the same inputs, otherwise releases
  // it (switched off) and creates one with the machine's own creator, which then takes the root's
  // zombie state and switch. Detaching the root detaches them.
  template <class S = LagExpansionChangeSm>
  Vorn::Ptr<S> lagExpansionChangeSm() const {
    return lagExpansionChangeSm_.get<S>();
  }
  template <class S = LagExpansionChangeSm>
  Vorn::Ptr<S> lagExpansionChangeSmIs(Vorn::PtrConst<LagExpansion> const &lagExpansion,
                                      Vorn::Ptr<DirtyChangeSet> const &changeSet) {
    if (auto cur = lagExpansionChangeSm_.get<S>();
        cur && cur->lagExpansion() == lagExpansion.get() && cur->dirtyChangeSet() == changeSet)
      return cur;
    machineDel(lagExpansionChangeSm_);
    auto fresh = S::LagExpansionChangeSmIs(lagExpansion, changeSet);
    lagExpansionChangeSm_.is(fresh);
    userMachineStateIs(lagExpansionChangeSm_);
    return fresh;
  }
  Vorn::Ptr<Vorn::Node> lagExpansionChangeSmDel() { return machineDel(lagExpansionChangeSm_); }
  template <class S = ConfiguredLagMemberSm>
  Vorn::Ptr<S> configuredLagMembersSm() const {
    return configuredLagMembersSm_.get<S>();
  }
  template <class S = ConfiguredLagMemberSm>
  Vorn::Ptr<S> configuredLagMembersSmIs(Vorn::PtrConst<Lag::Config> const &lagConfig,
                                        Vorn::PtrConst<Interface::EthIntfStatusDir> const &ethIntfStatusDir,
                                        Vorn::Ptr<LagExpansion> const &lagExpansion, Quorx::SmControl const &control) {
    if (auto cur = configuredLagMembersSm_.get<S>(); cur && cur->lagConfig() == lagConfig &&
                                                      cur->ethIntfStatusDir() == ethIntfStatusDir &&
                                                      cur->status() == lagExpansion)
      return cur;
    machineDel(configuredLagMembersSm_);
    auto fresh = S::ConfiguredLagMemberSmIs(lagConfig, ethIntfStatusDir, lagExpansion, control);
    configuredLagMembersSm_.is(fresh);
    userMachineStateIs(configuredLagMembersSm_);
    return fresh;
  }
  Vorn::Ptr<Vorn::Node> configuredLagMembersSmDel() { return machineDel(configuredLagMembersSm_); }
  template <class S = DirtyChangeDemuxSm>
  Vorn::Ptr<S> deprecatedDirtyChangeDemuxSm() const {
    return deprecatedDirtyChangeDemuxSm_.get<S>();
  }
  template <class S = DirtyChangeDemuxSm>
  Vorn::Ptr<S> deprecatedDirtyChangeDemuxSmIs(typename S::Inputs const &in) {
    if (auto cur = deprecatedDirtyChangeDemuxSm_.get<S>(); cur && cur->inputs() == in) return cur;
    machineDel(deprecatedDirtyChangeDemuxSm_);
    auto fresh = S::DirtyChangeDemuxSmIs(in.input, in.intfVlanIdTable, in.l3IntfStatusDir, in.vrfLeakCtx,
                                         in.outputChangeRoot);
    deprecatedDirtyChangeDemuxSm_.is(fresh);
    return fresh;
  }
  Vorn::Ptr<Vorn::Node> deprecatedDirtyChangeDemuxSmDel() { return machineDel(deprecatedDirtyChangeDemuxSm_); }

  // --- Attributes set by the routing service, the constructor or the root's user ---
  Vorn::PtrConst<MiraConfig> const &config() const noexcept { return config_; }
  // Followed for configuredLagMembersInOifSet; a new configuration runs that reaction.
  void configIs(Vorn::PtrConst<MiraConfig> c);
  Vorn::PtrConst<MiraConfig> configDel();
  Vorn::PtrConst<Irb::Multicast::GmpProxyStatus> const &gmpProxyStatus() const noexcept { return gmpProxyStatus_; }
  // The scheduler of the review tasks; the agent's by default.
  Vorn::Ptr<Tumo::TaskScheduler> const &schedulerRoot() const noexcept { return schedulerRoot_; }
  void schedulerRootIs(Vorn::Ptr<Tumo::TaskScheduler> s) { schedulerRoot_ = std::move(s); }
  Vorn::PtrConst<Lag::Config> const &lagConfigDir() const noexcept { return lagConfigDir_; }
  void lagConfigDirIs(Vorn::PtrConst<Lag::Config> c) { lagConfigDir_ = std::move(c); }
  Vorn::Ptr<Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable> const &
  mrouteCounterIndexToTunnelCounterKeyTable() const noexcept {
    return mrouteCounterIndexToTunnelCounterKeyTable_;
  }
  void mrouteCounterIndexToTunnelCounterKeyTableIs(
      Vorn::Ptr<Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable> t) {
    mrouteCounterIndexToTunnelCounterKeyTable_ = std::move(t);
  }
  Vorn::PtrConst<Routing::Multicast::MrouteCounterKeyMapTable> const &mrouteCounterKeyMapTable() const noexcept {
    return mrouteCounterKeyMapTable_;
  }
  void mrouteCounterKeyMapTableIs(Vorn::PtrConst<Routing::Multicast::MrouteCounterKeyMapTable> t) {
    mrouteCounterKeyMapTable_ = std::move(t);
  }
  bool floodToVlanWithPim() const noexcept { return floodToVlanWithPim_; }
  void floodToVlanWithPimIs(bool v);
  bool disableL2Flooding() const noexcept { return disableL2Flooding_; }
  void disableL2FloodingIs(bool v);
  bool allowL2FloodsetSharing() const noexcept { return allowL2FloodsetSharing_; }
  void allowL2FloodsetSharingIs(bool v) noexcept { allowL2FloodsetSharing_ = v; }
  bool noL2FloodsetSharingEthGroup() const noexcept { return noL2FloodsetSharingEthGroup_; }
  void noL2FloodsetSharingEthGroupIs(bool v) noexcept { noL2FloodsetSharingEthGroup_ = v; }
  bool ignorePimConfigForL2Routes() const noexcept { return ignorePimConfigForL2Routes_; }
  void ignorePimConfigForL2RoutesIs(bool v) noexcept { ignorePimConfigForL2Routes_ = v; }
  bool configuredLagMembersInOifSet() const noexcept { return configuredLagMembersInOifSet_; }
  void configuredLagMembersInOifSetIs(bool v) noexcept { configuredLagMembersInOifSet_ = v; }
  bool bidirInOifSet() const noexcept { return bidirInOifSet_; }
  void bidirInOifSetIs(bool v);
  // The family's PIM-over-VXLAN status, handed to every new Mira.
  Vorn::PtrConst<Routing::Multicast::Vxlan::Status> const &pimVxlanStatus() const noexcept { return pimVxlanStatus_; }
  // Followed per VLAN interface (handlePimVxlanIntf); setting it runs no reaction.
  void pimVxlanStatusIs(Vorn::PtrConst<Routing::Multicast::Vxlan::Status> s);
  Vorn::PtrConst<Routing::Multicast::Vxlan::Status> pimVxlanStatusDel();

  // The platform hook object; a replaced one loses its back pointer to the root.
  Vorn::Ptr<MiraHelper> const &miraHelper() const noexcept { return miraHelper_; }
  void miraHelperIs(Vorn::Ptr<MiraHelper> h);
  void handleMiraHelper(Vorn::Ptr<MiraHelper> const &old);

  // The state-database entity manager; every change re-runs the initialisation.
  Vorn::Ptr<Kordex::EntityManager> const &entityManager() const noexcept { return entityManager_; }
  void entityManagerIs(Vorn::Ptr<Kordex::EntityManager> em);

  // Tunnel directories of the family, picked out of the shared collections by the initialisation.
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &vxlanMcastTunnelConfigDir() const noexcept {
    return vxlanMcastTunnelConfigDir_;
  }
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelStatusDir> const &vxlanMcastTunnelStatusDir() const noexcept {
    return vxlanMcastTunnelStatusDir_;
  }
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &vxlanMcastHerTunnelConfigDir() const noexcept {
    return vxlanMcastHerTunnelConfigDir_;
  }
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> const &vxlanMcastHerTunnelStatusDir() const noexcept {
    return vxlanMcastHerTunnelStatusDir_;
  }
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> const &vxlanBumTunnelConfigDir() const noexcept {
    return vxlanBumTunnelConfigDir_;
  }
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelStatusDir> const &vxlanBumTunnelStatusDir() const noexcept {
    return vxlanBumTunnelStatusDir_;
  }
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &mvpnTunnelConfigDir() const noexcept {
    return mvpnTunnelConfigDir_;
  }
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir> const &mvpnTunnelStatusDir() const noexcept {
    return mvpnTunnelStatusDir_;
  }
  Vorn::Ptr<VplsPwEncapConfigDir> const &vplsPwEncapConfigDir() const noexcept { return vplsPwEncapConfigDir_; }
  Vorn::Ptr<VplsPwEncapStatusDir> const &vplsPwEncapStatusDir() const noexcept { return vplsPwEncapStatusDir_; }
  // Followed: one reactor per pseudowire status (MiraRootTunnel.cpp).
  void vplsPwEncapStatusDirIs(Vorn::Ptr<VplsPwEncapStatusDir> d);
  Vorn::Ptr<VplsPwEncapStatusDir> vplsPwEncapStatusDirDel();
  Vorn::PtrConst<Vxlan::EnabledStatus> const &enabledStatus() const noexcept { return enabledStatus_; }
  void enabledStatusIs(Vorn::PtrConst<Vxlan::EnabledStatus> s);
  Vorn::PtrConst<Vxlan::VtiStatusDir> const &vtiStatusDir() const noexcept { return vtiStatusDir_; }
  void vtiStatusDirIs(Vorn::PtrConst<Vxlan::VtiStatusDir> d);
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const &ipTunnelDecapConfig() const noexcept {
    return ipTunnelDecapConfig_;
  }
  // Followed per decapsulation route (handleDecapRoute); setting it runs no reaction.
  void ipTunnelDecapConfigIs(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> c);
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> ipTunnelDecapConfigDel();
  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> const &vxlanMcastTunnelToRevisionColl() const noexcept {
    return vxlanMcastTunnelToRevisionColl_;
  }
  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> vxlanMcastTunnelToRevisionCollIs();
  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> vxlanMcastTunnelToRevisionCollDel() {
    return std::exchange(vxlanMcastTunnelToRevisionColl_, nullptr);
  }
  Vorn::Ptr<Multicast::Tunnel::TunnelVersionListDirColl> const &tunnelVersionListDirColl() const noexcept {
    return tunnelVersionListDirColl_;
  }
  Vorn::Ptr<Multicast::Tunnel::TunnelVersionListDirColl> tunnelVersionListDirCollIs();
  Vorn::Ptr<DirtyChangeSet> const &deprecatedInputChangeSet() const noexcept { return deprecatedInputChangeSet_; }
  Vorn::Ptr<DirtyChangeSet> deprecatedInputChangeSetIs();
  Vorn::Ptr<DirtyChangeSetRoot> const &deprecatedChangeSetRoot() const noexcept { return deprecatedChangeSetRoot_; }
  Vorn::Ptr<DirtyChangeSetRoot> deprecatedChangeSetRootIs();

  // --- Initialisation and deletion (MiraRootInit.cpp) ---
  bool initialized() const noexcept { return initialized_; }
  void handleInitialized();
  void handleDel();
  // Keeps prefixMrouteStatus equal to the slice of that name in prefixMrouteStatusDir.
  void handleSlice(std::string const &name);
  using PrefixMrouteStatuses =
      Zel::OrderedMap<std::string, Vorn::PtrConst<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus>>;
  PrefixMrouteStatuses const &prefixMrouteStatus() const noexcept { return prefixMrouteStatus_; }
  Vorn::PtrConst<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus> prefixMrouteStatus(
      std::string const &slice) const;
  // A null status removes the slice's entry.
  void prefixMrouteStatusIs(std::string const &slice,
                            Vorn::PtrConst<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus> s);
  void prefixMrouteStatusDel(std::string const &slice) { prefixMrouteStatus_.erase(slice); }
  void prefixMrouteStatusDelAll() { prefixMrouteStatus_.clear(); }

  // --- Per-VRF route state (MiraRootVrf.cpp) ---
  Vorn::Ptr<Mira> mira(L3::VrfName const &vrf) const;
  bool miraHas(L3::VrfName const &vrf) const { return mira_.has(vrf); }
  std::size_t miraCount() const noexcept { return mira_.size(); }
  Zel::OrderedMap<L3::VrfName, Vorn::Ptr<Mira>> const &miraColl() const noexcept { return mira_; }
  // The instantiating inserter: creates the VRF's Mira from the 24 inputs (the root as owner);
  // for an existing one every input but the hardware status and the LAG operation must be the
  // same (Zel::ReinstantiationException otherwise), the status and LAG operation are handed over.
  Vorn::Ptr<Mira> miraIs(L3::VrfName const &vrf, Vorn::Ptr<MrouteTable> table,
                         Vorn::PtrConst<Bridging::Topology::Config> brTopo,
                         Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir,
                         Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
                         Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                         Vorn::PtrConst<Routing::Multicast::Fib::Config> mfibConfig,
                         Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status,
                         Vorn::PtrConst<Zel::Clock> fastdropClock, Vorn::PtrConst<Zel::Clock> fastdropLogClock,
                         Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, LagOperation lagOperation,
                         Vorn::PtrConst<PimEnabled> pimEnabled, Vorn::PtrConst<Routing::RoutingGenInfo> routingGenInfo,
                         Vorn::PtrConst<Mlag::Status> mlagStatus, Vorn::PtrConst<Bridging::Config> brConfig,
                         Vorn::PtrConst<StaticNatInfo> staticNatInfo, Vorn::Ptr<ReviewInfo> reviewInfo,
                         Vorn::Ptr<IpGen::Status> ipGenStatus,
                         Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus,
                         Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus,
                         Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> mbrIntf,
                         Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus,
                         Vorn::Ptr<DirtyChangeSet> changeSet);
  // Registers a Mira built elsewhere (tests, benchmarks) under its VRF name.
  void miraIs(Vorn::Ptr<Mira> const &m);
  // Removes the VRF's Mira, switched off; null when there was none.
  Vorn::Ptr<Mira> miraDel(L3::VrfName const &vrf);
  void miraDelAll();

  // The route computation of every Mira of the root, built in pvset/ and installed by the routing
  // service: handed to the present Miras and to each one the root creates later.
  Mira::PvSetComputations const &pvSetComputations() const noexcept { return pvSetComputations_; }
  void pvSetComputationsIs(Mira::PvSetComputations c);

  void doCreateMira(L3::VrfName const &vrf);
  // Marks the VRF's Mira for deletion. While its table holds routes, sets the table's
  // route-dirty flag and kicks the review, which deletes them and calls back; once the table is
  // empty, removes the Mira with its route table, review entry, multicast-interface application
  // machine, L3 change set and interface configuration reactors.
  void doDeleteMira(L3::VrfName const &vrf);
  void doMaybeDeleteReviewInfo(L3::VrfName const &vrf);
  void handleVrf(L3::VrfName const &vrf);
  void handleVrf();
  void handleMfibVrfConfig(std::string const &vrf);
  void handleMfibVrfConfig();
  void handleRoutingInfo(std::string const &vrf);
  void handleRoutingInfo();
  void handleMfibVrfDir(L3::VrfName const &vrf);
  void handleMfibVrfDir();

  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir() const noexcept { return mfibVrfDir_; }
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDirIs();
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDirDel() { return std::exchange(mfibVrfDir_, nullptr); }
  // The reactor on the MFIB VRF directory: created, re-pointed or (null) removed.
  Routing::Multicast::Fib::MfibVrfDir const *mfibVrf() const noexcept;
  void mfibVrfIs(Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfDir> dir);
  Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDel();

  using MfibDirSm = Vesk::Multicast::Fib::MfibDirSm;
  using MfibDirSmPelgar = Pelgar::Multicast::Fib::MfibDirSm;
  Vorn::Ptr<MfibDirSm> const &mfibDirSm() const noexcept { return mfibDirSm_; }
  Vorn::Ptr<MfibDirSm> mfibDirSmIs(Vorn::PtrConst<Zel::Dir> const &mfibDir,
                                   Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir,
                                   Vorn::Ptr<Kordex::EntityManager> const &em);
  Vorn::Ptr<MfibDirSm> mfibDirSmDel();
  Vorn::Ptr<ZelPelgar::DirMounter> const &mfibDirMounterSm() const noexcept { return mfibDirMounterSm_; }
  Vorn::Ptr<ZelPelgar::DirMounter> mfibDirMounterSmIs(Vorn::Ptr<ZelSharedMem::EntityManager> const &em,
                                                      std::string const &path, std::string const &typeName,
                                                      ZelPelgar::MountInfo const &info);
  Vorn::Ptr<ZelPelgar::DirMounter> mfibDirMounterSmDel();
  Vorn::Ptr<MfibDirSmPelgar> const &mfibDirSmPelgar() const noexcept { return mfibDirSmPelgar_; }
  Vorn::Ptr<MfibDirSmPelgar> mfibDirSmPelgarIs(Vorn::PtrConst<ZelSharedMem::MountedPaths> const &paths,
                                               Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> const &mfibVrfDir,
                                               Vorn::Ptr<ZelSharedMem::EntityManager> const &em);
  Vorn::Ptr<MfibDirSmPelgar> mfibDirSmPelgarDel();
  Vorn::Ptr<IpGen::StatusSm> const &ipGenStatusSm() const noexcept { return ipGenStatusSm_; }
  Vorn::Ptr<IpGen::StatusSm> ipGenStatusSmIs(Vorn::Ptr<IpGen::Status> const &status,
                                             Vorn::PtrConst<IpGen::Status> const &other);
  Vorn::Ptr<IpGen::StatusSm> ipGenStatusSmDel();
  Vorn::PtrConst<Interface::SubIntfConfigDir> const &subIntfConfigDir() const noexcept { return subIntfConfigDir_; }
  Vorn::Ptr<Bridging::ParentIntfToSubIntfDir> const &parentIntfToSubIntfDir() const noexcept {
    return parentIntfToSubIntfDir_;
  }
  Vorn::Ptr<Bridging::SubIntfMappingSm> const &subIntfMappingSm() const noexcept { return subIntfMappingSm_; }
  Vorn::Ptr<Bridging::SubIntfMappingSm> subIntfMappingSmIs(Vorn::PtrConst<Interface::SubIntfConfigDir> const &config,
                                                           Vorn::Ptr<Bridging::ParentIntfToSubIntfDir> const &dir);
  Vorn::Ptr<Bridging::SubIntfMappingSm> subIntfMappingSmDel();
  Vorn::Ptr<Routing::Multicast::MulticastIntfsAppRootSmColl> const &mcastIntfRoot() const noexcept {
    return mcastIntfRoot_;
  }
  // Its setter, which follows the per-VRF machines, is with the multicast-interface applications.

  // --- VRF names and identifiers, MVPN hand-over and lookups (MiraRootVrfId.cpp) ---
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus() const noexcept { return vrfIdToNameStatus_; }
  void vrfIdToNameStatusIs(Vorn::PtrConst<Vrf::VrfIdMap::Status> s);
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMapWrapper> const &vrfNameToIdMapWrapper() const noexcept {
    return vrfNameToIdMapWrapper_;
  }
  void vrfNameToIdMapWrapperIs(Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMapWrapper> w);
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMapWrapper> vrfNameToIdMapWrapperDel();
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &nameToIdMap() const noexcept { return nameToIdMap_; }
  void nameToIdMapIs(Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> m);
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> nameToIdMapDel();
  // The VRF's id in nameToIdMap; none without the map or an entry.
  Vrf::VrfIdMap::VrfId vrfId(L3::VrfName const &vrf) const;
  void handleVrfId(L3::VrfName const &vrf);
  void handleVrfId();
  void handleMvpnEncapStatus(Vrf::VrfIdMap::VrfId vrfId);
  void handleVrfIdToNameStatus();
  L3::VrfName doGetVrfNameFromIntfId(Nivo::IntfId intf) const;
  L3::VrfName doGetVrfNameFromVid(Bridging::VlanIdOrNone vlan) const;
  Vorn::Ptr<Mira> getMiraSm(Bridging::VlanId vlan);
  bool validVrfMcastIntf(Nivo::IntfId intf, L3::VrfName const &vrf) const;
  bool mcastEnabledL3Vlan(Bridging::VlanId vlan) const;

  // --- SBD VLAN maps (MiraRootSbd.cpp) ---
  // The SBD VLAN of each VRF and the VRF of each SBD VLAN (only VLANs 1 to 4094), fed by the VXLAN
  // enabled status, the GMP proxy status and (both only while "OismMplsTunnel" is on) the MVPN
  // interface status of the VRFs with MPLS MVPN. A VLAN that enters, changes VRF or leaves
  // sbdVlanToVrf is re-marked (handleSBDVlan); a VRF whose SBD VLAN changes marks all its VLANs.
  Zel::OrderedMap<L3::VrfName, Bridging::VlanIdOrNone> const &vrfToSBDVlan() const noexcept { return vrfToSBDVlan_; }
  Bridging::VlanIdOrNone vrfToSBDVlan(L3::VrfName const &vrf) const;
  void vrfToSBDVlanIs(L3::VrfName const &vrf, Bridging::VlanIdOrNone vlan) { vrfToSBDVlan_.put(vrf, vlan); }
  // The removed VLAN, none when the VRF had no entry.
  Bridging::VlanIdOrNone vrfToSBDVlanDel(L3::VrfName const &vrf);
  void vrfToSBDVlanDelAll() { vrfToSBDVlan_.clear(); }
  Zel::OrderedMap<Bridging::VlanId, L3::VrfName> const &sbdVlanToVrf() const noexcept { return sbdVlanToVrf_; }
  L3::VrfName sbdVlanToVrf(Bridging::VlanId vlan) const;
  bool sbdVlanToVrfHas(Bridging::VlanId vlan) const { return sbdVlanToVrf_.has(vlan); }
  // A new entry, or another VRF for the VLAN, re-marks the VLAN; an equal one changes nothing.
  void sbdVlanToVrfIs(Bridging::VlanId vlan, L3::VrfName const &vrf);
  // The removed VRF (empty when there was none); a removal re-marks the VLAN.
  L3::VrfName sbdVlanToVrfDel(Bridging::VlanId vlan);
  void sbdVlanToVrfDelAll();
  // Re-marks one SBD VLAN: its flood sets and Ethernet groups, when it is L2-enabled.
  void handleSBDVlan(Bridging::VlanId vlan);
  // Both maps from the enabled status and, while "OismMplsTunnel" is on, the GMP proxy status.
  void handleVrfToSBDVlan();
  // One entry of the enabled status changed (absent: no entry, or a number that is no VLAN).
  void handleVxlanVrfToSBDVlan(L3::VrfName const &vrf, std::optional<std::uint16_t> oldVlan,
                               std::optional<std::uint16_t> newVlan);
  // One entry of the GMP proxy status changed (none: no entry).
  void handleMplsVrfToSbdVlan(L3::VrfName const &vrf, Bridging::VlanIdOrNone oldVlan, Bridging::VlanIdOrNone newVlan);
  void gmpProxyStatusIs(Vorn::PtrConst<Irb::Multicast::GmpProxyStatus> s);

  // --- MVPN inputs, state machines and the tunnel RIB (MiraRootMvpn.cpp) ---
  // Each input may be absent. While "MvpnMiraRefactor" and "OismMplsTunnel" are both off the
  // root keeps the mapper and tunnel configuration machines while the tunnel RIB, the MVPN
  // interface status, the VRF-identifier-to-name status, the encapsulation status, the MVPN tunnel
  // configuration directory and the mapper are all present, and the underlay machine while the
  // encapsulation status and the MPLS multicast tunnel table are; every setter and remover of
  // those inputs re-evaluates. With either toggle on the MPLS service holds them instead.
  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> const &mvpnTunnelEncapStatus() const noexcept {
    return mvpnTunnelEncapStatus_;
  }
  void mvpnTunnelEncapStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> s);
  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnTunnelEncapStatusDel();
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const &mvpnIntfStatus() const noexcept { return mvpnIntfStatus_; }
  // Another status re-evaluates the MVPN state of every VRF, the machines and the SBD VLANs.
  void mvpnIntfStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> s);
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatusDel();
  Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> const &mcastTunnelRib() const noexcept {
    return mcastTunnelRib_;
  }
  // Another RIB re-evaluates the MVPN state of every VRF with an identifier, then the machines.
  void mcastTunnelRibIs(Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> r);
  Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> mcastTunnelRibDel();
  // The MVPN mapper output and the MPLS multicast tunnel table; each setter re-evaluates the machines below.
  Vorn::Ptr<Routing::Multicast::MvpnMapper> const &mvpnMapper() const noexcept { return mvpnMapper_; }
  void mvpnMapperIs(Vorn::Ptr<Routing::Multicast::MvpnMapper> m);
  Vorn::PtrConst<Tunnel::TunnelTable::MplsMulticastTunnelTable> const &mcastTunnelTable() const noexcept {
    return mcastTunnelTable_;
  }
  void mcastTunnelTableIs(Vorn::PtrConst<Tunnel::TunnelTable::MplsMulticastTunnelTable> t);

  // With both MVPN toggles off, the root runs the MVPN mapper and tunnel configuration machines while all their inputs
  // are present, and the earlier MVPN underlay while the encapsulation status and the tunnel table are. The machines
  // are the tunnel folder's, held type-erased and made by the creators it installs: a creator keeps the machine in
  // its slot when it watches the same inputs (handing it the new control block) and otherwise replaces it, releasing
  // the present one (switched off) before it builds the new one.
  struct MvpnMachineCreators {
    void (*mvpnMapperSm)(MiraRoot &, ErasedRef &slot);
    void (*mvpnTunnelConfigSm)(MiraRoot &, ErasedRef &slot);
    void (*mvpnMiraUnderlaySm)(MiraRoot &, ErasedRef &slot);
  };
  static void mvpnMachineCreatorsIs(MvpnMachineCreators c) noexcept { mvpnMachineCreators_ = c; }
  static MvpnMachineCreators const &mvpnMachineCreators() noexcept { return mvpnMachineCreators_; }
  ErasedRef const &mvpnMapperSmRef() const noexcept { return mvpnMapperSm_; }
  ErasedRef const &mvpnTunnelConfigSmRef() const noexcept { return mvpnTunnelConfigSm_; }
  ErasedRef const &mvpnMiraUnderlaySmRef() const noexcept { return mvpnMiraUnderlaySm_; }
  // Each remover switches the machine off and hands it back.
  Vorn::Ptr<Vorn::Node> mvpnMapperSmDel() { return machineDel(mvpnMapperSm_); }
  Vorn::Ptr<Vorn::Node> mvpnTunnelConfigSmDel() { return machineDel(mvpnTunnelConfigSm_); }
  Vorn::Ptr<Vorn::Node> mvpnMiraUnderlaySmDel() { return machineDel(mvpnMiraUnderlaySm_); }
  // The PMSI VLANs of all MVPN-enabled VRFs.
  Zel::OrderedSet<Bridging::VlanIdOrNone> const &pmsiVlans() const noexcept { return pmsiVlans_; }
  bool pmsiVlansHas(Bridging::VlanIdOrNone v) const { return pmsiVlans_.has(v); }
  void pmsiVlansIs(Bridging::VlanIdOrNone v) { pmsiVlans_.insert(v); }
  void pmsiVlansDel(Bridging::VlanIdOrNone v) { pmsiVlans_.erase(v); }
  void pmsiVlansDelAll() { pmsiVlans_.clear(); }
  void handleMcastTunnelRib();
  // One tree's RIB entry changed: the PMSI VLAN of the tree's VRF is marked in that VRF.
  void handleTunnelRib(Routing::Multicast::MulticastTreeId const &tree);
  // One changed MVPN interface entry (its previous interface, when the change carried one): the
  // MVPN state of that VRF and, for OISM over MPLS, its SBD VLAN.
  void handleMvpnIntfStatus(Vrf::VrfIdMap::VrfId vrfId, std::optional<Nivo::IntfId> oldIntf = std::nullopt);
  // The SBD VLANs of every MVPN interface of a VRF with MPLS MVPN; removes nothing.
  void handleMvpnIntfStatus();

  // --- Interface configuration reactors (IntfConfigSm.cpp) ---
  using IntfConfigSms = Zel::OrderedMap<std::string, Vorn::Ptr<IntfConfigSm>>;
  IntfConfigSms const &intfConfigSm() const noexcept { return intfConfigSm_; }
  Vorn::Ptr<IntfConfigSm> intfConfigSm(std::string const &intf) const;
  Vorn::Ptr<IntfConfigSm> intfConfigSmIs(Vorn::PtrConst<Routing::Multicast::Fib::IntfConfig> const &config,
                                         Bridging::VlanId vid, Mira *mira);
  Vorn::Ptr<IntfConfigSm> intfConfigSmDel(std::string const &intf);
  void intfConfigSmDelAll();
  void handleIntfConfig(Nivo::IntfId intf);
  void handleIntfConfig();
  void handleVrfChange(L3::VrfName const &vrf, Nivo::IntfId intf);
  void doCreateIntfConfigSm(L3::VrfName const &vrf);
  void zel_handleIpGenStatus_intfInVrfChanged();

  // --- Non-stop forwarding and routing enable (MiraRootNsf.cpp) ---
  bool nsfMiraEnabledForAllVrfs() const noexcept { return nsfMiraEnabledForAllVrfs_; }
  void doNsfInit();
  void doNsfComplete();
  void doEvalMiraEnabled();
  // The hardware status's routingEnabled: whether any Mira routes.
  void doMaybeUpdateHardwareRoutingEnable();
  using ReadyStatusPtr = Vorn::PtrConst<Routing::Multicast::Fib::ReadyStatus>;
  ReadyStatusPtr const &mfibReadyStatus() const noexcept { return mfibReadyStatus_; }
  void mfibReadyStatusIs(ReadyStatusPtr s);
  ReadyStatusPtr mfibReadyStatusDel();
  ReadyStatusPtr const &staticMfibReadyStatus() const noexcept { return staticMfibReadyStatus_; }
  void staticMfibReadyStatusIs(ReadyStatusPtr s);
  ReadyStatusPtr staticMfibReadyStatusDel();
  ReadyStatusPtr const &bidirMfibReadyStatus() const noexcept { return bidirMfibReadyStatus_; }
  void bidirMfibReadyStatusIs(ReadyStatusPtr s);
  ReadyStatusPtr bidirMfibReadyStatusDel();
  Vorn::PtrConst<Routing::Multicast::Fib::VrfEnabledStatus> const &mcastEnabledStatus() const noexcept {
    return mcastEnabledStatus_;
  }
  void mcastEnabledStatusIs(Vorn::PtrConst<Routing::Multicast::Fib::VrfEnabledStatus> s);
  Vorn::PtrConst<Routing::Multicast::Fib::VrfEnabledStatus> mcastEnabledStatusDel();
  Vorn::PtrConst<Routing::Multicast::Pim::Status> const &mcastPimStatus() const noexcept { return mcastPimStatus_; }
  void mcastPimStatusIs(Vorn::PtrConst<Routing::Multicast::Pim::Status> s);
  Vorn::PtrConst<Routing::Multicast::Pim::Status> mcastPimStatusDel();
  // The clock of the NSF deadline; another clock completes NSF at once.
  Zel::Clock const *nsfTimer() const noexcept;
  void nsfTimerIs(Vorn::PtrConst<Zel::Clock> clock);
  void nsfTimerDel();
  // The deadline of the NSF window; +infinity while disarmed.
  Zel::Seconds nsfTimerTimeMin() const noexcept;

  // --- RPF-failure socket (mira/RpfFailureSocket.h) ---
  RpfFailureSocket &rpfFailureSocket() noexcept { return rpfSocket_; }
  RpfFailureSocket const &rpfFailureSocket() const noexcept { return rpfSocket_; }
  int socket() const noexcept { return rpfSocket_.socket(); }
  void socketIs(int fd) { rpfSocket_.socketIs(fd); }
  void handleSocket() { rpfSocket_.handleSocket(); }
  Vorn::Ptr<Zel::FileDescriptor> const &fileDescriptor() const noexcept { return rpfSocket_.fileDescriptor(); }
  void fileDescriptorIs(Vorn::Ptr<Zel::FileDescriptor> fd) { rpfSocket_.fileDescriptorIs(std::move(fd)); }
  Vorn::Ptr<Zel::FileDescriptor> fileDescriptorDel() { return rpfSocket_.fileDescriptorDel(); }
  void handleReadable() { rpfSocket_.handleReadable(); }
  std::uint64_t handleReadableReviews() const noexcept { return rpfSocket_.handleReadableReviews(); }
  std::uint64_t handleReadableReviewsInc(std::uint64_t n) { return rpfSocket_.handleReadableReviewsInc(n); }
  std::uint64_t handleReadableCount() const noexcept { return rpfSocket_.handleReadableCount(); }
  std::uint64_t handleReadableCountInc(std::uint64_t n) { return rpfSocket_.handleReadableCountInc(n); }
  Zel::Seconds fastdropLoopQuantum() const noexcept { return rpfSocket_.fastdropLoopQuantum(); }

  // --- VLAN dirty marking (MiraRootVlan.cpp) ---
  // Marks go to the family's local change set, which fans them out to the VRFs; no gate.
  void markVlanDirtyInChangeSet(Bridging::VlanId vlanId);
  void markVlanGroupDirtyInChangeSet(Bridging::VlanId vid, Nivo::EthAddr const &group);
  void markVlanDirty(Bridging::VlanId vid);
  void doMarkVlanDirty(Bridging::VlanId vlanId);
  // The MACsec-enabled interfaces; while set, the root keeps a MacSecSm on them (replaced only
  // for another set), which marks the flood-set VLANs that send to an interface entering or
  // leaving the set.
  Vorn::PtrConst<MacSecEnabledIntf> const &macSecEnabledIntf() const noexcept { return macSecEnabledIntf_; }
  void macSecEnabledIntfIs(Vorn::PtrConst<MacSecEnabledIntf> set);
  MacSecSm *miraMacSecSm() const noexcept;
  void handleMacSecEnabledIntf();
  // While set, the root keeps an EgrVlanXlateSm on its bridging configuration and its local
  // change set, which marks the VLANs whose egress translation changes (mira/EgrVlanXlateSm.cpp).
  bool egrVlanXlateWithL3McastRequired() const noexcept { return egrVlanXlateWithL3McastRequired_; }
  void egrVlanXlateWithL3McastRequiredIs(bool required);
  void handleVlanXlateL3McastInit();
  EgrVlanXlateSm *vlanXlateHelperSm() const noexcept;
  // Keeps the present reactor when it has these inputs; otherwise a new one replaces it.
  EgrVlanXlateSm *vlanXlateHelperSmIs(Vorn::PtrConst<Bridging::Config> const &brConfig,
                                      Vorn::Ptr<DirtyChangeSet> const &changeSet);
  // Switches the reactor off and drops it.
  void vlanXlateHelperSmDel();
  // Keeps the present machine when it follows the set, else replaces it; the remover switches
  // it off and hands it back.
  MacSecSm *miraMacSecSmIs(Vorn::PtrConst<MacSecEnabledIntf> const &set, MiraRoot *root);
  Vorn::Ptr<Zel::NotifieeConst> miraMacSecSmDel();
  void doMarkL3IntfVlanDirty(Bridging::VlanId vlanId);
  // As markVlanDirtyInChangeSet, only while initialized.
  void doMaybeMarkVlanDirty(Bridging::VlanId vlanId);
  // DF-dirty in the L2 review object and in the Mira of the VLAN's own VRF only.
  void doMarkDfVlanDirty(Bridging::VlanId vlanId);
  // Marks the interface's internal VLAN, on entering and on leaving the fast-failover set.
  void handleFastFailover(Nivo::IntfId intf);

  // --- Bridging topology, VLAN status and configuration reactors (MiraRootBridging.cpp) ---
  class ZelBrTopo;
  class ZelVlanStatusDir;
  class ZelVlanConfig;
  class NestedSm_BrSwitchIntfConfig;
  // Ports in the forwarding state per bridging topology, as last published.
  using ForwardingPorts = Zel::OrderedMap<std::string, std::uint32_t>;
  ForwardingPorts const &forwardingPorts() const noexcept { return forwardingPorts_; }
  std::optional<std::uint32_t> forwardingPorts(std::string const &topo) const;
  void forwardingPortsIs(std::string const &topo, std::uint32_t n) { forwardingPorts_.put(topo, n); }
  void forwardingPortsDel(std::string const &topo) { forwardingPorts_.erase(topo); }
  void forwardingPortsDelAll() { forwardingPorts_.clear(); }
  ZelBrTopo *zelBrTopo() const noexcept { return zelBrTopo_.get(); }
  ZelVlanStatusDir *zelVlanStatusDir() const noexcept { return zelVlanStatusDir_.get(); }
  void doInitializeVidToTopoMap();

  using VlanConfigColl = Zel::NestedColl<Bridging::VlanId, ZelVlanConfig>;
  using VlanConfigs = VlanConfigColl::Reactors;
  VlanConfigs const &vlanConfig() const noexcept { return vlanConfig_.reactors(); }
  bool vlanConfigHas(Bridging::VlanId vlan) const { return vlanConfig_.find(vlan) != nullptr; }
  ZelVlanConfig *zelVlanConfig(Bridging::VlanId vlan) const { return vlanConfig_.find(vlan); }
  void vlanConfigIs(Vorn::PtrConst<Bridging::VlanConfig> const &config);
  void vlanConfigDel(Bridging::VlanId vlan);
  void vlanConfigDelAll();
  using BrSwitchIntfConfigColl = Zel::NestedColl<Nivo::IntfId, NestedSm_BrSwitchIntfConfig>;
  using BrSwitchIntfConfigs = BrSwitchIntfConfigColl::Reactors;
  BrSwitchIntfConfigs const &brSwitchIntfConfig() const noexcept { return brSwitchIntfConfig_.reactors(); }
  bool brSwitchIntfConfigHas(Nivo::IntfId intf) const { return brSwitchIntfConfig_.find(intf) != nullptr; }
  NestedSm_BrSwitchIntfConfig *brSwitchIntfConfig(Nivo::IntfId intf) const { return brSwitchIntfConfig_.find(intf); }
  // Null throws Zel::NullArgumentException; another object under the interface re-points its reactor.
  NestedSm_BrSwitchIntfConfig *brSwitchIntfConfigIs(Vorn::PtrConst<Bridging::SwitchIntfConfig> const &config);
  void brSwitchIntfConfigDel(Nivo::IntfId intf);
  void brSwitchIntfConfigDelAll();
  void handlePimEnabled(Bridging::VlanId vid);
  void handleBidirInOifSet();
  // L2-enabled: l2Enabled, or l2EnabledOnVlan true for the VLAN.
  bool l2EnabledVlan(Bridging::VlanId vid) const;
  Zel::OrderedMap<Bridging::VlanId, bool> const &l2EnabledOnVlan() const noexcept { return l2EnabledOnVlan_; }
  // Its reacting setters are with the L2 routes.

  // --- Snooping status and bridging FDB reactors ---
  // The snooping tree (status, VLAN, Ethernet group) marks VLANs and groups in the local change
  // set and decides the Ethernet-group L2 route of each snooped group (MiraRootSnooping.cpp); the
  // FDB reactors do the second for the static groups this family takes (MiraRootFdb.cpp).
  class ZelSnoopingStatus;
  class NestedSm_BrFdbConfig;
  ZelSnoopingStatus *zelSnoopingStatus() const noexcept { return zelSnoopingStatus_.get(); }
  // Adds or removes the Ethernet-group L2 route of one snooped group.
  void doEnableDisableEthGroup(Nivo::EthAddr const &e, Bridging::VlanId vid);
  // The same for every group of the VLAN's snooping status.
  void doEnableDisableVlanEthGroup(Bridging::VlanId vid);
  // Group routes allowed: ignorePimConfigForL2Routes, or neither PIM nor IGMP enabled on the VLAN.
  bool ethGroupRoutesAllowed(Bridging::VlanId vid) const;
  // Whether this family's root takes a static group: IPv4 all but IPv4 multicast MACs; IPv6 the
  // IPv4 multicast MACs and the addresses that are not multicast at all.
  bool takesStaticEthGroup(Nivo::EthAddr const &e) const;
  using BrFdbConfigColl = Zel::NestedColl<Bridging::Fid, NestedSm_BrFdbConfig>;
  using BrFdbConfigs = BrFdbConfigColl::Reactors;
  BrFdbConfigs const &brFdbConfig() const noexcept { return brFdbConfig_.reactors(); }
  bool brFdbConfigHas(Bridging::Fid fid) const { return brFdbConfig_.find(fid) != nullptr; }
  NestedSm_BrFdbConfig *brFdbConfig(Bridging::Fid fid) const { return brFdbConfig_.find(fid); }
  // Creates or re-points the FDB's reactor; an FDB id that is no VLAN is dropped (null result).
  NestedSm_BrFdbConfig *brFdbConfigIs(Vorn::PtrConst<Bridging::FdbConfig> const &config);
  // Removes the reactor (its handleDel runs) and returns the configuration it followed.
  Vorn::PtrConst<Bridging::FdbConfig> brFdbConfigDel(Bridging::Fid fid);
  void brFdbConfigDelAll();

  // --- L2 routes, L2 review object, multicast-interface applications and VLAN group maps ---
  // L2 routes (MiraRootL2.cpp): the wanted L2 flood-set route keys. A key that comes, or whose
  // value changes, creates or revives its route in the flood-set table (wanted) or marks it for
  // deletion (not wanted, or removed), and kicks the L2 review.
  using L2Routes = Zel::OrderedMap<Routing::Multicast::Fib::IpGenRouteKey, bool>;
  L2Routes const &l2Route() const noexcept { return l2Route_; }
  // The key's value; false when absent.
  bool l2Route(Routing::Multicast::Fib::IpGenRouteKey const &key) const;
  bool l2RouteHas(Routing::Multicast::Fib::IpGenRouteKey const &key) const { return l2Route_.has(key); }
  std::size_t l2Routes() const noexcept { return l2Route_.size(); }
  void l2RouteIs(Routing::Multicast::Fib::IpGenRouteKey const &key, bool wanted);
  void l2RouteDel(Routing::Multicast::Fib::IpGenRouteKey const &key);
  void l2RouteDelAll();
  void handleL2Route(Routing::Multicast::Fib::IpGenRouteKey const &key);
  void handleL2Route();
  // The one way producers add a key: only for L2-enabled VLANs and supported kinds (and, in the
  // VXLAN-VLANs-only build mode, only for VXLAN VLANs).
  void doMaybeAddL2Route(Bridging::VlanId vid, Routing::Multicast::Fib::IpGenRouteKey const &key);
  // The platform's unknown-multicast key of the VLAN: kind 7 when supported, else kind 2.
  Routing::Multicast::Fib::IpGenRouteKey getRouteKeyMulticastFloodset(Bridging::VlanId vid) const;
  void doMaybeInitializeL2Routes();

  // The L2 review object with the flood-set table "MiraL2"; both only while l2Enabled is set.
  Vorn::Ptr<MiraL2> const &miraL2() const noexcept { return miraL2_; }
  // The L2 flood-set computation (pvset/, above this folder), installed by the routing service;
  // the L2 review object reads it at every recomputation. A new one recomputes every flood set.
  MiraL2::FloodsetComputations const &l2FloodsetComputations() const noexcept { return l2FloodsetComputations_; }
  void l2FloodsetComputationsIs(MiraL2::FloodsetComputations c) {
    l2FloodsetComputations_ = std::move(c);
    if (miraL2_) miraL2_->doMarkAllVlansDirty();
  }
  // Keeps the present object when built from the same five arguments, else replaces it.
  Vorn::Ptr<MiraL2> miraL2Is(Vorn::Ptr<MrouteTableColl> const &mrouteTableColl, MiraRoot *miraRoot,
                             Vorn::Ptr<ReviewInfo> const &reviewInfo,
                             Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                             Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet);
  Vorn::Ptr<MiraL2> miraL2Del();
  void doCreateMiraL2();
  void doDeleteMiraL2();
  // Marks the VLAN's unknown-multicast or VLAN flood-set route dirty when the table holds it.
  void doMarkMulticastFloodsetDirty(Bridging::VlanId vid);
  void doMarkVlanFloodsetDirty(Bridging::VlanId vid);
  void handleFloodToVlanWithPim();
  void handleDisableL2Flooding();
  // L2 on single VLANs while l2Enabled is off; each change re-decides the VLAN's L2 routes.
  void l2EnabledOnVlanIs(Bridging::VlanId vid, bool on);
  void l2EnabledOnVlanDel(Bridging::VlanId vid);
  void l2EnabledOnVlanDelAll();
  void handleL2EnabledOnVlan(Bridging::VlanId vid);
  // The EVPN filtered flood sets, set by an outside owner and handed to the L2 review object.
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> const &vlanFilteredFloodSetDir() const noexcept {
    return vlanFilteredFloodSetDir_;
  }
  void vlanFilteredFloodSetDirIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> dir);
  void handleVlanFilteredFloodset();

  // Multicast-interface applications and VLAN group maps (MiraRootMcastIntf.cpp): a change of a
  // VRF's multicast interfaces or of a VLAN's groups marks the VLAN in the local change set.
  class NestedSm_AppRootSm;
  class NestedSm_VlanToFloodGroup;
  class NestedSm_VlanToMulticastGroup;
  using AppRootSmColl = Zel::NestedColl<L3::VrfName, NestedSm_AppRootSm>;
  using VlanToFloodGroupColl = Zel::NestedColl<Bridging::VlanId, NestedSm_VlanToFloodGroup>;
  using VlanToMulticastGroupColl = Zel::NestedColl<Routing::Multicast::OverlayVlanGroup, NestedSm_VlanToMulticastGroup>;
  using AppRootSms = AppRootSmColl::Reactors;
  using VlanToFloodGroups = VlanToFloodGroupColl::Reactors;
  using VlanToMulticastGroups = VlanToMulticastGroupColl::Reactors;
  // Another collection moves the subscription to it and brings the per-VRF reactors in line.
  void mcastIntfRootIs(Vorn::Ptr<Routing::Multicast::MulticastIntfsAppRootSmColl> coll);
  // Drops the subscription and the collection; the per-VRF reactors stay.
  Vorn::Ptr<Routing::Multicast::MulticastIntfsAppRootSmColl> mcastIntfRootDel();
  AppRootSms const &appRootSm() const noexcept { return appRootSm_.reactors(); }
  NestedSm_AppRootSm *appRootSm(L3::VrfName const &vrf) const { return appRootSm_.find(vrf); }
  bool appRootSmHas(L3::VrfName const &vrf) const { return appRootSm_.find(vrf) != nullptr; }
  void appRootSmIs(Vorn::Ptr<Routing::Multicast::MulticastIntfsAppRootSm> const &sm);
  void appRootSmDel(L3::VrfName const &vrf);
  void appRootSmDelAll();
  void handleMcastIntf(L3::VrfName const &vrfName, Nivo::IntfId intfId, Nivo::AddressFamily af);
  VlanToFloodGroups const &vlanToFloodGroup() const noexcept { return vlanToFloodGroup_.reactors(); }
  NestedSm_VlanToFloodGroup *vlanToFloodGroup(Bridging::VlanId vid) const { return vlanToFloodGroup_.find(vid); }
  void vlanToFloodGroupIs(Vorn::Ptr<Routing::Multicast::VlanToFloodGroup> const &entry);
  void vlanToFloodGroupDel(Bridging::VlanId vid);
  void vlanToFloodGroupDelAll();
  VlanToMulticastGroups const &vlanToMulticastGroup() const noexcept { return vlanToMulticastGroup_.reactors(); }
  NestedSm_VlanToMulticastGroup *vlanToMulticastGroup(Routing::Multicast::OverlayVlanGroup const &g) const {
    return vlanToMulticastGroup_.find(g);
  }
  void vlanToMulticastGroupIs(Vorn::Ptr<Routing::Multicast::VlanToMulticastGroup> const &entry);
  void vlanToMulticastGroupDel(Routing::Multicast::OverlayVlanGroup const &g);
  void vlanToMulticastGroupDelAll();
  void handleVlanToFloodGrp(Bridging::VlanId vlanId);
  void handleVlanToMulticastGrp(Routing::Multicast::OverlayVlanGroup const &overlayGrp);

  // --- What the hook objects ask of the root ---
  bool isVxlanVlan(Bridging::VlanId vlan) const override;
  Evpn::EvpnStatus const *evpnStatus() const override;

  // --- VXLAN VLAN, VTI status, EVPN and port checks ---
  // MiraRootVxlan.cpp: the VLANs of "Vxlan1" (the only VXLAN tunnel interface considered) keep
  // their VLAN and core-side flood-set keys in step with the VTI and enabled statuses, and flag
  // their VRF's Mira (`vxlanIntfDirty`, consumed by its next review). Nothing changes before
  // initialisation.
  // A VXLAN VLAN whose VLAN interface runs PIM over VXLAN.
  bool isVxlanPimVlan(Bridging::VlanId vlan) const;
  void handleVxlanVlan(Nivo::IntfId intf, Bridging::VlanId vlan);
  // Every VLAN of the interface's VTI status.
  void handleVxlanOperStatus(Nivo::IntfId intf);
  // Re-evaluates every VLAN of "Vxlan1".
  void handleDecapFloodsetExcludeCpu();
  // Clears the input and unsubscribes; runs no handler.
  Vorn::PtrConst<Vxlan::EnabledStatus> enabledStatusDel();

  // --- Decapsulation, HER underlay and PIM-VXLAN interfaces (MiraRootDecap.cpp) ---
  // A decapsulation route's change marks its group in the VRF "default"; a VLAN interface that
  // starts or stops PIM over VXLAN marks the VLAN and flags the default VRF, and the first one in
  // (the last one out) adds (removes) the core-side flood sets of all non-VXLAN VLANs.
  void handleDecapRoute(Routing::Multicast::UnderlayRoute const &route);
  void handleDecapRoute();
  void doCheckMiraHerUnderlaySm();
  bool coreSideFloodsetInAllVlans() const noexcept { return coreSideFloodsetInAllVlans_; }
  void handlePimVxlanIntf(Nivo::IntfId intf);
  // For the hosting code: the VLAN in the L2 review (unless it is an SBD VLAN) and the tunnel in
  // the route state of the VLAN's VRF.
  void markUnderlayIpTunnelDirty(Bridging::VlanId vlan, Nivo::IpGenAddr const &tunnelAddr);
  // The route's source is the family's local VTEP address (false while it is unset).
  bool isUnderlayRoute(Routing::Multicast::Fib::IpGenRouteKey const &key) const;

  // --- GRE and VPLS tunnel reactions (MiraRootTunnel.cpp) ---
  // One reactor per GRE tunnel interface status and per VPLS pseudowire status: a status that
  // comes, is replaced by another object or moves to a new version marks, for GRE, the tunnel
  // interface's internal VLAN in the local change set and, for VPLS, the pseudowire in the L2
  // review and in the review of every VRF; a status that goes marks nothing.
  class NestedSm_GreTunnelStatus;
  class NestedSm_VplsPwEncapStatus;
  using GreTunnelStatusColl = Zel::NestedColl<Nivo::IntfId, NestedSm_GreTunnelStatus>;
  using VplsPwEncapStatusColl = Zel::NestedColl<Multicast::Tunnel::TunnelId, NestedSm_VplsPwEncapStatus>;
  Vorn::PtrConst<McastGreTunnelIntfStatusDir> const &greTunnelStatusDir() const noexcept { return greTunnelStatusDir_; }
  // Another directory: a reactor for each of its entries, none for keys it lacks, then followed.
  // None only stops following; the reactors stay.
  void greTunnelStatusDirIs(Vorn::PtrConst<McastGreTunnelIntfStatusDir> d);
  Vorn::PtrConst<McastGreTunnelIntfStatusDir> greTunnelStatusDirDel();
  GreTunnelStatusColl::Reactors const &greTunnelStatus() const noexcept { return greTunnelStatus_.reactors(); }
  NestedSm_GreTunnelStatus *greTunnelStatus(Nivo::IntfId intf) const { return greTunnelStatus_.find(intf); }
  bool greTunnelStatusHas(Nivo::IntfId intf) const { return greTunnelStatus_.find(intf) != nullptr; }
  // Creates the interface's reactor (which runs the update) or re-points it; null is refused.
  NestedSm_GreTunnelStatus *greTunnelStatusIs(Vorn::PtrConst<McastGreTunnelIntfStatus> const &status);
  void greTunnelStatusDel(Nivo::IntfId intf);
  void greTunnelStatusDelAll();
  void handleGreTunnelUpdate(Nivo::IntfId intf);
  VplsPwEncapStatusColl::Reactors const &vplsPwEncapStatus() const noexcept { return vplsPwEncapStatus_.reactors(); }
  NestedSm_VplsPwEncapStatus *vplsPwEncapStatus(Multicast::Tunnel::TunnelId const &id) const {
    return vplsPwEncapStatus_.find(id);
  }
  // As greTunnelStatusIs; a status of another tunnel kind is dropped (null result).
  NestedSm_VplsPwEncapStatus *vplsPwEncapStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status);
  void vplsPwEncapStatusDel(Multicast::Tunnel::TunnelId const &id);
  void vplsPwEncapStatusDelAll();
  void handleVplsPwEncapUpdate(Multicast::Tunnel::TunnelId const &tunnelId);

  // --- LAG and MLAG reactions (MiraRootLag.cpp) ---
  // Member changes of a port-channel mark the LAG (and its sub-interfaces) in the local change
  // set; an MLAG interface status change marks that interface.
  class ZelLagStatusReactor;
  ZelLagStatusReactor *lagStatusReactor() const noexcept { return lagStatusReactor_.get(); }
  // The same directory keeps the reactor; none detaches it (each LAG with members is marked) and
  // drops it; another builds a new reactor, then detaches and drops the old one.
  ZelLagStatusReactor *lagStatusReactorIs(Vorn::PtrConst<Interface::EthLagIntfStatusDir> const &dir);
  Vorn::Ptr<ZelLagStatusReactor> lagStatusReactorDel();
  void markLagDirtyInChangeSet(Nivo::IntfId lag);
  void handleMlagIntfStatus(Nivo::IntfId intf);
  void handleMlagIntfStatus();
  // After initialisation, turning MiraConfig.configuredLagMembersInOifSet on drops the LAG status
  // reactor, turning it off drops the configured-LAG-member machine; both mark all VLANs of every
  // VRF.
  void handleConfiguredLagMembersInOifSet();

  // MiraRootChecks.cpp: what the route computation asks per port and VLAN. Read-only, a fixed
  // number of keyed look-ups each, no allocation; the traces format only when their level is on.
  // The context's route key and accepting VLAN, for callers holding a counted context (the type
  // is complete only above this folder).
  template <class C = MrouteBuilderContext>
  bool validPort(std::type_identity_t<Vorn::PtrConst<C>> const &ctx, Bridging::VlanId vlan, Nivo::IntfId port) const {
    return validPort(ctx->routeKey().kind(), ctx->acceptingVlanId(), vlan, port);
  }
  // The port may carry the route on the VLAN: its topology state, the EVPN DF state for IP
  // routes not accepted on a VXLAN VLAN, and the configured-LAG-member exemption.
  bool validPort(Routing::Multicast::Fib::RouteKeyType kind, Bridging::VlanIdOrNone acceptingVlan,
                 Bridging::VlanId vlan, Nivo::IntfId port) const;
  // The EVPN DF state lets the port flood on the VLAN (true without EVPN state for the VLAN).
  bool checkEvpnDfPorts(Bridging::VlanId vlan, Nivo::IntfId port) const;
  // The VLAN has no IGMP proxy entry (true without a proxy status).
  bool igmpProxyDisabled(Bridging::VlanId vlan) const;
  // The port's Ethernet segment is single-active; the VLAN takes no part.
  bool isSingleActiveEvpnPort(Bridging::VlanId vlan, Nivo::IntfId port) const;

  // Outside values (VRF names, VLANs) that failed validation and were skipped.
  std::uint64_t drops() const noexcept { return drops_.drops(); }

  std::string describe() const;

 private:
  class ZelMfibVrf;
  class ZelNsfTimer;
  using Subscription = Zel::Subscription<MiraRoot>;

  // Construction and switching (MiraRoot.cpp).
  Vorn::Ptr<Subscription> subscribe(void (MiraRoot::*dispatch)(Zel::AttrId, Zel::Change const &),
                                    Zel::Notifier const *n = nullptr);
  void subscriptionsActiveIs(bool on);
  bool reacting() const noexcept { return active_ && !zombie_; }
  // Validates a VRF name of an outside source: empty when it is no VRF name (dropped, counted).
  std::optional<L3::VrfName> vrfNameOf(std::string const &name, char const *what);

  // Dispatches of the followed inputs.
  void mfibVrfConfigDispatch(Zel::AttrId attr, Zel::Change const &change);
  void routingInfoDirDispatch(Zel::AttrId attr, Zel::Change const &change);
  void allVrfStatusLocalDispatch(Zel::AttrId attr, Zel::Change const &change);
  void ipGenStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void prefixMrouteStatusDirDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vrfNameToIdMapWrapperDispatch(Zel::AttrId attr, Zel::Change const &change);
  void nameToIdMapDispatch(Zel::AttrId attr, Zel::Change const &change);
  void mvpnTunnelEncapStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void mvpnIntfStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void readyStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void brConfigDispatch(Zel::AttrId attr, Zel::Change const &change);
  void pimEnabledDispatch(Zel::AttrId attr, Zel::Change const &change);
  void sparseModeStatusDispatch(Zel::AttrId attr, Zel::Change const &change);

  // Initialisation steps (MiraRootInit.cpp).
  void initTunnelBookkeeping();
  void initMfibDirectories();
  void initSubIntfMapping();
  void initTunnelDirectories();
  void registerVersionLists();
  bool greMcastSupported() const;

  // Construction: reactors on the bridging configuration and on the tunnel VLAN group status.
  void followBridgingConfig();
  void followVlanGroupStatus();

  // L2 routes and the L2 review object (MiraRootL2.cpp); multicast-interface applications and
  // VLAN group maps (MiraRootMcastIntf.cpp).
  // The flood-set build mode asks for VXLAN VLANs only.
  bool l2RoutesForVxlanVlansOnly() const;
  // Marks the flood-set route of the key dirty when the review object and the route exist.
  void markFloodsetRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &key);
  void mcastIntfRootDispatch(Zel::AttrId attr, Zel::Change const &change);
  void tunnelVlanGrpStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  // The switching of the L2 review object and of the reactors of these sections.
  void l2ReactorsActiveIs(bool on);
  void mcastIntfReactorsActiveIs(bool on);
  void mcastIntfReactorsZombieIs(bool zombie);
  void l2ReactorsRootDel();
  void mcastIntfReactorsRootDel();
  // --- end of the L2 route section ---

  // Snooping status reactors (MiraRootSnooping.cpp) and bridging FDB reactors (MiraRootFdb.cpp).
  // An Ethernet-group key has two producers, the snooped and the static group; when one lets
  // the key go, the key stays while the other still wants it.
  bool snoopedEthGroupWanted(Bridging::VlanId vid, Nivo::EthAddr const &e) const;
  bool staticEthGroupWanted(Bridging::VlanId vid, Nivo::EthAddr const &e) const;
  // l2RouteDel of the group's key unless the other producer wants it.
  void snoopedEthGroupRouteDel(Bridging::VlanId vid, Nivo::EthAddr const &e);
  void staticEthGroupRouteDel(Bridging::VlanId vid, Nivo::EthAddr const &e);
  // handleVlanStatus(vid) of the snooping status reactor, when it has a status for the VLAN.
  void handleSnoopingVlanStatus(Bridging::VlanId vid);
  // handleBrEthGroup() of the FDB reactor of the identifier, when there is one.
  void handleBrFdbEthGroup(Bridging::VlanId fid);
  // --- end of the snooping and FDB section ---

  // VXLAN VLAN and VTI status (MiraRootVxlan.cpp); EVPN and port checks (MiraRootChecks.cpp).
  // One VTI status: its operational status re-evaluates all its VLANs, a VLAN-to-VNI entry that
  // VLAN.
  class on_vtiStatusDir_vtiStatus : public Zel::NotifieeConst {
   public:
    on_vtiStatusDir_vtiStatus(MiraRoot *root, Nivo::IntfId intf, Vxlan::VtiStatus const *status)
        : Zel::NotifieeConst(status), root_(root), intf_(intf) {}
    Nivo::IntfId intf() const noexcept { return intf_; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
    void on_shutdown();

   private:
    MiraRoot *root_;
    Nivo::IntfId const intf_;
  };
  // The VTI status directory, with one reactor per status in it.
  class on_vtiStatusDir : public Zel::NotifieeConst {
   public:
    explicit on_vtiStatusDir(MiraRoot *root) : root_(root) {}
    // The root's directory was replaced: follow the new one and run the per-status reaction for
    // every interface of the old directory, then for every one only the new directory has.
    void on_self0(Vxlan::VtiStatusDir const *oldDir, Vxlan::VtiStatusDir const *newDir);
    void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
    void on_shutdown();
    on_vtiStatusDir_vtiStatus *vtiStatus(Nivo::IntfId intf) const;

   protected:
    void cascadeNotificationActive(bool on) override;
    void cascadeZombie(bool z) override;

   private:
    // The per-status reaction (on_vtiStatusDir_vtiStatus::on_self0 of the generated pattern).
    void vtiStatusIs(Nivo::IntfId intf, Vxlan::VtiStatus const *oldStatus, Vxlan::VtiStatus const *newStatus);

    MiraRoot *root_;
    Zel::OrderedMap<Nivo::IntfId, Vorn::Ptr<on_vtiStatusDir_vtiStatus>> vtiStatus_;
  };
  bool pimVxlanIntfPresent() const;
  void enabledStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  // Switching of the VXLAN reactors, from reactorsActiveIs / ZombieIs / RootDel.
  void vxlanReactorsActiveIs(bool on);
  void vxlanReactorsZombieIs(bool zombie);
  void vxlanReactorsRootDel();
  // --- end of the VXLAN section ---

  void reactorsActiveIs(bool on);
  void reactorsZombieIs(bool zombie);
  void reactorsRootDel();

  void maybeStartOrDeleteMvpnSms();
  void doCheckMvpnMiraUnderlaySm();
  static Vorn::Ptr<Vorn::Node> machineDel(ErasedRef &slot);
  // A machine of the root's user takes the root's zombie state and switch.
  void userMachineStateIs(ErasedRef const &slot) const;
  // The MACsec and the two LAG machines of the root's user.
  void userMachinesZombieIs(bool zombie);
  void userMachinesActiveIs(bool on);
  // Every owned machine, in the order the root switches them.
  void ownedSmsActiveIs(bool on);

  // SBD VLAN maps (MiraRootSbd.cpp).
  static bool oismMplsTunnel();
  // A VLAN number of an outside source as a VLAN; dropped and counted when it is none.
  std::optional<Bridging::VlanId> sbdVlanOf(std::uint16_t raw, L3::VrfName const &vrf);
  // Whether the VRF still names the VLAN as its SBD VLAN in the enabled status or (while
  // "OismMplsTunnel" is on) the GMP proxy status; a VRF without an entry claims none.
  bool sbdVlanClaimed(L3::VrfName const &vrf, Bridging::VlanId vlan) const;
  // The VRF's SBD VLAN in both maps.
  void sbdVlanIs(L3::VrfName const &vrf, Bridging::VlanId vlan);
  // The VLAN of an MVPN interface; dropped and counted when it is no VLAN interface.
  std::optional<Bridging::VlanId> mvpnIntfVlan(Nivo::IntfId intf, L3::VrfName const &vrf, bool count);
  // The VRF name of an identifier in the identifier-to-name status; empty when not listed or no
  // VRF name (dropped, and counted when `count`).
  L3::VrfName vrfNameOfId(Vrf::VrfIdMap::VrfId id, bool count);
  // The full pass over the MVPN interfaces; the walk of a new identifier-to-name status has
  // just met (and counted) every entry it skips.
  void sbdVlansOfMvpnIntfs(bool countDrops);
  // The initial reactions of the two followed sources (on_self0 of the generated pattern).
  void enabledStatusSbdIs(Vxlan::EnabledStatus const *oldStatus, Vxlan::EnabledStatus const *newStatus);
  void gmpProxyStatusSbdIs(Irb::Multicast::GmpProxyStatus const *oldStatus,
                           Irb::Multicast::GmpProxyStatus const *newStatus);
  void gmpProxyStatusDispatch(Zel::AttrId attr, Zel::Change const &change);

  // Decapsulation, PIM-VXLAN, MVPN, GRE, VPLS, LAG, MLAG and configuration dispatches.
  void ipTunnelDecapConfigDispatch(Zel::AttrId attr, Zel::Change const &change);
  void pimVxlanStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void mcastTunnelRibDispatch(Zel::AttrId attr, Zel::Change const &change);
  void greTunnelStatusDirDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vplsPwEncapStatusDirDispatch(Zel::AttrId attr, Zel::Change const &change);
  void mlagStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void configDispatch(Zel::AttrId attr, Zel::Change const &change);
  // Switching of the tunnel and LAG reactors, from reactorsActiveIs / ZombieIs / RootDel.
  void tunnelReactorsActiveIs(bool on);
  void tunnelReactorsZombieIs(bool zombie);
  void tunnelReactorsRootDel();

  // Per-VRF creation (MiraRootVrf.cpp).
  bool mfibVrfConfigHas(L3::VrfName const &vrf) const;
  bool routingInfoHas(L3::VrfName const &vrf) const;
  bool allVrfStatusLocalHas(L3::VrfName const &vrf) const;
  bool mfibVrfAdapterHas(L3::VrfName const &vrf) const;
  Vorn::Ptr<Mira> createMira(L3::VrfName const &vrf, Vorn::Ptr<MrouteTable> const &table);
  void doDeleteMiraFinally(L3::VrfName const &vrf, Vorn::Ptr<Mira> const &m);

  // The NSF status walk (MiraRootNsf.cpp).
  bool allEnabledVrfsReady();
  template <class S>
  void statusIs(Vorn::PtrConst<S> &field, Vorn::PtrConst<S> s, Vorn::Ptr<Subscription> const &reactor);

  Inputs const in_;
  Vorn::PtrConst<MiraConfig> config_;
  Vorn::PtrConst<Irb::Multicast::GmpProxyStatus> gmpProxyStatus_;
  Vorn::Ptr<Tumo::TaskScheduler> schedulerRoot_;
  Vorn::PtrConst<Lag::Config> lagConfigDir_;
  Vorn::Ptr<Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable> mrouteCounterIndexToTunnelCounterKeyTable_;
  Vorn::PtrConst<Routing::Multicast::MrouteCounterKeyMapTable> mrouteCounterKeyMapTable_;
  bool floodToVlanWithPim_ = false;
  bool disableL2Flooding_ = false;
  bool allowL2FloodsetSharing_ = false;
  bool noL2FloodsetSharingEthGroup_ = false;
  bool ignorePimConfigForL2Routes_ = false;
  bool configuredLagMembersInOifSet_ = false;
  bool bidirInOifSet_ = false;
  Vorn::PtrConst<Routing::Multicast::Vxlan::Status> pimVxlanStatus_;
  Vorn::Ptr<MiraHelper> miraHelper_;
  Vorn::Ptr<Kordex::EntityManager> entityManager_;

  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> vxlanMcastTunnelConfigDir_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelStatusDir> vxlanMcastTunnelStatusDir_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> vxlanMcastHerTunnelConfigDir_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> vxlanMcastHerTunnelStatusDir_;
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> vxlanBumTunnelConfigDir_;
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelStatusDir> vxlanBumTunnelStatusDir_;
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mvpnTunnelConfigDir_;
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir> mvpnTunnelStatusDir_;
  Vorn::Ptr<VplsPwEncapConfigDir> vplsPwEncapConfigDir_;
  Vorn::Ptr<VplsPwEncapStatusDir> vplsPwEncapStatusDir_;
  Vorn::PtrConst<Vxlan::EnabledStatus> enabledStatus_;
  Vorn::PtrConst<Vxlan::VtiStatusDir> vtiStatusDir_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> ipTunnelDecapConfig_;
  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> vxlanMcastTunnelToRevisionColl_;
  Vorn::Ptr<Multicast::Tunnel::TunnelVersionListDirColl> tunnelVersionListDirColl_;
  Vorn::Ptr<DirtyChangeSet> deprecatedInputChangeSet_;
  Vorn::Ptr<DirtyChangeSetRoot> deprecatedChangeSetRoot_;
  ErasedRef secondaryRouteDirector_;
  ErasedRef tunConfigReviewSm_;
  ErasedRef mvpnMapperSm_;
  ErasedRef mvpnTunnelConfigSm_;
  ErasedRef mvpnMiraUnderlaySm_;
  static inline MvpnMachineCreators mvpnMachineCreators_{};
  static inline OverlayMachineCreators overlayMachineCreators_{};
  // Owned machines of the folders above.
  ErasedRef lagExpansionChangeSm_;
  ErasedRef configuredLagMembersSm_;
  ErasedRef mrouteVxlanDecapTableSm_;
  ErasedRef miraHerUnderlaySm_;
  ErasedRef deprecatedDirtyChangeDemuxSm_;
  bool coreSideFloodsetInAllVlans_ = false;

  // MVPN and VRF identifiers.
  Vorn::PtrConst<Vrf::VrfIdMap::Status> vrfIdToNameStatus_;
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMapWrapper> vrfNameToIdMapWrapper_;
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> nameToIdMap_;
  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mvpnTunnelEncapStatus_;
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus_;
  Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> mcastTunnelRib_;
  Vorn::Ptr<Routing::Multicast::MvpnMapper> mvpnMapper_;
  Vorn::PtrConst<Tunnel::TunnelTable::MplsMulticastTunnelTable> mcastTunnelTable_;
  Zel::OrderedSet<Bridging::VlanIdOrNone> pmsiVlans_;
  Zel::OrderedMap<L3::VrfName, Bridging::VlanIdOrNone> vrfToSBDVlan_;
  Zel::OrderedMap<Bridging::VlanId, L3::VrfName> sbdVlanToVrf_;

  // NSF.
  ReadyStatusPtr mfibReadyStatus_;
  ReadyStatusPtr staticMfibReadyStatus_;
  ReadyStatusPtr bidirMfibReadyStatus_;
  Vorn::PtrConst<Routing::Multicast::Fib::VrfEnabledStatus> mcastEnabledStatus_;
  Vorn::PtrConst<Routing::Multicast::Pim::Status> mcastPimStatus_;
  Vorn::Ptr<ZelNsfTimer> nsfTimer_;
  bool nsfMiraEnabledForAllVrfs_ = false;
  bool nsfMissingStatusTraced_ = false;

  // Owned per-VRF state and machines.
  Vorn::Ptr<Routing::Multicast::Fib::MfibVrfDir> mfibVrfDir_;
  Vorn::Ptr<ZelMfibVrf> mfibVrf_;
  Vorn::Ptr<MfibDirSm> mfibDirSm_;
  Vorn::Ptr<ZelPelgar::DirMounter> mfibDirMounterSm_;
  Vorn::Ptr<MfibDirSmPelgar> mfibDirSmPelgar_;
  Vorn::Ptr<IpGen::StatusSm> ipGenStatusSm_;
  Vorn::PtrConst<Interface::SubIntfConfigDir> subIntfConfigDir_;
  Vorn::Ptr<Bridging::ParentIntfToSubIntfDir> parentIntfToSubIntfDir_;
  Vorn::Ptr<Bridging::SubIntfMappingSm> subIntfMappingSm_;
  Vorn::Ptr<Routing::Multicast::MulticastIntfsAppRootSmColl> mcastIntfRoot_;
  Zel::OrderedMap<L3::VrfName, Vorn::Ptr<Mira>> mira_;
  Mira::PvSetComputations pvSetComputations_;
  IntfConfigSms intfConfigSm_;
  PrefixMrouteStatuses prefixMrouteStatus_;

  // The followed inputs; heap-held so a delivery in progress keeps them alive past the root.
  Vorn::Ptr<Subscription> mfibVrfConfigReactor_;
  Vorn::Ptr<Subscription> routingInfoDirReactor_;
  Vorn::Ptr<Subscription> allVrfStatusLocalReactor_;
  Vorn::Ptr<Subscription> ipGenStatusReactor_;
  Vorn::Ptr<Subscription> prefixMrouteStatusDirReactor_;
  Vorn::Ptr<Subscription> vrfNameToIdMapWrapperReactor_;
  Vorn::Ptr<Subscription> nameToIdMapReactor_;
  Vorn::Ptr<Subscription> mvpnTunnelEncapStatusReactor_;
  Vorn::Ptr<Subscription> mvpnIntfStatusReactor_;
  Vorn::Ptr<Subscription> mfibReadyStatusReactor_;
  Vorn::Ptr<Subscription> staticMfibReadyStatusReactor_;
  Vorn::Ptr<Subscription> bidirMfibReadyStatusReactor_;
  Vorn::Ptr<Subscription> mcastEnabledStatusReactor_;
  Vorn::Ptr<Subscription> mcastPimStatusReactor_;
  Vorn::Ptr<Subscription> brConfigReactor_;
  Vorn::Ptr<Subscription> pimEnabledReactor_;
  Vorn::Ptr<Subscription> sparseModeStatusReactor_;
  Vorn::Ptr<Subscription> gmpProxyStatusReactor_;
  Vorn::Ptr<Subscription> ipTunnelDecapConfigReactor_;
  Vorn::Ptr<Subscription> pimVxlanStatusReactor_;
  Vorn::Ptr<Subscription> mcastTunnelRibReactor_;
  Vorn::Ptr<Subscription> greTunnelStatusDirReactor_;
  Vorn::Ptr<Subscription> vplsPwEncapStatusDirReactor_;
  Vorn::Ptr<Subscription> mlagStatusReactor_;
  Vorn::Ptr<Subscription> configReactor_;
  std::vector<Subscription *> subscriptions_;

  // Bridging reactors.
  Vorn::Ptr<ZelBrTopo> zelBrTopo_;
  Vorn::Ptr<ZelVlanStatusDir> zelVlanStatusDir_;
  // Built in the constructor (rootState()), where the reactor types are complete.
  VlanConfigColl vlanConfig_;
  BrSwitchIntfConfigColl brSwitchIntfConfig_;
  ForwardingPorts forwardingPorts_;
  Zel::OrderedMap<Bridging::VlanId, bool> l2EnabledOnVlan_;

  RpfFailureSocket rpfSocket_;
  mutable Zel::DropCounter drops_;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
  bool deleting_ = false;

  // Snooping status and bridging FDB reactors.
  Vorn::Ptr<ZelSnoopingStatus> zelSnoopingStatus_;
  BrFdbConfigColl brFdbConfig_;

  // VXLAN VLAN and VTI status (MiraRootVxlan.cpp); created with their first input.
  Vorn::Ptr<on_vtiStatusDir> onVtiStatusDir_;
  Vorn::Ptr<Subscription> enabledStatusReactor_;

  // L2 routes, the L2 review object, multicast-interface applications and VLAN group maps.
  L2Routes l2Route_;
  Vorn::Ptr<MiraL2> miraL2_;
  MiraL2::FloodsetComputations l2FloodsetComputations_;
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> vlanFilteredFloodSetDir_;
  Vorn::Ptr<Subscription> mcastIntfRootReactor_;
  Vorn::Ptr<Subscription> tunnelVlanGrpStatusReactor_;
  // The nested collections of the root take its zombie state and its switch (reacting()).
  Zel::NestedOwner rootState() {
    return {.zombie = [this] { return zombie_; }, .active = [this] { return reacting(); }};
  }
  // Built in the constructor, where the reactor types are complete.
  AppRootSmColl appRootSm_;
  VlanToMulticastGroupColl vlanToMulticastGroup_;
  VlanToFloodGroupColl vlanToFloodGroup_;
  Vorn::PtrConst<MacSecEnabledIntf> macSecEnabledIntf_;
  Vorn::Ptr<Zel::NotifieeConst> miraMacSecSm_;  // a MacSecSm
  bool egrVlanXlateWithL3McastRequired_ = false;
  Vorn::Ptr<Zel::NotifieeConst> vlanXlateHelperSm_;  // an EgrVlanXlateSm

  // GRE and VPLS tunnel reactors and the LAG status reactor (MiraRootTunnel.cpp, MiraRootLag.cpp);
  // the collections are built in the constructor, where the reactor types are complete.
  Vorn::PtrConst<McastGreTunnelIntfStatusDir> greTunnelStatusDir_;
  GreTunnelStatusColl greTunnelStatus_;
  VplsPwEncapStatusColl vplsPwEncapStatus_;
  Vorn::Ptr<ZelLagStatusReactor> lagStatusReactor_;
};

// Marks the LAG and each of its sub-interfaces in the root's local change set. The reference form
// serves the root's own reactors, which also mark while the root is being destroyed.
void markLagDirty(Vorn::Ptr<MiraRoot> const &root, Nivo::IntfId lag);
void markLagDirty(MiraRoot &root, Nivo::IntfId lag);

inline Vorn::Ptr<MiraRoot> miraRootFactory(MiraRoot::Inputs in) { return MiraRoot::MiraRootIs(std::move(in)); }

}  // namespace Fanorel
