#pragma once
// Routing::KernelMfib::Status: what the kernel's multicast forwarding of one VRF knows of its
// interfaces: each virtual-interface index (the "vif" of a kernel upcall) and the interface it
// stands for. Routing::KernelMfib::StatusColl holds one per VRF, keyed by the VRF name; adding,
// replacing or removing a VRF's entry publishes the VRF.
//
//   auto vifs = coll->statusIs(L3::VrfName("default"));
//   vifs->vifIs(3, Nivo::IntfId("Vlan10"));
//   vifs->intfId(3);                     // Vlan10; an unknown index gives the empty id
//
// The routing agent writes it (tests and the demo here); the boundary fastdrop machines read it.

#include <cstdint>

#include "nivo/IntfId.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::KernelMfib {

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVif_, "vif");
  using Vifs = Zel::MapAttr<std::uint16_t, Nivo::IntfId, Zel::HashMap<std::uint16_t, Nivo::IntfId>>;

  using Zel::Entity::Entity;

  Vifs const &vif() const noexcept { return vif_; }
  // The interface of the index, or the empty id when the kernel has none under it.
  Nivo::IntfId intfId(std::uint16_t vif) const {
    auto const *i = vif_.find(vif);
    return i ? *i : Nivo::IntfId();
  }
  std::size_t vifCount() const noexcept { return vif_.size(); }
  void vifIs(std::uint16_t vif, Nivo::IntfId intf) { vif_.set(vif, intf); }
  void vifDel(std::uint16_t vif) { vif_.del(vif); }

 private:
  Vifs vif_{this, attrVif_};
};

class StatusColl : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrStatus_, "status");
  using Statuses = Zel::MapAttr<L3::VrfName, Vorn::Ptr<Status>>;

  using Zel::Entity::Entity;

  Statuses const &status() const noexcept { return status_; }
  Vorn::Ptr<Status> status(L3::VrfName const &vrf) const { return status_.get(vrf); }
  std::size_t statusCount() const noexcept { return status_.size(); }
  // The VRF's entry, created when absent.
  Vorn::Ptr<Status> statusIs(L3::VrfName const &vrf) {
    if (auto s = status_.get(vrf)) return s;
    auto s = Vorn::make<Status>(vrf.value());
    status_.set(vrf, s);
    return s;
  }
  // Inserts or replaces the VRF's entry (a re-publication).
  void statusIs(L3::VrfName const &vrf, Vorn::Ptr<Status> s) { status_.set(vrf, std::move(s)); }
  Vorn::Ptr<Status> statusDel(L3::VrfName const &vrf) { return status_.del(vrf); }

 private:
  Statuses status_{this, attrStatus_};
};

}  // namespace Routing::KernelMfib
