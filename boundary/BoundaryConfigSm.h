#pragma once
// Fanorel::BoundaryConfigSm: how multicast boundaries are enforced in one place, and the machine
// that enforces them there: the TCAM boundary machine (BoundarySm) where the cards' hardware
// programs boundaries as TCAM routes, else the boundary fastdrop root, which records the flows the
// kernel reports at a boundary. It follows the hardware epoch status of every card.
//
//   auto sel = boundaryConfigSmFactory(epochStatus, "FixedSystem", mfibVrfConfig, mfibStatus,
//                                      pimIntfStatus, fabric, intfVlanIdTable, allVrfStatusLocal,
//                                      vifStatusColl, routingHwStatus);
//   // a host running both roles: ..., routingHwStatus, localAfStatus->boundaryFastdropStatusCollIs());
//
// The linecard name says which place: "FixedSystem" (one card: TCAM when it supports it, else
// fastdrop), the empty name (the system-wide instance of a modular system: fastdrop while any card
// lacks TCAM boundaries, never TCAM), or a linecard's name (TCAM while no card of the system lacks
// it and its own card has it, never fastdrop). A machine starts only when its inputs are present.
//
// Never open: a resolution and the switch of machines it asks for run inside the one reaction that
// triggered them, TCAM first, so a switch to fastdrop stops TCAM just before the root starts and a
// switch to TCAM starts TCAM before the root stops; no loop turn sees a run state without its
// machine. The fastdrop root records into a new collection at every start, or into the one the
// host handed over (the route-computation side's), kept across stop and start.
//
// A linecard instance of a modular system must not be given all four fastdrop inputs: it would
// ask for the fastdrop machine when a fastdrop card appears, which fails an assertion.

#include <cstdint>
#include <string>

#include "boundary/BoundaryFastdropRootSm.h"
#include "boundary/BoundarySm.h"
#include "pkg/hwepoch/HwEpochStatus.h"
#include "zel/Collections.h"
#include "zel/Enum.h"
#include "zel/Subscription.h"

namespace Fanorel {

enum class BoundarySmPolicy : std::uint8_t { runPerLinecard = 0, runPerSystem = 1 };
ZEL_ENUM(BoundarySmPolicy, "Fanorel::BoundarySmPolicy", runPerLinecard, runPerSystem);
enum class BoundarySmRunState : std::uint8_t { start = 0, stop = 1 };
ZEL_ENUM(BoundarySmRunState, "Fanorel::BoundarySmRunState", start, stop);
enum class TcamBoundarySupport : std::uint8_t { tcamSupported = 0, tcamNotSupported = 1 };
ZEL_ENUM(TcamBoundarySupport, "Fanorel::TcamBoundarySupport", tcamSupported, tcamNotSupported);

class BoundaryConfigSm : public Vorn::Node {
 public:
  using BoundarySmMode = BoundaryFastdrop::BoundarySmMode;
  using FastdropRoot = BoundaryFastdrop::BoundaryFastdropRootSm;
  using StatusColl = BoundaryFastdrop::StatusColl;
  using PimStatus = Routing::Multicast::Fib::PimIntf::Status;

  static constexpr char const *fixedSystemName = "FixedSystem";

  BoundaryConfigSm(Vorn::PtrConst<HwEpoch::Status> epochStatus, std::string myLinecardName,
                   Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig,
                   Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                   Vorn::PtrConst<PimStatus> prefixMrouteStatus, Vorn::Ptr<Fabric> fabric,
                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                   Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
                   Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl,
                   Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus,
                   Vorn::Ptr<StatusColl> sharedFastdropStatusColl = nullptr);
  ~BoundaryConfigSm() override;
  BoundaryConfigSm(BoundaryConfigSm const &) = delete;
  BoundaryConfigSm &operator=(BoundaryConfigSm const &) = delete;
  static Vorn::Ptr<BoundaryConfigSm> BoundaryConfigSmIs(
      Vorn::PtrConst<HwEpoch::Status> epochStatus, std::string const &myLinecardName,
      Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig,
      Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::PtrConst<PimStatus> prefixMrouteStatus,
      Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
      Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
      Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl,
      Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus,
      Vorn::Ptr<StatusColl> sharedFastdropStatusColl = nullptr);

  Vorn::PtrConst<HwEpoch::Status> const &epochStatus() const noexcept { return epochStatus_; }
  std::string const &myLinecardName() const noexcept { return myLinecardName_; }
  Vorn::Ptr<StatusColl> const &fastdropStatusColl() const noexcept { return fastdropStatusColl_; }
  Vorn::Ptr<BoundarySm> const &tcamBoundarySm() const noexcept { return tcamBoundarySm_; }
  Vorn::Ptr<FastdropRoot> const &fastdropBoundarySm() const noexcept { return fastdropBoundarySm_; }
  std::size_t fastdropLinecardCount() const noexcept { return fastdropLinecards_.size(); }
  bool fastdropLinecards(std::string const &card) const { return fastdropLinecards_.has(card); }
  std::size_t cardStatusCount() const noexcept { return cardStatus_.size(); }
  BoundarySmPolicy boundarySmPolicy() const noexcept { return boundarySmPolicy_; }
  // Tests only: the policy a later resolution meets (only runPerSystem is supported).
  void boundarySmPolicyIs(BoundarySmPolicy p) noexcept { boundarySmPolicy_ = p; }
  BoundarySmRunState tcamSmRunState() const noexcept { return tcamSmRunState_; }
  BoundarySmRunState fastdropSmRunState() const noexcept { return fastdropSmRunState_; }
  BoundarySmMode tcamSmMode() const noexcept { return tcamSmMode_; }
  BoundarySmMode fastdropSmMode() const noexcept { return fastdropSmMode_; }
  bool initialized() const noexcept { return initialized_; }

  void hasNotificationActiveIs(bool on);

  void initFastdropLinecardsColl();
  void handleLinecard(std::string const &linecardName);
  TcamBoundarySupport isTcamBoundarySupported(std::string const &linecardName) const;
  bool isFixedSystem() const { return myLinecardName_ == fixedSystemName; }
  bool isTcamSmReady() const { return prefixMrouteStatus_ && fabric_ && intfVlanIdTable_; }
  bool isFastdropSmReady() const { return mfibStatus_ && allVrfStatusLocal_ && vifStatusColl_ && routingHwStatus_; }
  void resolveBoundarySmPolicy();
  void applyBoundarySmRunState();
  void handleInitialized();

  // The reactors on a card and on one of its features, defined in BoundaryConfigSm.cpp.
  class NestedSm_CardStatus;

 private:
  void epochDispatch(Zel::AttrId attr, Zel::Change const &change);
  void cardStatusIs(std::string const &name, Vorn::PtrConst<HwEpoch::CardStatus> const &card);
  void cardStatusDel(std::string const &name);
  void cardStatusDelAll();
  Vorn::Ptr<StatusColl> fastdropStatusCollIs();
  void tcamBoundarySmIs(Vorn::PtrConst<Zel::Clock> const &clock);
  void tcamBoundarySmDel();
  void fastdropBoundarySmIs(BoundarySmMode mode);
  void fastdropBoundarySmDel();
  void resolveModular();

  Vorn::PtrConst<HwEpoch::Status> const epochStatus_;
  std::string const myLinecardName_;
  Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> const mfibVrfConfig_;
  Vorn::PtrConst<Routing::Multicast::Fib::Status> const mfibStatus_;
  Vorn::PtrConst<PimStatus> const prefixMrouteStatus_;
  Vorn::Ptr<Fabric> const fabric_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::PtrConst<Ip::AllVrfStatusLocal> const allVrfStatusLocal_;
  Vorn::PtrConst<Routing::KernelMfib::StatusColl> const vifStatusColl_;
  Vorn::PtrConst<Routing::Hardware::Status> const routingHwStatus_;
  Vorn::Ptr<StatusColl> const sharedFastdropStatusColl_;

  Vorn::Ptr<StatusColl> fastdropStatusColl_;
  Vorn::Ptr<BoundarySm> tcamBoundarySm_;
  Vorn::Ptr<FastdropRoot> fastdropBoundarySm_;
  Zel::OrderedMap<std::string, bool> fastdropLinecards_;
  Zel::OrderedMap<std::string, Vorn::Ptr<NestedSm_CardStatus>> cardStatus_;
  Vorn::Ptr<Zel::Subscription<BoundaryConfigSm>> epochReactor_;
  BoundarySmPolicy boundarySmPolicy_ = BoundarySmPolicy::runPerLinecard;
  BoundarySmRunState tcamSmRunState_ = BoundarySmRunState::start;
  BoundarySmRunState fastdropSmRunState_ = BoundarySmRunState::start;
  BoundarySmMode tcamSmMode_ = BoundarySmMode::linecard;
  BoundarySmMode fastdropSmMode_ = BoundarySmMode::linecard;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<BoundaryConfigSm> boundaryConfigSmFactory(auto &&...args) {
  return BoundaryConfigSm::BoundaryConfigSmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel
