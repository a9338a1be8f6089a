#pragma once
// Zel::Tuple<A, B, ...>: a plain tuple value with the trace form "Tuple( a, b )" ({fmt} and
// operator<<), ordering field by field and a hash of the fields in order.

#include <ostream>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "zel/HashValue.h"

namespace Zel {

template <class... Ts>
class Tuple {
 public:
  Tuple() = default;
  // clang-format off
  Tuple(Ts... v)
    requires(sizeof...(Ts) > 0)
      : v_(std::move(v)...) {}
  // clang-format on

  template <std::size_t I>
  auto const &get() const noexcept {
    return std::get<I>(v_);
  }
  std::tuple<Ts...> const &tuple() const noexcept { return v_; }

  bool operator==(Tuple const &o) const { return v_ == o.v_; }
  auto operator<=>(Tuple const &o) const { return v_ <=> o.v_; }

  void zelHashMix(Hash &h) const {
    std::apply([&](auto const &...f) { (hashMixValue(h, f), ...); }, v_);
  }
  std::uint32_t hash(std::uint32_t seed = Hash::defaultSeed) const {
    Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, Tuple const &t) { return os << fmt::format("{}", t); }

 private:
  std::tuple<Ts...> v_;
};

}  // namespace Zel

template <class... Ts>
struct fmt::formatter<Zel::Tuple<Ts...>> {
  constexpr auto parse(fmt::format_parse_context &ctx) { return ctx.begin(); }
  template <class Ctx>
  auto format(Zel::Tuple<Ts...> const &t, Ctx &ctx) const {
    auto out = fmt::format_to(ctx.out(), "Tuple( ");
    std::apply(
        [&](auto const &...f) {
          std::size_t i = 0;
          ((out = fmt::format_to(out, "{}{}", i++ ? ", " : "", f)), ...);
        },
        t.tuple());
    return fmt::format_to(out, " )");
  }
};
