/*
 * Converts a handle to and from its text form.
 */
#include "chip/RouteHandle.h"

namespace Fanorel {

namespace {
// Shared by reader and writer, so both agree on the type name; the "value" key must match
// likewise.
constexpr std::string_view typeName = "Fanorel::RouteHandle";
}

RouteHandle::RouteHandle(Zel::CharRange &r) {
  Zel::ValueReader rd(r, typeName);
  rd.field("value", value_);
  rd.close();
}

std::string RouteHandle::stringValue() const {
  std::string out;
  Zel::ValueWriter w(out, typeName);
  w.field("value", value_);
  w.close();
  return out;
}

}  // namespace Fanorel
