#pragma once
// The trace handles of the boundary fastdrop machines, "Mroute::BoundaryFastdrop" (the debug trace
// and its ring buffer), and of the boundary machine selection, "Mroute::Boundary".

#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"

namespace Fanorel::BoundaryFastdrop::Trace {

inline Vorn::DebugHandle *debug() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mroute::BoundaryFastdrop");
  return h;
}

inline Flitlog::TraceHandle *ring() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("Mroute::BoundaryFastdrop");
  return h;
}

inline Vorn::DebugHandle *selection() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mroute::Boundary");
  return h;
}

}  // namespace Fanorel::BoundaryFastdrop::Trace
