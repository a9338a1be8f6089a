#pragma once
// Fanorel::BoundarySm: the multicast boundaries of every interface as TCAM drop routes on the
// synchronous chips of one Fanorel::Fabric. One interface machine (BoundaryIntfSm) per interface
// with a boundary status and a VLAN; each boundary prefix is paired with the connected prefixes of
// the interface's PIM status (0.0.0.0/0 while it has none) and programmed on every chip or none.
//
//   auto sm = boundarySmFactory(mfibStatus, pimIntfStatus, fabric, clock, intfVlanIdTable);
//
// An interface whose pair a chip refused waits in unprogrammedIntf. Every change of a chip's
// boundaryTcamFree flag, either way, and every chip that joins, is a signal: the retry runs from
// the clock 0.0001 s later, never inside the chip's notification. A chip that refuses while its
// flag still reads true gives no signal; its refusals are retried on their own with doubling
// back-off up to 1 s, until the next signal.
//
// A chip that joins gets routes only for pairs programmed from then on; one that leaves keeps the
// routes recorded on it, which are deleted through it when their pair goes. Destruction deletes
// every route the machine holds.

#include <string>
#include <utility>

#include "boundary/BoundaryMachine.h"
#include "pkg/routing/PimIntfStatus.h"

namespace Fanorel {

class BoundarySm final : public BoundaryMachine<SyncBoundaryChips> {
 public:
  using PimStatus = Routing::Multicast::Fib::PimIntf::Status;

  BoundarySm(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::PtrConst<PimStatus> prefixMrouteStatus,
             Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
             Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  ~BoundarySm() override;
  // Builds the machine (which programs every boundary present) and switches it on.
  static Vorn::Ptr<BoundarySm> BoundarySmIs(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                            Vorn::PtrConst<PimStatus> prefixMrouteStatus, Vorn::Ptr<Fabric> fabric,
                                            Vorn::PtrConst<Zel::Clock> clock,
                                            Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

  Vorn::PtrConst<PimStatus> const &prefixMrouteStatus() const noexcept { return prefixMrouteStatus_; }
  std::size_t chipCount() const noexcept { return chip_.size(); }
  bool chipHas(std::string const &name) const { return chip_.has(name); }
  // The delay of the last retry without a signal.
  double backoff() const noexcept { return backoff_.delay(); }

  void hasNotificationActiveIs(bool on) override;
  // Follows the chip (null throws Zel::NullArgumentException); a new or re-pointed chip signals.
  void chipIs(Vorn::Ptr<SwitchChip> const &chip);
  // Stops following the chip; its routes stay recorded.
  void chipDel(std::string const &name);
  void chipDelAll();

  // The interface's PIM status changed: attached to (or detached from) its machine, if it has one.
  void handleIntfStatus(Nivo::IntfId intfId);
  // Every interface of the PIM status (once initialized).
  void handleIntfStatus();
  // Room may have changed: arms the retry 0.0001 s ahead when interfaces wait.
  void handleTcamFree();

 private:
  class ZelChip;
  void pimDispatch(Zel::AttrId attr, Zel::Change const &change);
  void fabricDispatch(Zel::AttrId attr, Zel::Change const &change);
  void chipSignal();
  void intfSmCreated(IntfSm &sm, Nivo::IntfId intfId) override;
  void refusalQueued(bool flagStillTrue) override;

  Vorn::PtrConst<PimStatus> const prefixMrouteStatus_;
  Vorn::Ptr<Zel::Subscription<BoundarySm>> pimReactor_;
  Vorn::Ptr<Zel::Subscription<BoundarySm>> fabricReactor_;
  Zel::OrderedMap<std::string, Vorn::Ptr<ZelChip>> chip_;
  TcamRetryBackoff backoff_;
  bool active_ = false;
};

inline Vorn::Ptr<BoundarySm> boundarySmFactory(auto &&...args) {
  return BoundarySm::BoundarySmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel
