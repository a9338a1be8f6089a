#pragma once
// Fanorel::MiraKespHelper: a platform hook object whose answers come from tables and switches the
// hosting agent fills, not from a driver: tunnel PV sets and versions (VXLAN multicast, VPLS
// pseudowire, GRE, MVPN), EVPN tunnel flood sets per VLAN, logical port ids and the flood-set
// policy switches. Out-LIFs of ports that are not the EVPN designated forwarder are derived from
// the root's EVPN flood filter (VLAN + nonDfPortOutLifStart). simMode is on from construction, so
// the hooks it does not override answer from the simulation environment.
//
//   auto h = Fanorel::miraKespHelperFactory(root);
//   h->vxlanMcastTunnelEncapInfoIs(group, pvSet);  h->vxlanMcastTunnelVersionIs(group, 7);
//   config->miraHelperIs(Nivo::AddressFamily::ipv4, h);
//
// The tables are plain maps: writes overwrite and publish nothing; the next question sees them.

#include <cstdint>
#include <unordered_map>

#include "state/local/MiraHelper.h"
#include "zel/Hash.h"

// A plain table of the hook object: name(k) (the stored value, else the default), nameIs(k, v)
// (inserts or overwrites), nameDel(k) (the removed value, else the default), nameDelAll().
#define FANOREL_HOOK_TABLE(Key, Value, name)                                          \
 public:                                                                              \
  Value name(Key const &k) const {                                                    \
    auto it = name##_.find(k);                                                        \
    return it == name##_.end() ? Value{} : it->second;                                \
  }                                                                                   \
  bool name##Has(Key const &k) const { return name##_.count(k) != 0; }                \
  void name##Is(Key const &k, Value v) { name##_.insert_or_assign(k, std::move(v)); } \
  Value name##Del(Key const &k) {                                                     \
    auto node = name##_.extract(k);                                                   \
    return node ? std::move(node.mapped()) : Value{};                                 \
  }                                                                                   \
  void name##DelAll() { name##_.clear(); }                                            \
  std::size_t name##Count() const noexcept { return name##_.size(); }                 \
                                                                                      \
 private:                                                                             \
  std::unordered_map<Key, Value, ::Zel::KeyHash<Key>> name##_;                        \
                                                                                      \
 public:

// A scalar switch, read and written through the generic attribute interface.
#define FANOREL_HOOK_SWITCH(Type, name, init)     \
 public:                                          \
  Type name() const noexcept { return name##_; }  \
  void name##Is(Type v) noexcept { name##_ = v; } \
                                                  \
 private:                                         \
  Type name##_ = init;                            \
                                                  \
 public:

namespace Fanorel {

class MiraKespHelper : public MiraHelper {
 public:
  // The first out-LIF of the ports that are not the designated forwarder.
  static constexpr std::uint16_t nonDfPortOutLifStart = 4096;

  explicit MiraKespHelper(MiraHelperRoot *miraRoot = nullptr) : MiraHelper(miraRoot) { simModeIs(true); }
  static Vorn::Ptr<MiraKespHelper> MiraKespHelperIs(MiraHelperRoot *miraRoot);

  FANOREL_HOOK_TABLE(Bridging::VlanId, PortVlanSet, evpnTunnelFloodsetPortOutLifSet)
  FANOREL_HOOK_TABLE(Nivo::IpGenAddr, PortVlanSet, vxlanMcastTunnelEncapInfo)
  FANOREL_HOOK_TABLE(Nivo::IpGenAddr, std::uint64_t, vxlanMcastTunnelVersion)
  FANOREL_HOOK_SWITCH(std::uint32_t, mcastGreTunnelVersion, 0)
  FANOREL_HOOK_TABLE(Nivo::IntfId, PortVlanSet, vplsPwPvSet)
  FANOREL_HOOK_TABLE(Nivo::IntfId, std::uint64_t, vplsPwEncapVersion)
  FANOREL_HOOK_TABLE(Nivo::IntfId, PortVlanSet, grePvSet)
  FANOREL_HOOK_TABLE(Nivo::IntfId, std::uint64_t, greEncapVersion)
  // LAGs pass through while it is 0 or 1.
  FANOREL_HOOK_SWITCH(std::uint32_t, repMode, 0)
  FANOREL_HOOK_TABLE(Multicast::Tunnel::TunnelId, PortVlanSet, mvpnPvSet)
  FANOREL_HOOK_TABLE(Multicast::Tunnel::TunnelId, std::uint64_t, mvpnEncapVersion)
  // Stamp the encapsulation VLAN into the VXLAN tunnel members as their overlay VLAN.
  FANOREL_HOOK_SWITCH(bool, setOverlayVlanId, false)
  FANOREL_HOOK_SWITCH(bool, vxlanCoreSideFloodset, false)
  FANOREL_HOOK_SWITCH(bool, buildVxlanCoreSideFloodset, false)
  FANOREL_HOOK_SWITCH(bool, vxlanHerInCpu, false)
  FANOREL_HOOK_SWITCH(bool, budAndMlagCorePortDownDecapReencap, false)
  FANOREL_HOOK_TABLE(Nivo::IntfId, std::uint16_t, logicalPortId)
  FANOREL_HOOK_SWITCH(bool, resolveLag, true)
  // doGetOverlayVlanId answers the VLAN.
  FANOREL_HOOK_SWITCH(bool, overlayVlanId, false)

  // The number of members of the set.
  std::uint32_t doGetMiraFeatureFlag(L3::VrfName const &vrfName, RouteKey const &rk, PortVlanSet const &pvSet) override;
  bool resolveLagRequired(RequestPtr const &request) override;
  std::uint32_t doGetOutLifValue(Bridging::VlanId vlan, Nivo::IntfId port, RouteKeyType kind) const override;
  Bridging::VlanIdOrNone doGetVlanIdFromOutLif(PortVlan const &member, RouteKey const &rk) const override;
  Bridging::VlanIdOrNone doGetOverlayVlanId(Bridging::VlanId vlan, Nivo::IntfId port, RouteKeyType kind,
                                            Bridging::VlanIdOrNone acceptingVlan,
                                            Nivo::IntfId parentPort) const override;
  bool doGetSupUplinkSsoRestoreSupport() const override;
  PortVlanSet doGetEvpnTunnelFloodsetPortOutLifSet(Bridging::VlanId vlan) const override;
  bool isVxlanHERInCpu() const override;
  bool isBudAndMlagCorePortDownDecapReencap() const override;
  TunnelPortVlanSet doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId incomingVlan,
                                              Bridging::VlanId encapVlan, RouteKeyType kind) const override;
  std::uint32_t doGetMcastGreTunnelEncapInfo(Nivo::IntfId greTunnel) const override;
  TunnelPortVlanSet doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan,
                                                 RouteKeyType kind) const override;
  void vxlanHerTunnelEncapInfoInto(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan, RouteKeyType kind,
                                   TunnelPortVlanSet &answer) const override;
  TunnelPortVlanSet doGetMcastVplsPwEncapInfo(Nivo::IntfId pseudowire) const override;
  TunnelPortVlanSet doGetMcastGreEncapInfo(Nivo::IntfId greIntf,
                                           Vorn::PtrConst<GreEncapStatus> const &status) const override;
  TunnelPortVlanSet doGetMcastTunnelEncapInfo(Multicast::Tunnel::TunnelId const &tunnel) const override;
  std::uint16_t doGetLogicalPortInfo(Nivo::IntfId port) const override;
  bool passLag(LagOperation lagOperation, PortVlanSet const &pvSet, PortVlanSet const &lagPvSet,
               L3::VrfName const &vrfName, RouteKey const &rk) override;
  bool useVxlanCoreSideFloodset() const override;
  bool buildVxlanCoreSideFloodsetInMira() const override;
  bool addCpuForIgmpEnabledVlan() override;

 private:
  // doGetVxlanTunnelEncapInfo's answer in the storage `answer` has.
  void vxlanTunnelEncapInfoInto(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId encapVlan,
                                TunnelPortVlanSet &answer) const;
};

inline Vorn::Ptr<MiraKespHelper> miraKespHelperFactory(MiraHelperRoot *miraRoot) {
  return MiraKespHelper::MiraKespHelperIs(miraRoot);
}

}  // namespace Fanorel

#undef FANOREL_HOOK_TABLE
#undef FANOREL_HOOK_SWITCH
