#pragma once
// Zel::BoundedString<N>: a string of at most N bytes. A longer one is refused with
// Zel::RangeException("Zel::String::bytes > maxLength() not allowed"); a refused assignment
// keeps the old value. The empty string is valid. Quoted inside generic text forms.

#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "zel/Exception.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Zel {

[[noreturn]] void boundedStringTooLong();

template <std::size_t N>
class BoundedString {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;

  static constexpr std::size_t maxLength() noexcept { return N; }

  BoundedString() = default;
  BoundedString(std::string s) : s_(checked(std::move(s))) {}
  BoundedString(std::string_view s) : BoundedString(std::string(s)) {}
  BoundedString(char const *s) : BoundedString(std::string(s)) {}
  // The own text is the whole rest of the range.
  explicit BoundedString(CharRange &r) : BoundedString(std::string(r.takeRest())) {}

  BoundedString &operator=(std::string s) {
    s_ = checked(std::move(s));
    return *this;
  }

  std::string const &value() const noexcept { return s_; }
  std::string const &stringValue() const noexcept { return s_; }
  operator std::string_view() const noexcept { return s_; }
  std::size_t size() const noexcept { return s_.size(); }
  bool empty() const noexcept { return s_.empty(); }

  bool operator==(BoundedString const &o) const noexcept { return s_ == o.s_; }
  std::strong_ordering operator<=>(BoundedString const &o) const noexcept { return s_ <=> o.s_; }

  void zelHashMix(Hash &h) const noexcept { h.hashMix(std::string_view(s_)); }
  std::uint32_t hash(std::uint32_t seed = Hash::defaultSeed) const noexcept {
    Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, BoundedString const &s) { return os << s.s_; }

 private:
  static std::string checked(std::string s) {
    if (s.size() > N) boundedStringTooLong();
    return s;
  }
  std::string s_;
};

}  // namespace Zel
