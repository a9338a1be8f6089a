#pragma once
// Text forms of values.
//
// Every value type has its own text (stringValue(), read back by `T(Zel::CharRange&)` and
// Zel::fromString<T>) and an attribute text, the form it takes inside the generic form of an
// enclosing value:
//   Value('Full::Type', ** {'a': <text>, 'b': <text>})
// Attribute texts: booleans True/False, numbers in decimal, enumerations by name, strings and
// string-like values (names, addresses) in single quotes, nested values in their own form, shared
// references as the referenced value or None.
//
// A type takes part by declaring `using ZelTextForm = void;` with a stringValue() member and a
// `T(Zel::CharRange&)` constructor; `static constexpr bool zelQuotedText = true;` quotes it inside
// generic forms. Such types get the {fmt} formatter below. Other types specialise Zel::TextForm.

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "vorn/Ptr.h"
#include "zel/Exception.h"

namespace Zel {

// A read cursor over text. Parsers advance it past what they read.
class CharRange {
 public:
  explicit CharRange(std::string_view text) noexcept
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}
  explicit CharRange(char const *text) noexcept : CharRange(std::string_view(text)) {}
  // The range does not own its text: no temporaries.
  explicit CharRange(std::string &&) = delete;

  bool atEnd() const noexcept { return pos_ == end_; }
  std::size_t offset() const noexcept { return static_cast<std::size_t>(pos_ - begin_); }
  std::string_view rest() const noexcept { return {pos_, static_cast<std::size_t>(end_ - pos_)}; }
  char peek() const noexcept { return atEnd() ? '\0' : *pos_; }
  void advance(std::size_t n = 1) noexcept { pos_ += n < rest().size() ? n : rest().size(); }
  // Back to an earlier offset (a failed attempt).
  void resetTo(std::size_t offset) noexcept { pos_ = begin_ + offset; }

  void skipSpace() noexcept;
  // Advances past `literal` when the text continues with it exactly.
  bool consume(std::string_view literal) noexcept;
  // Reads `literal`, where each space stands for any amount of white space (none included);
  // otherwise throws Zel::ParseException.
  void expect(std::string_view literal);

  template <class Pred>
  std::string_view takeWhile(Pred pred) noexcept {
    char const *start = pos_;
    while (pos_ != end_ && pred(*pos_)) ++pos_;
    return {start, static_cast<std::size_t>(pos_ - start)};
  }
  std::string_view takeRest() noexcept {
    std::string_view r = rest();
    pos_ = end_;
    return r;
  }
  // [A-Za-z0-9_]*
  std::string_view readIdentifier() noexcept;
  // A single-quoted string; a backslash takes the next character literally.
  std::string readQuoted();
  // A decimal integer ('-' only for signed types). No digits: ParseException; too large:
  // RangeException.
  // clang-format off
  template <class T>
    requires std::is_integral_v<T>
  T readInteger();
  // clang-format on
  double readDouble();

  [[noreturn]] void fail(std::string_view what) const;

 private:
  char const *begin_;
  char const *pos_;
  char const *end_;
};

// clang-format off
template <class T>
  requires std::is_integral_v<T>
T CharRange::readInteger() {
  // clang-format on
  std::size_t const start = offset();
  std::string_view digits = takeWhile([](char c) { return (c >= '0' && c <= '9') || c == '-'; });
  T v{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range) throw RangeException(fmt::format("{} is out of range", digits));
  if (ec != std::errc{} || end != digits.data() + digits.size()) {
    resetTo(start);
    fail("a decimal number");
  }
  return v;
}

// Appends `s` in single quotes, escaping quotes and backslashes.
void appendQuoted(std::string &out, std::string_view s);

// Name lists of the declaration macros: "a, b, c" -> {"a", "b", "c"}.
constexpr bool isListSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n'; }
constexpr std::string_view trimName(std::string_view s) noexcept {
  while (!s.empty() && isListSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isListSpace(s.back())) s.remove_suffix(1);
  return s;
}
constexpr std::size_t countNames(std::string_view list) noexcept {
  if (trimName(list).empty()) return 0;
  std::size_t n = 1;
  for (char c : list) n += c == ',';
  return n;
}
template <std::size_t N>
constexpr std::array<std::string_view, N> splitNames(std::string_view list) noexcept {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t comma = list.find(',');
    names[i] = trimName(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return names;
}

template <class T>
concept TextValue = requires(T const &v) {
  typename T::ZelTextForm;
  { v.stringValue() } -> std::convertible_to<std::string>;
};
template <class T>
concept QuotedTextValue = TextValue<T> && requires {
  requires T::zelQuotedText;
};
template <class T>
struct IsVornPtr : std::false_type {};
template <class T>
struct IsVornPtr<Vorn::Ptr<T>> : std::true_type {};

// Enumerations declared with ZEL_ENUM (zel/Enum.h).
template <class T>
concept NamedEnum = std::is_enum_v<T> && requires(T v) {
  zelEnumInfo(v);
};

template <class T>
T fromString(std::string_view text);
template <class T>
void writeAttrText(std::string &out, T const &v);

// The text forms of T. Specialise for types that cannot declare the members themselves.
template <class T>
struct TextForm {
  // The attribute text, appended to `out`.
  static void write(std::string &out, T const &v) {
    if constexpr (std::is_same_v<T, bool>) {
      out += v ? "True" : "False";
    } else if constexpr (std::is_integral_v<T>) {
      out += fmt::format_int(v).str();
    } else if constexpr (std::is_floating_point_v<T>) {
      out += fmt::format("{}", v);
    } else if constexpr (std::is_convertible_v<T const &, std::string_view>) {
      appendQuoted(out, std::string_view(v));
    } else if constexpr (NamedEnum<T>) {
      out += stringValue(v);
    } else if constexpr (QuotedTextValue<T>) {
      appendQuoted(out, v.stringValue());
    } else if constexpr (TextValue<T>) {
      out += v.stringValue();
    } else if constexpr (IsVornPtr<T>::value) {
      // A shared reference: the referenced value's text, or None.
      if (v)
        writeAttrText(out, *v);
      else
        out += "None";
    } else {
      static_assert(sizeof(T) == 0, "type has no text form");
    }
  }

  // Reads the attribute text.
  static T read(CharRange &r) {
    if constexpr (std::is_same_v<T, bool>) {
      if (r.consume("True")) return true;
      if (r.consume("False")) return false;
      r.fail("True or False");
    } else if constexpr (std::is_integral_v<T>) {
      return r.template readInteger<T>();
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(r.readDouble());
    } else if constexpr (std::is_same_v<T, std::string>) {
      return r.readQuoted();
    } else if constexpr (NamedEnum<T>) {
      return readOwn(r);
    } else if constexpr (QuotedTextValue<T>) {
      return fromString<T>(r.readQuoted());
    } else if constexpr (TextValue<T>) {
      return T(r);
    } else if constexpr (IsVornPtr<T>::value) {
      // A new object from the referenced value's text.
      if (r.consume("None")) return T();
      using U = std::remove_const_t<typename T::element_type>;
      return T(new U(r));
    } else {
      static_assert(sizeof(T) == 0, "type has no text form");
    }
  }

  // Reads the type's own text (what stringValue() writes).
  static T readOwn(CharRange &r) {
    if constexpr (std::is_same_v<T, std::string>) {
      return std::string(r.takeRest());
    } else if constexpr (NamedEnum<T>) {
      T v{};
      if (!sequenceToValue(r, &v)) {
        std::size_t const at = r.offset();
        std::string_view const name = r.readIdentifier();
        r.resetTo(at);
        throw RangeException(
            fmt::format("{}: invalid value {}", decltype(zelEnumInfo(v))::typeName, name.empty() ? r.rest() : name));
      }
      return v;
    } else if constexpr (TextValue<T>) {
      return T(r);
    } else {
      return read(r);
    }
  }

  // The type's own text.
  static std::string own(T const &v) {
    if constexpr (std::is_same_v<T, std::string>) {
      return v;
    } else if constexpr (NamedEnum<T>) {
      return stringValue(v);
    } else if constexpr (TextValue<T>) {
      return v.stringValue();
    } else {
      std::string out;
      write(out, v);
      return out;
    }
  }
};

template <class T>
void writeAttrText(std::string &out, T const &v) {
  TextForm<T>::write(out, v);
}
template <class T>
T readAttrText(CharRange &r) {
  return TextForm<T>::read(r);
}
template <class T>
std::string toString(T const &v) {
  return TextForm<T>::own(v);
}

// Parses the whole of `text` as T's own text: trailing text is a ParseException.
template <class T>
T fromString(std::string_view text) {
  CharRange r(text);
  T v = TextForm<T>::readOwn(r);
  if (!r.atEnd()) r.fail("the end of the text");
  return v;
}

// Writes the generic form: Value('Full::Type', ** {'a': <text>, 'b': <text>})
class ValueWriter {
 public:
  ValueWriter(std::string &out, std::string_view typeName);
  template <class F>
  void field(std::string_view name, F const &v) {
    fieldName(name);
    writeAttrText(out_, v);
  }
  void close() { out_ += "})"; }

 private:
  void fieldName(std::string_view name);
  std::string &out_;
  bool first_ = true;
};

// Reads the generic form, attributes in declaration order. A value that does not parse raises
// Zel::DeserializationException naming the attribute; bad punctuation or names raise
// Zel::ParseException.
class ValueReader {
 public:
  ValueReader(CharRange &r, std::string_view typeName);
  template <class F>
  void field(std::string_view name, F &v) {
    fieldName(name);
    try {
      v = readAttrText<F>(r_);
    } catch (RangeException const &) {
      throw DeserializationException(std::string(name));
    } catch (ParseException const &) {
      throw DeserializationException(std::string(name));
    }
  }
  void close() { r_.expect(" } )"); }

 private:
  void fieldName(std::string_view name);
  CharRange &r_;
  bool first_ = true;
};

// {fmt} output of text values: their own text, with the standard string format options.
template <class T>
struct TextFormatter {
  constexpr auto parse(fmt::format_parse_context &ctx) { return inner_.parse(ctx); }
  template <class Ctx>
  auto format(T const &v, Ctx &ctx) const {
    std::string const s = toString(v);
    return inner_.format(std::string_view(s), ctx);
  }

 private:
  fmt::formatter<std::string_view> inner_;
};

}  // namespace Zel

template <Zel::TextValue T>
struct fmt::formatter<T> : Zel::TextFormatter<T> {};
