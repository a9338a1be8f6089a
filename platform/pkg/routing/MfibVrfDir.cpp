/*
 * Counts references at two levels, per VRF adapter and per status object, so that feeders can
 * overlap. The adapter must exist before a status is put, so a feeder takes its VRF reference
 * first. The adapter shows the status put last, while replaced ones stay counted until their
 * feeders drop them.
 */
#include "pkg/routing/MfibVrfDir.h"

namespace Routing::Multicast::Fib {

Vorn::Ptr<MfibVrfAdapter> MfibVrfDir::mfibVrfAdapterIs(L3::VrfName const &vrf) {
  auto *n = refs_.findMutable(vrf);
  if (n) {
    ++*n;
    return adapter_.get(vrf);
  }
  refs_.put(vrf, 1);
  auto a = Vorn::make<MfibVrfAdapter>(vrf.value());
  adapter_.set(vrf, a);
  return a;
}

Vorn::Ptr<MfibVrfAdapter> MfibVrfDir::mfibVrfAdapterDel(L3::VrfName const &vrf) {
  auto *n = refs_.findMutable(vrf);
  if (!n) return nullptr;
  if (--*n > 0) return nullptr;
  refs_.erase(vrf);
  return adapter_.del(vrf);
}

bool MfibVrfDir::statusRef(L3::VrfName const &vrf, MfibAppType app, void const *s, int delta) {
  // The object's address is part of the key, so successive statuses of one application are counted
  // apart.
  auto const key = std::make_tuple(vrf.value(), app, s);
  if (delta > 0) return ++statusRefs_[key] == 1;
  auto const it = statusRefs_.find(key);
  // Two puts count 2: the first drop leaves 1 and returns false, the second erases the entry. An
  // unknown key changes nothing.
  if (it == statusRefs_.end() || --it->second > 0) return false;
  statusRefs_.erase(it);
  return true;
}

void MfibVrfDir::veskStatusIs(L3::VrfName const &vrf, MfibAppType app,
                              Vorn::PtrConst<Vesk::Multicast::Fib::Status> const &s) {
  auto const a = adapter_.get(vrf);
  // Returns before counting, so a later delete finds no reference.
  if (!a || !s) return;
  statusRef(vrf, app, s.get(), 1);
  a->veskPtrIs(app, s);
}

void MfibVrfDir::veskStatusDel(L3::VrfName const &vrf, MfibAppType app,
                               Vorn::PtrConst<Vesk::Multicast::Fib::Status> const &s) {
  if (!statusRef(vrf, app, s.get(), -1)) return;
  if (auto const a = adapter_.get(vrf); a && a->veskPtr(app) == s) a->veskPtrDel(app);
}

void MfibVrfDir::pelgarStatusIs(L3::VrfName const &vrf, MfibAppType app,
                                Vorn::PtrConst<Pelgar::Multicast::Fib::Status> const &s) {
  auto const a = adapter_.get(vrf);
  if (!a || !s) return;
  statusRef(vrf, app, s.get(), 1);
  a->pelgarPtrIs(app, s);
}

void MfibVrfDir::pelgarStatusDel(L3::VrfName const &vrf, MfibAppType app,
                                 Vorn::PtrConst<Pelgar::Multicast::Fib::Status> const &s) {
  if (!statusRef(vrf, app, s.get(), -1)) return;
  if (auto const a = adapter_.get(vrf); a && a->pelgarPtr(app) == s) a->pelgarPtrDel(app);
}

}  // namespace Routing::Multicast::Fib
