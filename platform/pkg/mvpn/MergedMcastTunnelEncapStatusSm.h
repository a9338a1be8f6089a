#pragma once
// Routing::Multicast::MergedMcastTunnelEncapStatusSm: keeps an output MVPN encapsulation status equal to the union of
// three input statuses: per VRF and key, the value of the first input (in argument order) that holds the key. A VRF
// stays in the output while an input holds it. Synchronous: every input change is merged inside its notification.
// It exposes its four inputs for owners that keep it when built from the same objects.
//
//   auto sm = MergedMcastTunnelEncapStatusSm::MergedMcastTunnelEncapStatusSmIs(mvpn, staticMvpn, oism, merged, c);

#include <array>
#include <map>

#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "quorx/SmControl.h"
#include "zel/Notifier.h"

namespace Routing::Multicast {

class MergedMcastTunnelEncapStatusSm : public Vorn::Node {
 public:
  using In = Vorn::PtrConst<MvpnTunnelEncapStatus>;

  MergedMcastTunnelEncapStatusSm(In in1, In in2, In in3, Vorn::Ptr<MvpnTunnelEncapStatus> out,
                                 Quorx::SmControl const &control);
  ~MergedMcastTunnelEncapStatusSm() override;
  static Vorn::Ptr<MergedMcastTunnelEncapStatusSm> MergedMcastTunnelEncapStatusSmIs(
      In in1, In in2, In in3, Vorn::Ptr<MvpnTunnelEncapStatus> out, Quorx::SmControl const &control);

  In const &in1() const noexcept { return in_[0]; }
  In const &in2() const noexcept { return in_[1]; }
  In const &in3() const noexcept { return in_[2]; }
  Vorn::Ptr<MvpnTunnelEncapStatus> const &out() const noexcept { return out_; }
  Quorx::SmControl const &quorrControl() const noexcept { return control_; }
  void quorrControlIs(Quorx::SmControl const &c) { control_ = c; }

  bool notificationActive() const noexcept { return active_; }
  // Switching on merges everything again, so changes made while off are taken in.
  void hasNotificationActiveIs(bool on);

 private:
  class StatusReactor;
  class VrfReactor;
  void handleVrf(std::size_t input, L3::VrfId vrf, Vorn::PtrConst<MvpnVrfTunnelEncapStatus> const &old);
  void mergeVrf(L3::VrfId vrf, Vorn::PtrConst<MvpnVrfTunnelEncapStatus> const &old);
  void mergeRoute(L3::VrfId vrf, MvpnRouteKey const &k);
  void mergeIntf(L3::VrfId vrf, MvpnRouteIntfKey const &k);
  void dropEmptyVrf(L3::VrfId vrf);
  void mergeAll();

  std::array<In, 3> in_;
  Vorn::Ptr<MvpnTunnelEncapStatus> out_;
  Quorx::SmControl control_;
  std::array<Vorn::Ptr<StatusReactor>, 3> statusReactors_;
  std::array<std::map<L3::VrfId, Vorn::Ptr<VrfReactor>>, 3> vrfReactors_;
  bool active_ = false;
};

inline Vorn::Ptr<MergedMcastTunnelEncapStatusSm> mergedMcastTunnelEncapStatusSmFactory(
    MergedMcastTunnelEncapStatusSm::In in1, MergedMcastTunnelEncapStatusSm::In in2,
    MergedMcastTunnelEncapStatusSm::In in3, Vorn::Ptr<MvpnTunnelEncapStatus> out, Quorx::SmControl const &control) {
  return MergedMcastTunnelEncapStatusSm::MergedMcastTunnelEncapStatusSmIs(std::move(in1), std::move(in2),
                                                                          std::move(in3), std::move(out), control);
}

}  // namespace Routing::Multicast
