#include "pkg/ip/IpGenStatus.h"

namespace IpGen {

bool Status::ipIntfStatusHas(Nivo::IntfId intf) const {
  auto const *dir = intfStatusDir();
  return dir && dir->ipIntfStatusHas(intf);
}

L3::VrfName Status::vrfName(Nivo::IntfId intf) const {
  auto const *dir = intfStatusDir();
  auto const s = dir ? dir->ipIntfStatus(intf) : nullptr;
  return s ? s->vrf() : L3::VrfName();
}

bool Status::vrfHas(L3::VrfName const &vrf) const {
  auto const *dir = intfStatusDir();
  if (!dir) return false;
  for (auto const &[intf, s] : dir->ipIntfStatus())
    if (s->vrf() == vrf) return true;
  return false;
}

void Status::intfInVrfChangedIs(L3::VrfName const &vrf, Nivo::IntfId intf) {
  intfInVrfChanged_ = {vrf, intf};
  notify(attrIntfInVrfChanged_);
}

IpIntfStatusIntfIteratorConst::IpIntfStatusIntfIteratorConst(Status const &status, L3::VrfName const &vrf) {
  auto const *dir = status.intfStatusDir();
  if (!dir) return;
  for (auto const &[intf, s] : dir->ipIntfStatus())
    if (s->vrf() == vrf) intfs_.push_back(intf);
}

}  // namespace IpGen
