#pragma once
// The dual trace: one call writes the debug trace and the ring buffer at the same level.
//
//   DUOTRACE(th, fh, 7, "Mark Vlan: {} dirty for VRF: {}", vlan, vrf);
//
// The format is a {fmt} format, checked at compile time. Each side is written only when its own
// handle has the level; the arguments are evaluated once, and not at all when both are off. The
// ring keeps the same format pointer and typed copies and formats them with {fmt} when dumped.

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"

namespace Flitlog::detail {

// Cold and out of line, as DebugHandle::write.
template <class... T>
[[gnu::cold, gnu::noinline]] void duo(Vorn::DebugHandle const &h, TraceHandle const &fh, int level,
                                      char const *function, int line, char const *prettyFunction,
                                      fmt::format_string<T...> f, T &&...args) {
  if (h.enabled(level)) h.emit(level, function, line, prettyFunction, fmt::vformat(f, fmt::make_format_args(args...)));
  if (fh.enabled(level)) {
    fmt::string_view const fs = f;
    record(fh, level, Style::brace, std::string_view(fs.data(), fs.size()), args...);
  }
}

}  // namespace Flitlog::detail

// `format` must be a string literal: the ring keeps only its address.
#define DUOTRACE(handle, flHandle, level, format, ...)                                                     \
  do {                                                                                                     \
    ::Vorn::DebugHandle const *const duoHandle_ = (handle);                                                \
    ::Flitlog::TraceHandle const *const duoFlHandle_ = (flHandle);                                         \
    if (duoHandle_->enabled(level) | duoFlHandle_->enabled(level)) [[unlikely]]                            \
      ::Flitlog::detail::duo(*duoHandle_, *duoFlHandle_, (level), __func__, __LINE__, __PRETTY_FUNCTION__, \
                             "" format __VA_OPT__(, ) __VA_ARGS__);                                        \
  } while (0)
