#pragma once
// Fanorel::routeKeyWordHash: the hash the library's own reactor indexes file a route key under.
// Its two prefixes are read as words and mixed with a few multiplications, where the key's general
// hash (IpGenRouteKey::hash, a fixed decision table orders depend on) mixes its 36 bytes one at a
// time; every new route is filed by several indexes.

#include <bit>
#include <cstdint>
#include <cstring>

#include "pkg/routing/IpGenRouteKey.h"

namespace Fanorel {

namespace detail {

inline std::uint64_t prefixWords(Routing::Multicast::Fib::RouteKeyPrefix const &p) noexcept {
  std::uint64_t w[2];
  std::memcpy(w, p.addr().data(), sizeof w);
  return (w[0] ^ std::rotl(w[1], 31)) + (std::uint64_t{p.len()} << 8 | p.af());
}

}  // namespace detail

inline std::uint32_t routeKeyWordHash(Routing::Multicast::Fib::IpGenRouteKey const &k) noexcept {
  std::uint64_t h = detail::prefixWords(k.sourcePrefix()) * 0x9E3779B97F4A7C15u;
  h = (std::rotl(h, 27) ^ detail::prefixWords(k.groupPrefix())) * 0xC2B2AE3D27D4EB4Fu;
  h ^= h >> 29;
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace Fanorel
