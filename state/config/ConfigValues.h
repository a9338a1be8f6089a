#pragma once
// Values of the feature configuration: how a LAG in an output set is handled, which VLANs get L2
// flood-set routes, and the mask of port properties that resolvers attach to output ports.

#include <compare>
#include <cstdint>

#include "zel/Enum.h"

namespace Fanorel {

// expandLag (1) expands a LAG into its members.
enum class LagOperation : std::uint8_t { keepLag = 0, expandLag = 1, hashLag = 2 };
ZEL_ENUM(LagOperation, "Fanorel::LagOperation", keepLag, expandLag, hashLag);
constexpr LagOperation expandLag() noexcept { return LagOperation::expandLag; }

// vxlanVlansOnly (1): the L2 routes of a supported kind exist only for VXLAN VLANs.
enum class VlanFloodsetBuildMode : std::uint8_t { allVlans = 0, vxlanVlansOnly = 1 };
ZEL_ENUM(VlanFloodsetBuildMode, "Fanorel::VlanFloodsetBuildMode", allVlans, vxlanVlansOnly);

// Eight bits: bit 0 the MLAG port property, bit 4 the platform's logical port ids.
class PortPropertyMask {
 public:
  constexpr PortPropertyMask() noexcept = default;
  constexpr explicit PortPropertyMask(std::uint8_t v) noexcept : value_(v) {}
  constexpr std::uint8_t value() const noexcept { return value_; }
  constexpr bool operator==(PortPropertyMask const &) const noexcept = default;
  constexpr auto operator<=>(PortPropertyMask const &) const noexcept = default;

 private:
  std::uint8_t value_ = 0;
};

}  // namespace Fanorel
