#pragma once
// Routing::Multicast::Fib::MfibVrfDir: one MfibVrfAdapter per VRF for which an MFIB is published
// ("mfibVrfAdapter", keyed by VRF name, each change publishing the VRF). Several machines may
// feed one directory (the state-database MFIB and the shared-memory MFIB): each feeder takes a
// reference on the VRF's entry, and the entry stays while one of them still sees the VRF.
//
//   dir->mfibVrfAdapterIs(vrf);   // a feeder sees the VRF: created on the first reference
//   dir->mfibVrfAdapterDel(vrf);  // it no longer does: removed with the last one
//
// The applications' statuses in an adapter are put the same way: a status stays while one feeder
// still puts it, so a machine replaced by an equal one never withdraws what the new one put.
//
//   dir->veskStatusIs(vrf, app, status);   // in the adapter (replacing another status)
//   dir->veskStatusDel(vrf, app, status);  // out with its last reference, unless replaced

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "pkg/l3/Vrf.h"
#include "pkg/routing/MfibVrfAdapter.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class MfibVrfDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMfibVrfAdapter_, "mfibVrfAdapter");
  using Adapters = Zel::MapAttr<L3::VrfName, Vorn::Ptr<MfibVrfAdapter>>;

  using Zel::Entity::Entity;

  Adapters const &mfibVrfAdapter() const noexcept { return adapter_; }
  Vorn::Ptr<MfibVrfAdapter> mfibVrfAdapter(L3::VrfName const &vrf) const { return adapter_.get(vrf); }
  bool mfibVrfAdapterHas(L3::VrfName const &vrf) const { return adapter_.has(vrf); }
  std::size_t mfibVrfAdapterCount() const noexcept { return adapter_.size(); }

  // Takes one reference on the VRF's adapter, creating it when absent; returns it.
  Vorn::Ptr<MfibVrfAdapter> mfibVrfAdapterIs(L3::VrfName const &vrf);
  // Drops one reference; the last one removes the adapter, which is returned (null otherwise).
  Vorn::Ptr<MfibVrfAdapter> mfibVrfAdapterDel(L3::VrfName const &vrf);

  // One reference on the application's status in the VRF's adapter (which must exist).
  void veskStatusIs(L3::VrfName const &vrf, MfibAppType app, Vorn::PtrConst<Vesk::Multicast::Fib::Status> const &s);
  void veskStatusDel(L3::VrfName const &vrf, MfibAppType app, Vorn::PtrConst<Vesk::Multicast::Fib::Status> const &s);
  void pelgarStatusIs(L3::VrfName const &vrf, MfibAppType app, Vorn::PtrConst<Pelgar::Multicast::Fib::Status> const &s);
  void pelgarStatusDel(L3::VrfName const &vrf, MfibAppType app,
                       Vorn::PtrConst<Pelgar::Multicast::Fib::Status> const &s);

 private:
  // Takes (+1) or gives back (-1) a reference; true when it was the first or the last.
  bool statusRef(L3::VrfName const &vrf, MfibAppType app, void const *s, int delta);

  Adapters adapter_{this, attrMfibVrfAdapter_};
  Zel::HashMap<L3::VrfName, std::uint32_t> refs_;
  std::map<std::tuple<std::string, MfibAppType, void const *>, std::uint32_t> statusRefs_;
};

}  // namespace Routing::Multicast::Fib
