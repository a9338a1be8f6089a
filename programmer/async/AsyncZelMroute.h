#pragma once
// Fanorel::AsyncMrouteSm::ZelMroute: the reactor of one route of an asynchronous per-VRF
// programmer, and the route's per-chip programming state.
//
// ZelMroute watches one Mroute; a change of its version runs handleChange, which starts a
// programming pass (doUpdateFabricMroute for an (S,G) route, doUpdateFabricL2Group for an L2 key)
// or records why it cannot (blocked, in progress). A pass issues chained transactions chip by chip
// and returns; the transactions finish later and the completion handlers commit the route on every
// chip once all have succeeded, or tear it down on every chip at the first failure.
//
// It holds the failure reason (changed only through reasonIs, which keeps the programmer's failed
// routes and failure counters in step) and one ChipInfo per chip the route is on, each watched by a
// NestedSm_ChipInfo. That reactor keeps one transaction reactor per transaction the chip state
// holds and one sub-route reactor per sub-route (per-VLAN fastdrop, notify, static fastdrop, FRR),
// which in turn keeps one per transaction of its sub-route. A transaction reactor runs its
// completion handler as soon as it points at a transaction, and on every change of its result.
//
//   auto *ci = zelMroute->chipInfoIs(chip, key.kind());   // created on first use
//   ci->oifAllocXactIs(xact);                             // a finished xact is handled right here
//   zelMroute->chipInfoDel(chip->index());                // drops the state; frees nothing on the chip
//
// Never: write the reason other than through reasonIs, delete a chip's route other than through
// ChipInfo::doDelete (a handle deleted twice is a driver fault), or let an output set go while a
// route on its chip still points at it (dropChipStates deletes the handles first). The one
// exception is a programmer killed with testKill: it leaves the chips as they are, and the chips
// keep such routes and their sets for a restarted programmer to find (doLeftRoutes).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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
  using RouteStatus = Routing::Multicast::Fib::Hardware::RouteStatus;

  // The two transactions of one programming step on one chip.
  enum class XactStep : std::uint8_t { oifAlloc, setIngress };
  // The per-VLAN sub-routes of a route on a chip.
  enum class SubRoute : std::uint8_t { fastdrop, notify, staticFastdrop, frr };

  // The state of the route on one chip.
  class ChipInfo : public Zel::Notifier {
   public:
    // One per-VLAN sub-route of the route on the chip. Its transactions publish, so that its
    // reactor follows them.
    class VlanInfo : public Zel::Notifier {
     public:
      ZEL_ATTR_ID(attrRouteHandle_, "routeHandle");
      ZEL_ATTR_ID(attrMtableOifSet_, "mtableOifSet");
      ZEL_ATTR_ID(attrOifAllocXact_, "oifAllocXact");
      ZEL_ATTR_ID(attrSetIngressXact_, "setIngressXact");

      explicit VlanInfo(std::uint16_t vlan) : vlan_(vlan) {}
      std::uint16_t vlan() const noexcept { return vlan_; }
      RouteHandle routeHandle() const noexcept { return routeHandle_; }
      void routeHandleIs(RouteHandle h) { Zel::assignAttr(*this, routeHandle_, h, attrRouteHandle_); }
      Vorn::Ptr<MtableOifSet> const &mtableOifSet() const noexcept { return mtableOifSet_; }
      void mtableOifSetIs(Vorn::Ptr<MtableOifSet> const &s) {
        Zel::assignAttr(*this, mtableOifSet_, s, attrMtableOifSet_);
      }
      XactPtr const &oifAllocXact() const noexcept { return oifAllocXact_; }
      void oifAllocXactIs(XactPtr const &x) { Zel::assignAttr(*this, oifAllocXact_, x, attrOifAllocXact_); }
      XactPtr const &setIngressXact() const noexcept { return setIngressXact_; }
      void setIngressXactIs(XactPtr const &x) { Zel::assignAttr(*this, setIngressXact_, x, attrSetIngressXact_); }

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

    // Make before break. The route handle in force and the output set in force stay beside the
    // new ones until the commit; a revert puts them back. A route handle must be deleted on the
    // chip (doDelete); an output set is only dereferenced.
    //
    //   ci->rpfRouteHandlePrecommit(h);   // h newest, the handle in force held as old
    //   ci->rpfRouteHandleCommit();       // the held old handle leaves the chip
    void doDelete(RouteHandle rh);
    void rpfRouteHandlePrecommit(RouteHandle rh);
    void rpfRouteHandleCommit();
    void rpfRouteHandleRevert();
    // A second precommit before the commit keeps the set in force as the old one (the hardware
    // route still uses it) and drops only the intermediate set.
    void mtableOifSetPrecommit(Vorn::Ptr<MtableOifSet> const &oifSet);
    void mtableOifSetCommit();
    void mtableOifSetRevert();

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
    VlanInfo *sideRoute(SubRoute kind) const noexcept;
    // The notify, static fastdrop or FRR state by kind (fastdrop: none).
    Vorn::Ptr<VlanInfo> sideRouteIs(SubRoute kind, std::uint16_t vlan);
    Vorn::Ptr<VlanInfo> sideRouteDel(SubRoute kind);

    // Every route handle the state holds on the chip, each once: the held old and the newest main
    // handle, the notify, static fastdrop and FRR routes, then the per-VLAN fastdrops.
    void forEachRouteHandle(std::function<void(RouteHandle)> const &fn) const;
    // Deletes them all (doDelete) and nulls them in the state.
    void deleteRouteHandles();
    // Forgets the main route: handles (already deleted by the caller), sets, transactions, flags.
    void mainRouteClear();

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
    bool mtableOifSetPending_ = false;  // precommitted since the last commit or revert
    XactPtr oifAllocXact_;
    XactPtr setIngressXact_;
    Fastdrops fastdrop_{this, attrFastdrop_};
    Vorn::Ptr<VlanInfo> notify_;
    Vorn::Ptr<VlanInfo> staticFastdrop_;
    Vorn::Ptr<VlanInfo> frr_;
  };
  using VlanInfo = ChipInfo::VlanInfo;

  class ZelXact;
  class XactReactors;
  class XactHolder;
  class NestedSm_ChipInfo;
  class ZelSubRoute;

  ZelMroute(Vorn::PtrConst<Mroute> const &mroute, AsyncMrouteSm *asyncMrouteSm);
  ~ZelMroute() override;

  AsyncMrouteSm *asyncMrouteSm() const noexcept { return asyncMrouteSm_; }
  void asyncMrouteSmIs(AsyncMrouteSm *sm) noexcept { asyncMrouteSm_ = sm; }
  Mroute const *mroute() const noexcept { return static_cast<Mroute const *>(notifier()); }
  RouteKey const &key() const noexcept { return key_; }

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
  // A pass is issuing its requests: the completion handlers wait until it has issued to every chip.
  bool issuing() const noexcept { return issuing_; }

  // Chip states, keyed by chip index.
  using ChipInfoMap = Zel::OrderedMap<std::uint32_t, Vorn::Ptr<NestedSm_ChipInfo>>;
  ChipInfoMap const &chipInfoColl() const noexcept { return chipInfo_; }
  ChipInfo *chipInfo(std::uint32_t index) const;
  // The first chip state in the collection's order (null when none).
  ChipInfo *firstChipInfo() const;
  NestedSm_ChipInfo *nestedChipInfo(std::uint32_t index) const;
  // The chip states, held: for walks whose steps may remove states.
  std::vector<Vorn::Ptr<ChipInfo>> chipInfoSnapshot() const;
  // The chip's state, created on first use with the chip's index as key. A null chip throws
  // Zel::NullArgumentException; another chip object or route type under the index throws
  // Zel::ReinstantiationException.
  ChipInfo *chipInfoIs(Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType);
  Vorn::Ptr<ChipInfo> chipInfoDel(std::uint32_t index);
  void chipInfoDelAll();
  // Deletes every route handle of every chip state on its chip, then drops the states and with
  // them the output sets: a chip frees a set only once no route waits behind it.
  void dropChipStates();

  // ---- programming passes (AsyncMroutePass.cpp)
  // A change of the route's version: a pass, or the reason why not now.
  void handleChange();
  // One pass of an (S,G) route / of an L2 key.
  void doUpdateFabricMroute();
  void doUpdateFabricL2Group();
  // The route leaves the hardware (on entering the zombie state).
  void handleDel();
  // The side routes of an (S,G) route (AsyncMrouteSideRoute.cpp), issued at the end of its pass,
  // each on a chain of its own: one more route per chip on the side route's VLAN with its own
  // output set. A refusal or a failure fails the side route on every chip and records reason bit 1
  // (output set) or 256 (route or ingress); the main route's pass goes on.
  void doUpdateFabricMrouteWithNotifyMroute();
  void doUpdateFabricMrouteWithStaticFastdrop();
  void doUpdateFabricMrouteWithFrr();
  // Tear the side route down on every chip and record the failure.
  void handleNotifyXactFailure();
  void handleStaticFastdropXactFailure();
  void handleFrrXactFailure();
  // Removes the per-VLAN fastdrops whose transaction of this pass failed and records the failure;
  // the others keep their routes.
  void handleFastdropXactFailure();

  // ---- completion (AsyncMrouteCompletion.cpp), run by the transaction reactors
  void handleOifAllocXact(ChipInfo &chipInfo);
  void handleSetIngressXact(ChipInfo &chipInfo);
  // A transaction of a sub-route changed (AsyncMrouteSideRoute.cpp).
  void handleSubRouteXact(SubRoute kind, XactStep step, ChipInfo &chipInfo, VlanInfo &vlanInfo);

  // ---- failures (AsyncMrouteFailure.cpp)
  MrouteFailureReason reason() const noexcept { return reason_; }
  // The one writer of the reason: a non-zero reason puts the route in the programmer's failed
  // routes and its counters and asks for a review; zero takes it out.
  void reasonIs(MrouteFailureReason reason);
  void handleXactFailure(MrouteFailureReason failed);
  // Tears the route down on every chip (old and new handles alike) and records the failure.
  void finishFailureCleanup(MrouteFailureReason failed);

  // ---- hardware status (AsyncMrouteStatus.cpp)
  Vorn::Ptr<RouteStatus> findOrCreateMfibRoute();
  void doSetRouteProgrammed();
  void doSetNotifyRouteProgrammed();
  void doSetStaticFastdropProgrammed();
  void doSetFrrProgrammed();
  ProgrammingStatus routeProgrammed() const;
  void doClearRouteStatus();
  void doUpdateFlags();
  // Whether the removed status had been programmed.
  bool doDeleteRouteStatus();
  void doUpdateStatus();

  // Passes that got past their entry checks (issued or ended at once).
  std::uint32_t passesStarted() const noexcept { return passesStarted_; }
  // Deletion handler runs that removed the route.
  std::uint32_t deletions() const noexcept { return deletions_; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

 protected:
  void postRepoint() override;
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool zombie) override;
  void handleZombieChange(bool zombie) override;

 private:
  // Marks the route as issuing for a scope; nested scopes (a side route issued inside a pass) leave
  // the mark to the outermost.
  struct IssueScope {
    explicit IssueScope(ZelMroute &z) : zm(z), outer(z.issuing_) { zm.issuing_ = true; }
    ~IssueScope() { zm.issuing_ = outer; }
    IssueScope(IssueScope const &) = delete;
    IssueScope &operator=(IssueScope const &) = delete;
    ZelMroute &zm;
    bool const outer;
  };
  // Pass steps.
  bool validValues();
  std::vector<Vorn::Ptr<AsyncSwitchChip>> fabricChips() const;
  // The route's state on the chip; a state left by another chip object of the index is dropped.
  ChipInfo *passChipInfo(Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType);
  bool noChips(std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips);
  void startPass();
  void cleanupWalk();
  void deleteSideRoute(ChipInfo &chipInfo, SubRoute kind);
  bool issueMainRoute(std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips, XactPtr &chain);
  bool issueMainRouteHandle(ChipInfo &chipInfo, AsyncSwitchChip &chip);
  // One output-set allocation and one ingress request on a chip, chained behind `chain`; false
  // when the chip refused or failed it at once (the pass has then ended in finishFailureCleanup).
  bool requestOifSet(ChipInfo &chipInfo, AsyncSwitchChip &chip, Vorn::PtrConst<OifSet> const &set, XactPtr &chain,
                     std::uint32_t presetMulticastId);
  bool requestIngress(ChipInfo &chipInfo, AsyncSwitchChip &chip, XactPtr &chain);
  bool requestAccepted(XactPtr const &xact, AsyncSwitchChip &chip, XactStep step);
  // The first steps of both completion handlers: false when nothing more is to be done.
  bool xactSucceeded(ChipInfo &chipInfo, XactStep step);
  // The answer of a multicast-group key; the response counter moves last.
  void groupAnswered(McastGroupStatus &gs);
  // Side routes and per-VLAN fastdrops (AsyncMrouteSideRoute.cpp).
  struct SideRouteRow;
  static SideRouteRow const &sideRouteRow(SubRoute kind);
  void doUpdateFabricMrouteWith(SideRouteRow const &row);
  // False when a chip refused (the family's failure handler has run).
  bool issueSideRouteOnChips(SideRouteRow const &row, std::uint16_t vlan, Vorn::PtrConst<OifSet> const &set);
  // `refusal`: the answer of a chip that refused a request (no transaction, no route handle).
  void handleSideRouteXactFailure(SubRoute kind, MrouteFailureReason refusal = MrouteFailureReason());
  void sideRouteMaybeProgrammed(SubRoute kind);
  // Continues the main chain; false when a chip refused a fastdrop (no further fastdrop is issued).
  bool issueFastdrops(XactPtr &chain);
  bool issueFastdrop(std::uint16_t vlan, Vorn::PtrConst<OifSet> const &set,
                     std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips, XactPtr &chain);
  void fastdropRefused(ChipInfo &chipInfo, std::uint16_t vlan, std::uint32_t bits, MrouteFailureReason answer);
  void fastdropsMaybeProgrammed();
  // Removes one VLAN's fastdrop from every chip state (its route too).
  void dropFastdropVlan(std::uint16_t vlan);
  // Reason bits 1 and 256 of a side route or fastdrop: kept when the main route succeeds. The
  // chips' answers behind the failure decide whether it counts as a lack of hardware resources.
  void recordSideRouteFailure(std::uint32_t bits, MrouteFailureReason answer);
  bool mainOrFastdropPending() const;
  // Completion of every sub-route family once the pass has issued everything.
  void checkSubRoutes();
  void releaseChips();
  std::uint32_t markL2InProgress(bool needIngress);
  bool issueL2(std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips, bool needIngress, std::uint32_t presetMulticastId);
  // Runs the completion check once the pass has issued to every chip: the main route's (when the
  // pass issued one), then the sub-routes'.
  void finishIssuing(bool mainRoute);
  void finishMainRoute();
  // Commits when every chip state has the step's transaction succeeded.
  void tryComplete(XactStep step);
  bool allSucceeded(XactStep step) const;
  void commitRoute(bool ingress);
  void settleReason();
  void successSteps(bool fromAlloc);
  // Status helpers.
  Nivo::IntfId intfOfVlan(std::uint16_t vlan) const;
  Routing::Multicast::Fib::Hardware::VrfStatus *vrfStatus() const;
  Vorn::Ptr<RouteStatus> routeStatus() const;
  Vorn::Ptr<VlanStatus> vlanStatus() const;
  void sideRouteProgrammed(char const *op, std::uint16_t vlan, void (RouteStatus::*field)(Nivo::IntfId),
                           char const *what, char const *intfText);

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
  bool issuing_ = false;
  // Reason bits the pass's side-route failures recorded; kept when the main route succeeds.
  std::uint32_t sideRouteReason_ = 0;
  // The hardware-resource bits of the chips' answers behind those failures.
  std::uint32_t sideRouteResource_ = 0;
  // The step bits (1, 256) that sub-route failures put into the reason, and the resource bits of
  // the chips' answers behind them. The step bits are also table-full bits: only a chip's resource
  // answer counts as a lack of hardware.
  std::uint32_t subRouteBits_ = 0;
  std::uint32_t subRouteResource_ = 0;
  // The resource part of the reason as last counted in the hardware-overflow counters.
  MrouteFailureReason countedResource_;
  std::uint32_t passesStarted_ = 0;
  std::uint32_t deletions_ = 0;
  // The deletion handler ran while the programmer was killed (testKill): the route and its chip
  // states stay on the chips when the reactor goes.
  bool killed_ = false;
};

// Watches one transaction; tells its owner when the result changes, and at once when pointed at one.
class AsyncMrouteSm::ZelMroute::ZelXact : public Zel::NotifieeConst {
 public:
  class Owner {
   public:
    virtual void xactChanged(XactStep step) = 0;

   protected:
    ~Owner() = default;
  };

  ZelXact(Owner *owner, XactStep step) : owner_(owner), step_(step) {}
  Tumo::Xact const *xact() const noexcept { return static_cast<Tumo::Xact const *>(notifier()); }
  XactStep step() const noexcept { return step_; }
  void ownerDel() noexcept { owner_ = nullptr; }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
  // Tells the owner, unless in the zombie state or watching nothing.
  void handle();

 protected:
  void postRepoint() override { handle(); }

 private:
  Owner *owner_;
  XactStep const step_;
};

// The two transaction reactors of a chip state or a sub-route state, kept pointed at its
// transactions: the same one changes nothing, none retires and drops the reactor, another
// re-points it (or a new one is made), which runs the handler at once.
class AsyncMrouteSm::ZelMroute::XactReactors {
 public:
  ZelXact *get(XactStep step) const noexcept { return slot_[index(step)].get(); }
  void is(XactStep step, XactPtr const &xact, ZelXact::Owner *owner, Zel::NotifieeConst const &parent);
  XactPtr del(XactStep step);
  void delAll();
  void notificationActiveIs(bool on);
  void zombieIs(bool zombie);

 private:
  static std::size_t index(XactStep step) noexcept { return step == XactStep::oifAlloc ? 0 : 1; }
  Vorn::Ptr<ZelXact> slot_[2];
};

// Watches one chip state: a transaction reactor per transaction, a sub-route reactor per sub-route.
// A reactor that owns the two transaction reactors of the state it watches.
class AsyncMrouteSm::ZelMroute::XactHolder : public Zel::NotifieeConst, public ZelXact::Owner {
 public:
  using ZelOifAllocXact = ZelXact;
  using ZelSetIngressXact = ZelXact;

  ZelXact *oifAllocXact() const noexcept { return xacts_.get(XactStep::oifAlloc); }
  ZelXact *setIngressXact() const noexcept { return xacts_.get(XactStep::setIngress); }
  void oifAllocXactIs(XactPtr const &xact) { xacts_.is(XactStep::oifAlloc, xact, this, *this); }
  void setIngressXactIs(XactPtr const &xact) { xacts_.is(XactStep::setIngress, xact, this, *this); }
  XactPtr oifAllocXactDel() { return xacts_.del(XactStep::oifAlloc); }
  XactPtr setIngressXactDel() { return xacts_.del(XactStep::setIngress); }

 protected:
  explicit XactHolder(Zel::Notifier const *notifier = nullptr) : Zel::NotifieeConst(notifier) {}
  ~XactHolder() override { xacts_.delAll(); }

  XactReactors xacts_;
};

class AsyncMrouteSm::ZelMroute::NestedSm_ChipInfo : public XactHolder {
 public:
  using Fastdrops = Zel::OrderedMap<std::uint16_t, Vorn::Ptr<ZelSubRoute>>;

  NestedSm_ChipInfo(ZelMroute *zelMroute, Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType);
  ~NestedSm_ChipInfo() override;

  ChipInfo *chipInfo() const noexcept { return const_cast<ChipInfo *>(static_cast<ChipInfo const *>(notifier())); }
  ZelMroute *zelMroute() const noexcept { return zelMroute_; }
  void ownerDel() noexcept { zelMroute_ = nullptr; }

  Fastdrops const &fastdrop() const noexcept { return fastdrop_; }
  ZelSubRoute *fastdrop(std::uint16_t vlan) const;
  void fastdropIs(Vorn::Ptr<VlanInfo> const &vlanInfo);
  void fastdropDel(std::uint16_t vlan);
  void fastdropDelAll();
  ZelSubRoute *notify() const noexcept { return notify_.get(); }
  ZelSubRoute *staticFastdrop() const noexcept { return staticFastdrop_.get(); }
  ZelSubRoute *frr() const noexcept { return frr_.get(); }
  // Empty: the reactor goes.
  void notifyIs(Vorn::Ptr<VlanInfo> const &vlanInfo) { sideRouteIs(notify_, vlanInfo, SubRoute::notify); }
  void staticFastdropIs(Vorn::Ptr<VlanInfo> const &vlanInfo) {
    sideRouteIs(staticFastdrop_, vlanInfo, SubRoute::staticFastdrop);
  }
  void frrIs(Vorn::Ptr<VlanInfo> const &vlanInfo) { sideRouteIs(frr_, vlanInfo, SubRoute::frr); }
  void notifyDel() { sideRouteIs(notify_, nullptr, SubRoute::notify); }
  void staticFastdropDel() { sideRouteIs(staticFastdrop_, nullptr, SubRoute::staticFastdrop); }
  void frrDel() { sideRouteIs(frr_, nullptr, SubRoute::frr); }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void xactChanged(XactStep step) override;

 protected:
  void postRepoint() override { followChipInfo(); }
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool zombie) override;

 private:
  // Brings every nested reactor in line with the chip state.
  void followChipInfo();
  void sideRouteIs(Vorn::Ptr<ZelSubRoute> &slot, Vorn::Ptr<VlanInfo> const &vlanInfo, SubRoute kind);
  Vorn::Ptr<ZelSubRoute> subRouteMake(Vorn::Ptr<VlanInfo> const &vlanInfo, SubRoute kind);
  static void subRouteRetire(Vorn::Ptr<ZelSubRoute> const &r);

  ZelMroute *zelMroute_;
  Fastdrops fastdrop_;
  Vorn::Ptr<ZelSubRoute> notify_;
  Vorn::Ptr<ZelSubRoute> staticFastdrop_;
  Vorn::Ptr<ZelSubRoute> frr_;
};

// Watches one sub-route state of a chip (a per-VLAN fastdrop, the notify, static fastdrop or FRR
// route) and keeps a transaction reactor on each of its transactions.
class AsyncMrouteSm::ZelMroute::ZelSubRoute : public XactHolder {
 public:
  ZelSubRoute(NestedSm_ChipInfo *owner, SubRoute kind) : owner_(owner), kind_(kind) {}

  VlanInfo *vlanInfo() const noexcept { return const_cast<VlanInfo *>(static_cast<VlanInfo const *>(notifier())); }
  SubRoute kind() const noexcept { return kind_; }
  void ownerDel() noexcept { owner_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
  void xactChanged(XactStep step) override;

 protected:
  void postRepoint() override { followVlanInfo(); }
  void cascadeNotificationActive(bool on) override { xacts_.notificationActiveIs(on); }
  void cascadeZombie(bool zombie) override { xacts_.zombieIs(zombie); }

 private:
  void followVlanInfo();

  NestedSm_ChipInfo *owner_;
  SubRoute const kind_;
};

}  // namespace Fanorel
