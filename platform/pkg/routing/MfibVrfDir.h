#pragma once
// Routing::Multicast::Fib::MfibVrfDir: one MfibVrfAdapter per VRF for which an MFIB is published
// ("mfibVrfAdapter", keyed by VRF name, each change publishing the VRF). Several machines may
// feed one directory (the state-database MFIB and the shared-memory MFIB): each feeder takes a
// reference on the VRF's entry, and the entry stays while one of them still sees the VRF.
//
//   dir->mfibVrfAdapterIs(vrf);   // a feeder sees the VRF: created on the first reference
//   dir->mfibVrfAdapterDel(vrf);  // it no longer does: removed with the last one

#include <cstdint>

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

 private:
  Adapters adapter_{this, attrMfibVrfAdapter_};
  Zel::HashMap<L3::VrfName, std::uint32_t> refs_;
};

}  // namespace Routing::Multicast::Fib
