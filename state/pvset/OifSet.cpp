/*
 * Derives, on first request, a set's copy without non-designated-forwarder members and caches it
 * for later calls.
 */
#include "state/pvset/OifSet.h"

#include <algorithm>

namespace Fanorel {

Vorn::PtrConst<OifSet> OifSet::getFilteredEdgeOifSet() const {
  if (!inTable() || !table_->computeFilteredEdgeOifSet()) return nullptr;
  auto const &members = value().members();
  if (std::none_of(members.begin(), members.end(), [](PortVlan const &pv) { return pv.isNonDf(); })) return nullptr;
  if (!filtered_) {
    // If every member is marked, the result is a set without members, not null.
    PortVlanSet edge = value();
    for (auto it = edge.begin(); it != edge.end();) it = it->isNonDf() ? edge.portVlanDel(it) : std::next(it);
    filtered_ = table_->oifSet(edge);
  }
  return filtered_;
}

}  // namespace Fanorel
