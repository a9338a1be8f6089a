#pragma once
// One-byte flag sets with named flags; flag i is bit i. Declare, at namespace or class scope:
//
//   ZEL_FLAG_SET(HwFlags, "Fanorel::EthGroup::HwFlags", noMacTable, noIntfs);
//
// This gives, per flag, a getter `noMacTable()`, a setter `noMacTableIs(bool)` and a constant
// `noMacTable_` (the set with only that flag); value() (the raw byte); explicit operator bool
// (any bit set); the empty default; `HwFlags(raw)`, which accepts 0 up to the largest raw value
// and otherwise throws Zel::RangeException("<Full::Type>::value > <max> not allowed"); ==, <=>,
// hash(seed), and the text form
//   Value('Fanorel::EthGroup::HwFlags', ** {'noMacTable': True, 'noIntfs': False})
// with operator<<, an {fmt} formatter and `HwFlags(Zel::CharRange&)`. A set of a single flag
// prints and reads the bare boolean of that flag.
//
// The constants are of the set's base type `HwFlagsZelBits` (an aggregate, so they stay constant
// expressions inside a class scope); it converts implicitly to the set and has the same getters.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "zel/Hash.h"
#include "zel/Preprocessor.h"
#include "zel/TextForm.h"

namespace Zel {

// Checks a raw byte against the largest raw value of a flag set.
std::uint8_t checkedFlagByte(unsigned raw, unsigned maxValue, std::string_view typeName);

template <class F>
std::string flagSetText(F const &f) {
  std::string out;
  if constexpr (F::zelFlagNames.size() == 1) {
    writeAttrText(out, f.value() != 0);
  } else {
    ValueWriter w(out, F::zelTypeName);
    for (std::size_t i = 0; i < F::zelFlagNames.size(); ++i) w.field(F::zelFlagNames[i], ((f.value() >> i) & 1u) != 0);
    w.close();
  }
  return out;
}

template <class F>
std::uint8_t readFlagSet(CharRange &r) {
  unsigned raw = 0;
  if constexpr (F::zelFlagNames.size() == 1) {
    raw = readAttrText<bool>(r) ? 1u : 0u;
  } else {
    ValueReader rd(r, F::zelTypeName);
    for (std::size_t i = 0; i < F::zelFlagNames.size(); ++i) {
      bool on = false;
      rd.field(F::zelFlagNames[i], on);
      if (on) raw |= 1u << i;
    }
    rd.close();
  }
  return static_cast<std::uint8_t>(raw);
}

}  // namespace Zel

#define ZEL_FLAG_SET_ACCESSORS_(i, flag)                                                             \
  constexpr bool flag() const noexcept { return ((zelRaw_ >> (i)) & 1u) != 0; }                      \
  constexpr void flag##Is(bool zelOn) noexcept {                                                     \
    zelRaw_ = static_cast<std::uint8_t>(zelOn ? (zelRaw_ | (1u << (i))) : (zelRaw_ & ~(1u << (i)))); \
  }
#define ZEL_FLAG_SET_CONSTANT_(i, flag) static constexpr ZelBits flag##_{static_cast<std::uint8_t>(1u << (i))};

#define ZEL_FLAG_SET(Name, FullName, ...)                                                              \
  struct Name##ZelBits {                                                                               \
    std::uint8_t zelRaw_ = 0;                                                                          \
    constexpr std::uint8_t value() const noexcept { return zelRaw_; }                                  \
    constexpr explicit operator bool() const noexcept { return zelRaw_ != 0; }                         \
    constexpr bool operator==(Name##ZelBits const &) const noexcept = default;                         \
    constexpr auto operator<=>(Name##ZelBits const &) const noexcept = default;                        \
    ZEL_PP_EACH_I(ZEL_FLAG_SET_ACCESSORS_, __VA_ARGS__)                                                \
  };                                                                                                   \
  class Name : public Name##ZelBits {                                                                  \
   public:                                                                                             \
    using ZelTextForm = void;                                                                          \
    using ZelBits = Name##ZelBits;                                                                     \
    static constexpr std::string_view zelTypeName = FullName;                                          \
    static constexpr auto zelFlagNames = ::Zel::splitNames<ZEL_PP_NARG(__VA_ARGS__)>(#__VA_ARGS__);    \
    static constexpr unsigned maxValue = (1u << ZEL_PP_NARG(__VA_ARGS__)) - 1;                         \
    ZEL_PP_EACH_I(ZEL_FLAG_SET_CONSTANT_, __VA_ARGS__)                                                 \
    constexpr Name() noexcept = default;                                                               \
    constexpr Name(ZelBits zelBits) noexcept : ZelBits(zelBits) {}                                     \
    explicit Name(unsigned zelRaw) : ZelBits{::Zel::checkedFlagByte(zelRaw, maxValue, zelTypeName)} {} \
    explicit Name(::Zel::CharRange &zelRange) : ZelBits{::Zel::readFlagSet<Name>(zelRange)} {}         \
    std::string stringValue() const { return ::Zel::flagSetText(*this); }                              \
    void zelHashMix(::Zel::Hash &zelHash) const noexcept { zelHash.hashMix(zelRaw_); }                 \
    std::uint32_t hash(std::uint32_t zelSeed = ::Zel::Hash::defaultSeed) const noexcept {              \
      ::Zel::Hash zelHash(zelSeed);                                                                    \
      zelHashMix(zelHash);                                                                             \
      return zelHash.result();                                                                         \
    }                                                                                                  \
    friend std::ostream &operator<<(std::ostream &zelOs, Name const &zelValue) {                       \
      return zelOs << zelValue.stringValue();                                                          \
    }                                                                                                  \
  }
