#pragma once
// A small printf-style formatter over typed arguments. Only the message's own format is ever
// interpreted; argument texts are copied as they are.
//
// Conversions: %s (any argument as text), %d %ld %u %lu (numbers in decimal), %x (hexadecimal),
// %% (a percent sign). Numbers print their true value whatever the conversion's signedness; a
// text given to a number conversion prints as text. A conversion with no argument left, or one
// not listed, is copied as written; arguments left over are ignored.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Log {

using PrintfArg = std::variant<std::int64_t, std::uint64_t, double, std::string>;

template <class T>
PrintfArg printfArg(T const &v) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return PrintfArg(std::in_place_type<std::int64_t>, v ? 1 : 0);
  } else if constexpr (std::is_same_v<U, char>) {
    return PrintfArg(std::in_place_type<std::string>, 1, v);
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    return PrintfArg(std::in_place_type<std::int64_t>, v);
  } else if constexpr (std::is_integral_v<U>) {
    return PrintfArg(std::in_place_type<std::uint64_t>, v);
  } else if constexpr (std::is_enum_v<U>) {
    return printfArg(static_cast<std::underlying_type_t<U>>(v));
  } else if constexpr (std::is_floating_point_v<U>) {
    return PrintfArg(std::in_place_type<double>, v);
  } else {
    static_assert(std::is_convertible_v<U const &, std::string_view>, "log argument must be a number or a text");
    return PrintfArg(std::in_place_type<std::string>, std::string_view(v));
  }
}

std::string formatPrintf(std::string_view format, std::span<PrintfArg const> args);

template <class... A>
std::string formatPrintfArgs(std::string_view format, A const &...args) {
  if constexpr (sizeof...(A) == 0) {
    return formatPrintf(format, {});
  } else {
    PrintfArg const converted[] = {printfArg(args)...};
    return formatPrintf(format, converted);
  }
}

}  // namespace Log
