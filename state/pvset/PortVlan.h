#pragma once
// Fanorel::PortVlan: one member of a port/VLAN set: an output port, the VLAN on it (or an out-LIF or
// encapsulation value from a platform hook), a property word and an overlay VLAN (0 none).
//
// Property bits; each writer touches only its own: 0 MLAG port, 1 VLAN-port state 2, 2 not the
// EVPN designated forwarder, 3 MACsec port, 4-19 the platform's logical port id, 20 carried from
// the candidate. Equality, ordering and hash cover every field, the property word included.

#include <cstdint>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct PortVlan {
  static constexpr std::uint32_t mlagPortFlag = 1u << 0;
  static constexpr std::uint32_t vlanPortState2Flag = 1u << 1;
  static constexpr std::uint32_t nonDfFlag = 1u << 2;
  static constexpr std::uint32_t macSecPortFlag = 1u << 3;
  static constexpr unsigned logicalPortIdShift = 4;
  static constexpr std::uint32_t logicalPortIdMask = 0xFFFFu << logicalPortIdShift;
  static constexpr std::uint32_t fromCandidateFlag = 1u << 20;
  // outLif values above this are out-LIFs, not VLANs.
  static constexpr std::uint32_t maxVlanValue = 4095;
  static constexpr std::uint32_t encapIdBit = 1u << 31;

  Nivo::IntfId port;
  std::uint32_t outLif = 0;
  std::uint32_t flags = 0;
  std::uint16_t overlayVlan = 0;

  PortVlan() = default;
  PortVlan(Nivo::IntfId p, std::uint32_t vlanOrOutLif, std::uint32_t f = 0, std::uint16_t overlay = 0)
      : port(p), outLif(vlanOrOutLif), flags(f), overlayVlan(overlay) {}
  PortVlan(Nivo::IntfId p, Bridging::VlanId vlan) : port(p), outLif(vlan.value()) {}

  bool isOutLif() const noexcept { return outLif > maxVlanValue; }
  bool isEncapId() const noexcept { return (outLif & encapIdBit) != 0; }
  // The VLAN; none for out-LIFs and for the values 0 and 4095.
  Bridging::VlanIdOrNone vlanId() const noexcept {
    return outLif > Bridging::VlanIdOrNone::max() ? Bridging::VlanIdOrNone() : Bridging::VlanIdOrNone(outLif);
  }
  bool isNonDf() const noexcept { return (flags & nonDfFlag) != 0; }
  bool isEq(PortVlan const &o) const { return *this == o; }

  ZEL_VALUE_FIELDS(PortVlan, "Fanorel::PortVlan", port, outLif, flags, overlayVlan);
};

}  // namespace Fanorel
