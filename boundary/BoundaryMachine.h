#pragma once
// Fanorel::BoundaryMachine: what the synchronous and the asynchronous TCAM boundary machines
// (BoundarySm, AsyncBoundarySm) share, one design for both chip kinds. It follows the boundary
// statuses of the MFIB status and the interface-to-VLAN table, keeps one interface machine
// (BoundaryIntfMachine) per interface that has a boundary and a VLAN, and retries on its clock the
// interfaces whose routes a chip refused.
//
//   handleIntfBoundary("Vlan10");   // a boundary or VLAN changed: the interface is rebuilt
//
// A rebuild deletes the interface's routes and programs them again inside the same reaction, so no
// loop turn sees the interface without its routes unless a chip refused them. A refused interface
// waits in unprogrammedIntf until a retry programs it; while it waits, nothing reports it
// programmed: "PREFIX_MROUTE_HW_RESOURCE_NORMAL" is raised only when the waiting list empties at
// the end of a reaction and no other TCAM machine of the fabric (the prefix route machines) waits.
//
// The retry pass takes the waiting interfaces in key order and stops at the first that fails
// again. What arms it differs by chip kind (the derived machines): chip signals and back-off on
// synchronous chips, a first retry and then a review timer on asynchronous ones.

#include <cstddef>
#include <string>

#include "boundary/BoundaryIntfSm.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/routing/MfibStatus.h"
#include "programmer/common/TcamResourceDomain.h"
#include "programmer/common/TcamRetryBackoff.h"
#include "tumo/Clock.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel {

template <class Kind>
class BoundaryMachine : public Vorn::Node {
 public:
  using Fabric = typename Kind::Fabric;
  using Chip = typename Kind::Chip;
  using IntfKey = typename Kind::IntfKey;
  using IntfSm = BoundaryIntfMachine<Kind>;
  using IntfSms = Zel::OrderedMap<IntfKey, Vorn::Ptr<IntfSm>>;
  using UnprogrammedIntfs = Zel::OrderedMap<IntfKey, bool>;
  using InternalVlanIds = Zel::OrderedMap<Nivo::IntfId, Bridging::VlanIdOrNone>;

  // From a room signal (or a first refusal) to the retry.
  static constexpr double retryDelay = TcamRetryBackoff::firstDelay;

  ~BoundaryMachine() override;
  BoundaryMachine(BoundaryMachine const &) = delete;
  BoundaryMachine &operator=(BoundaryMachine const &) = delete;

  // Null when the machine was given none: then no interface has a boundary.
  Vorn::PtrConst<Routing::Multicast::Fib::Status> const &mfibStatus() const noexcept { return mfibStatus_; }
  Vorn::Ptr<Fabric> const &fabric() const noexcept { return fabric_; }
  Vorn::PtrConst<Zel::Clock> const &clock() const noexcept { return clock_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  bool initialized() const noexcept { return initialized_; }
  bool testKill() const noexcept { return testKill_; }
  // The retry clock's deadline; +infinity while no retry is armed.
  double retryTime() const noexcept;

  IntfSm *intfSm(IntfKey const &key) const;
  std::size_t intfSmCount() const noexcept { return intfSm_.size(); }
  IntfSms const &intfSmColl() const noexcept { return intfSm_; }
  // For an interface that has a machine: the same VLAN, fabric and boundary return it, another
  // throws Zel::ReinstantiationException. Otherwise creates it (which programs its boundary).
  IntfSm *intfSmIs(IntfKey const &key, Bridging::VlanId vlanId, Vorn::Ptr<Fabric> const &fabric,
                   Vorn::PtrConst<Nivo::IntfBoundaryStatus> const &intf);
  // Removes the machine, which deletes the interface's routes.
  void intfSmDel(IntfKey const &key);
  void intfSmDelAll();

  bool unprogrammedIntf(IntfKey const &key) const {
    auto const *v = unprogrammedIntf_.find(key);
    return v && *v;
  }
  UnprogrammedIntfs const &unprogrammedIntfColl() const noexcept { return unprogrammedIntf_; }
  std::size_t unprogrammedIntfCount() const noexcept { return unprogrammedIntf_.size(); }
  // The plain setters: marking an interface arms no retry.
  void unprogrammedIntfIs(IntfKey const &key, bool flag) { unprogrammedIntf_.put(key, flag); }
  void unprogrammedIntfDel(IntfKey const &key);
  void unprogrammedIntfDelAll();

  Bridging::VlanIdOrNone internalVlanId(Nivo::IntfId intf) const {
    auto const *v = internalVlanId_.find(intf);
    return v ? *v : Bridging::VlanIdOrNone();
  }
  InternalVlanIds const &internalVlanIdColl() const noexcept { return internalVlanId_; }
  void internalVlanIdIs(Nivo::IntfId intf, Bridging::VlanIdOrNone vlan) { internalVlanId_.put(intf, vlan); }
  void internalVlanIdDel(Nivo::IntfId intf) { internalVlanId_.erase(intf); }
  void internalVlanIdDelAll() { internalVlanId_.clear(); }

  bool notificationActive() const noexcept { return active_; }
  virtual void hasNotificationActiveIs(bool on);

  // An interface's boundary or VLAN changed: its machine is rebuilt, or removed when it has no
  // boundary or no VLAN any more.
  void handleIntfBoundary(std::string const &name);
  // Every interface of the MFIB status (once initialized).
  void handleIntfBoundary();
  // The retry pass.
  void handleClock();
  // The table's VLAN of an interface changed: the VLAN interface of the new VLAN, the interface,
  // then the VLAN interface of the old VLAN are re-evaluated.
  void handleInternalVlanId(Nivo::IntfId intfId);
  // Not an entry point: fails the assertion "false".
  void handleInternalVlanId();
  void handleInitialized();

  // From the interface machines: a chip refused a pair of the interface (its free flag still read
  // true or not), which now waits for a retry.
  void intfRefused(IntfKey const &key, bool flagStillTrue);
  TcamResourceDomain const &resourceDomain() const noexcept { return resourceDomain_; }

 protected:
  BoundaryMachine(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::Ptr<Fabric> fabric,
                  Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                  char const *className);

  // A new interface machine was built for the interface (the synchronous machine attaches its PIM
  // status here).
  virtual void intfSmCreated(IntfSm &, Nivo::IntfId) {}
  // A refused interface was queued (flagStillTrue as the chip read after the refusal).
  virtual void refusalQueued(bool flagStillTrue) = 0;
  // A retry pass starts; one stopped at an interface that failed again.
  virtual void retryStarted() {}
  virtual void retryStopped() {}
  // Handed to handleInitialized before `initialized` is set.
  virtual void initializing() {}

  void testKillIs(bool v) noexcept { testKill_ = v; }
  bool retrying() const noexcept { return retrying_; }
  Zel::Clock::NotifieeConst *clockReactor() const noexcept;
  double now() const;
  // Arms the retry clock at t, or keeps an earlier deadline.
  void retryAt(double t);
  // The derived machine's destructor runs it after its own part: notifications off, the inputs
  // and the clock let go, the interface machines removed (deleting their routes).
  void teardown();

  // One reaction: when the waiting list empties between its start and its end (the outermost
  // scope), NORMAL is raised unless another machine of the fabric waits.
  class Reaction {
   public:
    explicit Reaction(BoundaryMachine &m);
    ~Reaction();
    Reaction(Reaction const &) = delete;
    Reaction &operator=(Reaction const &) = delete;

   private:
    BoundaryMachine &m_;
    bool outermost_;
    bool waited_;
  };

 private:
  class ZelClock;
  void mfibDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vlanDispatch(Zel::AttrId attr, Zel::Change const &change);

  char const *const className_;
  Vorn::PtrConst<Routing::Multicast::Fib::Status> const mfibStatus_;
  Vorn::Ptr<Fabric> const fabric_;
  Vorn::PtrConst<Zel::Clock> const clock_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::Ptr<ZelClock> clockReactor_;
  Vorn::Ptr<Zel::Subscription<BoundaryMachine>> mfibReactor_;
  Vorn::Ptr<Zel::Subscription<BoundaryMachine>> vlanReactor_;
  IntfSms intfSm_;
  UnprogrammedIntfs unprogrammedIntf_;
  InternalVlanIds internalVlanId_;
  TcamResourceDomain resourceDomain_{[this] { return !unprogrammedIntf_.empty(); }};
  int reactionDepth_ = 0;
  bool initialized_ = false;
  bool testKill_ = false;
  bool active_ = false;
  bool retrying_ = false;
  bool tornDown_ = false;
};

extern template class BoundaryMachine<SyncBoundaryChips>;
extern template class BoundaryMachine<AsyncBoundaryChips>;

}  // namespace Fanorel
