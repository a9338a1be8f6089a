#pragma once
// The MFIB ready status of one routing application ("sparsemode", "static", "bidir") and address family: per VRF
// whether the application has rebuilt the VRF's MFIB ("vrfReady", each change publishing the VRF). Registered by its
// type name.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class ReadyStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfReady_, "vrfReady");
  using VrfReady = Zel::MapAttr<L3::VrfName, bool>;

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, std::string const &app);

  VrfReady const &vrfReady() const noexcept { return vrfReady_; }
  // Ready when the entry exists and is true.
  bool vrfReady(L3::VrfName const &vrf) const { return vrfReady_.get(vrf); }
  void vrfReadyIs(L3::VrfName const &vrf, bool ready) { vrfReady_.set(vrf, ready); }
  void vrfReadyDel(L3::VrfName const &vrf) { vrfReady_.del(vrf); }

 private:
  VrfReady vrfReady_{this, attrVrfReady_};
};

}  // namespace Routing::Multicast::Fib
