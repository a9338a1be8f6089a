#include "state/route/Mroute.h"

#include "state/route/MrouteTable.h"

namespace Fanorel {

Mroute::~Mroute() = default;

std::uint32_t Mroute::versionInc() {
  std::uint32_t next = version_ + 1;
  if (next == 0) next = 1;  // 0 means "never computed"
  versionIs(next);
  return version_;
}

void Mroute::fastdropValueIs(std::uint16_t vlan, OifSetPtr set) {
  bool const isNew = !fastdrop_.has(vlan);
  if (fastdrop_.set(vlan, std::move(set)) && isNew) fastdropCountChanged(+1);
}

Mroute::OifSetPtr Mroute::fastdropValueDel(std::uint16_t vlan) {
  if (!fastdrop_.has(vlan)) return nullptr;
  OifSetPtr old = fastdrop_.del(vlan);
  fastdropCountChanged(-1);
  return old;
}

void Mroute::doClearFastdrop() {
  while (!fastdrop_.empty()) fastdropValueDel(fastdrop_.begin()->first);
}

void Mroute::fastdropCountChanged(int delta) const {
  if (!table_) return;
  auto const &c = table_->counters();
  if (delta > 0)
    c->fastdropCountInc(static_cast<std::uint16_t>(delta));
  else
    c->fastdropCountDec(static_cast<std::uint16_t>(-delta));
}

void Mroute::lagFilterIs(std::uint32_t v) {
  if (v == lagFilter_) return;
  if (table_) table_->lagRoutesIs(key_, lagFilter_, v);
  Zel::assignAttr(*this, lagFilter_, v, attrLagFilter_);
}

std::string Mroute::describe() const { return "Mroute " + key_.pretty(); }

}  // namespace Fanorel
