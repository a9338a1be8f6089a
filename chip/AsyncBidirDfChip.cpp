/*
 * Default bodies for a driver that overrides none of the profile calls; the value-returning ones
 * have no return statement, so they depend on Zel::notImplemented never coming back.
 */
#include "chip/AsyncBidirDfChip.h"

#include <utility>

#include "zel/Exception.h"

namespace Fanorel {

AsyncBidirDfChip::AsyncBidirDfChip(std::string name, std::uint32_t index) : SwitchChipBase(std::move(name), index) {}

// A null result would read as a refusal with a reason in dfProfileFailureReason.
AsyncBidirDfChip::XactPtr AsyncBidirDfChip::doAddDfProfile(Bridging::VlanIdOrNone, RpaBitmap, XactPtr const &) {
  Zel::notImplemented("doAddDfProfile");
}
void AsyncBidirDfChip::doDelDfProfile(Bridging::VlanIdOrNone) { Zel::notImplemented("doDelDfProfile"); }
void AsyncBidirDfChip::doVerifyDfProfile(Bridging::VlanIdOrNone, RpaBitmap) {
  Zel::notImplemented("doVerifyDfProfile");
}
BidirDfFailureReason AsyncBidirDfChip::doGetBidirDfXactFailureReason(XactPtr const &) {
  Zel::notImplemented("doGetBidirDfXactFailureReason");
}

}  // namespace Fanorel
