#pragma once
// Nivo::IntfId: an interface identifier, 32 bits, built from the interface's name and compared
// as an unsigned number. value = typeId << 25 | index. The kinds with a structured name carry
// their numbers in the index (Ethernet A/B/C as A<<16 | B<<8 | C); sub-interfaces, multicast
// tunnels and every other name carry an index into a process-wide table of the type, assigned in
// first-use order. The empty name gives the empty id 0xFFFFFFFF.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

// 7 bits; 127 is the empty id.
enum class IntfIdTypeId : std::uint8_t {
  other = 0,
  ethernet = 1,
  portChannel = 2,
  vlan = 3,
  cpu = 4,
  vxlan = 5,
  tunnel = 6,
  peerEthernet = 7,
  peerPortChannel = 8,
  ethernetSubIntf = 9,
  portChannelSubIntf = 10,
  null = 11,
  pseudowire = 12,
  mplsTrunk = 13,
  mcastTunnel = 113,
  empty = 127,
};

class IntfId {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;

  static constexpr unsigned typeShift = 25;
  static constexpr std::uint32_t indexMask = (1u << typeShift) - 1;
  static constexpr std::uint32_t emptyValue = 0xFFFFFFFFu;
  // "VlanN" is a VLAN interface for N up to this (4096 and above: internal VLANs).
  static constexpr std::uint32_t maxVlanIntfNumber = 16383;

  constexpr IntfId() noexcept = default;
  explicit IntfId(std::string_view name);
  // The name is the whole rest of the range.
  explicit IntfId(Zel::CharRange &r);

  static constexpr IntfId fromRaw(std::uint32_t value) noexcept {
    IntfId id;
    id.value_ = value;
    return id;
  }
  static constexpr IntfId fromParts(IntfIdTypeId type, std::uint32_t index) noexcept {
    return fromRaw(static_cast<std::uint32_t>(type) << typeShift | (index & indexMask));
  }
  // The id of `payload` in the table of `type`, adding it on first use. Only types without a
  // structured name have tables (other, the sub-interfaces, multicast tunnels, unassigned ids).
  static IntfId intern(IntfIdTypeId type, std::string_view payload);
  // The payload an interned id stands for; empty for other ids.
  std::string const &internedPayload() const;

  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr IntfIdTypeId typeId() const noexcept { return static_cast<IntfIdTypeId>(value_ >> typeShift); }
  constexpr std::uint32_t index() const noexcept { return value_ & indexMask; }
  constexpr bool isEmpty() const noexcept { return value_ == emptyValue; }
  constexpr explicit operator bool() const noexcept { return !isEmpty(); }

  // The name ("" for the empty id).
  std::string stringValue() const;
  // "Et1/2", "Po5", "Vl10", "Cpu", "Vx1", "Tu3", "PeEt1", "PePo2", "Et1.5", "Null0", "Pw1",
  // "Mt1", "McastTunnel0"; other names as they are.
  std::string shortName() const;

  constexpr bool operator==(IntfId const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(IntfId const &) const noexcept = default;
  // The raw value.
  constexpr std::uint32_t hash() const noexcept { return value_; }
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }

  friend std::ostream &operator<<(std::ostream &os, IntfId const &id) { return os << id.stringValue(); }

 private:
  std::uint32_t value_ = emptyValue;
};

}  // namespace Nivo
