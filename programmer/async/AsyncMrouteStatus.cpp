// The route's published status: an (S,G) route in the VRF's MFIB hardware status, an L2 key in
// the programmer's L2 programming status (the "entry of the route", by key kind).

#include <vector>

#include "programmer/async/AsyncMrouteRootSm.h"
#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
#include "zel/Assert.h"
#include "zel/System.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
using Kind = Routing::Multicast::Fib::RouteKeyType;
using Routing::Multicast::Fib::Hardware::VrfStatus;
}  // namespace

using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;

// ---- helpers

Nivo::IntfId ZelMroute::intfOfVlan(std::uint16_t vlan) const {
  auto const *table = asyncMrouteSm_ ? asyncMrouteSm_->intfVlanIdTable() : nullptr;
  if (vlan == 0 || !table) return Nivo::IntfId();
  return table->vlanIdToIntfId(Bridging::VlanId(vlan));
}

VrfStatus *ZelMroute::vrfStatus() const {
  auto *mfib = asyncMrouteSm_ ? asyncMrouteSm_->mfib() : nullptr;
  return mfib ? mfib->vrfStatus(asyncMrouteSm_->vrfName()).get() : nullptr;
}

Vorn::Ptr<ZelMroute::RouteStatus> ZelMroute::routeStatus() const {
  auto *vs = vrfStatus();
  return vs ? vs->route(key_) : nullptr;
}

Vorn::Ptr<VlanStatus> ZelMroute::vlanStatus() const {
  L2Status *l2 = asyncMrouteSm_ ? asyncMrouteSm_->l2Status() : nullptr;
  if (!l2 || acceptingVlanId_ == 0) return nullptr;
  return l2->vlanStatus(Bridging::VlanId(acceptingVlanId_));
}

void ZelMroute::groupAnswered(McastGroupStatus &gs) {
  gs.requestIdIs(mroute() ? mroute()->mcastGroupRequestId() : 0);
  // The response counter moves last, once the whole answer is in place.
  gs.responseIdInc(1);
}

// ---- creation and the programmed writes

Vorn::Ptr<ZelMroute::RouteStatus> ZelMroute::findOrCreateMfibRoute() {
  DTRACE(th, 8, "findOrCreateMfibRoute Set mfib for route {}", key_.pretty());
  auto *vs = vrfStatus();
  return vs ? vs->routeIs(key_) : nullptr;
}

void ZelMroute::doSetRouteProgrammed() {
  DTRACE(th, 2, "Route {} programmed", key_.pretty());
  auto *sm = asyncMrouteSm_;
  if (!sm) return;
  Kind const kind = key_.kind();
  if (kind == Kind::mroute) {
    auto rs = routeStatus();
    ZEL_ASSERT(rs);
    rs->noRpfIs(mroute() && mroute()->noRpf());
    rs->acceptingIntfIdIs(intfOfVlan(mroute() ? mroute()->acceptingVlanIdValue() : 0));
    rs->hwFlagsIs(RouteStatus::HwFlags());
    return;
  }
  if (kind == Kind::mcastGroup) {
    // The chips agree on the group's multicast id; the first that knows one names it.
    std::uint32_t multicastId = 0;
    for (auto const &[index, nested] : chipInfo_) {
      ChipInfo const *ci = nested->chipInfo();
      std::uint32_t const id = ci->chip()->doGetMulticastId(ci->mtableOifSet());
      if (multicastId == 0)
        multicastId = id;
      else
        ZEL_ASSERT_TEXT(multicastId == id, "multicastId == ci->chip()->doGetMulticastId( ci->mtableOifSet() )");
    }
    auto gs = sm->l2Status()->mcastGroupStatus(key_);
    if (!gs) return;
    gs->statusIs(ProgrammingStatus::programmed);
    gs->hwFlagsIs(McastGroupStatus::HwFlags());
    gs->oifSetIs(oifSet_);
    gs->successIs(true);
    if (gs->multicastId() == 0)
      gs->multicastIdIs(multicastId);
    else
      ZEL_ASSERT_TEXT(gs->multicastId() == multicastId, "gs->multicastId() == multicastId");
    groupAnswered(*gs);
    return;
  }
  auto vs = vlanStatus();
  if (!vs) return;
  auto const entryProgrammed = [this](auto &entry) {
    entry.status = ProgrammingStatus::programmed;
    entry.oifSet = oifSet_;
    entry.hwFlags = {};
  };
  switch (kind) {
    case Kind::vlanFloodset:
      vs->vlanFloodsetStatus = ProgrammingStatus::programmed;
      vs->vlanFloodsetHwFlags = {};
      break;
    case Kind::multicastFloodset:
    case Kind::multicastV6Floodset: {
      vs->defaultRouteStatus = ProgrammingStatus::programmed;
      vs->defaultRouteHwFlags = {};
      ChipInfo const *first = firstChipInfo();
      if (first && first->chip()->needIngressProgramming(kind)) vs->defaultRouteOifSet = oifSet_;
      break;
    }
    case Kind::ethGroup:
      if (auto g = vs->ethGroup(key_.ethAddr())) entryProgrammed(*g);
      break;
    case Kind::vxlanCoreSideFloodset:
      vs->vxlanCoreSideFloodsetStatus = ProgrammingStatus::programmed;
      vs->vxlanCoreSideFloodsetHwFlags = {};
      break;
    case Kind::evpnMultihomeFloodset:
      if (auto f = vs->evpnMultihomeFloodsets(key_.evpnTepIp())) entryProgrammed(*f);
      break;
    case Kind::invalid: ZEL_ASSERT(0 && "Unknown RouteKey type"); break;
    case Kind::mroute:
    case Kind::mcastGroup: break;
  }
}

void ZelMroute::sideRouteProgrammed(char const *op, std::uint16_t vlan, void (RouteStatus::*field)(Nivo::IntfId),
                                    char const *what, char const *intfText) {
  DTRACE(th, 2, "{}:{} {} programmed", op, what, key_.pretty());
  auto rs = routeStatus();
  ZEL_ASSERT(rs);
  Nivo::IntfId const intf = intfOfVlan(vlan);
  DTRACE(th, 2, "{}:{}{}", op, intfText, intf);
  ((*rs).*field)(intf);
}

void ZelMroute::doSetNotifyRouteProgrammed() {
  if (!mroute()) return;
  sideRouteProgrammed("doSetNotifyRouteProgrammed", mroute()->notifyingVlanIdValue(), &RouteStatus::notifyingIntfIdIs,
                      "Notify Route", "Setting notifyingIntfId to ");
}

void ZelMroute::doSetStaticFastdropProgrammed() {
  if (!mroute()) return;
  sideRouteProgrammed("doSetStaticFastdropProgrammed", mroute()->staticFastdropVlanIdValue(),
                      &RouteStatus::staticFastdropIntfIdIs, "Persistent Fastdrop",
                      "Setting persistent fastdrop IntfId to ");
}

void ZelMroute::doSetFrrProgrammed() {
  if (!mroute()) return;
  sideRouteProgrammed("doSetFrrProgrammed", mroute()->frrVlanIdValue(), &RouteStatus::frrIntfIdIs, "Frr fast drop",
                      "Setting frr fastdrop IntfId to ");
}

// ---- query

ProgrammingStatus ZelMroute::routeProgrammed() const {
  ProgrammingStatus answer = ProgrammingStatus::notPresent;
  Kind const kind = key_.kind();
  if (kind == Kind::mroute) {
    if (auto rs = routeStatus())
      answer = rs->hwFlags().value() == 0 ? ProgrammingStatus::programmed : ProgrammingStatus::notProgrammed;
  } else if (kind == Kind::mcastGroup) {
    L2Status const *l2 = asyncMrouteSm_ ? asyncMrouteSm_->l2Status() : nullptr;
    if (auto gs = l2 ? l2->mcastGroupStatus(key_) : nullptr) answer = gs->status();
  } else if (auto vs = vlanStatus()) {
    switch (kind) {
      case Kind::vlanFloodset: answer = vs->vlanFloodsetStatus; break;
      case Kind::multicastFloodset:
      case Kind::multicastV6Floodset: answer = vs->defaultRouteStatus; break;
      case Kind::ethGroup:
        if (auto g = vs->ethGroup(key_.ethAddr())) answer = g->status;
        break;
      case Kind::evpnMultihomeFloodset:
        if (auto f = vs->evpnMultihomeFloodsets(key_.evpnTepIp())) answer = f->status;
        break;
      case Kind::vxlanCoreSideFloodset: answer = vs->vxlanCoreSideFloodsetStatus; break;
      case Kind::invalid:
      case Kind::mroute:
      case Kind::mcastGroup: break;
    }
  }
  DTRACE(th, 9, "Route is {}", answer);
  return answer;
}

// ---- failure writes

void ZelMroute::doClearRouteStatus() {
  auto *sm = asyncMrouteSm_;
  if (!sm) return;
  Kind const kind = key_.kind();
  if (kind == Kind::mroute) {
    acceptingVlanId_ = 0;
    rpaId_ = 0;
    return;
  }
  if (kind == Kind::mcastGroup) {
    auto gs = sm->l2Status()->mcastGroupStatus(key_);
    if (!gs) return;
    // The multicast id is cleared before the response counter moves: a requester that copies the
    // answer on the counter's change sees no stale id.
    gs->successIs(false);
    gs->statusIs(ProgrammingStatus::notProgrammed);
    gs->multicastIdIs(0);
    groupAnswered(*gs);
    return;
  }
  auto vs = vlanStatus();
  if (!vs) return;
  switch (kind) {
    case Kind::vlanFloodset:
      vs->vlanFloodsetOifSet = nullptr;
      vs->vlanFloodsetStatus = ProgrammingStatus::notProgrammed;
      break;
    case Kind::multicastFloodset:
    case Kind::multicastV6Floodset:
      vs->defaultRouteOifSet = nullptr;
      vs->defaultRouteStatus = ProgrammingStatus::notProgrammed;
      break;
    case Kind::ethGroup:
      if (auto g = vs->ethGroup(key_.ethAddr())) {
        g->oifSet = nullptr;
        g->status = ProgrammingStatus::notProgrammed;
      }
      break;
    case Kind::evpnMultihomeFloodset:
      if (auto f = vs->evpnMultihomeFloodsets(key_.evpnTepIp())) {
        f->oifSet = nullptr;
        f->status = ProgrammingStatus::notProgrammed;
      }
      break;
    case Kind::vxlanCoreSideFloodset:
      vs->vxlanCoreSideFloodsetOifSet = nullptr;
      vs->vxlanCoreSideFloodsetStatus = ProgrammingStatus::notProgrammed;
      break;
    case Kind::invalid: ZEL_ASSERT(0 && "Unknown RouteKey type"); break;
    case Kind::mroute:
    case Kind::mcastGroup: break;
  }
}

void ZelMroute::doUpdateFlags() {
  auto *sm = asyncMrouteSm_;
  if (!sm) return;
  std::uint32_t const r = reason_.value();
  bool const oif = (r & MrouteFailureReason::oifSetFailureMask) != 0;
  bool const route = (r & MrouteFailureReason::routeFailureMask) != 0;
  bool const mac = (r & MrouteFailureReason::macTableFailureMask) != 0;
  Kind const kind = key_.kind();
  if (kind == Kind::mroute) {
    auto rs = routeStatus();
    if (!rs) return;
    // A route holding values out of range is not in the hardware as computed either.
    RouteStatus::HwFlags flags;
    flags.oifSetAllocFailedIs(oif);
    flags.routeAllocFailedIs(route || reason_.isInvalidValues());
    rs->hwFlagsIs(flags);
    return;
  }
  if (kind == Kind::mcastGroup) {
    if (auto gs = sm->l2Status()->mcastGroupStatus(key_)) {
      McastGroupStatus::HwFlags flags;
      flags.noOifSetIs(oif);
      gs->hwFlagsIs(flags);
    }
    return;
  }
  auto vs = vlanStatus();
  if (!vs) return;
  switch (kind) {
    case Kind::vlanFloodset: {
      VlanStatus::VlanFloodsetHwFlags flags;
      flags.noOifSetIs(oif);
      vs->vlanFloodsetHwFlags = flags;
      break;
    }
    case Kind::multicastFloodset:
    case Kind::multicastV6Floodset: {
      VlanStatus::DefaultRouteHwFlags flags;
      flags.noIntfsIs(oif);
      flags.noRouteIs(route);
      vs->defaultRouteHwFlags = flags;
      break;
    }
    case Kind::ethGroup:
      if (auto g = vs->ethGroup(key_.ethAddr())) {
        EthGroup::HwFlags flags;
        flags.noIntfsIs(oif);
        flags.noMacTableIs(mac);
        g->hwFlags = flags;
      }
      break;
    case Kind::vxlanCoreSideFloodset: {
      VlanStatus::VxlanCoreSideFloodsetHwFlags flags;
      flags.noOifSetIs(oif);
      vs->vxlanCoreSideFloodsetHwFlags = flags;
      break;
    }
    case Kind::evpnMultihomeFloodset:
      if (auto f = vs->evpnMultihomeFloodsets(key_.evpnTepIp())) {
        EvpnMultihomeFloodset::HwFlags flags;
        flags.noIntfsIs(oif);
        f->hwFlags = flags;
      }
      break;
    case Kind::invalid: ZEL_ASSERT(0 && "Unknown RouteKey type"); break;
    case Kind::mroute:
    case Kind::mcastGroup: break;
  }
}

// ---- removal

bool ZelMroute::doDeleteRouteStatus() {
  auto *sm = asyncMrouteSm_;
  Mroute const *m = mroute();
  if (!sm || !m) return false;
  Kind const kind = key_.kind();
  if (m->acceptingVlanIdValue() == 0 && m->rpaId().isNone() && kind != Kind::mroute && kind != Kind::mcastGroup) {
    DTRACE(th, 8, "Not deleting route status for {} because it has not been processed by Mira", key_.pretty());
    return false;
  }
  bool programmed = false;
  if (kind == Kind::mroute) {
    // A programmer that replaced this one's root over the same status owns the key's entry now.
    auto *root = sm->rootSm();
    if (root && root->successorHolds(sm->vrfName(), key_, sm->mfib())) return false;
    if (auto *vs = vrfStatus())
      if (auto rs = vs->routeDel(key_)) programmed = rs->hwFlags().value() == 0;
  } else if (kind == Kind::mcastGroup) {
    programmed = sm->l2Status()->mcastGroupStatusDel(key_) != nullptr;
  } else {
    std::uint16_t const vlan = m->acceptingVlanIdValue();
    if (vlan > Bridging::VlanId::max()) return false;
    L2Status *l2 = sm->l2Status();
    auto vs = l2->vlanStatus(Bridging::VlanId(vlan));
    if (!vs) return false;
    auto const leaveVlan = [&](ProgrammingStatus &status, OifSetRef &set, auto &flags) {
      programmed = status == ProgrammingStatus::programmed;
      status = ProgrammingStatus::notPresent;
      set = nullptr;
      flags = {};
    };
    switch (kind) {
      case Kind::vlanFloodset:
        leaveVlan(vs->vlanFloodsetStatus, vs->vlanFloodsetOifSet, vs->vlanFloodsetHwFlags);
        break;
      case Kind::multicastFloodset:
      case Kind::multicastV6Floodset:
        leaveVlan(vs->defaultRouteStatus, vs->defaultRouteOifSet, vs->defaultRouteHwFlags);
        break;
      case Kind::vxlanCoreSideFloodset:
        leaveVlan(vs->vxlanCoreSideFloodsetStatus, vs->vxlanCoreSideFloodsetOifSet, vs->vxlanCoreSideFloodsetHwFlags);
        break;
      case Kind::ethGroup:
        if (auto g = vs->ethGroupDel(key_.ethAddr())) programmed = g->status == ProgrammingStatus::programmed;
        break;
      case Kind::evpnMultihomeFloodset:
        if (auto f = vs->evpnMultihomeFloodsetsDel(key_.evpnTepIp()))
          programmed = f->status == ProgrammingStatus::programmed;
        break;
      case Kind::invalid: ZEL_ASSERT(0 && "Unknown RouteKey type"); break;
      case Kind::mroute:
      case Kind::mcastGroup: break;
    }
    // The VLAN's entry goes with the last thing of the VLAN in it.
    if (vs->empty()) l2->vlanStatusDel(Bridging::VlanId(vlan));
  }
  DTRACE(th, 8, "Route status for {} deleted: {}", key_.pretty(), programmed);
  return programmed;
}

// The poll-time map names exactly the VLAN interfaces with a per-VLAN fastdrop on the first chip.
void ZelMroute::doUpdateStatus() {
  DTRACE(th, 8, "doUpdateStatus");
  if (key_.kind() != Kind::mroute) return;
  auto rs = routeStatus();
  if (!rs) return;
  auto const *table = asyncMrouteSm_->intfVlanIdTable();
  ChipInfo const *first = firstChipInfo();
  std::vector<std::string> gone;
  for (auto const &[name, time] : rs->fastdropLastPollTime()) {
    std::uint16_t const vlan = table ? table->intfIdToVlanId(Nivo::IntfId(name)).value() : 0;
    if (vlan == 0 || !first || !first->fastdrop(vlan)) gone.push_back(name);
  }
  for (auto const &name : gone) rs->fastdropLastPollTimeDel(name);
  if (!first) return;
  for (auto const &[vlan, info] : first->fastdrop()) {
    Nivo::IntfId const intf = intfOfVlan(Bridging::VlanId(vlan).value());
    if (intf.isEmpty()) continue;
    std::string const name = intf.stringValue();
    if (!rs->fastdropLastPollTimeHas(name)) rs->fastdropLastPollTimeIs(name, Zel::System::currentTime());
  }
}

}  // namespace Fanorel
