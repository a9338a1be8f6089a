#pragma once
// Fanorel::HerTunnelConfigSm: keeps the head-end-replication (HER) tunnel configuration directory
// in step with the EVPN OISM flood sets. Every remote VTEP that some VLAN's flood set lists has one
// configuration, keyed TunnelId::fromVxlanIR(vtep); one whose VTEP no VLAN lists is marked for
// deletion, and unmarked when a VLAN lists it again. The machine creates configurations and
// writes markedForDeletion, nothing else; whoever consumes the directory removes marked entries.
// The program:
//
//   oismStream      = from( oismFloodSet.floodSet[].vtep[] )                 a (VLAN, VTEP) pair came or went
//   reconcileStream = from( this.ready ), filter( ready ), foreach( directory ), filter( a VXLAN kind )
//   Line 46: merge( oismStream, reconcileStream ), group-by VTEP (the VLANs that list it),
//            into( directory[ fromVxlanIR( vtep ) ].markedForDeletion = no VLAN lists it )
//   Line 22: from( this.initialized ) into( every entry's markedForDeletion = false )
//   Line 61: from( this.deleting ) into( every entry's markedForDeletion = true )
//
// Start: the second pass unmarks every configuration (line 22) and re-derives the flood sets';
// once both outputs are ready the reconcile stream marks those of addresses no VLAN lists.
// Destruction after start marks every configuration, whatever made it (head-end replication is
// no longer in use when the VXLAN service drops the machine). Asynchronous by default.
//
//   auto sm = HerTunnelConfigSm::HerTunnelConfigSmIs(oismFloodSet, herConfigDir, control);
//
// Five input machines (nested classes, full names under Fanorel::QuorrCode::HerTunnelConfigSm):
// the attribute machines of `initialized` (scan 0), `ready` (scan 2) and `deleting` (scan 3), and
// OismFloodSetSm1 (scan 1) with one FloodSetSm2 per VLAN flood set.

#include <cstddef>

#include "nivo/IpGenAddr.h"
#include "overlay/VlanIdSet.h"
#include "pkg/iptunnel/OismFloodSet.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/Output.h"
#include "quorx/Root.h"
#include "quorx/ScanLevel.h"
#include "quorx/ValueScan.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "zel/Collections.h"
#include "zel/Optional.h"

namespace Fanorel {

class HerTunnelConfigSm : public Quorx::Root {
 public:
  // The group-by entry of one VTEP: the VLANs whose flood set lists it (none: a reconcile event),
  // and the VTEP's configuration as last looked up, valid while the directory has not changed.
  class GroupByCollectionValueType0 : public Vorn::Node {
   public:
    VlanIdSet coll;
    Vorn::Ptr<Multicast::Tunnel::Config> config;
    std::uint64_t configGeneration = ~std::uint64_t{0};
  };
  using GroupBy = Zel::HashMap<Nivo::IpGenAddr, Vorn::Ptr<GroupByCollectionValueType0>>;

  // The machine of one of the machine's own attributes (initialized, ready, deleting): one scan
  // step that sends the attribute's event and never yields.
  class BuiltinSmAttr : public Quorx::InputSm {
   public:
    BuiltinSmAttr(HerTunnelConfigSm *root, std::string traceClass, unsigned scan, std::size_t stream,
                  std::function<void()> emit);
    HerTunnelConfigSm *machine() const { return static_cast<HerTunnelConfigSm *>(root()); }
    Vorn::Node const *enNode() const override { return root(); }

    Quorx::ScalarScan scan;
  };

  // One VLAN's VTEP set (scan 1, through the parent's task).
  class FloodSetSm2 : public Quorx::InputSmOf<Routing::Multicast::Evpn::OismVlanFloodSet> {
   public:
    static Vorn::Ptr<FloodSetSm2> FloodSetSm2Is(Vorn::PtrConst<Routing::Multicast::Evpn::OismVlanFloodSet> en,
                                                Quorx::InputSm *parent, Bridging::VlanId key);
    FloodSetSm2(Vorn::PtrConst<Routing::Multicast::Evpn::OismVlanFloodSet> en, Quorx::InputSm *parent,
                Bridging::VlanId key);
    HerTunnelConfigSm *machine() const { return static_cast<HerTunnelConfigSm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }
    // A change of the VTEP: looks it up and sends the pair.
    void handleVtep1(Nivo::IpGenAddr const &vtep);
    void sendVtep1(Nivo::IpGenAddr const &vtep, bool present);

    Bridging::VlanId const smKey;
    Quorx::ValueScan<Nivo::IpGenAddr> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
  };

  // The table of VLAN flood sets (scan 1).
  class OismFloodSetSm1 : public Quorx::InputSmOf<Routing::Multicast::Evpn::OismFloodSet> {
   public:
    static Vorn::Ptr<OismFloodSetSm1> OismFloodSetSm1Is(Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> en,
                                                        HerTunnelConfigSm *root);
    OismFloodSetSm1(Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> en, HerTunnelConfigSm *root);
    void handleFloodSet1(Bridging::VlanId vlan);

    Quorx::Children<Bridging::VlanId, FloodSetSm2> childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst;
    Quorx::CollectionScan<Bridging::VlanId> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override {
      childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst.activeIs(on);
    }
    void deleteChildren() override { childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
      childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst.forEach(fn);
    }
  };

  HerTunnelConfigSm(Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet,
                    Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> vxlanMcastHerTunnelConfigDir,
                    Quorx::SmControl const &quorrControl);
  ~HerTunnelConfigSm() override;
  static Vorn::Ptr<HerTunnelConfigSm> HerTunnelConfigSmIs(
      Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet,
      Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &vxlanMcastHerTunnelConfigDir,
      Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet() const noexcept { return oismFloodSet_; }
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &vxlanMcastHerTunnelConfigDir() const noexcept {
    return configDir_;
  }
  bool builtinSmAttrNdeleting() const noexcept { return deleting_; }
  // The VTEP's group-by entry, or null.
  GroupByCollectionValueType0 const *groupByAttr0(Nivo::IpGenAddr const &vtep) const;
  GroupBy const &groupByAttr0() const noexcept { return groupBy_; }

  BuiltinSmAttr *builtinSmAttrNdeletingSm4() const { return static_cast<BuiltinSmAttr *>(inputSm(0)); }
  BuiltinSmAttr *builtinSmAttrNinitializedSm0() const { return static_cast<BuiltinSmAttr *>(inputSm(1)); }
  BuiltinSmAttr *builtinSmAttrNreadySm3() const { return static_cast<BuiltinSmAttr *>(inputSm(2)); }
  OismFloodSetSm1 *oismFloodSetSm1() const { return static_cast<OismFloodSetSm1 *>(inputSm(3)); }

  // The stream entries; each does nothing until the first pass is over.
  void eventToOismStream(Bridging::VlanId vlanId, Nivo::IpGenAddr const &vtepId,
                         Zel::Optional<::QuorrCode::Unit> const &valid);
  void eventToReconcileStream(bool ready);
  // Line 46: the group-by and the write of one VTEP's configuration.
  void eventToQuorx_pipeline1(Bridging::VlanIdOrNone vlanId, Nivo::IpGenAddr const &vtepId,
                              Zel::Optional<::QuorrCode::Unit> const &valid);
  // Line 22: every configuration unmarked.
  void eventToQuorx_pipeline0(::QuorrCode::Unit);
  // Line 61: every configuration marked, when deleting.
  void eventToQuorx_pipeline2(bool deleting);
  void handleBuiltinSmAttrNdeleting();
  void handleBuiltinSmAttrNready(bool ready);

 protected:
  void checkArgs() override;
  // In the order initialized, ready, deleting, flood sets; the second pass runs in slot order.
  void createInputSms() override;
  void handleReadyChange(bool ready) override { handleBuiltinSmAttrNready(ready); }

 private:
  // Sets markedForDeletion of every configuration of the directory.
  void markAll(bool marked);
  // The configuration of the entry's VTEP, or null; a directory lookup only after a change of it.
  Vorn::Ptr<Multicast::Tunnel::Config> const &configOf(GroupByCollectionValueType0 &entry,
                                                       Multicast::Tunnel::TunnelId const &tunnelId) const;

  Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> configDir_;
  GroupBy groupBy_;
  bool deleting_ = false;
};

inline Vorn::Ptr<HerTunnelConfigSm> herTunnelConfigSmFactory(
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> const &oismFloodSet,
    Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &vxlanMcastHerTunnelConfigDir,
    Quorx::SmControl const &quorrControl) {
  return HerTunnelConfigSm::HerTunnelConfigSmIs(oismFloodSet, vxlanMcastHerTunnelConfigDir, quorrControl);
}

}  // namespace Fanorel
