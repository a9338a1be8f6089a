/*
 * Implements lookup, insertion and comparison over an ordered map from interface to flag.
 */
#include "mira/IntfList.h"

#include "zel/Assert.h"

namespace Fanorel {

IntfList::IntfList(std::string_view) {
  ZEL_ASSERT_TEXT(false, "\"No String constructor for IntfList - has collection\" == nullptr");
}

// False means either no such member or a member whose flag is false; intfCount() counts both kinds
// of member.
bool IntfList::intf(Nivo::IntfId i) const {
  auto const *v = intf_.find(i);
  return v && *v;
}

bool const &IntfList::intfIs(Nivo::IntfId i, bool flag) {
  if (auto *v = intf_.findMutable(i)) {
    *v = flag;
    return *v;
  }
  intf_.put(i, flag);
  return *intf_.find(i);
}

bool IntfList::isEq(IntfList const &a, IntfList const &b) {
  if (&a == &b) return true;
  if (a.lagIntfId_ != b.lagIntfId_) return false;
  if (&a.intf_ == &b.intf_) return true;
  if (a.intf_.size() != b.intf_.size()) return false;
  // Equal sizes were checked above, so ia cannot run past its end.
  auto ia = a.intf_.begin();
  for (auto ib = b.intf_.begin(); ib != b.intf_.end(); ++ia, ++ib)
    if (ia->first != ib->first || ia->second != ib->second) return false;
  return true;
}

}  // namespace Fanorel
