#pragma once
// Multicast::Group::GroupKey: the key of a multicast group request and its response: a 16-bit kind
// and a 32-bit index. Its 64-bit form holds the index in bits 0-31 and the kind in bits 32-47.

#include <cstdint>

#include "zel/ValueFields.h"

namespace Multicast::Group {

struct GroupKey {
  std::uint16_t kind = 0;
  std::uint32_t index = 0;

  GroupKey() = default;
  constexpr GroupKey(std::uint16_t k, std::uint32_t i) noexcept : kind(k), index(i) {}
  // Bits 48-63 of the 64-bit form are not part of a key and are ignored.
  static constexpr GroupKey fromValue(std::uint64_t v) noexcept {
    return GroupKey(static_cast<std::uint16_t>(v >> 32), static_cast<std::uint32_t>(v));
  }
  constexpr std::uint64_t value() const noexcept { return std::uint64_t{kind} << 32 | index; }

  ZEL_VALUE_FIELDS(GroupKey, "Multicast::Group::GroupKey", kind, index);
};

}  // namespace Multicast::Group
