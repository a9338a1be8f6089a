#pragma once
// Fanorel::AsyncMrouteSm::ZelMroute: the reactor of one route of an asynchronous per-VRF
// programmer, and the route's per-chip programming state.
//
// ZelMroute watches one Mroute; a change of its version runs handleChange. It holds the failure
// reason (changed only through reasonIs, which keeps the programmer's failed routes in step) and
// one ChipInfo per chip the route is on, each watched by a NestedSm_ChipInfo that keeps one
// transaction reactor per transaction the chip state holds. A transaction reactor runs its
// completion handler as soon as it points at a transaction, and on every change of its result.
//
//   auto *ci = zelMroute->chipInfoIs(chip, key.kind());   // created on first use
//   ci->oifAllocXactIs(xact);                             // a finished xact is handled right here
//   zelMroute->chipInfoDel(chip->index());                // drops the state; frees nothing on the chip
//
// Leaving the table (zombie) runs handleDel: the route's handles leave every chip, its hardware
// status entry goes (unless the programmer that replaced this one holds the route) and its
// failure reason is cleared.

#include <cstdint>
#include <functional>
#include <utility>

#include "chip/AsyncSwitchChip.h"
#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "programmer/async/AsyncMrouteSm.h"
#include "state/pvset/OifSet.h"
#include "state/route/MrouteFailureReason.h"
#include "state/tunnel/DedupTV.h"
#include "tumo/Xact.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Fanorel {

class AsyncMrouteSm::ZelMroute : public Zel::NotifieeConst {
 public:
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
  using XactPtr = Vorn::PtrConst<Tumo::Xact>;

  // The state of the route on one chip.
  class ChipInfo : public Zel::Notifier {
   public:
    // One per-VLAN sub-route of the route on the chip.
    class VlanInfo : public Vorn::Node {
     public:
      explicit VlanInfo(std::uint16_t vlan) : vlan_(vlan) {}
      std::uint16_t vlan() const noexcept { return vlan_; }
      RouteHandle routeHandle() const noexcept { return routeHandle_; }
      void routeHandleIs(RouteHandle h) noexcept { routeHandle_ = h; }
      Vorn::Ptr<MtableOifSet> const &mtableOifSet() const noexcept { return mtableOifSet_; }
      void mtableOifSetIs(Vorn::Ptr<MtableOifSet> s) noexcept { mtableOifSet_ = std::move(s); }
      XactPtr const &oifAllocXact() const noexcept { return oifAllocXact_; }
      void oifAllocXactIs(XactPtr x) noexcept { oifAllocXact_ = std::move(x); }
      XactPtr const &setIngressXact() const noexcept { return setIngressXact_; }
      void setIngressXactIs(XactPtr x) noexcept { setIngressXact_ = std::move(x); }

     private:
      std::uint16_t const vlan_;
      RouteHandle routeHandle_{RouteHandle::nullValue};
      Vorn::Ptr<MtableOifSet> mtableOifSet_;
      XactPtr oifAllocXact_;
      XactPtr setIngressXact_;
    };
    using Fastdrops = Zel::MapAttr<std::uint16_t, Vorn::Ptr<VlanInfo>>;

    ZEL_ATTR_ID(attrRpfRouteHandle_, "rpfRouteHandle");
    ZEL_ATTR_ID(attrOldRpfRouteHandle_, "oldRpfRouteHandle");
    ZEL_ATTR_ID(attrRpfRouteHandleCommitted_, "rpfRouteHandleCommitted");
    ZEL_ATTR_ID(attrMtableOifSet_, "mtableOifSet");
    ZEL_ATTR_ID(attrOldMtableOifSet_, "oldMtableOifSet");
    ZEL_ATTR_ID(attrMtableOifSetCommitted_, "mtableOifSetCommitted");
    ZEL_ATTR_ID(attrOifAllocXact_, "oifAllocXact");
    ZEL_ATTR_ID(attrSetIngressXact_, "setIngressXact");
    ZEL_ATTR_ID(attrFastdrop_, "fastdrop");
    ZEL_ATTR_ID(attrNotify_, "notify");
    ZEL_ATTR_ID(attrStaticFastdrop_, "staticFastdrop");
    ZEL_ATTR_ID(attrFrr_, "frr");

    ChipInfo(Vorn::Ptr<AsyncSwitchChip> chip, RouteKeyType routeType);
    ~ChipInfo() override;

    AsyncSwitchChip *chip() const noexcept { return chip_.get(); }
    std::uint32_t index() const noexcept { return index_; }
    RouteKeyType routeType() const noexcept { return routeType_; }

    RouteHandle rpfRouteHandle() const noexcept { return rpfRouteHandle_; }
    void rpfRouteHandleIs(RouteHandle h) { Zel::assignAttr(*this, rpfRouteHandle_, h, attrRpfRouteHandle_); }
    RouteHandle oldRpfRouteHandle() const noexcept { return oldRpfRouteHandle_; }
    void oldRpfRouteHandleIs(RouteHandle h) { Zel::assignAttr(*this, oldRpfRouteHandle_, h, attrOldRpfRouteHandle_); }
    bool rpfRouteHandleCommitted() const noexcept { return rpfRouteHandleCommitted_; }
    void rpfRouteHandleCommittedIs(bool v) {
      Zel::assignAttr(*this, rpfRouteHandleCommitted_, v, attrRpfRouteHandleCommitted_);
    }
    Vorn::Ptr<MtableOifSet> const &mtableOifSet() const noexcept { return mtableOifSet_; }
    void mtableOifSetIs(Vorn::Ptr<MtableOifSet> const &s) {
      Zel::assignAttr(*this, mtableOifSet_, s, attrMtableOifSet_);
    }
    Vorn::Ptr<MtableOifSet> const &oldMtableOifSet() const noexcept { return oldMtableOifSet_; }
    void oldMtableOifSetIs(Vorn::Ptr<MtableOifSet> const &s) {
      Zel::assignAttr(*this, oldMtableOifSet_, s, attrOldMtableOifSet_);
    }
    bool mtableOifSetCommitted() const noexcept { return mtableOifSetCommitted_; }
    void mtableOifSetCommittedIs(bool v) {
      Zel::assignAttr(*this, mtableOifSetCommitted_, v, attrMtableOifSetCommitted_);
    }
    XactPtr const &oifAllocXact() const noexcept { return oifAllocXact_; }
    void oifAllocXactIs(XactPtr const &x) { Zel::assignAttr(*this, oifAllocXact_, x, attrOifAllocXact_); }
    XactPtr const &setIngressXact() const noexcept { return setIngressXact_; }
    void setIngressXactIs(XactPtr const &x) { Zel::assignAttr(*this, setIngressXact_, x, attrSetIngressXact_); }

    Fastdrops const &fastdrop() const noexcept { return fastdrop_; }
    Vorn::Ptr<VlanInfo> fastdrop(std::uint16_t vlan) const { return fastdrop_.get(vlan); }
    Vorn::Ptr<VlanInfo> fastdropIs(std::uint16_t vlan);
    Vorn::Ptr<VlanInfo> fastdropDel(std::uint16_t vlan) { return fastdrop_.del(vlan); }
    void fastdropDelAll() { fastdrop_.delAll(); }

    VlanInfo *notify() const noexcept { return notify_.get(); }
    Vorn::Ptr<VlanInfo> notifyIs(std::uint16_t vlan) { return sideRouteIs(notify_, vlan, attrNotify_); }
    Vorn::Ptr<VlanInfo> notifyDel() { return sideRouteDel(notify_, attrNotify_); }
    VlanInfo *staticFastdrop() const noexcept { return staticFastdrop_.get(); }
    Vorn::Ptr<VlanInfo> staticFastdropIs(std::uint16_t vlan) {
      return sideRouteIs(staticFastdrop_, vlan, attrStaticFastdrop_);
    }
    Vorn::Ptr<VlanInfo> staticFastdropDel() { return sideRouteDel(staticFastdrop_, attrStaticFastdrop_); }
    VlanInfo *frr() const noexcept { return frr_.get(); }
    Vorn::Ptr<VlanInfo> frrIs(std::uint16_t vlan) { return sideRouteIs(frr_, vlan, attrFrr_); }
    Vorn::Ptr<VlanInfo> frrDel() { return sideRouteDel(frr_, attrFrr_); }

    // Every route handle the state holds on the chip (main, pending old, sub-routes), each once.
    void forEachRouteHandle(std::function<void(RouteHandle)> const &fn) const;

   private:
    Vorn::Ptr<VlanInfo> sideRouteIs(Vorn::Ptr<VlanInfo> &slot, std::uint16_t vlan, Zel::AttrId attr);
    Vorn::Ptr<VlanInfo> sideRouteDel(Vorn::Ptr<VlanInfo> &slot, Zel::AttrId attr);

    Vorn::Ptr<AsyncSwitchChip> const chip_;
    std::uint32_t const index_;
    RouteKeyType const routeType_;
    RouteHandle rpfRouteHandle_{RouteHandle::nullValue};
    RouteHandle oldRpfRouteHandle_{RouteHandle::nullValue};
    bool rpfRouteHandleCommitted_ = false;
    Vorn::Ptr<MtableOifSet> mtableOifSet_;
    Vorn::Ptr<MtableOifSet> oldMtableOifSet_;
    bool mtableOifSetCommitted_ = false;
    XactPtr oifAllocXact_;
    XactPtr setIngressXact_;
    Fastdrops fastdrop_{this, attrFastdrop_};
    Vorn::Ptr<VlanInfo> notify_;
    Vorn::Ptr<VlanInfo> staticFastdrop_;
    Vorn::Ptr<VlanInfo> frr_;
  };

  class NestedSm_ChipInfo;

  ZelMroute(Vorn::PtrConst<Mroute> const &mroute, AsyncMrouteSm *asyncMrouteSm);
  ~ZelMroute() override;

  AsyncMrouteSm *asyncMrouteSm() const noexcept { return asyncMrouteSm_; }
  void asyncMrouteSmIs(AsyncMrouteSm *sm) noexcept { asyncMrouteSm_ = sm; }
  Mroute const *mroute() const noexcept { return static_cast<Mroute const *>(notifier()); }
  RouteKey const &key() const noexcept { return key_; }

  MrouteFailureReason reason() const noexcept { return reason_; }
  // The one writer of the reason: a non-zero reason puts the route in the programmer's failed
  // routes, zero takes it out.
  void reasonIs(MrouteFailureReason reason);

  Vorn::PtrConst<OifSet> const &oifSet() const noexcept { return oifSet_; }
  void oifSetIs(Vorn::PtrConst<OifSet> s) noexcept { oifSet_ = std::move(s); }
  std::uint16_t acceptingVlanId() const noexcept { return acceptingVlanId_; }
  void acceptingVlanIdIs(std::uint16_t v) noexcept { acceptingVlanId_ = v; }
  std::uint16_t rpaId() const noexcept { return rpaId_; }
  void rpaIdIs(std::uint16_t v) noexcept { rpaId_ = v; }
  Vorn::PtrConst<DedupTVList> const &tunVersionInProgress() const noexcept { return tunVersionInProgress_; }
  void tunVersionInProgressIs(Vorn::PtrConst<DedupTVList> v) noexcept { tunVersionInProgress_ = std::move(v); }
  Vorn::PtrConst<DedupTVList> const &tunVersionInUse() const noexcept { return tunVersionInUse_; }
  void tunVersionInUseIs(Vorn::PtrConst<DedupTVList> v) noexcept { tunVersionInUse_ = std::move(v); }
  bool inProgress() const noexcept { return inProgress_; }
  void inProgressIs(bool v) noexcept { inProgress_ = v; }
  Vorn::PtrConst<DedupTVList> const &vplsPwVersionInProgress() const noexcept { return vplsPwVersionInProgress_; }
  void vplsPwVersionInProgressIs(Vorn::PtrConst<DedupTVList> v) noexcept { vplsPwVersionInProgress_ = std::move(v); }
  Vorn::PtrConst<DedupTVList> const &vplsPwVersionInUse() const noexcept { return vplsPwVersionInUse_; }
  void vplsPwVersionInUseIs(Vorn::PtrConst<DedupTVList> v) noexcept { vplsPwVersionInUse_ = std::move(v); }

  // Chip states, keyed by chip index.
  using ChipInfoMap = Zel::OrderedMap<std::uint32_t, Vorn::Ptr<NestedSm_ChipInfo>>;
  ChipInfoMap const &chipInfoColl() const noexcept { return chipInfo_; }
  ChipInfo *chipInfo(std::uint32_t index) const;
  NestedSm_ChipInfo *nestedChipInfo(std::uint32_t index) const;
  // The chip's state, created on first use with the chip's index as key.
  ChipInfo *chipInfoIs(Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType);
  Vorn::Ptr<ChipInfo> chipInfoDel(std::uint32_t index);
  void chipInfoDelAll();

  // A change of the route's version. The chip passes that follow it are built on top.
  void handleChange();
  // The route leaves the hardware.
  void handleDel();
  // Completion handlers of the pass's transactions, run by the transaction reactors.
  void handleOifAllocXact(ChipInfo &chipInfo);
  void handleSetIngressXact(ChipInfo &chipInfo);

  // Version changes handled while the programmer was initialised and the review enabled.
  std::uint32_t passesStarted() const noexcept { return passesStarted_; }
  // Transaction completions handed to the handlers, for the completion step built on top.
  std::uint32_t xactCompletions() const noexcept { return xactCompletions_; }
  // Deletion handler runs.
  std::uint32_t deletions() const noexcept { return deletions_; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

 protected:
  void postRepoint() override;
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool zombie) override;
  void handleZombieChange(bool zombie) override;

 private:
  AsyncMrouteSm *asyncMrouteSm_;
  RouteKey key_;
  MrouteFailureReason reason_;
  ChipInfoMap chipInfo_;
  Vorn::PtrConst<OifSet> oifSet_;
  std::uint16_t acceptingVlanId_ = 0;
  std::uint16_t rpaId_ = 0;
  Vorn::PtrConst<DedupTVList> tunVersionInProgress_;
  Vorn::PtrConst<DedupTVList> tunVersionInUse_;
  bool inProgress_ = false;
  Vorn::PtrConst<DedupTVList> vplsPwVersionInProgress_;
  Vorn::PtrConst<DedupTVList> vplsPwVersionInUse_;
  std::uint32_t passesStarted_ = 0;
  std::uint32_t xactCompletions_ = 0;
  std::uint32_t deletions_ = 0;
};

// Watches one chip state and keeps a transaction reactor on each transaction it holds.
class AsyncMrouteSm::ZelMroute::NestedSm_ChipInfo : public Zel::NotifieeConst {
 public:
  // Watches one transaction; runs the route's completion handler for it.
  class ZelXact : public Zel::NotifieeConst {
   public:
    enum class Kind : std::uint8_t { oifAlloc, setIngress };
    ZelXact(XactPtr const &xact, NestedSm_ChipInfo *owner, Kind kind);
    Tumo::Xact const *xact() const noexcept { return static_cast<Tumo::Xact const *>(notifier()); }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    // Runs the handler when it watches a transaction and is not a zombie.
    void handle();

   protected:
    void postRepoint() override { handle(); }

   private:
    NestedSm_ChipInfo *owner_;
    Kind const kind_;
  };
  using ZelOifAllocXact = ZelXact;
  using ZelSetIngressXact = ZelXact;

  NestedSm_ChipInfo(ZelMroute *zelMroute, Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType);
  ~NestedSm_ChipInfo() override;

  ChipInfo *chipInfo() const noexcept { return const_cast<ChipInfo *>(static_cast<ChipInfo const *>(notifier())); }
  ZelMroute *zelMroute() const noexcept { return zelMroute_; }
  void ownerDel() noexcept { zelMroute_ = nullptr; }
  ZelXact *oifAllocXact() const noexcept { return oifAllocXact_.get(); }
  ZelXact *setIngressXact() const noexcept { return setIngressXact_.get(); }

  void oifAllocXactIs(XactPtr const &xact) { xactIs(oifAllocXact_, xact, ZelXact::Kind::oifAlloc); }
  void setIngressXactIs(XactPtr const &xact) { xactIs(setIngressXact_, xact, ZelXact::Kind::setIngress); }
  XactPtr oifAllocXactDel() { return xactDel(oifAllocXact_); }
  XactPtr setIngressXactDel() { return xactDel(setIngressXact_); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

 protected:
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool zombie) override;

 private:
  void xactIs(Vorn::Ptr<ZelXact> &slot, XactPtr const &xact, ZelXact::Kind kind);
  XactPtr xactDel(Vorn::Ptr<ZelXact> &slot);

  ZelMroute *zelMroute_;
  Vorn::Ptr<ZelXact> oifAllocXact_;
  Vorn::Ptr<ZelXact> setIngressXact_;
};

}  // namespace Fanorel
