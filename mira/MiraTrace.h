#pragma once
// The trace handles of the per-VRF route state: "Mira::MrouteTableReview" (reviews and marks) and
// "Mira" (everything else), each as a debug handle and a ring-buffer handle of the same name.
// The getters are forced inline: every trace of a route computation asks for its handle, and a
// call per trace costs more than the guard test of the handle's first use.

#include "trace/DebugHandle.h"
#include "trace/DuoTrace.h"
#include "trace/Flitlog.h"

namespace Fanorel::MiraTrace {

[[gnu::always_inline]] inline Vorn::DebugHandle *review() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::MrouteTableReview");
  return h;
}
[[gnu::always_inline]] inline Flitlog::TraceHandle *reviewRing() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("Mira::MrouteTableReview");
  return h;
}
[[gnu::always_inline]] inline Vorn::DebugHandle *mira() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira");
  return h;
}
[[gnu::always_inline]] inline Flitlog::TraceHandle *miraRing() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("Mira");
  return h;
}

}  // namespace Fanorel::MiraTrace
