/*
 * Edits a route's interface list, combines two routes in one merge pass and resolves a list to
 * interfaces through the status's index table. The binary search and the merge both depend on
 * ascending OIF indexes without duplicates, so code that fills the list directly must keep that
 * order. Resolution reads the table one step at a time and ends at the first corrupt read.
 */
#include "pkg/routing/VeskMfib.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Vesk::Multicast::Fib::Status);

namespace Vesk::Multicast::Fib {

namespace {
// Gives the first entry whose index is not below the one sought, which is also the insertion
// point. Callers must still compare the index: in a list of 3 and 7, a search for 5 lands on 7.
template <class V>
auto findIntf(V &v, OifIndex index) {
  return std::lower_bound(v.begin(), v.end(), index, [](RouteIntf const &e, OifIndex i) { return e.oifIndex < i; });
}
}  // namespace

std::uint8_t Route::intfFlags(OifIndex index) const noexcept {
  auto it = findIntf(intfs, index);
  return it != intfs.end() && it->oifIndex == index ? it->flags : 0;
}

void Route::intfFlagsIs(OifIndex index, std::uint8_t flags) {
  auto it = findIntf(intfs, index);
  bool const present = it != intfs.end() && it->oifIndex == index;
  // An entry with zero flags would read like an absent one, yet make otherwise equal routes differ
  // under ==.
  if (!flags) {
    if (present) intfs.erase(it);
    return;
  }
  if (present)
    it->flags = flags;
  else
    intfs.insert(it, RouteIntf{index, flags});
}

void Route::oifIs(OifIndex index, bool forward) {
  std::uint8_t const f = intfFlags(index);
  // The other flag bits survive. Clearing forward when it is the only bit set yields 0, which
  // removes the entry.
  intfFlagsIs(index, forward ? f | Routing::Multicast::Fib::IntfFlag::forward
                             : f & ~Routing::Multicast::Fib::IntfFlag::forward);
}

namespace {
// Every field of a but its interface list, into out.
void fieldsOf(Route &out, Route const &a) {
  out.key = a.key;
  out.iif = a.iif;
  out.iifFrr = a.iifFrr;
  out.notify = a.notify;
  out.staticFastdrop = a.staticFastdrop;
  out.notifyProgrammable = a.notifyProgrammable;
  out.programmable = a.programmable;
  out.routeFlags = a.routeFlags;
  out.wildcard = a.wildcard;
  out.routePriority = a.routePriority;
  out.rpaId = a.rpaId;
}

// Merges the two ascending lists index by index into r; op gives the flags of an index from the
// flags each side holds (0 when absent) and a result of 0 drops the index.
template <class Op>
void combineInto(Route &r, Route const &a, Route const &b, Op op) {
  fieldsOf(r, a);
  r.intfs.clear();
  // An estimate, not a bound: ^ of disjoint lists of 2 and 3 entries gives 5, and push_back then
  // grows the storage.
  r.intfs.reserve(std::max(a.intfs.size(), b.intfs.size()));
  auto ia = a.intfs.begin();
  auto ib = b.intfs.begin();
  // Taking the smaller index first keeps the result ascending. With a = 4:0x03 and b = 4:0x01
  // 9:0x02, & gives 4:0x01 and ^ gives 4:0x02 9:0x02.
  while (ia != a.intfs.end() || ib != b.intfs.end()) {
    OifIndex index;
    std::uint8_t fa = 0;
    std::uint8_t fb = 0;
    if (ib == b.intfs.end() || (ia != a.intfs.end() && ia->oifIndex < ib->oifIndex)) {
      index = ia->oifIndex;
      fa = (ia++)->flags;
    } else if (ia == a.intfs.end() || ib->oifIndex < ia->oifIndex) {
      index = ib->oifIndex;
      fb = (ib++)->flags;
    } else {
      index = ia->oifIndex;
      fa = (ia++)->flags;
      fb = (ib++)->flags;
    }
    if (std::uint8_t const f = op(fa, fb)) r.intfs.push_back(RouteIntf{index, f});
  }
}

std::uint8_t andOp(std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x & y); }
std::uint8_t xorOp(std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x ^ y); }
}  // namespace

Route operator&(Route const &a, Route const &b) {
  Route r;
  combineInto(r, a, b, andOp);
  return r;
}

Route operator^(Route const &a, Route const &b) {
  Route r;
  combineInto(r, a, b, xorOp);
  return r;
}

void andInto(Route &out, Route const &a, Route const &b) { combineInto(out, a, b, andOp); }
void xorInto(Route &out, Route const &a, Route const &b) { combineInto(out, a, b, xorOp); }

std::string Route::veskString() const {
  std::string s = fmt::format("{} iif {} iifFrr {} notify {} staticFastdrop {} flags 0x{:02x} intfs [", key.pretty(),
                              iif.stringValue(), iifFrr.stringValue(), notify.stringValue(),
                              staticFastdrop.stringValue(), routeFlags);
  for (std::size_t i = 0; i < intfs.size(); ++i)
    fmt::format_to(std::back_inserter(s), "{}{}:0x{:02x}", i ? " " : "", intfs[i].oifIndex, intfs[i].flags);
  s += ']';
  return s;
}

RouteIntfIteratorConst::RouteIntfIteratorConst(Status const &status, Route const &route)
    : status_(status), route_(route), stop_(route.intfs.size()), failAfter_(status.iteratorErrorTake()) {
  // With 2 injected and five interfaces, the walk ends after two. error() is true from
  // construction on, even when the injected count exceeds the list.
  if (failAfter_) {
    stop_ = std::min<std::size_t>(stop_, *failAfter_);
    error_ = true;
  }
}

Route const &blankRoute() noexcept {
  static Route const blank;
  return blank;
}

void RouteIntfIteratorConst::const_iterator::resolve() {
  if (i_ >= owner_->stop_) return;
  RouteIntf const &e = owner_->route_.intfs[i_];
  auto const &table = owner_->status_.oifIndexIntfColl();
  try {
    cur_ = Intf{table.get(e.oifIndex).intfId, e.flags, e.oifIndex};
  } catch (Vorn::CorruptionDetectedException const &ex) {
    table.reportCorruption(ex.what());
    owner_->error_ = true;
    // Moving to stop_ makes this iterator equal to end(), since equality compares positions alone;
    // the loop ends without yielding the unresolved interface.
    i_ = owner_->stop_;
  }
}

}  // namespace Vesk::Multicast::Fib
