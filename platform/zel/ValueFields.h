#pragma once
// The generated operations of a value type from the list of its fields:
//
//   struct Sample {
//     Nivo::IntfId intf;
//     std::uint32_t count = 0;
//     Sample() = default;
//     ZEL_VALUE_FIELDS(Sample, "Test::Sample", intf, count);
//   };
//
// gives == and <=> (fields in order; shared references by identity), hash(seed) (fields in
// declaration order into Zel::Hash(seed)), explicit operator bool (differs from the default),
// stringValue() and operator<< (the generic text form), an {fmt} formatter, and
// `Sample(Zel::CharRange&)`, which sets every field to its default and then reads exactly the
// generic form. The type needs a default constructor; the macro leaves the class in `public:`.
// Fields left out of the list (derived attributes, caches) take no part in any of these.

#include <ostream>
#include <string>
#include <tuple>

#include "zel/HashValue.h"
#include "zel/TextForm.h"

namespace Zel {

template <class T>
concept FieldValue = requires(T const &v) {
  v.zelFields();
  T::zelFieldNames;
  T::zelTypeName;
};

template <FieldValue T>
std::string valueText(T const &v) {
  std::string out;
  ValueWriter w(out, T::zelTypeName);
  std::apply(
      [&](auto const &...f) {
        std::size_t i = 0;
        (w.field(T::zelFieldNames[i++], f), ...);
      },
      v.zelFields());
  w.close();
  return out;
}

template <FieldValue T>
void readValue(CharRange &r, T &v) {
  ValueReader rd(r, T::zelTypeName);
  std::apply(
      [&](auto &...f) {
        std::size_t i = 0;
        (rd.field(T::zelFieldNames[i++], f), ...);
      },
      v.zelFields());
  rd.close();
}

template <FieldValue T>
void hashMixFields(Hash &h, T const &v) {
  std::apply([&](auto const &...f) { (hashMixValue(h, f), ...); }, v.zelFields());
}

}  // namespace Zel

#define ZEL_VALUE_FIELDS(Type, FullName, ...)                                                             \
 public:                                                                                                  \
  using ZelTextForm = void;                                                                               \
  static constexpr std::string_view zelTypeName = FullName;                                               \
  static constexpr auto zelFieldNames = ::Zel::splitNames<::Zel::countNames(#__VA_ARGS__)>(#__VA_ARGS__); \
  auto zelFields() const noexcept { return std::tie(__VA_ARGS__); }                                       \
  auto zelFields() noexcept { return std::tie(__VA_ARGS__); }                                             \
  explicit Type(::Zel::CharRange &zelRange) : Type() { ::Zel::readValue(zelRange, *this); }               \
  bool operator==(Type const &zelOther) const { return zelFields() == zelOther.zelFields(); }             \
  auto operator<=>(Type const &zelOther) const { return zelFields() <=> zelOther.zelFields(); }           \
  void zelHashMix(::Zel::Hash &zelHash) const { ::Zel::hashMixFields(zelHash, *this); }                   \
  std::uint32_t hash(std::uint32_t zelSeed = ::Zel::Hash::defaultSeed) const {                            \
    ::Zel::Hash zelHash(zelSeed);                                                                         \
    zelHashMix(zelHash);                                                                                  \
    return zelHash.result();                                                                              \
  }                                                                                                       \
  explicit operator bool() const { return !(*this == Type()); }                                           \
  std::string stringValue() const { return ::Zel::valueText(*this); }                                     \
  friend std::ostream &operator<<(std::ostream &zelOs, Type const &zelValue) {                            \
    return zelOs << zelValue.stringValue();                                                               \
  }                                                                                                       \
  static_assert(true, "")
