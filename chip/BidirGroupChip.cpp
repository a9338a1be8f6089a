/*
 * Default bodies that refuse each group request. An empty doAddBidirGroup would leave
 * bidirGroupHandle as it was, null at first, which reads as a full TCAM.
 */
#include "chip/BidirGroupChip.h"

#include <utility>

namespace Fanorel {

BidirGroupChip::BidirGroupChip(std::string name, std::uint32_t index) : Zel::Entity(std::move(name)), index_(index) {}

void BidirGroupChip::doAddBidirGroup(L3::VrfName const &, Nivo::IpGenPrefix const &) {
  Zel::notImplemented("doAddBidirGroup");
}
void BidirGroupChip::doDelBidirGroup(RouteHandle) { Zel::notImplemented("doDelBidirGroup"); }
void BidirGroupChip::doVerifyBidirGroup(RouteHandle, L3::VrfName const &, Nivo::IpGenPrefix const &) {
  Zel::notImplemented("doVerifyBidirGroup");
}

}  // namespace Fanorel
