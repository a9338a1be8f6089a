#pragma once
// Zel::Hash: the 32-bit hash accumulator of value types (FNV-1a from the seed). Tumo::HashMix
// is the same accumulator. Values hash their fields in declaration order.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Zel {

class Hash {
 public:
  static constexpr std::uint32_t defaultSeed = 0x811c9dc5u;
  constexpr explicit Hash(std::uint32_t seed = defaultSeed) noexcept : h_(seed) {}

  constexpr void hashMix(void const *bytes, std::size_t n) noexcept {
    auto const *b = static_cast<unsigned char const *>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
      h_ ^= b[i];
      h_ *= 16777619u;
    }
    count_ += n;
  }
  // clang-format off
  template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
  void hashMix(T v) noexcept {
    // clang-format on
    hashMix(&v, sizeof v);
  }
  void hashMix(std::string_view s) noexcept { hashMix(s.data(), s.size()); }

  constexpr std::uint32_t result() const noexcept { return h_; }
  constexpr std::uint64_t count() const noexcept { return count_; }

 private:
  std::uint32_t h_;
  std::uint64_t count_ = 0;
};

// Thomas Wang's 32-bit integer mix (hash32shift).
constexpr std::uint32_t wangHash32(std::uint32_t key) noexcept {
  key = ~key + (key << 15);
  key = key ^ (key >> 12);
  key = key + (key << 2);
  key = key ^ (key >> 4);
  key = key * 2057;
  key = key ^ (key >> 16);
  return key;
}

template <class T>
concept HasZelHash = requires(T const &t) {
  { t.hash() } -> std::convertible_to<std::uint32_t>;
};

// Hasher for the framework's hash collections: a value's own hash() when it has one.
template <class K>
struct KeyHash {
  std::size_t operator()(K const &k) const noexcept {
    if constexpr (HasZelHash<K>) {
      return static_cast<std::size_t>(k.hash());
    } else {
      return std::hash<K>{}(k);
    }
  }
};

}  // namespace Zel
