#pragma once
// Fanorel::BoundaryFastdrop::StatusColl: the boundary fastdrop status of each VRF of one address
// family. The family's root adds a VRF's entry when it creates the VRF's route state; the
// boundary machines fill it. The collection is silent: readers look entries up when they need
// them.

#include "pkg/l3/Vrf.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"

namespace Fanorel::BoundaryFastdrop {

// The boundary fastdrop status of one VRF; its content comes with the boundary machines.
class Status : public Vorn::Node {
 public:
  explicit Status(L3::VrfName vrf) : vrfName_(std::move(vrf)) {}
  L3::VrfName const &vrfName() const noexcept { return vrfName_; }

 private:
  L3::VrfName const vrfName_;
};

class StatusColl : public Vorn::Node {
 public:
  StatusColl() = default;

  Vorn::Ptr<Status> vrfStatus(L3::VrfName const &vrf) const {
    auto const *s = vrfStatus_.find(vrf);
    return s ? *s : nullptr;
  }
  std::size_t vrfStatusCount() const noexcept { return vrfStatus_.size(); }
  // The VRF's status, created empty when the VRF has none.
  Vorn::Ptr<Status> vrfStatusIs(L3::VrfName const &vrf) {
    if (auto const *s = vrfStatus_.find(vrf)) return *s;
    auto s = Vorn::make<Status>(vrf);
    vrfStatus_.put(vrf, s);
    return s;
  }

 private:
  Zel::OrderedMap<L3::VrfName, Vorn::Ptr<Status>> vrfStatus_;
};

}  // namespace Fanorel::BoundaryFastdrop
