#pragma once
// The trace handle of the MFIB intake, "Mira::MfibRouteSm", as a debug and a ring-buffer handle.

#include "trace/DebugHandle.h"
#include "trace/DuoTrace.h"
#include "trace/Flitlog.h"

namespace Fanorel::MfibTrace {

inline Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::MfibRouteSm");
  return h;
}
inline Flitlog::TraceHandle *fh() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("Mira::MfibRouteSm");
  return h;
}

}  // namespace Fanorel::MfibTrace
