#pragma once
// Fanorel::AsyncBoundarySm: the multicast boundaries of every interface as TCAM drop routes on the
// asynchronous chips of one Fanorel::AsyncFabric, called directly (no transactions). One interface
// machine (AsyncBoundaryIntfSm) per interface with a boundary status and a VLAN, keyed by interface
// id; each boundary prefix is one route per chip with the source 0.0.0.0/0. The fabric is not
// followed: its chips are read whenever a boundary prefix is programmed.
//
//   auto sm = asyncBoundarySmFactory(mfibStatus, asyncFabric, clock, intfVlanIdTable);
//
// A chip that answers a null handle refuses the prefix: its routes on the earlier chips are
// deleted, no record is kept, "PREFIX_MROUTE_HW_RESOURCE_FULL" is raised and the interface waits
// in unprogrammedIntf. Its first retry runs 0.0001 s later; a retry that fails again asks the
// review timer (1 s fill, 4 credits, 0.1 s to 1 s) for the next, so a chip that stays full is
// asked a few times a second at most, until room frees.
//
// testKill (tests only): while set, removing a boundary prefix or an interface machine, and
// destroying the machine, leave every route, its record and the interface's waiting entry in place.

#include <cstdint>
#include <utility>

#include "boundary/BoundaryMachine.h"
#include "tumo/ReviewTimer.h"

namespace Fanorel {

class AsyncBoundarySm final : public BoundaryMachine<AsyncBoundaryChips> {
 public:
  // The review timer of the retries after the first.
  static constexpr double retryFillInterval = 1.0;
  static constexpr std::uint32_t retryCredits = 4;
  static constexpr double retryMinDelay = 0.1;
  static constexpr double retryMaxDelay = 1.0;

  AsyncBoundarySm(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::Ptr<Fabric> fabric,
                  Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);
  ~AsyncBoundarySm() override;
  // Builds the machine (which programs every boundary present) and switches it on.
  static Vorn::Ptr<AsyncBoundarySm> AsyncBoundarySmIs(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                                      Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                      Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable);

  Tumo::ReviewTimer const *reviewTimer() const noexcept { return reviewTimer_.get(); }
  // Keeps the timer and updates its parameters when it drives the same clock reactor, else
  // replaces it.
  void reviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval, std::uint32_t maxCredits,
                     double minDelay, double maxDelay);
  void reviewTimerDel() { reviewTimer_ = nullptr; }

  using BoundaryMachine::testKillIs;

 private:
  void initializing() override;
  void refusalQueued(bool flagStillTrue) override;
  void retryStarted() override;
  void retryStopped() override;

  Vorn::Ptr<Tumo::ReviewTimer> reviewTimer_;
};

inline Vorn::Ptr<AsyncBoundarySm> asyncBoundarySmFactory(auto &&...args) {
  return AsyncBoundarySm::AsyncBoundarySmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel
