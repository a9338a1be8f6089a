#include "state/route/Mroute.h"

#include "state/route/MrouteTable.h"

namespace Fanorel {

Mroute::~Mroute() = default;

PortVlanSet const &Mroute::emptyPvSet() noexcept {
  static PortVlanSet const empty;
  return empty;
}

void Mroute::boxedIs(std::unique_ptr<PortVlanSet> &box, PortVlanSet const &v, Zel::AttrId attr) {
  if (box ? *box == v : v == emptyPvSet()) return;
  if (box)
    *box = v;
  else
    box = std::make_unique<PortVlanSet>(v);
  notify(attr);
}

void Mroute::veskIs(Vesk::Multicast::Fib::Route VeskValues::*which, Vesk::Multicast::Fib::Route const &v,
                    Zel::AttrId attr) {
  if (vesk_) {
    if (vesk_.get()->*which == v) return;
    vesk_.get()->*which = v;
  } else {
    if (v == Vesk::Multicast::Fib::blankRoute()) return;
    // The new box holds the written value from the start: no blank one built to be overwritten. One
    // new-expression per branch: over a conditional of two, an optimised sanitizer build shares one
    // cleanup between them and warns of the pointer of the branch not taken.
    if (which == &VeskValues::current)
      vesk_.reset(new VeskValues{v, {}});
    else
      vesk_.reset(new VeskValues{{}, v});
  }
  notify(attr);
}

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
