#pragma once
// Fanorel::AsyncBidirDfChip: the asynchronous driver interface for designated-forwarder profiles.
// doAddDfProfile returns a Tumo::Xact (null: refused at once, reason in dfProfileFailureReason).
// The default bodies refuse to run.

#include <cstdint>
#include <string>

#include "chip/BidirDfFailureReason.h"
#include "chip/RpaBitmap.h"
#include "chip/SwitchChipBase.h"
#include "pkg/bridging/VlanId.h"
#include "tumo/Xact.h"

namespace Fanorel {

class AsyncBidirDfChip : public SwitchChipBase {
 public:
  using XactPtr = Vorn::PtrConst<Tumo::Xact>;

  AsyncBidirDfChip(std::string name, std::uint32_t index);

  // Not published.
  BidirDfFailureReason dfProfileFailureReason() const noexcept { return dfProfileFailureReason_; }
  void dfProfileFailureReasonIs(BidirDfFailureReason r) noexcept { dfProfileFailureReason_ = r; }

  virtual XactPtr doAddDfProfile(Bridging::VlanIdOrNone vlanId, RpaBitmap rpaBitmap, XactPtr const &blockingXact);
  virtual void doDelDfProfile(Bridging::VlanIdOrNone vlanId);
  virtual void doVerifyDfProfile(Bridging::VlanIdOrNone vlanId, RpaBitmap rpaBitmap);
  virtual BidirDfFailureReason doGetBidirDfXactFailureReason(XactPtr const &xact);

 private:
  BidirDfFailureReason dfProfileFailureReason_;
};

}  // namespace Fanorel
