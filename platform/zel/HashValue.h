#pragma once
// Mixing one field of a value into a Zel::Hash: the generated hash(seed) of value types mixes
// their fields with this, in declaration order.

#include <string>
#include <string_view>
#include <type_traits>

#include "zel/Hash.h"

namespace Zel {

// Values that mix their own parts (nested value types).
template <class T>
concept MixesIntoHash = requires(T const &v, Hash &h) {
  v.zelHashMix(h);
};

template <class T>
void hashMixValue(Hash &h, T const &v) {
  if constexpr (MixesIntoHash<T>) {
    v.zelHashMix(h);
  } else if constexpr (std::is_same_v<T, bool>) {
    h.hashMix(static_cast<unsigned char>(v));
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T> || std::is_floating_point_v<T>) {
    h.hashMix(&v, sizeof v);
  } else if constexpr (std::is_convertible_v<T const &, std::string_view>) {
    h.hashMix(std::string_view(v));
  } else if constexpr (HasZelHash<T>) {
    // Shared references (identity) and values with only a hash().
    std::uint32_t const x = v.hash();
    h.hashMix(&x, sizeof x);
  } else {
    static_assert(sizeof(T) == 0, "type cannot be hashed");
  }
}

}  // namespace Zel
