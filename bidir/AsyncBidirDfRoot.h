#pragma once
// Fanorel::AsyncBidirDfRoot: designated-forwarder programming on asynchronous DF chips (IPv4).
// It follows the VRFs with bidirectional PIM enabled, mounts each one's status table under
// "routing/multicast/bidirstatus/<vrf>" (BidirStatusMounts: refused VRF names mount nothing) and
// keeps one AsyncBidirDfSm per VRF. A VRF that leaves the set, or turns false, loses its machine,
// which takes its profiles off the chips, and its table is unmounted. A mount that yields no
// status table creates no machine; the VRF's next change tries again.
//
// Created by the hardware agent through asyncBidirDfRootFactory; nothing in the library creates it.
//
//   auto root = Fanorel::asyncBidirDfRootFactory(em, vrfset, asyncFabric, clock, vlans);

#include <map>

#include "bidir/AsyncBidirDfSm.h"
#include "bidir/BidirStatusMounts.h"
#include "zel/Subscription.h"

namespace Fanorel {

class AsyncBidirDfRoot : public Vorn::Node {
 public:
  using VrfSet = Routing::Multicast::Fib::BidirStatus;
  using Status = Vesk::Multicast::Fib::BidirStatus;

  AsyncBidirDfRoot(Vorn::Ptr<Kordex::EntityManager> em, Vorn::PtrConst<VrfSet> vrfset, Vorn::Ptr<AsyncFabric> fabric,
                   Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  ~AsyncBidirDfRoot() override;
  static Vorn::Ptr<AsyncBidirDfRoot> AsyncBidirDfRootIs(Vorn::Ptr<Kordex::EntityManager> em,
                                                        Vorn::PtrConst<VrfSet> vrfset, Vorn::Ptr<AsyncFabric> fabric,
                                                        Vorn::PtrConst<Zel::Clock> clock,
                                                        Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

  bool initialized() const noexcept { return initialized_; }
  Vorn::Ptr<AsyncBidirDfSm> asyncBidirDfSm(L3::VrfName const &vrf) const;
  std::size_t asyncBidirDfSmCount() const noexcept { return asyncBidirDfSm_.size(); }
  BidirStatusMounts const &mounts() const noexcept { return mounts_; }

  void handleBidirVrf(L3::VrfName const &vrfName);
  void handleBidirVrf();
  void handleInitialized();
  void handleDel();

  // The VRF's machine, created when it has none. An existing machine built from other inputs is
  // kept and null returned: it cannot be re-created in place.
  Vorn::Ptr<AsyncBidirDfSm> asyncBidirDfSmIs(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                             Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<AsyncFabric> fabric,
                                             Vorn::PtrConst<Zel::Clock> clock,
                                             Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  // Removes the VRF's machine and returns it (null when none).
  Vorn::Ptr<AsyncBidirDfSm> asyncBidirDfSmDel(L3::VrfName const &vrfName);
  void asyncBidirDfSmDelAll();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

 private:
  void vrfsetDispatch(Zel::AttrId attr, Zel::Change const &c);

  Vorn::Ptr<Kordex::EntityManager> const em_;
  Vorn::PtrConst<VrfSet> const vrfset_;
  Vorn::Ptr<AsyncFabric> const fabric_;
  Vorn::PtrConst<Zel::Clock> const clock_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  std::map<L3::VrfName, Vorn::Ptr<AsyncBidirDfSm>> asyncBidirDfSm_;
  BidirStatusMounts mounts_;
  Vorn::Ptr<Zel::Subscription<AsyncBidirDfRoot>> vrfsetSub_;
  bool initialized_ = false;
  bool active_ = false;
};

Vorn::Ptr<AsyncBidirDfRoot> asyncBidirDfRootFactory(Vorn::Ptr<Kordex::EntityManager> em,
                                                    Vorn::PtrConst<AsyncBidirDfRoot::VrfSet> vrfset,
                                                    Vorn::Ptr<AsyncFabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

}  // namespace Fanorel
