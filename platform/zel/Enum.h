/*
 * Converts one-byte enumerations to text and back by linear search through two parallel arrays,
 * values and names, which ZEL_ENUM builds at compile time from one argument list. The templates
 * reach those arrays through the return type of zelEnumInfo, found by argument-dependent lookup,
 * so the macro must stand in the namespace that encloses the enumeration. A failed search ends in
 * an exception, a false result or the bare number, depending on the entry point.
 */
#pragma once
// Named one-byte enumerations. Declare the enumeration, then list its names at namespace scope:
//
//   enum class ProgrammingStatus : std::uint8_t { notPresent = 0, notProgrammed = 1 };
//   ZEL_ENUM(ProgrammingStatus, "Fanorel::ProgrammingStatus", notPresent, notProgrammed);
//
// This gives ProgrammingStatusInstance(unsigned) and ProgrammingStatusInstance(name), which throw
// Zel::RangeException("<Type>: invalid value <x>") for an unlisted number or name;
// stringValue(v), the name (an unlisted number prints as the number); sequenceToValue(range, &v),
// which reads a name at the cursor and returns false, reading nothing, when none matches;
// operator<< and an {fmt} formatter. The listed names are the text forms.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "zel/Exception.h"
#include "zel/TextForm.h"

namespace Zel {

// The call is never evaluated; only its return type, the info struct made by the macro, is used.
template <NamedEnum E>
using EnumInfo = decltype(zelEnumInfo(E{}));

template <NamedEnum E>
constexpr std::string_view enumName(E v, std::string_view none = {}) noexcept {
  // Index i means the same enumerator in both arrays. If two enumerators share a value, the one
  // listed first gives the name.
  auto const &values = EnumInfo<E>::values;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == v) return EnumInfo<E>::names[i];
  return none;
}

template <NamedEnum E>
std::string enumText(E v) {
  std::string_view const n = enumName(v);
  // An empty name marks an unlisted value: with 0 and 1 listed, 7 comes out as "7".
  if (!n.empty()) return std::string(n);
  return std::to_string(static_cast<unsigned>(v));
}

template <NamedEnum E>
E enumInstance(unsigned v) {
  // Compares as unsigned instead of narrowing v to the enumeration, so 256 is rejected and not
  // taken for 0.
  for (E e : EnumInfo<E>::values)
    if (static_cast<unsigned>(e) == v) return e;
  throw RangeException(fmt::format("{}: invalid value {}", EnumInfo<E>::typeName, v));
}

// Writes *out only on a match; on false the caller's value is untouched.
template <NamedEnum E>
bool enumFromName(std::string_view name, E *out) noexcept {
  auto const &names = EnumInfo<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      *out = EnumInfo<E>::values[i];
      return true;
    }
  }
  return false;
}

template <NamedEnum E>
E enumInstance(std::string_view name) {
  E v{};
  if (!enumFromName(name, &v)) throw RangeException(fmt::format("{}: invalid value {}", EnumInfo<E>::typeName, name));
  return v;
}

template <NamedEnum E>
bool enumSequenceToValue(CharRange &r, E *out) {
  // Reading the identifier moves the cursor before the name is known to match, so the start is
  // kept for putting it back.
  std::size_t const at = r.offset();
  if (enumFromName(r.readIdentifier(), out)) return true;
  r.resetTo(at);
  return false;
}

// Hands the format specification to the string formatter, so width and alignment apply to the name
// as they do to a string.
template <class E>
struct EnumFormatter {
  constexpr auto parse(fmt::format_parse_context &ctx) { return inner_.parse(ctx); }
  template <class Ctx>
  auto format(E v, Ctx &ctx) const {
    // The string needs a name here: the view passed on points into it and must stay valid until
    // formatting ends.
    std::string const s = enumText(v);
    return inner_.format(std::string_view(s), ctx);
  }

 private:
  fmt::formatter<std::string_view> inner_;
};

}  // namespace Zel

template <Zel::NamedEnum E>
struct fmt::formatter<E> : Zel::EnumFormatter<E> {};

// The argument list is used twice: as enumerators, which "using enum" lets stand unqualified, and
// as text to be counted and split into names. It must therefore hold plain enumerator names,
// without initializers. The closing static_assert takes the semicolon written after the macro
// call.
#define ZEL_ENUM(Type, FullName, ...)                                                                                \
  struct Type##ZelEnumInfo {                                                                                         \
    static constexpr std::string_view typeName = FullName;                                                           \
    static constexpr std::size_t count = ::Zel::countNames(#__VA_ARGS__);                                            \
    static constexpr std::array<Type, count> values = [] {                                                           \
      using enum Type;                                                                                               \
      return std::array<Type, count>{__VA_ARGS__};                                                                   \
    }();                                                                                                             \
    static constexpr auto names = ::Zel::splitNames<count>(#__VA_ARGS__);                                            \
    static_assert(sizeof(Type) == 1, #Type " must be a one-byte enumeration");                                       \
  };                                                                                                                 \
  constexpr Type##ZelEnumInfo zelEnumInfo(Type) noexcept { return {}; }                                              \
  inline Type Type##Instance(unsigned zelValue) { return ::Zel::enumInstance<Type>(zelValue); }                      \
  inline Type Type##Instance(std::string_view zelName) { return ::Zel::enumInstance<Type>(zelName); }                \
  inline std::string stringValue(Type zelValue) { return ::Zel::enumText(zelValue); }                                \
  inline bool sequenceToValue(::Zel::CharRange &zelRange, Type *zelValue) {                                          \
    return ::Zel::enumSequenceToValue(zelRange, zelValue);                                                           \
  }                                                                                                                  \
  inline std::ostream &operator<<(std::ostream &zelOs, Type zelValue) { return zelOs << ::Zel::enumText(zelValue); } \
  static_assert(true, "")
