// Services of a per-VRF programmer that program nothing: the reconciliation of the MFIB hardware
// status with the route table, the verification of one route's programming state, and the
// route's tunnel version lists.
//
// The verification is reached from outside the event handling (the type system's operation
// dispatch): every inconsistency it finds is returned as a finding naming the violated condition,
// never raised, so no caller can stop the agent through it.

#include <fmt/format.h>

#include <string_view>
#include <vector>

#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
#include "programmer/async/MrouteVerification.h"
#include "programmer/async/RouteHandleCollection.h"
#include "zel/Reflect.h"

// Compares one route's programming state with the route table and the hardware status, looks up
// its tunnel version lists, and deletes MFIB status whose route is gone. The verification sorts
// the route into blocked, in progress, programmed or not programmed, derives from that the status
// and output set to expect, and checks the chip states. checkStatus then takes that expectation
// and picks the hardware entry to compare by the key's kind. Findings gather in one list in the
// order of the checks, while the route handles met on the way go into the collection the caller
// passed in.
ZEL_REFLECT_OP(Fanorel::AsyncMrouteSm, doVerify, "key", "routeHandleCollection");
ZEL_REFLECT_OP(Fanorel::AsyncMrouteSm, getInProgressTunVersion, "key");
ZEL_REFLECT_OP(Fanorel::AsyncMrouteSm, getInUseTunVersion, "key");

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
using Kind = Routing::Multicast::Fib::RouteKeyType;
using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;
using Findings = std::vector<std::string>;
using Reason = MrouteFailureReason;

std::string setText(OifSet const *s) { return s ? s->pretty() : "None"; }

// The status and output set of one L2 entry against the expected ones; an entry in progress may
// not show its set yet.
void checkEntry(Findings &f, std::string_view what, ProgrammingStatus actual, OifSet const *actualSet,
                ProgrammingStatus expected, OifSet const *expectedSet) {
  DTRACE(th, 9, "{} oifSet {} expected {}", what, setText(actualSet), setText(expectedSet));
  if (actual != expected) f.push_back(fmt::format("{}Status() == status ({} != {})", what, actual, expected));
  // Sets are compared by pointer, so an equal set held in another object still counts as a
  // difference. With inProgress expected, a null actual set passes, but a non-null set other than
  // the expected one does not.
  bool const setOk = actualSet == expectedSet || (expected == ProgrammingStatus::inProgress && !actualSet);
  if (!setOk) f.push_back(fmt::format("{}OifSet() == oifSet", what));
}

// One set bit of the mask is enough, and the condition is reported once however many are set.
// Callers use it for failure groups that a reason must not carry for the key kind at hand.
void noBits(Findings &f, Reason reason, std::uint32_t mask, char const *condition) {
  if (reason.value() & mask) f.emplace_back(condition);
}

// An entry inside the VLAN's status (an Ethernet group, an EVPN multihoming flood set): null when
// nothing more is to be checked on it.
template <class Entry>
Entry const *vlanEntry(Findings &f, VlanStatus const *vs, Vorn::Ptr<Entry> const &entry, bool absent, char const *name,
                       ProgrammingStatus status, OifSet const *oifSet) {
  // When the entry should be absent, its mere existence is the finding; its status and set are not
  // looked at.
  if (absent) {
    if (entry) f.push_back(fmt::format("!{}", name));
    return nullptr;
  }
  // The finding names the outermost missing object: "vs" without a VLAN status, otherwise the
  // entry's own name, such as "eg". Null goes back in both cases, so the caller skips its flag
  // checks and never dereferences a missing entry.
  if (!vs || !entry) {
    f.emplace_back(vs ? name : "vs");
    return nullptr;
  }
  checkEntry(f, fmt::format("{}->", name), entry->status, entry->oifSet.get(), status, oifSet);
  return entry.get();
}
}  // namespace

// ---- reconciliation

void AsyncMrouteSm::reconcileMfib() {
  // Counted before the lookup, so a run that finds no hardware status for the VRF counts too.
  ++mfibReconciles_;
  auto vs = mfib_ ? mfib_->vrfStatus(vrfName_) : nullptr;
  if (!vs) {
    DTRACE(th, 8, "reconcileMfib: no hardware status for vrf {}", vrfName_);
    return;
  }
  // The keys are gathered first and deleted in a second loop, because routeDel changes the very
  // collection that the first loop walks. Without a route table every key counts as gone, so all
  // route status of this VRF is deleted.
  std::vector<RouteKey> gone;
  for (auto const &[key, rs] : vs->route())
    if (!mrouteTable_ || !mrouteTable_->mroute(key)) gone.push_back(key);
  for (auto const &key : gone) {
    DTRACE(th, 8, "reconcileMfib: deleting status of {}", key.pretty());
    vs->routeDel(key);
  }
}

// ---- tunnel versions

Vorn::PtrConst<DedupTVList> AsyncMrouteSm::getInProgressTunVersion(RouteKey const &key) const {
  // A key without programming state yields null, not an error.
  auto const *mr = zelMroute(key);
  return mr ? mr->tunVersionInProgress() : nullptr;
}

Vorn::PtrConst<DedupTVList> AsyncMrouteSm::getInUseTunVersion(RouteKey const &key) const {
  auto const *mr = zelMroute(key);
  return mr ? mr->tunVersionInUse() : nullptr;
}

// ---- verification

namespace {

// The handles of the first chip state. A blocked route adds its RPF handle even when null and
// no FRR handle; an L2 key adds a null RPF handle too.
void collectHandles(ChipInfo const &ci, Kind kind, bool blocked, RouteHandleCollection *handles) {
  // The collection is optional; with none, the walk over the handles is skipped altogether.
  if (!handles) return;
  auto const add = [&](RouteHandle h, char const *what) {
    DTRACE(th, 9, "{}{}", what, h.value());
    handles->routeHandleIs(h, true);
  };
  // For an unblocked mroute key a null RPF handle is left out. The same null handle is added when
  // the route is blocked or the key is of another kind, so readers of the collection must expect
  // null handles.
  if (blocked || !ci.rpfRouteHandle().isNull() || kind != Kind::mroute)
    add(ci.rpfRouteHandle(), "Adding RPF routehandle ");
  if (!ci.oldRpfRouteHandle().isNull()) add(ci.oldRpfRouteHandle(), "Adding old routehandle ");
  // Fastdrop handles go in without a null test, unlike the static fastdrop and FRR handles below.
  for (auto const &[vlan, s] : ci.fastdrop()) add(s->routeHandle(), "Adding fastdrop routehandle ");
  if (auto const *s = ci.staticFastdrop(); s && !s->routeHandle().isNull())
    add(s->routeHandle(), "Adding static fastdrop routehandle ");
  if (auto const *s = ci.frr(); !blocked && s && !s->routeHandle().isNull())
    add(s->routeHandle(), "Adding frr routehandle ");
}

// The state of a route that is programmed: every chip committed, nothing held or pending, and
// the chip programs the route's set.
void checkCommitted(Findings &f, ZelMroute const &mr, Kind kind) {
  for (auto const &[index, nested] : mr.chipInfoColl()) {
    ChipInfo const &ci = *nested->chipInfo();
    // A chip that needs no ingress programming for this key kind has no RPF handle to commit, so
    // an uncommitted one is not reported there.
    bool const hasIngressXact = ci.chip()->needIngressProgramming(kind);
    if (!ci.rpfRouteHandleCommitted() && hasIngressXact)
      f.emplace_back("it->rpfRouteHandleCommitted() || !hasIngressXact");
    if (!ci.mtableOifSetCommitted()) f.emplace_back("it->mtableOifSetCommitted()");
    // An old handle or old set is held only between precommit and commit or revert. One still
    // present on a programmed route means that a change was left open.
    if (!ci.oldRpfRouteHandle().isNull()) f.emplace_back("it->oldRpfRouteHandle().isNull()");
    if (ci.oldMtableOifSet()) f.emplace_back("!it->oldMtableOifSet()");
    if (ci.oifAllocXact()) f.emplace_back("!it->oifAllocXact()");
    if (ci.setIngressXact()) f.emplace_back("!it->setIngressXact()");
    // The chip state holds the set in the chip's own form, so the chip translates it back before
    // it is compared with the route's set.
    if (mr.oifSet() != ci.chip()->doGetOifSet(ci.mtableOifSet()))
      f.emplace_back("mr->oifSet() == it->chip()->doGetOifSet( it->mtableOifSet() )");
  }
}

}  // namespace

// Runs in three stages: early returns for a missing or blocked route, choice of the expected
// status and set, then the hardware status check and handle collection. Apart from a missing
// route, a finding does not end the run, so one call can return several.
Vorn::Ptr<MrouteVerification> AsyncMrouteSm::doVerify(RouteKey const &key,
                                                      Vorn::Ptr<RouteHandleCollection> const &handles) const {
  DTRACE(th, 9, "verifying routes {}", key.pretty());
  auto result = Vorn::make<MrouteVerification>();
  ZelMroute const *mr = zelMroute(key);
  Vorn::PtrConst<Mroute> const route = mrouteTable_ ? mrouteTable_->mroute(key) : nullptr;
  if (!mr || !route) {
    result->findingIs(fmt::format("no route state for {}", key.pretty()));
    return result;
  }
  Findings f;
  Kind const kind = key.kind();
  std::uint16_t const acceptingVlanId = route->acceptingVlanIdValue();
  std::uint16_t const rpaId = route->rpaId().value();
  Reason const reason = mr->reason();
  ChipInfo const *first = mr->firstChipInfo();
  // A route that carries a failure reason must also be recorded as failed under its key; a default
  // FailedMroute stands for no record.
  if (!reason.isNone() && failedMroute(key) == FailedMroute()) f.emplace_back("failedMroute( key ) != FailedMroute()");
  // For a blocked route neither the chip states nor the hardware status are compared. Its handles
  // are still collected, with the blocked rules of collectHandles.
  if (reason.isBlocked()) {
    if (first) collectHandles(*first, kind, true, handles.get());
    result->chipStatesIs(first != nullptr);
    result->findingsAre(f);
    return result;
  }
  // True when no change is in progress, the route is dirty and it is not programmed. The hardware
  // status may then lag behind the route, so the status check below is skipped.
  bool const waitForMiraUpdate =
      !mr->inProgress() && isDirty(*route) && mr->routeProgrammed() != ProgrammingStatus::programmed;
  DTRACE(th, 9, "route in progress {}", mr->inProgress());
  // Neither an accepting VLAN nor an RPA is set, so the route is expected to be unprogrammed even
  // though it has no failure reason.
  bool const unprocessed = acceptingVlanId == 0 && rpaId == 0;
  ProgrammingStatus status = ProgrammingStatus::notProgrammed;
  Vorn::PtrConst<OifSet> expected;
  if (mr->inProgress()) {
    status = ProgrammingStatus::inProgress;
    for (auto const &[index, nested] : mr->chipInfoColl()) {
      ChipInfo const &ci = *nested->chipInfo();
      bool const hasIngressXact = ci.chip()->needIngressProgramming(kind);
      if (!ci.oifAllocXact()) f.emplace_back("it->oifAllocXact()");
      if (!ci.setIngressXact() && hasIngressXact) f.emplace_back("it->setIngressXact() || !hasIngressXact");
      // With ingress programming the old set is the one expected while the change runs, since the
      // new one is not in force until commit. A chip without it is expected to show the new set
      // already.
      expected = ci.chip()->doGetOifSet(hasIngressXact ? ci.oldMtableOifSet() : ci.mtableOifSet());
    }
  } else if (reason.isInProgress()) {
    // The reason says in progress while the route itself no longer is, so the chips must be fully
    // committed. The route's own set is the reference here, and it is not compared with the route
    // table.
    status = ProgrammingStatus::programmed;
    expected = mr->oifSet();
    checkCommitted(f, *mr, kind);
  } else if (!reason.isNone() || waitForMiraUpdate || unprocessed) {
    // The expected set stays null here, so the hardware entry must show both notProgrammed and no
    // set.
    status = ProgrammingStatus::notProgrammed;
  } else {
    // Only a settled route must match the route table; in the branches above the two may differ
    // for a while.
    if (mr->oifSet() != route->oifSet()) f.emplace_back("mr->oifSet() == mroute( key )->oifSet()");
    if (mr->acceptingVlanId() != acceptingVlanId) f.emplace_back("mr->acceptingVlanId() == acceptingVlanId");
    if (mr->rpaId() != rpaId) f.emplace_back("mr->rpaId() == rpaId");
    status = ProgrammingStatus::programmed;
    expected = mr->oifSet();
    checkCommitted(f, *mr, kind);
  }
  if (waitForMiraUpdate) {
    DTRACE(th, 9, "Not checking for status because this route is waiting for Mira to update");
  } else {
    DTRACE(th, 9, "checking status with status: {} reason: {} oifSet: {}", status, reason.pretty(),
           setText(expected.get()));
    auto const statusFindings = checkStatus(*this, key, status, reason, expected.get());
    f.insert(f.end(), statusFindings.begin(), statusFindings.end());
  }
  if (!first) {
    // Without chip state a route must be unprogrammed and not in progress. It also needs an
    // excuse: no accepting VLAN and RPA, a failure reason, or a pending update.
    if (status != ProgrammingStatus::notProgrammed) f.emplace_back("status == notProgrammed_");
    if (mr->inProgress()) f.emplace_back("!mr->inProgress()");
    if (!unprocessed && reason.isNone() && !waitForMiraUpdate) f.emplace_back("mr->reason() || waitForMiraUpdate");
  } else {
    collectHandles(*first, kind, false, handles.get());
  }
  result->chipStatesIs(first != nullptr);
  result->findingsAre(f);
  return result;
}

std::string MrouteVerification::text() const {
  std::string out;
  // Each finding ends with a newline, the last one included; without findings the text is empty.
  for (auto const &line : finding_) {
    out += line;
    out += '\n';
  }
  return out;
}

// ---- status check

std::vector<std::string> checkStatus(AsyncMrouteSm const &sm, Routing::Multicast::Fib::IpGenRouteKey const &key,
                                     ProgrammingStatus status, MrouteFailureReason reason, OifSet const *oifSet) {
  Findings f;
  // doVerify passes only inProgress, programmed or notProgrammed, so the absent branches below
  // serve other callers that expect an entry to be gone.
  bool const absent = status == ProgrammingStatus::notPresent;
  bool const low = (reason.value() & MrouteFailureReason::oifSetFailureMask) != 0;
  bool const routeByte = (reason.value() & MrouteFailureReason::routeFailureMask) != 0;
  L2Status const *l2 = sm.l2Status();
  Kind const kind = key.kind();
  Vorn::Ptr<VlanStatus> vs;
  // The VLAN status is looked up just for kinds that live inside a VLAN, and only if the key names
  // one. It stays null otherwise, and each VLAN case below handles that null itself.
  if (l2 && kind != Kind::mroute && kind != Kind::mcastGroup && kind != Kind::invalid && !key.vlanId().isNone())
    vs = l2->vlanStatus(Bridging::VlanId(key.vlanId().value()));
  switch (kind) {
    case Kind::vlanFloodset:
    case Kind::vxlanCoreSideFloodset: {
      bool const flood = kind == Kind::vlanFloodset;
      char const *what = flood ? "vs->vlanFloodset" : "vs->vxlanCoreSideFloodset";
      if (absent) {
        // A missing VLAN status satisfies absence, since it can hold no entry.
        if (vs && (flood ? vs->vlanFloodsetStatus : vs->vxlanCoreSideFloodsetStatus) != ProgrammingStatus::notPresent)
          f.push_back(fmt::format("!vs || {}Status() == notPresent_", what));
        break;
      }
      if (!vs) {
        f.emplace_back("vs");
        break;
      }
      checkEntry(f, what, flood ? vs->vlanFloodsetStatus : vs->vxlanCoreSideFloodsetStatus,
                 (flood ? vs->vlanFloodsetOifSet : vs->vxlanCoreSideFloodsetOifSet).get(), status, oifSet);
      bool const noOifSet = flood ? vs->vlanFloodsetHwFlags.noOifSet() : vs->vxlanCoreSideFloodsetHwFlags.noOifSet();
      // The check runs one way: an output set failure in the reason requires the hardware flag,
      // but a flag without such a reason is not reported.
      if (low && !noOifSet) f.push_back(fmt::format("{}HwFlags().noOifSet()", what));
      noBits(f, reason, MrouteFailureReason::routeFailureMask, "!( reason & routeFailureMask )");
      noBits(f, reason, MrouteFailureReason::macTableFailureMask, "!( reason & macTableFailureMask )");
      break;
    }
    case Kind::multicastFloodset:
    case Kind::multicastV6Floodset:
      if (absent) {
        if (vs && vs->defaultRouteStatus != ProgrammingStatus::notPresent)
          f.emplace_back("!vs || vs->defaultRouteStatus() == notPresent_");
        break;
      }
      if (!vs) {
        f.emplace_back("vs");
        break;
      }
      checkEntry(f, "vs->defaultRoute", vs->defaultRouteStatus, vs->defaultRouteOifSet.get(), status, oifSet);
      if (low && !vs->defaultRouteHwFlags.noIntfs()) f.emplace_back("vs->defaultRouteHwFlags().noIntfs()");
      if (routeByte && !vs->defaultRouteHwFlags.noRoute()) f.emplace_back("vs->defaultRouteHwFlags().noRoute()");
      noBits(f, reason, MrouteFailureReason::macTableFailureMask, "!( reason & macTableFailureMask )");
      break;
    case Kind::ethGroup: {
      auto const *eg = vlanEntry(f, vs.get(), vs ? vs->ethGroup(key.ethAddr()) : nullptr, absent, "eg", status, oifSet);
      if (!eg) break;
      if (low && !eg->hwFlags.noIntfs()) f.emplace_back("eg->hwFlags().noIntfs()");
      if (routeByte && eg->hwFlags) f.emplace_back("!eg->hwFlags()");
      if ((reason.value() & MrouteFailureReason::macTableFailureMask) && !eg->hwFlags.noMacTable())
        f.emplace_back("eg->hwFlags().noMacTable()");
      break;
    }
    case Kind::mcastGroup: {
      // Groups are found by the whole key and not through a VLAN, so the VLAN status plays no part
      // in this case.
      auto const gs = l2 ? l2->mcastGroupStatus(key) : nullptr;
      if (absent) {
        if (gs && gs->status() != ProgrammingStatus::notPresent) f.emplace_back("!gs || gs->status() == notPresent_");
        break;
      }
      if (!gs) {
        f.emplace_back("gs");
        break;
      }
      // The group's status and set are the L2 group programmer's to compare.
      if (low && !gs->hwFlags().noOifSet()) f.emplace_back("gs->hwFlags().noOifSet()");
      noBits(f, reason, MrouteFailureReason::routeFailureMask, "!( reason & routeFailureMask )");
      noBits(f, reason, MrouteFailureReason::macTableFailureMask, "!( reason & macTableFailureMask )");
      break;
    }
    case Kind::evpnMultihomeFloodset: {
      auto const *fs = vlanEntry(f, vs.get(), vs ? vs->evpnMultihomeFloodsets(key.evpnTepIp()) : nullptr, absent,
                                 "evpnFs", status, oifSet);
      // The entry is null after a finding in vlanEntry or when absence was expected, hence the
      // test before the flags are read.
      if (fs && low && !fs->hwFlags.noIntfs()) f.emplace_back("evpnFs->hwFlags().noIntfs()");
      break;
    }
    case Kind::mroute: {
      auto const *mfib = sm.mfib();
      // A missing MFIB is a finding whichever status is expected, even when the route should be
      // absent.
      if (!mfib) {
        f.emplace_back("mfib");
        break;
      }
      if (absent) {
        // A VRF without status holds no route status.
        auto const vrf = mfib->vrfStatus(sm.vrfName());
        if (vrf && vrf->route(key)) f.emplace_back("!route");
        break;
      }
      // For an mroute that should exist, the status and set are not compared here; just the reason
      // is checked for bits of the MAC table group.
      noBits(f, reason, MrouteFailureReason::macTableFailureMask, "!( reason & macTableFailureMask )");
      break;
    }
    case Kind::invalid: f.emplace_back("0 && \"Unknown RouteKey type\""); break;
  }
  return f;
}

}  // namespace Fanorel
