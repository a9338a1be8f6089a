#pragma once
// The trace handles of PV-set construction: "Mira::Builder" (the port/tunnel director and its
// scratchpad), "Mira::Builder:Route" (the route director), "Mira:Res:Lag" and "Mira:Res:Fixup"
// (the resolvers), and "Mira::MiraRoot" (the candidate filter and the DF port update, which work
// on the root of the family), the last also as a ring-buffer handle; "Mira::Builder::Mcast" and
// "Mira::Builder::GreMcast" (the multicast tunnel port builder, the GRE tunnel builder).

#include "mira/MiraRootTrace.h"
#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"

namespace Fanorel::PvSetTrace {

inline Vorn::DebugHandle *builder() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::Builder");
  return h;
}
inline Vorn::DebugHandle *route() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::Builder:Route");
  return h;
}
inline Vorn::DebugHandle *lag() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira:Res:Lag");
  return h;
}
inline Vorn::DebugHandle *fixup() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira:Res:Fixup");
  return h;
}
inline Vorn::DebugHandle *mcast() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::Builder::Mcast");
  return h;
}
inline Vorn::DebugHandle *greMcast() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::Builder::GreMcast");
  return h;
}
// The root's own handle, shared with the root.
using MiraRootTrace::root;
using MiraRootTrace::rootRing;

}  // namespace Fanorel::PvSetTrace
