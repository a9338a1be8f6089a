/*
 * Creates, replaces and counts the route tables of one address family. Tables made here take the
 * collection's own family, while tables handed in pass checkTable before any member changes, so a
 * refused one leaves the collection as it was. The table count and readiness are worked out on
 * each call, with no cached total to keep in step.
 */
#include "state/route/MrouteTableColl.h"

#include <utility>

#include <fmt/format.h>

namespace Fanorel {

MrouteTableColl::MrouteTableColl(Nivo::AddressFamily af) : af_(af), oifSets_(Vorn::make<OifSetTable>()) {}

MrouteTableColl::~MrouteTableColl() = default;

Vorn::Ptr<MrouteTable> MrouteTableColl::vrfMrouteTableIs(L3::VrfName const &vrf) {
  if (auto t = vrfMrouteTable_.get(vrf)) return t;
  auto t = Vorn::make<MrouteTable>(vrf, af_);
  vrfMrouteTable_.set(vrf, t);
  return t;
}

void MrouteTableColl::checkTable(Vorn::Ptr<MrouteTable> const &t, char const *attr) const {
  // Null must be refused first, because the family test dereferences the pointer.
  if (!t) throw Zel::NullArgumentException("Fanorel::MrouteTableColl", attr);
  if (t->af() != af_)
    throw Zel::ArgumentException(
        fmt::format("Fanorel::MrouteTableColl::{}: table {} is of family {}, not {}", attr, t->name(), t->af(), af_));
}

Vorn::Ptr<MrouteTable> MrouteTableColl::vrfMrouteTableIs(Vorn::Ptr<MrouteTable> const &fresh) {
  checkTable(fresh, "vrfMrouteTable");
  vrfMrouteTable_.set(fresh->vrfName(), fresh);
  return fresh;
}

Vorn::Ptr<MrouteTable> MrouteTableColl::l2FloodsetTableIs(Vorn::Ptr<MrouteTable> const &fresh) {
  checkTable(fresh, "l2FloodsetTable");
  if (fresh == l2FloodsetTable_) return fresh;
  // The slot already holds the new table when the notice goes out, so a reader reacting to it
  // finds fresh.
  Vorn::Ptr<MrouteTable> const old = std::exchange(l2FloodsetTable_, fresh);  // released after the notice
  notify(attrL2FloodsetTable_);
  return fresh;
}

Vorn::Ptr<MrouteTable> MrouteTableColl::l2FloodsetTableIs(std::string const &name) {
  return Zel::instantiateChild(
      *this, l2FloodsetTable_, attrL2FloodsetTable_, [&](MrouteTable const &t) { return t.name() == name; },
      [&] { return Vorn::make<MrouteTable>(L3::VrfName(name), af_); });
}

std::uint32_t MrouteTableColl::mrouteTables() const noexcept {
  // Three VRF tables plus a flood-set table give 3 + 1 = 4.
  return static_cast<std::uint32_t>(vrfMrouteTable_.size()) + (l2FloodsetTable_ ? 1u : 0u);
}

bool MrouteTableColl::mroutesInitialized() const noexcept {
  for (auto const &[vrf, table] : vrfMrouteTable_)
    if (!table->mroutesInitialized()) return false;
  return !l2FloodsetTable_ || l2FloodsetTable_->mroutesInitialized();
}

void MrouteTableColl::computeFilteredEdgeOifSetIs(bool v) {
  // The flag is kept in the shared oifSets_, so the comparison and the notice are made by hand
  // here.
  if (oifSets_->computeFilteredEdgeOifSet() == v) return;
  oifSets_->computeFilteredEdgeOifSetIs(v);
  notify(attrComputeFilteredEdgeOifSet_);
}

}  // namespace Fanorel
