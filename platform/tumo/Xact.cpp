/*
 * Holds a transaction's result and status version and publishes each only when its value changes.
 * The setters store before they notify, so a handler reads the new value.
 */
#include "tumo/Xact.h"

#include "zel/Exception.h"

namespace Tumo {

char const *xactResultName(XactResult r) {
  switch (r) {
    case XactResult::pending: return "pending";
    case XactResult::success: return "success";
    case XactResult::failure: return "failure";
  }
  return "invalid";
}

std::ostream &operator<<(std::ostream &os, XactResult r) { return os << xactResultName(r); }

void Xact::resultIs(XactResult r) {
  // A cast can put any byte, such as 3, into this enum, so the range is checked before the store.
  if (r != XactResult::pending && r != XactResult::success && r != XactResult::failure)
    throw Zel::RangeException(fmt::format("Tumo::XactResult: invalid value {}", static_cast<unsigned>(r)));
  // Any other valid change passes, even from success back to pending.
  if (r == result_) return;
  result_ = r;
  notify(attrResult_);
}

void Xact::statusVersionIs(std::uint32_t v) {
  if (v == statusVersion_) return;
  statusVersion_ = v;
  notify(attrStatusVersion_);
}

std::string Xact::text() const { return fmt::format("Xact({}, {})", id_, xactResultName(result_)); }

std::ostream &operator<<(std::ostream &os, Xact const &x) { return os << x.text(); }

}  // namespace Tumo
