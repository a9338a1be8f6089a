#pragma once
// Fanorel::TcamResourceDomain: the resource-full state that the TCAM machines of one fabric share.
// The prefix route machines and the boundary machines raise "PREFIX_MROUTE_HW_RESOURCE_FULL" when
// a chip refuses one of their routes; "PREFIX_MROUTE_HW_RESOURCE_NORMAL" says that everything is
// programmed, so a machine may raise it only while no machine of its fabric still waits for room.
//
//   TcamResourceDomain domain_{[this] { return !unprogrammed_.empty(); }};
//   domain_.fabricIs(fabric.get());       // join the other machines of the fabric
//   domain_.raiseFull();                  // a chip refused
//   domain_.raiseNormalIfNoneWaits();     // this machine's waiting list just emptied
//
// A machine joins while its domain object lives; the object must not outlive what its `waits`
// function reads (make it a member of the machine). Single event loop: no locking.

#include <functional>

namespace Fanorel {

class TcamResourceDomain {
 public:
  // `waits`: whether the machine still has routes waiting for room.
  explicit TcamResourceDomain(std::function<bool()> waits);
  ~TcamResourceDomain();
  TcamResourceDomain(TcamResourceDomain const &) = delete;
  TcamResourceDomain &operator=(TcamResourceDomain const &) = delete;

  // The fabric whose machines this one shares the state with; null (the default) keeps it alone.
  void fabricIs(void const *fabric) noexcept { fabric_ = fabric; }
  void const *fabric() const noexcept { return fabric_; }

  // Whether this machine or another machine of its fabric waits.
  bool anyWaits() const;
  // "PREFIX_MROUTE_HW_RESOURCE_FULL", rate-limited.
  void raiseFull() const;
  // "PREFIX_MROUTE_HW_RESOURCE_NORMAL", unless a machine of the fabric waits.
  void raiseNormalIfNoneWaits() const;

 private:
  std::function<bool()> const waits_;
  void const *fabric_ = nullptr;
};

}  // namespace Fanorel
