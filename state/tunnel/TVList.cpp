/*
 * Builds the readable text of the list; an empty list gives "[ ]".
 */
#include "state/tunnel/TVList.h"

#include <fmt/format.h>

namespace Fanorel {

std::string TVList::pretty() const {
  std::string out = "[";
  for (auto const &[id, version] : entries_) out += fmt::format(" {}:{}", id.stringValue(), version);
  return out + " ]";
}

}  // namespace Fanorel
