#pragma once
// Fanorel::BoundaryFastdrop::MrtPam: the endpoint through which one VRF's boundary fastdrop
// machine receives the kernel's multicast-routing upcalls. It owns the platform's notification
// socket wrapper, opened in the VRF's network namespace; IPv4 only.
//
//   auto pam = mrtPamFactory(Nivo::AddressFamily::ipv4, Nivo::NamespaceName("ns-red"));
//   pam->pam()->enabledIs(true);    // the VRF machine sets the options first
//
// The wrapper is in place from construction on; replacing or removing it publishes "pam" (the VRF
// machine follows it). Creating one for another family than IPv4 is a usage error and fails the
// assertion "0 && \"IPv6 is not supported.\"" (or "0 && \"Unknown address family\"").

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/MrtNotifySocketPam.h"
#include "nivo/NamespaceName.h"
#include "vorn/Ptr.h"
#include "zel/Notifier.h"

namespace Fanorel::BoundaryFastdrop {

class MrtPam : public Zel::Notifier {
 public:
  using SocketPam = Routing::Multicast::Notify::MrtNotifySocketPam;
  ZEL_ATTR_ID(attrPam_, "pam");
  static constexpr char const *pamName = "MrouteMrtNotify";
  // Declared with the type; the VRF machine applies the options it needs.
  static constexpr std::uint32_t options = 0;

  MrtPam(Nivo::AddressFamily af, Nivo::NamespaceName netNs);
  ~MrtPam() override;
  static Vorn::Ptr<MrtPam> MrtPamIs(Nivo::AddressFamily af, Nivo::NamespaceName const &netNs) {
    return Vorn::make<MrtPam>(af, netNs);
  }

  Nivo::AddressFamily af() const noexcept { return af_; }
  Nivo::NamespaceName const &netNs() const noexcept { return netNs_; }

  Vorn::Ptr<SocketPam> const &pam() const noexcept { return pam_; }
  // The present wrapper when it has this name; otherwise a new one (published).
  Vorn::Ptr<SocketPam> pamIs(std::string const &name);
  // Clears the wrapper (published when there was one) and returns it.
  Vorn::Ptr<SocketPam> pamDel();

  void handlePamInit();
  std::string describe() const override;

 private:
  Nivo::AddressFamily const af_;
  Nivo::NamespaceName const netNs_;
  Vorn::Ptr<SocketPam> pam_;
};

inline Vorn::Ptr<MrtPam> mrtPamFactory(Nivo::AddressFamily af, Nivo::NamespaceName const &netNs) {
  return MrtPam::MrtPamIs(af, netNs);
}

}  // namespace Fanorel::BoundaryFastdrop
