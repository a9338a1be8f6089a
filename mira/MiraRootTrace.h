#pragma once
// The trace handle of the routing roots, "Mira::MiraRoot", as a debug handle and a ring-buffer
// handle of the same name; the per-VRF handles are in mira/MiraTrace.h. The getters are forced
// inline, as those of mira/MiraTrace.h.

#include "trace/DebugHandle.h"
#include "trace/DuoTrace.h"
#include "trace/Flitlog.h"

namespace Fanorel::MiraRootTrace {

[[gnu::always_inline]] inline Vorn::DebugHandle *root() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::MiraRoot");
  return h;
}
[[gnu::always_inline]] inline Flitlog::TraceHandle *rootRing() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("Mira::MiraRoot");
  return h;
}

// "True" or "False", as the root's decision traces print them.
inline char const *tf(bool v) noexcept { return v ? "True" : "False"; }

}  // namespace Fanorel::MiraRootTrace
