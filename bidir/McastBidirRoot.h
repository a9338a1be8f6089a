#pragma once
// Fanorel::McastBidirRoot: bidirectional-PIM programming on synchronous chips, one per address
// family. It follows the VRFs with bidirectional PIM enabled (Routing::Multicast::Fib::BidirStatus),
// mounts each one's status table itself (BidirStatusMounts: refused VRF names mount nothing) and
// keeps per VRF a McastGroupBidirSm (group ranges) and a BidirDfSm (designated-forwarder
// profiles). A VRF that leaves the set, or turns false, loses both machines (group ranges first),
// which take their entries off the chips, and its table is unmounted. A mount that yields no
// status table creates no machine; the VRF's next change tries again.
//
// Created by the hardware agent through mcastBidirRootFactory; nothing in the library creates it.
//
//   auto root = Fanorel::mcastBidirRootFactory(em, Nivo::AddressFamily::ipv4, vrfset, fabric, clock, vlans);

#include <map>

#include "bidir/BidirDfSm.h"
#include "bidir/BidirStatusMounts.h"
#include "bidir/McastGroupBidirSm.h"
#include "nivo/AddressFamily.h"
#include "pkg/routing/BidirStatus.h"
#include "zel/Subscription.h"

namespace Fanorel {

class McastBidirRoot : public Vorn::Node {
 public:
  using VrfSet = Routing::Multicast::Fib::BidirStatus;
  using Status = Vesk::Multicast::Fib::BidirStatus;

  McastBidirRoot(Vorn::Ptr<Kordex::EntityManager> em, Nivo::AddressFamily af, Vorn::PtrConst<VrfSet> vrfset,
                 Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                 Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  ~McastBidirRoot() override;
  static Vorn::Ptr<McastBidirRoot> McastBidirRootIs(Vorn::Ptr<Kordex::EntityManager> em, Nivo::AddressFamily af,
                                                    Vorn::PtrConst<VrfSet> vrfset, Vorn::Ptr<Fabric> fabric,
                                                    Vorn::PtrConst<Zel::Clock> clock,
                                                    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

  Nivo::AddressFamily af() const noexcept { return af_; }
  bool initialized() const noexcept { return initialized_; }
  Vorn::Ptr<McastGroupBidirSm> mcastGroupBidirSm(L3::VrfName const &vrf) const;
  std::size_t mcastGroupBidirSmCount() const noexcept { return mcastGroupBidirSm_.size(); }
  Vorn::Ptr<BidirDfSm> bidirDfSm(L3::VrfName const &vrf) const;
  std::size_t bidirDfSmCount() const noexcept { return bidirDfSm_.size(); }
  BidirStatusMounts const &mounts() const noexcept { return mounts_; }

  void handleBidirVrf(L3::VrfName const &vrfName);
  void handleBidirVrf();
  void handleInitialized();
  void handleDel();

  // The VRF's machine, created when it has none. An existing machine built from other inputs is
  // kept and null returned: it cannot be re-created in place.
  Vorn::Ptr<McastGroupBidirSm> mcastGroupBidirSmIs(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                                   Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                                   Vorn::PtrConst<Zel::Clock> clock);
  Vorn::Ptr<BidirDfSm> bidirDfSmIs(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                   Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                   Vorn::PtrConst<Zel::Clock> clock,
                                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  void mcastGroupBidirSmDel(L3::VrfName const &vrfName);
  void mcastGroupBidirSmDelAll();
  void bidirDfSmDel(L3::VrfName const &vrfName);
  void bidirDfSmDelAll();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

 private:
  void vrfsetDispatch(Zel::AttrId attr, Zel::Change const &c);

  Vorn::Ptr<Kordex::EntityManager> const em_;
  Nivo::AddressFamily const af_;
  Vorn::PtrConst<VrfSet> const vrfset_;
  Vorn::Ptr<Fabric> const fabric_;
  Vorn::PtrConst<Zel::Clock> const clock_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  std::map<L3::VrfName, Vorn::Ptr<McastGroupBidirSm>> mcastGroupBidirSm_;
  std::map<L3::VrfName, Vorn::Ptr<BidirDfSm>> bidirDfSm_;
  BidirStatusMounts mounts_;
  Vorn::Ptr<Zel::Subscription<McastBidirRoot>> vrfsetSub_;
  bool initialized_ = false;
  bool active_ = false;
};

Vorn::Ptr<McastBidirRoot> mcastBidirRootFactory(Vorn::Ptr<Kordex::EntityManager> em, Nivo::AddressFamily af,
                                                Vorn::PtrConst<McastBidirRoot::VrfSet> vrfset,
                                                Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

}  // namespace Fanorel
