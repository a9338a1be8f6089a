#pragma once
// Fanorel::BidirDfSm: the designated-forwarder profiles of one VRF in every DF chip of a
// synchronous fabric.
//
// The VRF's status table gives each interface an RPA bitmap ("dfProfile"); the chips hold one
// profile per VLAN, so each interface's bitmap is programmed under its internal VLAN, moved when
// the VLAN changes (added at the new VLAN before it is deleted at the old one) and deleted when
// the profile leaves the status or the machine goes. An interface whose profile a chip refused,
// or that has no internal VLAN yet, waits in unprogrammedDf for a retry pass (TcamRetry).
//
// A refusal is judged per call: the chip's dfProfileTblFree turning false during the add, or a
// VLAN new to a chip whose flag already read false. A full table therefore never fails the
// bitmap update of a VLAN the chip already holds, and a failure removes the VLAN only from the
// chips this call gave it to, so working profiles stay. Each chip reactor keeps the VLANs this
// machine programmed on its chip.
//
// Created by the bidirectional-PIM root (McastBidirRoot) through bidirDfSmFactory; the whole
// start-up runs in the constructor, then the factory switches notifications on.

#include <cstdint>
#include <map>
#include <string>

#include "bidir/TcamRetry.h"
#include "chip/BidirDfChip.h"
#include "chip/Fabric.h"
#include "kordex/EntityManager.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/BidirStatus.h"
#include "zel/Subscription.h"

namespace Fanorel {

class BidirDfSm : public Vorn::Node {
 public:
  using Status = Vesk::Multicast::Fib::BidirStatus;

  // Watches one chip's dfProfileTblFree (any change is a retry signal) and keeps the VLANs this
  // machine gave that chip, with their bitmaps.
  class NestedSm_Chip : public Zel::NotifieeConst {
   public:
    NestedSm_Chip(BidirDfSm *sm, BidirDfChip const *chip) : Zel::NotifieeConst(chip), sm_(sm) {}
    BidirDfChip *chip() const noexcept { return const_cast<BidirDfChip *>(static_cast<BidirDfChip const *>(notifier())); }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    void ownerDel() noexcept { sm_ = nullptr; }
    std::map<Bridging::VlanIdOrNone, std::uint64_t> const &programmed() const noexcept { return programmed_; }
    std::map<Bridging::VlanIdOrNone, std::uint64_t> &programmed() noexcept { return programmed_; }

   protected:
    void postRepoint() override;

   private:
    BidirDfSm *sm_;
    std::map<Bridging::VlanIdOrNone, std::uint64_t> programmed_;
  };

  class ZelClock : public TcamRetry {
   public:
    ZelClock(BidirDfSm *sm, Zel::Clock const *clock) : TcamRetry(clock), sm_(sm) {}
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    void ownerDel() noexcept { sm_ = nullptr; }

   private:
    BidirDfSm *sm_;
  };

  BidirDfSm(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em, Vorn::PtrConst<Status> bidirStatus,
            Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
            Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  ~BidirDfSm() override;
  static Vorn::Ptr<BidirDfSm> BidirDfSmIs(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                          Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                          Vorn::PtrConst<Zel::Clock> clock,
                                          Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Vorn::Ptr<Kordex::EntityManager> const &em() const noexcept { return em_; }
  Vorn::PtrConst<Status> const &bidirStatus() const noexcept { return bidirStatus_; }
  Vorn::Ptr<Fabric> const &fabric() const noexcept { return fabric_; }
  Vorn::PtrConst<Zel::Clock> const &clock() const noexcept { return clockSource_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  bool initialized() const noexcept { return initialized_; }

  bool unprogrammedDf(Nivo::IntfId intf) const { return unprogrammedDf_.count(intf) != 0; }
  std::size_t unprogrammedDfCount() const noexcept { return unprogrammedDf_.size(); }
  Bridging::VlanIdOrNone internalVlanId(Nivo::IntfId intf) const;
  NestedSm_Chip const *chip(std::string const &name) const;
  std::size_t chipCount() const noexcept { return chip_.size(); }
  Zel::Seconds retryTime() const noexcept { return clock_->timeMin(); }
  Zel::Seconds retryDelay() const noexcept { return clock_->delay(); }

  void handleDfProfile(Nivo::IntfId intf);
  void handleDfProfile();
  // True when programming failed (the VLAN was taken off the chips this call gave it to).
  bool addDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t profile);
  void delDfProfile(Bridging::VlanIdOrNone vlanId);
  void verifyDfProfile(Nivo::IntfId intf);
  void handleInternalVlanId(Nivo::IntfId intf);
  void handleDfTblFree();
  void handleClock();
  void handleInitialized();
  void handleDel();
  void chipIs(BidirDfChip const *chip);
  void chipDel(std::string const &name);

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

 private:
  void statusDispatch(Zel::AttrId attr, Zel::Change const &c);
  void fabricDispatch(Zel::AttrId attr, Zel::Change const &c);
  void vlanDispatch(Zel::AttrId attr, Zel::Change const &c);
  NestedSm_Chip *chipReactor(BidirDfChip const *chip) const;

  L3::VrfName const vrfName_;
  Vorn::Ptr<Kordex::EntityManager> const em_;
  Vorn::PtrConst<Status> const bidirStatus_;
  Vorn::Ptr<Fabric> const fabric_;
  Vorn::PtrConst<Zel::Clock> const clockSource_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  std::map<std::string, Vorn::Ptr<NestedSm_Chip>> chip_;
  std::map<Nivo::IntfId, bool> unprogrammedDf_;
  std::map<Nivo::IntfId, Bridging::VlanIdOrNone> internalVlanId_;
  Vorn::Ptr<ZelClock> clock_;
  Vorn::Ptr<Zel::Subscription<BidirDfSm>> statusSub_;
  Vorn::Ptr<Zel::Subscription<BidirDfSm>> fabricSub_;
  Vorn::Ptr<Zel::Subscription<BidirDfSm>> vlanSub_;
  bool initialized_ = false;
  bool active_ = false;
};

Vorn::Ptr<BidirDfSm> bidirDfSmFactory(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                      Vorn::PtrConst<BidirDfSm::Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                      Vorn::PtrConst<Zel::Clock> clock,
                                      Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

}  // namespace Fanorel
