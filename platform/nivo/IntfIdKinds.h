#pragma once
// The kinds of interface ids: a class per kind with its predicate and the numbers its name
// carries. The static forms take any id; for an id of another kind the numbers are 0 and the
// parent is the empty id.

#include <cstdint>

#include "nivo/IntfId.h"

namespace Nivo {

class EthIntfId : public IntfId {
 public:
  explicit EthIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isEthernet(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::ethernet; }
  // A of "EthernetA/B" and "EthernetA/B/C"; 0 for "EthernetA" and other kinds.
  static std::uint32_t module(IntfId id) noexcept;
  std::uint32_t module() const noexcept { return module(*this); }
};

class PortChannelIntfId : public IntfId {
 public:
  explicit PortChannelIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isPortChannelIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::portChannel; }
};

class PeerEthIntfId : public IntfId {
 public:
  explicit PeerEthIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isPeerEthIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::peerEthernet; }
};

class PeerPortChannelIntfId : public IntfId {
 public:
  explicit PeerPortChannelIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isPeerPortChannelIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::peerPortChannel; }
};

class VlanIntfId : public IntfId {
 public:
  explicit VlanIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isVlanIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::vlan; }
  static std::uint16_t vlanId(IntfId id) noexcept;
  std::uint16_t vlanId() const noexcept { return vlanId(*this); }
  // "Vlan<v>".
  static IntfId vlanIdToIntfId(std::uint16_t v);
};

class CpuIntfId : public IntfId {
 public:
  explicit CpuIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isCpuIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::cpu; }
};

class SubIntfId : public IntfId {
 public:
  explicit SubIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isSubIntfId(IntfId id) noexcept {
    return id.typeId() == IntfIdTypeId::ethernetSubIntf || id.typeId() == IntfIdTypeId::portChannelSubIntf;
  }
  static IntfId parentIntfId(IntfId id);
  IntfId parentIntfId() const { return parentIntfId(*this); }
};

class VxlanTunnelIntfId : public IntfId {
 public:
  explicit VxlanTunnelIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isVxlanTunnelIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::vxlan; }
  static std::uint32_t vxlanTunnelId(IntfId id) noexcept { return isVxlanTunnelIntfId(id) ? id.index() : 0; }
  std::uint32_t vxlanTunnelId() const noexcept { return vxlanTunnelId(*this); }
  // "Vxlan<n>".
  static IntfId vxlanTunnelToIntfId(std::uint32_t n);
};

class TunnelIntfId : public IntfId {
 public:
  explicit TunnelIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isTunnelIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::tunnel; }
};

class PseudowireIntfId : public IntfId {
 public:
  explicit PseudowireIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isPseudowireIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::pseudowire; }
};

class NullIntfId : public IntfId {
 public:
  explicit NullIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isNullIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::null; }
};

class MplsTrunkIntfId : public IntfId {
 public:
  explicit MplsTrunkIntfId(IntfId id) noexcept : IntfId(id) {}
  static bool isMplsTrunkIntfId(IntfId id) noexcept { return id.typeId() == IntfIdTypeId::mplsTrunk; }
};

}  // namespace Nivo
