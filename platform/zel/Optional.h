#pragma once
// Zel::Optional<T>: a value or nothing. Empty sorts before any value and equals only the empty
// optional; the hash mixes the presence flag, then the value. value() of an empty optional throws
// Zel::EmptyOptionalException.
//
// Trace form ({fmt}, operator<<): "Optional( x )" or "None". Inside a generic text form the
// value is written in its attribute text: "Optional( 'Ethernet1' )".

#include <compare>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "zel/Exception.h"
#include "zel/HashValue.h"
#include "zel/TextForm.h"
#include "zel/ValueFields.h"

namespace Zel {

template <class T>
class Optional {
 public:
  using ValueType = T;

  Optional() = default;
  Optional(T v) : v_(std::move(v)) {}

  bool has_value() const noexcept { return v_.has_value(); }
  explicit operator bool() const noexcept { return v_.has_value(); }
  T const &value() const {
    if (!v_) throw EmptyOptionalException();
    return *v_;
  }
  T &value() {
    if (!v_) throw EmptyOptionalException();
    return *v_;
  }
  void reset() noexcept { v_.reset(); }

  bool operator==(Optional const &o) const { return v_ == o.v_; }
  auto operator<=>(Optional const &o) const { return v_ <=> o.v_; }

  void zelHashMix(Hash &h) const {
    hashMixValue(h, v_.has_value());
    if (v_) hashMixValue(h, *v_);
  }
  std::uint32_t hash(std::uint32_t seed = Hash::defaultSeed) const {
    Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, Optional const &o) { return os << fmt::format("{}", o); }

 private:
  std::optional<T> v_;
};

template <class T>
struct TextForm<Optional<T>> {
  static void write(std::string &out, Optional<T> const &v) {
    if (!v.has_value()) {
      out += "None";
      return;
    }
    out += "Optional( ";
    writeAttrText(out, v.value());
    out += " )";
  }
  static Optional<T> read(CharRange &r) {
    if (r.consume("None")) return {};
    r.expect("Optional( ");
    Optional<T> v(readAttrText<T>(r));
    r.expect(" )");
    return v;
  }
  static Optional<T> readOwn(CharRange &r) { return read(r); }
  static std::string own(Optional<T> const &v) {
    std::string out;
    write(out, v);
    return out;
  }
};

}  // namespace Zel

template <class T>
struct fmt::formatter<Zel::Optional<T>> {
  constexpr auto parse(fmt::format_parse_context &ctx) { return ctx.begin(); }
  template <class Ctx>
  auto format(Zel::Optional<T> const &v, Ctx &ctx) const {
    if (!v.has_value()) return fmt::format_to(ctx.out(), "None");
    return fmt::format_to(ctx.out(), "Optional( {} )", v.value());
  }
};

namespace QuorrCode {
// The empty value of the dataflow streams: every Unit equals every other.
struct Unit {
  Unit() = default;
  ZEL_VALUE_FIELDS(Unit, "QuorrCode::Unit");
};
}  // namespace QuorrCode
