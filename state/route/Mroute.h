#pragma once
// Fanorel::Mroute: one computed multicast route of a table, an (S,G) or an L2 flood-set route.
// The route computation writes it; every write publishes on the route, whose readers (the
// programmers) compare routes by identity and never write them.
//
// VLAN attributes are stored as the 16-bit numbers that were written, as a table written by
// another process would hold them. The typed getters convert and so validate: a stored VLAN above
// 4094 throws "Bridging::VlanIdOrNone::value > 4094 not allowed" there (fastdrop keys: the
// Bridging::VlanId text when converted by the reader). `...Value()` reads the stored number.

#include <cstdint>
#include <memory>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/routing/MfibVrfAdapter.h"
#include "pkg/routing/PelgarMfib.h"
#include "pkg/routing/VeskMfib.h"
#include "state/pvset/OifSet.h"
#include "state/route/L3RouteChangeInfo.h"
#include "state/tunnel/DedupTV.h"
#include "vorn/RecordPool.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MrouteTable;

class Mroute : public Zel::Notifier {
 public:
  // One route record each: from a pool.
  static void *operator new(std::size_t n) { return Vorn::RecordPool<Mroute>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<Mroute>::give(p, n); }

  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using RpaIndex = Routing::Multicast::Fib::RpaIndex;
  using OifSetPtr = Vorn::PtrConst<OifSet>;
  // Fastdrop sets by VLAN (the stored number; convert with Bridging::VlanId).
  using Fastdrops = Zel::MapAttr<std::uint16_t, OifSetPtr>;

  ZEL_ATTR_ID(attrDirty_, "dirty");
  ZEL_ATTR_ID(attrMarkedForDeletion_, "markedForDeletion");
  ZEL_ATTR_ID(attrVersion_, "version");
  ZEL_ATTR_ID(attrDfVersion_, "dfVersion");
  ZEL_ATTR_ID(attrAcceptingVlanId_, "acceptingVlanId");
  ZEL_ATTR_ID(attrAcceptingIntfId_, "acceptingIntfId");
  ZEL_ATTR_ID(attrNoRpf_, "noRpf");
  ZEL_ATTR_ID(attrNoRpfStatus_, "noRpfStatus");
  ZEL_ATTR_ID(attrRpaId_, "rpaId");
  ZEL_ATTR_ID(attrOifSet_, "oifSet");
  ZEL_ATTR_ID(attrNotifyingVlanId_, "notifyingVlanId");
  ZEL_ATTR_ID(attrNotifyOifSet_, "notifyOifSet");
  ZEL_ATTR_ID(attrStaticFastdropVlanId_, "staticFastdropVlanId");
  ZEL_ATTR_ID(attrStaticFastdropOifSet_, "staticFastdropOifSet");
  ZEL_ATTR_ID(attrFrrVlanId_, "frrVlanId");
  ZEL_ATTR_ID(attrFrrOifSet_, "frrOifSet");
  ZEL_ATTR_ID(attrFastdrop_, "fastdrop");
  ZEL_ATTR_ID(attrMcastGroupRequestId_, "mcastGroupRequestId");
  ZEL_ATTR_ID(attrReview_, "review");
  ZEL_ATTR_ID(attrVlanFilter_, "vlanFilter");
  ZEL_ATTR_ID(attrVlanPortFilter_, "vlanPortFilter");
  ZEL_ATTR_ID(attrUlTunnelFilter_, "ulTunnelFilter");
  ZEL_ATTR_ID(attrMvpnTunnelFilter_, "mvpnTunnelFilter");
  ZEL_ATTR_ID(attrVplsTunnelFilter_, "vplsTunnelFilter");
  ZEL_ATTR_ID(attrGreTunnelFilter_, "greTunnelFilter");
  ZEL_ATTR_ID(attrLagFilter_, "lagFilter");
  ZEL_ATTR_ID(attrPortFilter_, "portFilter");
  ZEL_ATTR_ID(attrTunVersionInit_, "tunVersionInit");
  ZEL_ATTR_ID(attrVplsPwVersionInit_, "vplsPwVersionInit");
  ZEL_ATTR_ID(attrMvpnTunnelPvSet_, "mvpnTunnelPvSet");
  ZEL_ATTR_ID(attrMvpnVersionInit_, "mvpnVersionInit");
  ZEL_ATTR_ID(attrRpfFailureCount_, "rpfFailureCount");
  ZEL_ATTR_ID(attrPrevFrr_, "prevFrr");
  ZEL_ATTR_ID(attrVeskRoute_, "veskRoute");
  ZEL_ATTR_ID(attrPelgarRoute_, "pelgarRoute");
  ZEL_ATTR_ID(attrLastSeenIif_, "lastSeenIif");
  ZEL_ATTR_ID(attrLastSeenNotify_, "lastSeenNotify");
  ZEL_ATTR_ID(attrL3RouteChangeInfo_, "l3RouteChangeInfo");
  ZEL_ATTR_ID(attrLastSeenVeskRoute_, "lastSeenVeskRoute");
  ZEL_ATTR_ID(attrOifIndexIntfIdCache_, "oifIndexIntfIdCache");
  ZEL_ATTR_ID(attrOptimizeStatus_, "optimizeStatus");
  ZEL_ATTR_ID(attrTunnelPvSet_, "tunnelPvSet");
  ZEL_ATTR_ID(attrFastdropDirty_, "fastdropDirty");

  explicit Mroute(Key const &key) : key_(key) {}
  ~Mroute() override;

  Key const &key() const noexcept { return key_; }
  // The table holding the route; null once removed from it.
  MrouteTable *table() const noexcept { return table_; }

  bool dirty() const noexcept { return dirty_; }
  void dirtyIs(bool v) { Zel::assignAttr(*this, dirty_, v, attrDirty_); }
  // The route's fastdrop entries changed since its last computation: the next one reports a change.
  bool fastdropDirty() const noexcept { return fastdropDirty_; }
  void fastdropDirtyIs(bool v) { Zel::assignAttr(*this, fastdropDirty_, v, attrFastdropDirty_); }
  bool markedForDeletion() const noexcept { return markedForDeletion_; }
  void markedForDeletionIs(bool v) { Zel::assignAttr(*this, markedForDeletion_, v, attrMarkedForDeletion_); }

  // 0 until the route is first computed; then +1 per computation (versionInc), wrapping to 1.
  std::uint32_t version() const noexcept { return version_; }
  void versionIs(std::uint32_t v) { Zel::assignAttr(*this, version_, v, attrVersion_); }
  std::uint32_t versionInc();
  std::uint32_t dfVersion() const noexcept { return dfVersion_; }
  void dfVersionIs(std::uint32_t v) { Zel::assignAttr(*this, dfVersion_, v, attrDfVersion_); }
  std::uint32_t dfVersionInc(std::uint32_t n = 1) { return Zel::incAttr(*this, dfVersion_, n, attrDfVersion_); }

  // Accepting (RPF) VLAN and interface; VLAN 0 none.
  Bridging::VlanIdOrNone acceptingVlanId() const { return Bridging::VlanIdOrNone(acceptingVlanId_); }
  std::uint16_t acceptingVlanIdValue() const noexcept { return acceptingVlanId_; }
  void acceptingVlanIdIs(Bridging::VlanIdOrNone v) { acceptingVlanIdValueIs(v.value()); }
  void acceptingVlanIdValueIs(std::uint16_t v) { Zel::assignAttr(*this, acceptingVlanId_, v, attrAcceptingVlanId_); }
  Nivo::IntfId acceptingIntfId() const noexcept { return acceptingIntfId_; }
  void acceptingIntfIdIs(Nivo::IntfId v) { Zel::assignAttr(*this, acceptingIntfId_, v, attrAcceptingIntfId_); }
  bool noRpf() const noexcept { return noRpf_; }
  void noRpfIs(bool v) { Zel::assignAttr(*this, noRpf_, v, attrNoRpf_); }
  // The no-RPF flag the programmers copy into the hardware route status.
  bool noRpfStatus() const noexcept { return noRpfStatus_; }
  void noRpfStatusIs(bool v) { Zel::assignAttr(*this, noRpfStatus_, v, attrNoRpfStatus_); }
  RpaIndex rpaId() const noexcept { return rpaId_; }
  void rpaIdIs(RpaIndex v) { Zel::assignAttr(*this, rpaId_, v, attrRpaId_); }

  // What the route's tunnels contribute to its output set (members of oifSet too).
  PortVlanSet const &tunnelPvSet() const noexcept { return tunnelPvSet_ ? *tunnelPvSet_ : emptyPvSet(); }
  void tunnelPvSetIs(PortVlanSet const &v) { boxedIs(tunnelPvSet_, v, attrTunnelPvSet_); }

  // Output sets. oifSet is present once the route is computed; the side sets may be null.
  OifSetPtr const &oifSet() const noexcept { return oifSet_; }
  void oifSetIs(OifSetPtr v) { Zel::assignAttr(*this, oifSet_, std::move(v), attrOifSet_); }
  Bridging::VlanIdOrNone notifyingVlanId() const { return Bridging::VlanIdOrNone(notifyingVlanId_); }
  std::uint16_t notifyingVlanIdValue() const noexcept { return notifyingVlanId_; }
  void notifyingVlanIdIs(Bridging::VlanIdOrNone v) { notifyingVlanIdValueIs(v.value()); }
  void notifyingVlanIdValueIs(std::uint16_t v) { Zel::assignAttr(*this, notifyingVlanId_, v, attrNotifyingVlanId_); }
  OifSetPtr const &notifyOifSet() const noexcept { return notifyOifSet_; }
  void notifyOifSetIs(OifSetPtr v) { Zel::assignAttr(*this, notifyOifSet_, std::move(v), attrNotifyOifSet_); }
  Bridging::VlanIdOrNone staticFastdropVlanId() const { return Bridging::VlanIdOrNone(staticFastdropVlanId_); }
  std::uint16_t staticFastdropVlanIdValue() const noexcept { return staticFastdropVlanId_; }
  void staticFastdropVlanIdIs(Bridging::VlanIdOrNone v) { staticFastdropVlanIdValueIs(v.value()); }
  void staticFastdropVlanIdValueIs(std::uint16_t v) {
    Zel::assignAttr(*this, staticFastdropVlanId_, v, attrStaticFastdropVlanId_);
  }
  OifSetPtr const &staticFastdropOifSet() const noexcept { return staticFastdropOifSet_; }
  void staticFastdropOifSetIs(OifSetPtr v) {
    Zel::assignAttr(*this, staticFastdropOifSet_, std::move(v), attrStaticFastdropOifSet_);
  }
  Bridging::VlanIdOrNone frrVlanId() const { return Bridging::VlanIdOrNone(frrVlanId_); }
  std::uint16_t frrVlanIdValue() const noexcept { return frrVlanId_; }
  void frrVlanIdIs(Bridging::VlanIdOrNone v) { frrVlanIdValueIs(v.value()); }
  void frrVlanIdValueIs(std::uint16_t v) { Zel::assignAttr(*this, frrVlanId_, v, attrFrrVlanId_); }
  OifSetPtr const &frrOifSet() const noexcept { return frrOifSet_; }
  void frrOifSetIs(OifSetPtr v) { Zel::assignAttr(*this, frrOifSet_, std::move(v), attrFrrOifSet_); }

  // Fastdrop sets. Every change also updates the table's fastdrop count.
  Fastdrops const &fastdrop() const noexcept { return fastdrop_; }
  OifSetPtr fastdrop(Bridging::VlanId vlan) const { return fastdrop_.get(vlan.value()); }
  bool fastdropHas(Bridging::VlanId vlan) const { return fastdrop_.has(vlan.value()); }
  std::size_t fastdropCount() const noexcept { return fastdrop_.size(); }
  void fastdropIs(Bridging::VlanId vlan, OifSetPtr set) { fastdropValueIs(vlan.value(), std::move(set)); }
  // Stores under the number as given, unchecked (a table written by another process).
  void fastdropValueIs(std::uint16_t vlan, OifSetPtr set);
  OifSetPtr fastdropDel(Bridging::VlanId vlan) { return fastdropValueDel(vlan.value()); }
  OifSetPtr fastdropValueDel(std::uint16_t vlan);
  // Removes every fastdrop (one removal each while someone listens).
  void doClearFastdrop();

  // RPF failures counted per VLAN (the stored number) until a fastdrop is installed there; the
  // count wraps at 2^16.
  using RpfFailureCounts = Zel::MapAttr<std::uint16_t, std::uint16_t>;
  RpfFailureCounts const &rpfFailureCount() const noexcept { return rpfFailureCount_; }
  std::uint16_t rpfFailureCount(Bridging::VlanId vlan) const { return rpfFailureCount_.get(vlan.value()); }
  void rpfFailureCountIs(Bridging::VlanId vlan, std::uint16_t n) { rpfFailureCount_.set(vlan.value(), n); }
  std::uint16_t rpfFailureCountDel(Bridging::VlanId vlan) { return rpfFailureCount_.del(vlan.value()); }

  // The route's previous MoFRR VLAN; 0 none.
  Bridging::VlanIdOrNone prevFrr() const { return Bridging::VlanIdOrNone(prevFrr_); }
  std::uint16_t prevFrrValue() const noexcept { return prevFrr_; }
  void prevFrrIs(Bridging::VlanIdOrNone v) { Zel::assignAttr(*this, prevFrr_, v.value(), attrPrevFrr_); }

  // The MFIB route the route came from, as the intake stored it: a copy of the Vesk value (the
  // blank value while it came from no Vesk table), or the shared Pelgar object (null while none)
  // with the iif and notify interface it had when it was stored.
  Vesk::Multicast::Fib::Route const &veskRoute() const noexcept {
    return vesk_ ? vesk_->current : Vesk::Multicast::Fib::blankRoute();
  }
  void veskRouteIs(Vesk::Multicast::Fib::Route const &v) { veskIs(&VeskValues::current, v, attrVeskRoute_); }
  Vorn::PtrConst<Pelgar::Multicast::Fib::Route> const &pelgarRoute() const noexcept { return pelgarRoute_; }
  void pelgarRouteIs(Vorn::PtrConst<Pelgar::Multicast::Fib::Route> v) {
    Zel::assignAttr(*this, pelgarRoute_, std::move(v), attrPelgarRoute_);
  }
  Nivo::IntfId lastSeenIif() const noexcept { return lastSeenIif_; }
  void lastSeenIifIs(Nivo::IntfId v) { Zel::assignAttr(*this, lastSeenIif_, v, attrLastSeenIif_); }
  Nivo::IntfId lastSeenNotify() const noexcept { return lastSeenNotify_; }
  void lastSeenNotifyIs(Nivo::IntfId v) { Zel::assignAttr(*this, lastSeenNotify_, v, attrLastSeenNotify_); }
  // What the intake learnt of the route's change in place; null when nothing.
  Vorn::Ptr<L3RouteChangeInfo> const &l3RouteChangeInfo() const noexcept { return l3RouteChangeInfo_; }
  void l3RouteChangeInfoIs(Vorn::Ptr<L3RouteChangeInfo> v) {
    Zel::assignAttr(*this, l3RouteChangeInfo_, std::move(v), attrL3RouteChangeInfo_);
  }

  // The Vesk entry the last completed computation used (the blank value when none): the Vesk
  // computation starts incrementally from its difference to the current entry.
  Vesk::Multicast::Fib::Route const &lastSeenVeskRoute() const noexcept {
    return vesk_ ? vesk_->lastSeen : Vesk::Multicast::Fib::blankRoute();
  }
  void lastSeenVeskRouteIs(Vesk::Multicast::Fib::Route const &v) {
    veskIs(&VeskValues::lastSeen, v, attrLastSeenVeskRoute_);
  }
  // The interface each OIF index of lastSeenVeskRoute stood for when the computation last walked
  // it, so that the MFIB silently re-assigning an index is noticed.
  using OifIndexIntfIdCache = Zel::MapAttr<Vesk::Multicast::Fib::OifIndex, Nivo::IntfId>;
  OifIndexIntfIdCache const &oifIndexIntfIdCache() const noexcept { return oifIndexIntfIdCache_; }
  Nivo::IntfId oifIndexIntfIdCache(Vesk::Multicast::Fib::OifIndex index) const {
    auto const *intf = oifIndexIntfIdCache_.find(index);
    return intf ? *intf : Nivo::IntfId();
  }
  void oifIndexIntfIdCacheIs(Vesk::Multicast::Fib::OifIndex index, Nivo::IntfId intf) {
    oifIndexIntfIdCache_.set(index, intf);
  }
  Nivo::IntfId oifIndexIntfIdCacheDel(Vesk::Multicast::Fib::OifIndex index) { return oifIndexIntfIdCache_.del(index); }
  void oifIndexIntfIdCacheDelAll() { oifIndexIntfIdCache_.delAll(); }
  // Whether the last computation ran incrementally.
  bool optimizeStatus() const noexcept { return optimizeStatus_; }
  void optimizeStatusIs(bool v) { Zel::assignAttr(*this, optimizeStatus_, v, attrOptimizeStatus_); }

  // Request id of the multicast group the route answers (route-key kind 4).
  std::uint32_t mcastGroupRequestId() const noexcept { return mcastGroupRequestId_; }
  void mcastGroupRequestIdIs(std::uint32_t v) {
    Zel::assignAttr(*this, mcastGroupRequestId_, v, attrMcastGroupRequestId_);
  }

  // The review generation that last visited the route; 0 never reviewed.
  std::uint32_t review() const noexcept { return review_; }
  void reviewIs(std::uint32_t v) { Zel::assignAttr(*this, review_, v, attrReview_); }

  // Dirty filters: the DirtyInfo bits of what the last computation used (VLANs, VLAN ports,
  // underlay tunnels, MVPN/VPLS/GRE tunnels, LAGs), through which later marks find the route.
  std::uint64_t vlanFilter() const noexcept { return vlanFilter_; }
  void vlanFilterIs(std::uint64_t v) { Zel::assignAttr(*this, vlanFilter_, v, attrVlanFilter_); }
  std::uint64_t vlanPortFilter() const noexcept { return vlanPortFilter_; }
  void vlanPortFilterIs(std::uint64_t v) { Zel::assignAttr(*this, vlanPortFilter_, v, attrVlanPortFilter_); }
  std::uint64_t ulTunnelFilter() const noexcept { return ulTunnelFilter_; }
  void ulTunnelFilterIs(std::uint64_t v) { Zel::assignAttr(*this, ulTunnelFilter_, v, attrUlTunnelFilter_); }
  std::uint64_t mvpnTunnelFilter() const noexcept { return mvpnTunnelFilter_; }
  void mvpnTunnelFilterIs(std::uint64_t v) { Zel::assignAttr(*this, mvpnTunnelFilter_, v, attrMvpnTunnelFilter_); }
  std::uint64_t vplsTunnelFilter() const noexcept { return vplsTunnelFilter_; }
  void vplsTunnelFilterIs(std::uint64_t v) { Zel::assignAttr(*this, vplsTunnelFilter_, v, attrVplsTunnelFilter_); }
  std::uint64_t greTunnelFilter() const noexcept { return greTunnelFilter_; }
  void greTunnelFilterIs(std::uint64_t v) { Zel::assignAttr(*this, greTunnelFilter_, v, attrGreTunnelFilter_); }
  std::uint32_t lagFilter() const noexcept { return lagFilter_; }
  // Also files the route under its LAG bits in its table (MrouteTable::lagRouteFrom).
  void lagFilterIs(std::uint32_t v);
  // Member ports a group route was built from (DirtyInfo L1-port bits).
  std::uint32_t portFilter() const noexcept { return portFilter_; }
  void portFilterIs(std::uint32_t v) { Zel::assignAttr(*this, portFilter_, v, attrPortFilter_); }

  // The shared (tunnel, version) list the last computation used; null when none.
  Vorn::PtrConst<DedupTVList> const &tunVersionInit() const noexcept { return tunVersionInit_; }
  void tunVersionInitIs(Vorn::PtrConst<DedupTVList> v) {
    Zel::assignAttr(*this, tunVersionInit_, std::move(v), attrTunVersionInit_);
  }
  // The same for the VPLS pseudowires the route floods to; null when none.
  Vorn::PtrConst<DedupTVList> const &vplsPwVersionInit() const noexcept { return vplsPwVersionInit_; }
  void vplsPwVersionInitIs(Vorn::PtrConst<DedupTVList> v) {
    Zel::assignAttr(*this, vplsPwVersionInit_, std::move(v), attrVplsPwVersionInit_);
  }
  // The MVPN tunnel entries last added to the output set (empty while the route uses no MVPN
  // tunnel), and the shared (tunnel, version) pair of that tunnel; null when none.
  PortVlanSet const &mvpnTunnelPvSet() const noexcept { return mvpnTunnelPvSet_ ? *mvpnTunnelPvSet_ : emptyPvSet(); }
  void mvpnTunnelPvSetIs(PortVlanSet const &v) { boxedIs(mvpnTunnelPvSet_, v, attrMvpnTunnelPvSet_); }
  Vorn::PtrConst<DedupTVPair> const &mvpnVersionInit() const noexcept { return mvpnVersionInit_; }
  void mvpnVersionInitIs(Vorn::PtrConst<DedupTVPair> v) {
    Zel::assignAttr(*this, mvpnVersionInit_, std::move(v), attrMvpnVersionInit_);
  }

  // What the route's last computation read of its MFIB entry, for the next one to take again
  // while the VRF's MFIB stands (MfibVrfAdapter::bestEntry). No attribute: nobody reads it but
  // the computation, and it changes nothing the route publishes.
  using KeptMfibEntry = Routing::Multicast::Fib::MfibVrfAdapter::KeptEntry;
  KeptMfibEntry &keptMfibEntry() const noexcept { return keptMfibEntry_; }

  std::string describe() const override;

 private:
  friend class MrouteTable;
  void fastdropCountChanged(int delta) const;

  // The Vesk values and the tunnel sets live apart, made on their first value other than the
  // blank one: a Pelgar route holds no Vesk values and most routes no tunnel members, and 100k
  // routes each carrying them inline cost a third of the record. A box once made stays (a
  // reference a reader holds stays valid across a write, as with a field).
  struct VeskValues {
    static void *operator new(std::size_t n) { return Vorn::RecordPool<VeskValues>::take(n); }
    static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<VeskValues>::give(p, n); }
    Vesk::Multicast::Fib::Route current;
    Vesk::Multicast::Fib::Route lastSeen;
  };
  static PortVlanSet const &emptyPvSet() noexcept;
  void boxedIs(std::unique_ptr<PortVlanSet> &box, PortVlanSet const &v, Zel::AttrId attr);
  void veskIs(Vesk::Multicast::Fib::Route VeskValues::*which, Vesk::Multicast::Fib::Route const &v, Zel::AttrId attr);

  // Ordered by alignment so that the record carries no padding: 100k routes each pay for a hole.
  Key const key_;
  Nivo::IntfId acceptingIntfId_;
  std::uint32_t version_ = 0;
  MrouteTable *table_ = nullptr;
  // Beside the key, which every computation reads just before it.
  mutable KeptMfibEntry keptMfibEntry_;
  OifSetPtr oifSet_;
  std::unique_ptr<PortVlanSet> tunnelPvSet_;
  OifSetPtr notifyOifSet_;
  OifSetPtr staticFastdropOifSet_;
  OifSetPtr frrOifSet_;
  Fastdrops fastdrop_{this, attrFastdrop_};
  RpfFailureCounts rpfFailureCount_{this, attrRpfFailureCount_};
  std::unique_ptr<VeskValues> vesk_;
  Vorn::PtrConst<Pelgar::Multicast::Fib::Route> pelgarRoute_;
  Vorn::Ptr<L3RouteChangeInfo> l3RouteChangeInfo_;
  OifIndexIntfIdCache oifIndexIntfIdCache_{this, attrOifIndexIntfIdCache_};
  std::uint64_t vlanFilter_ = 0;
  std::uint64_t vlanPortFilter_ = 0;
  std::uint64_t ulTunnelFilter_ = 0;
  std::uint64_t mvpnTunnelFilter_ = 0;
  std::uint64_t vplsTunnelFilter_ = 0;
  std::uint64_t greTunnelFilter_ = 0;
  Vorn::PtrConst<DedupTVList> tunVersionInit_;
  Vorn::PtrConst<DedupTVList> vplsPwVersionInit_;
  std::unique_ptr<PortVlanSet> mvpnTunnelPvSet_;
  Vorn::PtrConst<DedupTVPair> mvpnVersionInit_;
  std::uint32_t dfVersion_ = 0;
  Nivo::IntfId lastSeenIif_;
  Nivo::IntfId lastSeenNotify_;
  std::uint32_t mcastGroupRequestId_ = 0;
  std::uint32_t review_ = 0;
  std::uint32_t lagFilter_ = 0;
  std::uint32_t portFilter_ = 0;
  std::uint16_t acceptingVlanId_ = 0;
  RpaIndex rpaId_;
  std::uint16_t notifyingVlanId_ = 0;
  std::uint16_t staticFastdropVlanId_ = 0;
  std::uint16_t frrVlanId_ = 0;
  std::uint16_t prevFrr_ = 0;
  bool dirty_ = false;
  bool markedForDeletion_ = false;
  bool fastdropDirty_ = false;
  bool noRpf_ = false;
  bool noRpfStatus_ = false;
  bool optimizeStatus_ = false;
};

}  // namespace Fanorel
