#pragma once
// IpGen::StatusSm: the IP package's state machine over one IpGen::Status view. It follows the
// interface statuses the view wraps and publishes the view's notice "intfInVrfChanged" each time
// an interface appears in a VRF, moves to another VRF or leaves (then with the empty VRF name).
// The interfaces present when the machine is built are taken as they are, without a notice.
//
//   auto sm = IpGen::StatusSm::StatusSmIs(view, nullptr);   // switched on
//
// The second, read-only status is kept for its identity only.

#include "pkg/ip/IpGenStatus.h"
#include "zel/FollowedColl.h"

namespace IpGen {

class StatusSm : public Vorn::Node {
 public:
  StatusSm(Vorn::Ptr<Status> status, Vorn::PtrConst<Status> other);
  ~StatusSm() override;
  static Vorn::Ptr<StatusSm> StatusSmIs(Vorn::Ptr<Status> status, Vorn::PtrConst<Status> other);

  Vorn::Ptr<Status> const &status() const noexcept { return status_; }
  Vorn::PtrConst<Status> const &other() const noexcept { return other_; }
  bool notificationActive() const noexcept;
  void hasNotificationActiveIs(bool on);

 private:
  class ZelIntf;
  using Intfs = Zel::FollowedColl<Ip::IntfStatusDir, Nivo::IntfId, Ip::IpIntfStatus, ZelIntf>;
  void handleVrf(Nivo::IntfId intf, L3::VrfName const &from, L3::VrfName const &to);

  Vorn::Ptr<Status> const status_;
  Vorn::PtrConst<Status> const other_;
  Vorn::Ptr<Intfs> intfs_;
  bool started_ = false;
};

}  // namespace IpGen
