#include "state/route/MrouteTable.h"

#include <bit>

namespace Fanorel {

MrouteTable::MrouteTable(L3::VrfName const &vrfName, Nivo::AddressFamily af)
    : Zel::Entity(vrfName.value()), af_(af), counters_(Vorn::make<MrouteTableCounters>()) {}

MrouteTable::~MrouteTable() {
  // Routes held elsewhere outlive the table: they no longer count into it.
  for (auto const &[key, route] : mroute_) route->table_ = nullptr;
}

Vorn::Ptr<Mroute> MrouteTable::mrouteIs(Key const &key) {
  bool created = false;
  return mrouteIs(key, &created);
}

Vorn::Ptr<Mroute> MrouteTable::mrouteIs(Key const &key, bool *created) {
  return mroute_.getOrSetNew(
      key,
      [&] {
        auto r = Vorn::make<Mroute>(key);
        r->table_ = this;
        return r;
      },
      created);
}

Vorn::Ptr<Mroute> MrouteTable::mrouteIsAbsent(Key const &key) {
  auto r = Vorn::make<Mroute>(key);
  r->table_ = this;
  if (mroute_.setNew(key, r)) return r;
  r->table_ = nullptr;  // present after all: the caller gets the route there
  return mroute_.get(key);
}

Vorn::Ptr<Mroute> MrouteTable::mrouteIs(Vorn::Ptr<Mroute> const &fresh) {
  if (!fresh) throw Zel::NullArgumentException("Fanorel::MrouteTable", "mroute");
  if (fresh->table_ == this) return fresh;  // a route of this table is only ever under its own key
  if (fresh->table_) throw Zel::ArgumentException(fresh->describe() + " belongs to another table");
  Key const key = fresh->key();
  Vorn::Ptr<Mroute> const old = mroute_.get(key);
  // The count moves by the difference in one step: one counter notice at most, before the route
  // notice, as for a removal.
  auto const oldDrops = old ? old->fastdropCount() : 0;
  counters_->fastdropCountIs(
      static_cast<std::uint16_t>(counters_->fastdropCount() + fresh->fastdropCount() - oldDrops));
  if (old) {
    lagRoutesIs(key, old->lagFilter(), 0);
    old->table_ = nullptr;
  }
  fresh->table_ = this;
  lagRoutesIs(key, 0, fresh->lagFilter());
  mroute_.set(key, fresh);
  return fresh;
}

Vorn::Ptr<Mroute> MrouteTable::mrouteDel(Key const &key) {
  Vorn::Ptr<Mroute> r = mroute_.get(key);
  if (!r) return r;
  // The route leaves the table, its fastdrops with it, before readers hear of the removal.
  if (auto n = r->fastdropCount()) counters_->fastdropCountDec(static_cast<std::uint16_t>(n));
  lagRoutesIs(key, r->lagFilter(), 0);
  r->table_ = nullptr;
  mroute_.del(key);
  return r;
}

void MrouteTable::mrouteDelAll() {
  while (!mroute_.empty()) {
    Key const key = mroute_.begin()->first;  // a copy: the entry goes before the removal is published
    mrouteDel(key);
  }
}

Vorn::Ptr<BoundaryMroute> MrouteTable::boundaryMrouteIs(Key const &key) {
  if (auto r = boundaryMroute_.get(key)) return r;
  auto r = Vorn::make<BoundaryMroute>(key);
  boundaryMroute_.set(key, r);
  return r;
}

Vorn::Ptr<BoundaryMroute> MrouteTable::boundaryMrouteIs(Vorn::Ptr<BoundaryMroute> const &fresh) {
  Zel::insertRef(
      boundaryMroute_, fresh, [](BoundaryMroute const &b) { return b.key(); }, "Fanorel::MrouteTable",
      "boundaryMroute");
  return fresh;
}

Vorn::Ptr<DirtyInfo> MrouteTable::dirtyInfoIs() {
  if (!dirtyInfo_) {
    dirtyInfo_ = Vorn::make<DirtyInfo>();
    notify(attrDirtyInfo_);
  }
  return dirtyInfo_;
}

Vorn::Ptr<DirtyInfo> MrouteTable::boundaryDirtyInfoIs() {
  if (!boundaryDirtyInfo_) {
    boundaryDirtyInfo_ = Vorn::make<DirtyInfo>();
    notify(attrBoundaryDirtyInfo_);
  }
  return boundaryDirtyInfo_;
}

namespace {

// A filter word kept as the union of its holders' words: each bit is counted and set while its
// count is above zero.
void updateCountedFilter(std::uint64_t &filter, std::array<std::uint32_t, 64> &counts, std::uint64_t newBits,
                         std::uint64_t changedBits) {
  for (std::uint64_t left = changedBits; left != 0; left &= left - 1) {
    unsigned const bit = static_cast<unsigned>(std::countr_zero(left));
    std::uint64_t const mask = std::uint64_t{1} << bit;
    auto &count = counts[bit];
    if (newBits & mask)
      ++count;
    else if (count > 0)
      --count;
    if (count > 0)
      filter |= mask;
    else
      filter &= ~mask;
  }
}

}  // namespace

void MrouteTable::doUpdateVrfMvpnTunnelFilter(std::uint64_t newBits, std::uint64_t changedBits) {
  updateCountedFilter(vrfMvpnTunnelFilter_, vrfMvpnTunnelBitCount_, newBits, changedBits);
}

void MrouteTable::doUpdateVrfVlanFilter(std::uint64_t newBits, std::uint64_t changedBits) {
  updateCountedFilter(vrfVlanFilter_, vrfVlanBitCount_, newBits, changedBits);
}

void MrouteTable::lagRoutesIs(Key const &key, std::uint32_t was, std::uint32_t now) {
  for (std::uint32_t changed = was ^ now; changed != 0; changed &= changed - 1) {
    unsigned const bit = static_cast<unsigned>(__builtin_ctz(changed));
    if (now & (std::uint32_t{1} << bit))
      lagRoutes_[bit].insert(key);
    else
      lagRoutes_[bit].erase(key);
  }
}

MrouteTable::Key const *MrouteTable::lagRouteFrom(std::uint32_t bits, Key const &from, bool inclusive) const {
  Key const *best = nullptr;
  for (; bits != 0; bits &= bits - 1) {
    auto const &routes = lagRoutes_[static_cast<unsigned>(__builtin_ctz(bits))];
    auto const it = inclusive ? routes.lowerBound(from) : routes.upperBound(from);
    if (it != routes.end() && (!best || *it < *best)) best = &*it;
  }
  return best;
}

MrouteTable::Key const *MrouteTable::lagRouteFirst(std::uint32_t bits) const {
  Key const *best = nullptr;
  for (; bits != 0; bits &= bits - 1) {
    auto const &routes = lagRoutes_[static_cast<unsigned>(__builtin_ctz(bits))];
    if (!routes.empty() && (!best || *routes.begin() < *best)) best = &*routes.begin();
  }
  return best;
}

}  // namespace Fanorel
