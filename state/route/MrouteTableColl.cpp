#include "state/route/MrouteTableColl.h"

namespace Fanorel {

MrouteTableColl::MrouteTableColl(Nivo::AddressFamily af) : af_(af), oifSets_(Vorn::make<OifSetTable>()) {}

MrouteTableColl::~MrouteTableColl() = default;

Vorn::Ptr<MrouteTable> MrouteTableColl::vrfMrouteTableIs(L3::VrfName const &vrf) {
  if (auto t = vrfMrouteTable_.get(vrf)) return t;
  auto t = Vorn::make<MrouteTable>(vrf, af_);
  vrfMrouteTable_.set(vrf, t);
  return t;
}

Vorn::Ptr<MrouteTable> MrouteTableColl::l2FloodsetTableIs(std::string const &name) {
  return Zel::instantiateChild(
      *this, l2FloodsetTable_, attrL2FloodsetTable_, [&](MrouteTable const &t) { return t.name() == name; },
      [&] { return Vorn::make<MrouteTable>(L3::VrfName(name), af_); });
}

std::uint32_t MrouteTableColl::mrouteTables() const noexcept {
  return static_cast<std::uint32_t>(vrfMrouteTable_.size()) + (l2FloodsetTable_ ? 1u : 0u);
}

bool MrouteTableColl::mroutesInitialized() const noexcept {
  for (auto const &[vrf, table] : vrfMrouteTable_)
    if (!table->mroutesInitialized()) return false;
  return !l2FloodsetTable_ || l2FloodsetTable_->mroutesInitialized();
}

void MrouteTableColl::computeFilteredEdgeOifSetIs(bool v) {
  if (oifSets_->computeFilteredEdgeOifSet() == v) return;
  oifSets_->computeFilteredEdgeOifSetIs(v);
  notify(attrComputeFilteredEdgeOifSet_);
}

}  // namespace Fanorel
