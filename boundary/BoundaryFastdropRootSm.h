#pragma once
// Fanorel::BoundaryFastdrop::BoundaryFastdropRootSm: software boundary enforcement for one address
// family (IPv4), on hardware without TCAM boundaries. It keeps one BoundaryFastdropSm per ready
// VRF: a VRF whose local IP status names a network namespace (or the VRF "default"), whose MFIB
// configuration has multicast routing on, and for which the kernel MFIB status exists. Each
// machine gets a new upcall endpoint in the VRF's namespace and the VRF's status from the
// collection it is given.
//
//   auto root = boundaryFastdropRootSmFactory(allVrfStatusLocal, vifStatusColl, mfibVrfConfig,
//                                             mfibStatus, statusColl, routingHwStatus, mode);
//
// Every re-decision that finds a VRF ready builds it a new machine, inside the reaction; the
// records stay in the status, and the new machine learns from them which prefix each group
// matched. A VRF's machine also follows its configuration's fastdropLimit.

#include <string>

#include "boundary/BoundaryFastdropSm.h"
#include "pkg/ip/AllVrfStatusLocal.h"
#include "pkg/routing/VrfConfig.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel::BoundaryFastdrop {

class BoundaryFastdropRootSm : public Vorn::Node {
 public:
  using MfibVrfConfig = Routing::Multicast::Fib::VrfConfig;

  BoundaryFastdropRootSm(Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
                         Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl,
                         Vorn::PtrConst<MfibVrfConfig> mfibVrfConfig,
                         Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::Ptr<StatusColl> statusColl,
                         Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode);
  ~BoundaryFastdropRootSm() override;
  BoundaryFastdropRootSm(BoundaryFastdropRootSm const &) = delete;
  BoundaryFastdropRootSm &operator=(BoundaryFastdropRootSm const &) = delete;
  static Vorn::Ptr<BoundaryFastdropRootSm> BoundaryFastdropRootSmIs(
      Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal,
      Vorn::PtrConst<Routing::KernelMfib::StatusColl> vifStatusColl, Vorn::PtrConst<MfibVrfConfig> mfibVrfConfig,
      Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::Ptr<StatusColl> statusColl,
      Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode);

  Vorn::PtrConst<Ip::AllVrfStatusLocal> const &allVrfStatusLocal() const noexcept { return allVrfStatusLocal_; }
  Vorn::PtrConst<Routing::KernelMfib::StatusColl> const &vifStatusColl() const noexcept { return vifStatusColl_; }
  Vorn::PtrConst<MfibVrfConfig> const &mfibVrfConfig() const noexcept { return mfibVrfConfig_; }
  Vorn::PtrConst<Routing::Multicast::Fib::Status> const &mfibStatus() const noexcept { return mfibStatus_; }
  Vorn::Ptr<StatusColl> const &statusColl() const noexcept { return statusColl_; }
  Vorn::PtrConst<Routing::Hardware::Status> const &routingHwStatus() const noexcept { return routingHwStatus_; }
  BoundarySmMode mode() const noexcept { return mode_; }
  Nivo::AddressFamily af() const noexcept { return Nivo::AddressFamily::ipv4; }
  bool initialized() const noexcept { return initialized_; }

  Vorn::Ptr<BoundaryFastdropSm> boundaryFastdropSm(L3::VrfName const &vrf) const {
    auto const *sm = boundaryFastdropSm_.find(vrf);
    return sm ? *sm : nullptr;
  }
  std::size_t boundaryFastdropSmCount() const noexcept { return boundaryFastdropSm_.size(); }
  // The VRF's machine: the present one when built from the same arguments, else a new one; a
  // present machine with other arguments throws Zel::ReinstantiationException.
  Vorn::Ptr<BoundaryFastdropSm> boundaryFastdropSmIs(L3::VrfName const &vrf, Vorn::Ptr<MrtPam> mrtPam,
                                                     Vorn::Ptr<Status> status,
                                                     Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus,
                                                     Vorn::PtrConst<Routing::KernelMfib::Status> vifStatus,
                                                     Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus,
                                                     BoundarySmMode mode);
  Vorn::Ptr<BoundaryFastdropSm> boundaryFastdropSmDel(L3::VrfName const &vrf);
  void boundaryFastdropSmDelAll();

  bool vrfStatusLocalHas(L3::VrfName const &vrf) const { return vrfStatusLocal_.has(vrf); }
  bool mfibConfigSmHas(std::string const &vrf) const { return mfibConfigSm_.has(vrf); }

  void hasNotificationActiveIs(bool on);

  void handleVrf(L3::VrfName const &vrf);
  void handleVrf();
  void doCreateBoundaryFastdropSm(L3::VrfName const &vrf);
  void doDeleteBoundaryFastdropSm(L3::VrfName const &vrf);
  void handleInitialized();
  // The VRF's configured fastdrop limit changed: its machine takes it.
  void handleFastdropLimit(L3::VrfName const &vrf);

 private:
  class NestedSm_VrfStatusLocal;
  class NestedSm_MfibConfigSm;

  void vrfDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vifDispatch(Zel::AttrId attr, Zel::Change const &change);
  void configDispatch(Zel::AttrId attr, Zel::Change const &change);
  void vrfStatusLocalIs(L3::VrfName const &vrf, Vorn::PtrConst<Ip::VrfStatusLocal> const &s);
  void vrfStatusLocalDel(L3::VrfName const &vrf);
  void mfibConfigSmIs(std::string const &vrf, Vorn::PtrConst<Routing::Multicast::Fib::Config> const &c);
  void mfibConfigSmDel(std::string const &vrf);
  // A VRF name from the outside (over 100 bytes: traced, counted and left alone).
  bool vrfNameOf(std::string const &text, L3::VrfName &out);
  std::uint32_t configuredFastdropLimit(L3::VrfName const &vrf) const;

  Vorn::PtrConst<Ip::AllVrfStatusLocal> const allVrfStatusLocal_;
  Vorn::PtrConst<Routing::KernelMfib::StatusColl> const vifStatusColl_;
  Vorn::PtrConst<MfibVrfConfig> const mfibVrfConfig_;
  Vorn::PtrConst<Routing::Multicast::Fib::Status> const mfibStatus_;
  Vorn::Ptr<StatusColl> const statusColl_;
  Vorn::PtrConst<Routing::Hardware::Status> const routingHwStatus_;
  BoundarySmMode const mode_;

  Vorn::Ptr<Zel::Subscription<BoundaryFastdropRootSm>> vrfReactor_;
  Vorn::Ptr<Zel::Subscription<BoundaryFastdropRootSm>> vifReactor_;
  Vorn::Ptr<Zel::Subscription<BoundaryFastdropRootSm>> configReactor_;
  Zel::OrderedMap<L3::VrfName, Vorn::Ptr<NestedSm_VrfStatusLocal>> vrfStatusLocal_;
  Zel::OrderedMap<std::string, Vorn::Ptr<NestedSm_MfibConfigSm>> mfibConfigSm_;
  Zel::OrderedMap<L3::VrfName, Vorn::Ptr<BoundaryFastdropSm>> boundaryFastdropSm_;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;

 public:
  // Names from the inputs too long for a VRF name, left alone.
  std::uint64_t badVrfNames() const noexcept { return badVrfNames_; }

 private:
  std::uint64_t badVrfNames_ = 0;
};

inline Vorn::Ptr<BoundaryFastdropRootSm> boundaryFastdropRootSmFactory(auto &&...args) {
  return BoundaryFastdropRootSm::BoundaryFastdropRootSmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel::BoundaryFastdrop
