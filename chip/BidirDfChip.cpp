/*
 * Default bodies that refuse each profile request. An empty doAddDfProfile would pass for success,
 * because dfProfileTblFree starts true and a failed addition shows only there.
 */
#include "chip/BidirDfChip.h"

#include <utility>

namespace Fanorel {

BidirDfChip::BidirDfChip(std::string name, std::uint32_t index) : Zel::Entity(std::move(name)), index_(index) {}

void BidirDfChip::doAddDfProfile(Bridging::VlanIdOrNone, std::uint64_t) { Zel::notImplemented("doAddDfProfile"); }
void BidirDfChip::doDelDfProfile(Bridging::VlanIdOrNone) { Zel::notImplemented("doDelDfProfile"); }
void BidirDfChip::doVerifyDfProfile(Bridging::VlanIdOrNone, std::uint64_t) { Zel::notImplemented("doVerifyDfProfile"); }

}  // namespace Fanorel
