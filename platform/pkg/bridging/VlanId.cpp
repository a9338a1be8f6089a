/*
 * Range checks for the VLAN id types: numbers and parsed text go through the same constructors, so
 * both fail with the same exception.
 */
#include "pkg/bridging/VlanId.h"

#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Bridging {

namespace {
// Larger numbers than any id fail the id's own range check.
std::uint32_t readNumber(Zel::CharRange &r) {
  std::uint64_t const v = r.readInteger<std::uint64_t>();
  // A plain cast would keep only the low 32 bits: 4294967297 would become 1, a valid VLAN. Capped
  // at 0xFFFFFFFF, it is rejected by the caller's range check.
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}
}  // namespace

VlanId::VlanId(std::uint32_t v) {
  if (v < min() || v > max()) throw Zel::RangeException("Bridging::VlanId::value < 1 or > 4094 not allowed");
  value_ = static_cast<std::uint16_t>(v);
}

VlanId::VlanId(Zel::CharRange &r) : VlanId(readNumber(r)) {}

VlanIdOrNone::VlanIdOrNone(std::uint32_t v) {
  if (v > max()) throw Zel::RangeException("Bridging::VlanIdOrNone::value > 4094 not allowed");
  value_ = static_cast<std::uint16_t>(v);
}

VlanIdOrNone::VlanIdOrNone(Zel::CharRange &r) : VlanIdOrNone(readNumber(r)) {}

VlanId ExtendedVlanId::vlanId() const {
  ZEL_ASSERT(value_ >= VlanId::min());
  ZEL_ASSERT(value_ <= VlanId::max());
  return VlanId(value_);
}

}  // namespace Bridging
