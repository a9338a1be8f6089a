#pragma once
// The ring-buffer trace: one process ring of 65,536 records that overwrites the oldest.
//
//   FLTRACE(fh, 7, "Mark Vlan: %s dirty for VRF: %s", vlanId, vrfName);
//
// A record keeps the format pointer (a string literal) and typed copies of the arguments; the
// text is made only by dump()/lines(). FLTRACE formats replace each "%s" with the next argument
// ("%%" is a percent sign); the number of "%s" must equal the number of arguments, checked at
// compile time. Records written by DUOTRACE keep its {fmt} format and are dumped with {fmt}
// replacement-field rules instead.

#include <fmt/core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "trace/TraceMask.h"
#include "zel/System.h"

namespace Flitlog {

// Integers keep their width class (a VLAN is u16, an event a byte, versions u64; signed values
// are i64); other types with a {fmt} formatter are kept as their text.
using Arg =
    std::variant<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, std::int64_t, double, bool, std::string>;

enum class Style : std::uint8_t { percent, brace };

class TraceHandle : public Vorn::TraceMask {
 public:
  explicit TraceHandle(std::string_view name) : Vorn::TraceMask(name) {}
};

inline constexpr std::size_t capacity = 65536;

// The process-lifetime handle of that name, created on first use.
TraceHandle *handle(std::string_view name);
TraceHandle *defaultHandle();

struct Line {
  Zel::Seconds time;
  std::string handle;
  int level;
  std::string text;
};
// The records held, oldest first, formatted now.
std::vector<Line> lines();
// The same as text: one "<time> <handle>/<level> <text>" line per record.
std::string dump();
std::size_t size();
void clear();

namespace detail {

template <class T>
Arg toArg(T const &v) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return Arg(std::in_place_type<bool>, v);
  } else if constexpr (std::is_same_v<U, char>) {
    return Arg(std::in_place_type<std::string>, 1, v);
  } else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U>) {
    if constexpr (sizeof(U) == 1)
      return Arg(std::in_place_type<std::uint8_t>, v);
    else if constexpr (sizeof(U) == 2)
      return Arg(std::in_place_type<std::uint16_t>, v);
    else if constexpr (sizeof(U) == 4)
      return Arg(std::in_place_type<std::uint32_t>, v);
    else
      return Arg(std::in_place_type<std::uint64_t>, v);
  } else if constexpr (std::is_integral_v<U>) {
    return Arg(std::in_place_type<std::int64_t>, v);
  } else if constexpr (std::is_floating_point_v<U>) {
    return Arg(std::in_place_type<double>, v);
  } else if constexpr (std::is_convertible_v<U const &, std::string_view>) {
    return Arg(std::in_place_type<std::string>, std::string_view(v));
  } else if constexpr (fmt::has_formatter<U, fmt::format_context>::value) {
    return Arg(std::in_place_type<std::string>, fmt::format("{}", v));
  } else if constexpr (std::is_enum_v<U>) {
    return toArg(static_cast<std::underlying_type_t<U>>(v));
  } else {
    static_assert(std::is_same_v<U, void>, "Flitlog: argument type has no ring-buffer form");
    return Arg{};
  }
}

// Where the next record goes: overwrites the oldest once the ring is full; its argument vector
// keeps its capacity, so a full ring writes without allocating for number arguments.
std::vector<Arg> &append(TraceHandle const &h, int level, Style style, std::string_view format);

// Cold and out of line, as Vorn::DebugHandle::write: called only for an enabled level.
template <class... A>
[[gnu::cold, gnu::noinline]] void record(TraceHandle const &h, int level, Style style, std::string_view format,
                                         A const &...args) {
  if constexpr (sizeof...(A) == 0) {
    append(h, level, style, format);
  } else {
    // Converted before the slot is taken: a formatter may itself trace into the ring.
    Arg converted[] = {toArg(args)...};
    std::vector<Arg> &out = append(h, level, style, format);
    for (Arg &a : converted) out.push_back(std::move(a));
  }
}

constexpr std::size_t countPercentS(std::string_view f) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (f[i + 1] == 's') ++n;
    ++i;  // "%%" and any other pair are skipped whole
  }
  return n;
}

template <class... A>
std::integral_constant<std::size_t, sizeof...(A)> argCount(A const &...);

}  // namespace detail
}  // namespace Flitlog

// `format` must be a string literal: the ring keeps only its address.
#define FLTRACE(handle, level, format, ...)                                                                       \
  do {                                                                                                            \
    static_assert(                                                                                                \
        ::Flitlog::detail::countPercentS("" format) == decltype(::Flitlog::detail::argCount(__VA_ARGS__))::value, \
        "FLTRACE: the number of %s differs from the number of arguments");                                        \
    ::Flitlog::TraceHandle const *const fltraceHandle_ = (handle);                                                \
    if (fltraceHandle_->enabled(level)) [[unlikely]]                                                              \
      ::Flitlog::detail::record(*fltraceHandle_, (level), ::Flitlog::Style::percent,                              \
                                "" format __VA_OPT__(, ) __VA_ARGS__);                                            \
  } while (0)
