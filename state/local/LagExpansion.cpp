/*
 * Creates LAG entries on demand: repeated lagIs calls for one LAG return the same entry, its
 * members untouched.
 */
#include "state/local/LagExpansion.h"

#include <fmt/format.h>

namespace Fanorel {

std::string MemberState::describe() const { return fmt::format("Fanorel::MemberState {}", lagIntf_); }

Vorn::Ptr<MemberState> LagExpansion::lagIs(Nivo::IntfId lagIntf) {
  if (auto present = lag_.get(lagIntf)) return present;
  auto entry = Vorn::make<MemberState>(lagIntf);
  lag_.set(lagIntf, entry);
  return entry;
}

}  // namespace Fanorel
