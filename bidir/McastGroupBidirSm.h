#pragma once
// Fanorel::McastGroupBidirSm: the bidirectional-PIM group ranges of one VRF in the group TCAM of
// every bidirectional-group chip of a synchronous fabric.
//
// Each range of the VRF's status table ("bidirGroup") is added to every chip in fabric order; the
// chips' handles are kept per range (GroupInfo) and deleted when the range leaves the status or
// the machine goes. A chip that answers a null handle rolls the range back on the chips that took
// it; the range then waits in unprogrammedPrefix for a retry pass (TcamRetry). Chips that join
// later get only ranges added or retried later; a chip that leaves keeps its handles, which are
// still deleted on that chip object.
//
// Created by the bidirectional-PIM root (McastBidirRoot) through mcastGroupBidirSmFactory; the
// whole start-up runs in the constructor, then the factory switches notifications on.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bidir/TcamRetry.h"
#include "chip/BidirGroupChip.h"
#include "chip/Fabric.h"
#include "kordex/EntityManager.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/BidirStatus.h"
#include "zel/Subscription.h"

namespace Fanorel {

class McastGroupBidirSm : public Vorn::Node {
 public:
  using Status = Vesk::Multicast::Fib::BidirStatus;

  // One programmed range and the handle every chip gave it, in the order the chips were asked.
  class GroupInfo : public Vorn::Node {
   public:
    explicit GroupInfo(Nivo::IpGenPrefix const &prefix) : prefix_(prefix) {}
    Nivo::IpGenPrefix const &prefix() const noexcept { return prefix_; }
    // The chip's handle, or the null handle when the range has none on it.
    RouteHandle bidirGroupHandle(BidirGroupChip const *chip) const;
    std::size_t bidirGroupHandleCount() const noexcept { return handles_.size(); }
    std::vector<std::pair<Vorn::Ptr<BidirGroupChip>, RouteHandle>> const &bidirGroupHandleColl() const noexcept {
      return handles_;
    }
    void bidirGroupHandleIs(Vorn::Ptr<BidirGroupChip> const &chip, RouteHandle h);
    void bidirGroupHandleDelAll() { handles_.clear(); }

   private:
    Nivo::IpGenPrefix const prefix_;
    std::vector<std::pair<Vorn::Ptr<BidirGroupChip>, RouteHandle>> handles_;
  };

  // Watches one chip's mcastGroupTcamFree: any change is a retry signal.
  class NestedSm_Chip : public Zel::NotifieeConst {
   public:
    NestedSm_Chip(McastGroupBidirSm *sm, BidirGroupChip const *chip) : Zel::NotifieeConst(chip), sm_(sm) {}
    BidirGroupChip const *chip() const noexcept { return static_cast<BidirGroupChip const *>(notifier()); }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    void ownerDel() noexcept { sm_ = nullptr; }

   protected:
    void postRepoint() override;

   private:
    McastGroupBidirSm *sm_;
  };

  class ZelClock : public TcamRetry {
   public:
    ZelClock(McastGroupBidirSm *sm, Zel::Clock const *clock) : TcamRetry(clock), sm_(sm) {}
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    void ownerDel() noexcept { sm_ = nullptr; }

   private:
    McastGroupBidirSm *sm_;
  };

  McastGroupBidirSm(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                    Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock);
  ~McastGroupBidirSm() override;
  static Vorn::Ptr<McastGroupBidirSm> McastGroupBidirSmIs(L3::VrfName const &vrfName,
                                                          Vorn::Ptr<Kordex::EntityManager> em,
                                                          Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                                          Vorn::PtrConst<Zel::Clock> clock);

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Vorn::Ptr<Kordex::EntityManager> const &em() const noexcept { return em_; }
  Vorn::PtrConst<Status> const &bidirStatus() const noexcept { return bidirStatus_; }
  Vorn::Ptr<Fabric> const &fabric() const noexcept { return fabric_; }
  Vorn::PtrConst<Zel::Clock> const &clock() const noexcept { return clockSource_; }
  bool initialized() const noexcept { return initialized_; }

  Vorn::Ptr<GroupInfo> groupInfo(Nivo::IpGenPrefix const &p) const;
  std::size_t groupInfoCount() const noexcept { return groupInfo_.size(); }
  std::map<Nivo::IpGenPrefix, Vorn::Ptr<GroupInfo>> const &groupInfoColl() const noexcept { return groupInfo_; }
  bool unprogrammedPrefix(Nivo::IpGenPrefix const &p) const { return unprogrammedPrefix_.count(p) != 0; }
  std::size_t unprogrammedPrefixCount() const noexcept { return unprogrammedPrefix_.size(); }
  NestedSm_Chip const *chip(std::string const &name) const;
  std::size_t chipCount() const noexcept { return chip_.size(); }
  // The retry clock's deadline (+infinity: disarmed) and its current back-off delay.
  Zel::Seconds retryTime() const noexcept { return clock_->timeMin(); }
  Zel::Seconds retryDelay() const noexcept { return clock_->delay(); }

  void handleBidirGroup(Nivo::IpGenPrefix const &prefix);
  void handleBidirGroup();
  void addGroupPrefix(Nivo::IpGenPrefix const &prefix);
  void delGroupPrefix(Nivo::IpGenPrefix const &prefix);
  void verifyGroupPrefix(Nivo::IpGenPrefix const &prefix);
  void handleTcamFree();
  void handleClock();
  void handleInitialized();
  void handleDel();
  void chipIs(BidirGroupChip const *chip);
  void chipDel(std::string const &name);

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

 private:
  void statusDispatch(Zel::AttrId attr, Zel::Change const &c);
  void fabricDispatch(Zel::AttrId attr, Zel::Change const &c);

  L3::VrfName const vrfName_;
  Vorn::Ptr<Kordex::EntityManager> const em_;
  Vorn::PtrConst<Status> const bidirStatus_;
  Vorn::Ptr<Fabric> const fabric_;
  Vorn::PtrConst<Zel::Clock> const clockSource_;
  std::map<std::string, Vorn::Ptr<NestedSm_Chip>> chip_;
  std::map<Nivo::IpGenPrefix, Vorn::Ptr<GroupInfo>> groupInfo_;
  std::map<Nivo::IpGenPrefix, bool> unprogrammedPrefix_;
  Vorn::Ptr<ZelClock> clock_;
  Vorn::Ptr<Zel::Subscription<McastGroupBidirSm>> statusSub_;
  Vorn::Ptr<Zel::Subscription<McastGroupBidirSm>> fabricSub_;
  bool initialized_ = false;
  bool active_ = false;
  bool inRetryPass_ = false;
};

Vorn::Ptr<McastGroupBidirSm> mcastGroupBidirSmFactory(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                                      Vorn::PtrConst<McastGroupBidirSm::Status> bidirStatus,
                                                      Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock);

}  // namespace Fanorel
