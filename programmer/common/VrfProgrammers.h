#pragma once
// What both route-programmer roots keep beside their inputs: one programmer per VRF name, the
// VRFs that hold a flag (a full table, a route backlog), and the chain of roots that replaced this
// one (a replaced root hands its routes to its successors and keeps the statuses they hold).
//
//   VrfProgrammers<MrouteSm> sms_;
//   VrfFlags fullVrfs_;                        // fullVrfs_.is(vrf, true) answers "any VRF full"
//   RootSuccession<MrouteRootSm> succession_{this};   // the root exposes succession()

#include <algorithm>
#include <set>
#include <vector>

#include "pkg/l3/Vrf.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"

namespace Fanorel {

template <class Sm>
class VrfProgrammers {
 public:
  using Map = Zel::OrderedMap<L3::VrfName, Vorn::Ptr<Sm>>;

  Map const &map() const noexcept { return sms_; }
  Vorn::Ptr<Sm> const *findPtr(L3::VrfName const &vrf) const { return sms_.find(vrf); }
  Sm *find(L3::VrfName const &vrf) const {
    auto const *sm = sms_.find(vrf);
    return sm ? sm->get() : nullptr;
  }
  void put(L3::VrfName const &vrf, Vorn::Ptr<Sm> sm) { sms_.put(vrf, std::move(sm)); }
  Vorn::Ptr<Sm> del(L3::VrfName const &vrf) {
    Vorn::Ptr<Sm> sm;
    sms_.take(vrf, &sm);
    return sm;
  }
  // By a snapshot of the names: a programmer's teardown may reach the collection.
  void delAll() {
    std::vector<L3::VrfName> names;
    for (auto const &[name, sm] : sms_) names.push_back(name);
    for (auto const &name : names) del(name);
  }

 private:
  Map sms_;
};

// The VRFs that hold one flag; the family holds it while any VRF does.
class VrfFlags {
 public:
  // Sets or clears the VRF's flag and answers whether any VRF holds it now.
  bool is(L3::VrfName const &vrf, bool on) {
    if (on)
      vrfs_.insert(vrf);
    else
      vrfs_.erase(vrf);
    return any();
  }
  bool any() const noexcept { return !vrfs_.empty(); }

 private:
  std::set<L3::VrfName> vrfs_;
};

// A root's place in the chain of replacements. Root exposes succession() returning this object.
template <class Root>
class RootSuccession {
 public:
  explicit RootSuccession(Root *self) : self_(self) {}
  RootSuccession(RootSuccession const &) = delete;
  RootSuccession &operator=(RootSuccession const &) = delete;
  // A root that goes leaves the chain: its successor forgets it, its predecessors lose their
  // successor.
  ~RootSuccession() {
    unlink();
    for (Root *p : predecessors_) p->succession().successor_ = nullptr;
  }

  Root *successor() const noexcept { return successor_; }
  void successorIs(Root *successor) {
    if (successor_ == successor) return;
    unlink();
    successor_ = successor;
    if (successor_) successor_->succession().predecessors_.push_back(self_);
  }
  // Whether a successor down the chain that is no zombie answers `holds` with true.
  template <class Holds>
  bool anyHolds(Holds &&holds) const {
    for (Root const *r = successor_; r; r = r->succession().successor_)
      if (!r->isZombie() && holds(*r)) return true;
    return false;
  }

 private:
  void unlink() {
    if (!successor_) return;
    auto &p = successor_->succession().predecessors_;
    p.erase(std::remove(p.begin(), p.end(), self_), p.end());
  }

  Root *const self_;
  Root *successor_ = nullptr;
  std::vector<Root *> predecessors_;
};

}  // namespace Fanorel
