#include "mira/MiraRoot.h"

#include "mira/MiraTrace.h"

namespace Fanorel {

MiraRoot::~MiraRoot() = default;

Vorn::Ptr<Mira> MiraRoot::mira(L3::VrfName const &vrf) const {
  auto const *m = mira_.find(vrf);
  return m ? *m : nullptr;
}

void MiraRoot::miraIs(Vorn::Ptr<Mira> const &m) {
  if (m) mira_.put(m->vrfName(), m);
}

void MiraRoot::doDeleteMira(L3::VrfName const &vrf) {
  Vorn::Ptr<Mira> const m = mira(vrf);
  if (!m) return;
  m->markedForDeletionIs(true);
  Vorn::Ptr<MrouteTable> const table = m->mrouteTable();
  if (table && table->mrouteCount() > 0) {
    table->dirtyInfoIs()->walkAllMroutesIs(true);
    m->doKickReview();
    return;
  }
  DTRACE(MiraTrace::mira(), 2, "doDeleteMira VRF: {} af: {}", vrf, m->af());
  Vorn::Ptr<Mira> gone;
  mira_.take(vrf, &gone);
  if (mrouteTableColl_) mrouteTableColl_->vrfMrouteTableDel(vrf);
  if (reviewInfo_) {
    if (m->af() == Nivo::AddressFamily::ipv4)
      reviewInfo_->reviewDel(vrf);
    else
      reviewInfo_->review6Del(vrf);
  }
}

void MiraRoot::handleIntfConfig(Nivo::IntfId intf) { DTRACE(MiraTrace::mira(), 9, "handleIntfConfig {}", intf); }

void MiraRoot::doMaybeUpdateHardwareRoutingEnable() {
  if (!status_) return;
  bool enabled = false;
  for (auto const &[vrf, m] : mira_) enabled = enabled || m->l3Enabled();
  status_->routingEnabledIs(enabled);
  if (!status_->routingAllowed()) {
    DTRACE(MiraTrace::mira(), 9, "Urpf triggered disable, increment the counter");
    status_->waitForRoutingDisabledCntInc(1);
  }
}

}  // namespace Fanorel
