#pragma once
// Fanorel::AsyncBidirDfSm: the designated-forwarder profiles of one VRF in the asynchronous DF
// chips of a fabric, by hardware transactions.
//
// One record (DfProfileInfo) per interface with a non-zero RPA bitmap in the VRF's status table.
// A change of a record becomes a chain of transactions, one per chip, each blocked behind the
// previous chip's (doAddDfProfile(vlan, bitmap, blocking)); the record is "in progress" until all
// of them succeeded or one failed. A failure (no transaction, one that failed at once or later)
// removes the profile from every chip given it, records the chip's reason and queues the record
// in failedDfProfile, which the review clock retries every reviewTime (1 s); the clock is armed
// only while that queue is non-empty.
//
// While a record is in progress nothing new is issued for it: a bitmap change marks its reason
// with the inProgress bit and is replayed by the review after the transactions end; a delete (the
// profile left the status) and the delete of the VLAN an interface moved away from wait and run
// when they end, so no outstanding add lands after its delete. A record finishes also without
// chips (an empty fabric completes at once) and its failure cleanup works without an internal
// VLAN (no chip call then): a record never stays in progress with nothing outstanding.
//
// Created by AsyncBidirDfRoot through asyncBidirDfSmFactory; the whole start-up, including the
// first transactions, runs in the constructor, then the factory switches notifications on.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "chip/AsyncBidirDfChip.h"
#include "chip/AsyncFabric.h"
#include "chip/BidirDfFailureReason.h"
#include "chip/RpaBitmap.h"
#include "kordex/EntityManager.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/BidirStatus.h"
#include "tumo/Clock.h"
#include "tumo/Xact.h"
#include "zel/Subscription.h"

namespace Fanorel {

class AsyncBidirDfSm : public Vorn::Node {
 public:
  using Status = Vesk::Multicast::Fib::BidirStatus;
  using XactPtr = AsyncBidirDfChip::XactPtr;
  static constexpr Zel::Seconds reviewTimeDefault = 1.0;

  class DfProfileInfo;

  // One chip given the record's profile, with its outstanding add transaction (null: none). Its
  // transaction reactor runs the record's completion step on every change of the result.
  class DfChipInfo : public Vorn::Node {
   public:
    DfChipInfo(std::string name, Vorn::Ptr<AsyncBidirDfChip> dfChip) : name_(std::move(name)), dfChip_(std::move(dfChip)) {}
    std::string const &name() const noexcept { return name_; }
    Vorn::Ptr<AsyncBidirDfChip> const &dfChip() const noexcept { return dfChip_; }
    XactPtr dfAllocXact() const noexcept;

   private:
    friend class DfProfileInfo;
    class ZelDfAllocXact : public Tumo::Xact::NotifieeConst {
     public:
      ZelDfAllocXact(DfProfileInfo *record, DfChipInfo *chipInfo, Tumo::Xact const *x)
          : Tumo::Xact::NotifieeConst(x), record_(record), chipInfo_(chipInfo) {}
      void handleResult() override;
      void ownerDel() noexcept { record_ = nullptr; }

     private:
      DfProfileInfo *record_;
      DfChipInfo *chipInfo_;
    };
    void dfAllocXactIs(DfProfileInfo *record, XactPtr const &x);

    std::string const name_;
    Vorn::Ptr<AsyncBidirDfChip> const dfChip_;
    Vorn::Ptr<ZelDfAllocXact> xactReactor_;
  };

  // The profile record of one interface and its state machine (inProgress, reason).
  class DfProfileInfo : public Vorn::Node {
   public:
    DfProfileInfo(AsyncBidirDfSm *sm, Nivo::IntfId intf) : sm_(sm), intf_(intf) {}
    ~DfProfileInfo() override;

    Nivo::IntfId intf() const noexcept { return intf_; }
    RpaBitmap rpaBitmap() const noexcept { return rpaBitmap_; }
    // A change runs handleDfProfile.
    void rpaBitmapIs(RpaBitmap b);
    bool inProgress() const noexcept { return inProgress_; }
    BidirDfFailureReason reason() const noexcept { return reason_; }
    bool deletePending() const noexcept { return deletePending_; }
    std::map<std::string, Vorn::Ptr<DfChipInfo>> const &dfChipInfo() const noexcept { return dfChipInfo_; }

    void handleDfProfile();
    void delDfProfile(Bridging::VlanIdOrNone vlan);
    void reasonIs(BidirDfFailureReason r);
    void dfFailureCleanup(BidirDfFailureReason r);
    void handleDfAllocXact(DfChipInfo *chipInfo);
    void handleDel();

   private:
    friend class AsyncBidirDfSm;
    bool allSucceeded() const;
    bool anyPending() const;
    void finishSuccess();
    void dropChipInfos();
    // Runs what waited for the transactions: deletes of VLANs left behind, then a pending delete.
    void afterTransactions();

    AsyncBidirDfSm *sm_;
    Nivo::IntfId const intf_;
    RpaBitmap rpaBitmap_;
    std::map<std::string, Vorn::Ptr<DfChipInfo>> dfChipInfo_;
    bool inProgress_ = false;
    BidirDfFailureReason reason_;
    BidirDfFailureReason failure_;  // a failure waiting for the round's outstanding adds
    bool deletePending_ = false;
    bool issuing_ = false;
    std::uint64_t round_ = 0;
    std::set<Bridging::VlanIdOrNone> staleVlans_;
  };

  AsyncBidirDfSm(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em, Vorn::PtrConst<Status> bidirStatus,
                 Vorn::Ptr<AsyncFabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                 Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  ~AsyncBidirDfSm() override;
  static Vorn::Ptr<AsyncBidirDfSm> AsyncBidirDfSmIs(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                                    Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<AsyncFabric> fabric,
                                                    Vorn::PtrConst<Zel::Clock> clock,
                                                    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Vorn::Ptr<Kordex::EntityManager> const &em() const noexcept { return em_; }
  Vorn::PtrConst<Status> const &bidirStatus() const noexcept { return bidirStatus_; }
  Vorn::Ptr<AsyncFabric> const &fabric() const noexcept { return fabric_; }
  Vorn::PtrConst<Zel::Clock> const &clock() const noexcept { return clockSource_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  Zel::Seconds reviewTime() const noexcept { return reviewTime_; }
  bool initialized() const noexcept { return initialized_; }

  Vorn::Ptr<DfProfileInfo> dfProfileInfo(Nivo::IntfId intf) const;
  std::size_t dfProfileInfoCount() const noexcept { return dfProfileInfo_.size(); }
  bool failedDfProfile(Nivo::IntfId intf) const { return failedDfProfile_.count(intf) != 0; }
  std::size_t failedDfProfileCount() const noexcept { return failedDfProfile_.size(); }
  Bridging::VlanIdOrNone internalVlanId(Nivo::IntfId intf) const;
  // The review clock's deadline (+infinity: disarmed).
  Zel::Seconds reviewDeadline() const noexcept { return clock_->timeMin(); }

  void updateDfProfileInfo(Nivo::IntfId intf);
  void updateDfProfileInfo();
  void handleClock();
  void doReview();
  void handleInternalVlanId(Nivo::IntfId intf);
  void handleInitialized();
  void handleDel();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

 private:
  class ZelClock : public Zel::Clock::NotifieeConst {
   public:
    ZelClock(AsyncBidirDfSm *sm, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), sm_(sm) {}
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    void ownerDel() noexcept { sm_ = nullptr; }

   private:
    AsyncBidirDfSm *sm_;
  };

  void statusDispatch(Zel::AttrId attr, Zel::Change const &c);
  void vlanDispatch(Zel::AttrId attr, Zel::Change const &c);
  Bridging::VlanIdOrNone vlanOf(Nivo::IntfId intf) const;
  Vorn::Ptr<DfProfileInfo> dfProfileInfoIs(Nivo::IntfId intf);
  void dfProfileInfoDel(Nivo::IntfId intf);
  void failedDfProfileIs(Nivo::IntfId intf, Vorn::Ptr<DfProfileInfo> const &record);
  void failedDfProfileDel(Nivo::IntfId intf);

  L3::VrfName const vrfName_;
  Vorn::Ptr<Kordex::EntityManager> const em_;
  Vorn::PtrConst<Status> const bidirStatus_;
  Vorn::Ptr<AsyncFabric> const fabric_;
  Vorn::PtrConst<Zel::Clock> const clockSource_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Zel::Seconds const reviewTime_ = reviewTimeDefault;
  std::map<Nivo::IntfId, Vorn::Ptr<DfProfileInfo>> dfProfileInfo_;
  std::map<Nivo::IntfId, Vorn::Ptr<DfProfileInfo>> failedDfProfile_;
  std::map<Nivo::IntfId, Bridging::VlanIdOrNone> internalVlanId_;
  Vorn::Ptr<ZelClock> clock_;
  Vorn::Ptr<Zel::Subscription<AsyncBidirDfSm>> statusSub_;
  Vorn::Ptr<Zel::Subscription<AsyncBidirDfSm>> vlanSub_;
  bool initialized_ = false;
  bool active_ = false;
};

Vorn::Ptr<AsyncBidirDfSm> asyncBidirDfSmFactory(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                                Vorn::PtrConst<AsyncBidirDfSm::Status> bidirStatus,
                                                Vorn::Ptr<AsyncFabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

}  // namespace Fanorel
