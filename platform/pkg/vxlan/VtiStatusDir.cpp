/*
 * Fills the directory of tunnel interface statuses, either by creating a missing entry or by
 * taking a ready-made object.
 */
#include "pkg/vxlan/VtiStatusDir.h"

#include "zel/Entity.h"
#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Vxlan::VtiStatusDir);

namespace Vxlan {

Vorn::Ptr<VtiStatus> VtiStatusDir::vtiStatusIs(Nivo::IntfId intf) {
  if (auto present = vtiStatus_.get(intf)) return present;
  auto status = Vorn::make<VtiStatus>(intf.stringValue(), intf);
  vtiStatus_.set(intf, status);
  return status;
}

// The key comes from the object itself, so null is refused before it is read.
void VtiStatusDir::vtiStatusIs(Vorn::Ptr<VtiStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Vxlan::VtiStatusDir", "vtiStatus");
  vtiStatus_.set(status->intfId(), status);
}

}  // namespace Vxlan
