/*
 * Replaces the port-channel entries of a built port/VLAN set with what the platform should
 * program: the port-channel itself, all of its member ports, or one member chosen by hash. A
 * resolve copies the director's set into a reusable context, splits it into LAG and other entries,
 * then takes each LAG entry out of the director and appends its replacements. The context carries
 * the route context, director and helper through these steps and is emptied afterwards. The LAG
 * and expanded member ports are also recorded in the director's filters.
 */
#include "pvset/LagResolver.h"

#include <algorithm>

#include "log/Toggle.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/PvSetTrace.h"
#include "zel/Assert.h"
#include "zel/Hash.h"

namespace Fanorel {

namespace {
// Read on every route computed.
Toggle::Cached const toggleGorvaneLagSso("GorvaneLagSso", "Mroute.json");
}  // namespace

namespace {

// Bits tested against the configured port property mask. A clear bit makes the matching lookup
// answer false or 0 without asking its source: a mask of 0x09 turns on the MLAG and MACsec lookups
// and leaves the logical port at 0.
constexpr std::uint8_t mlagProperty = 0x01;
constexpr std::uint8_t macSecProperty = 0x08;
constexpr std::uint8_t logicalPortProperty = 0x10;
// The only local MLAG state for which getMlagPortProperty answers true.
constexpr std::uint8_t mlagPortState = 3;

// Entries order by port first and port-channel ids are one contiguous range of values, so the
// first entry at or after the smallest port-channel id tells whether there is any.
bool hasPortChannel(PortVlanSet const &set) {
  // The smallest possible key of the port-channel range: id 0 with 0 as its second value, so no
  // port-channel entry can sort before it.
  PortVlan const first(Nivo::IntfId::fromParts(Nivo::IntfIdTypeId::portChannel, 0), 0u);
  auto it = std::lower_bound(set.begin(), set.end(), first);
  // The entry found may belong to a kind that sorts after port-channels, so its type is checked as
  // well as the end of the set.
  return it != set.end() && Nivo::PortChannelIntfId::isPortChannelIntfId(it->port);
}

// A resolve without a context resolves as for a new one.
Vorn::PtrConst<MrouteBuilderContext> const &noContext() {
  static Vorn::PtrConst<MrouteBuilderContext> const ctx = Vorn::make<MrouteBuilderContext>();
  return ctx;
}

// Clears as well as sets. Member entries start as copies of the parent, so a bit inherited from it
// has to go when the property is off: flags 0b0101 with bit 0b0100 off give 0b0001.
std::uint32_t withBit(std::uint32_t flags, std::uint32_t bit, bool on) { return on ? flags | bit : flags & ~bit; }

}  // namespace

// An equal set skips the split, because the halves already match it. That holds after reset() too,
// where source and halves are all empty.
void LagResolverContext::sourcePvSetIs(PortVlanSet const &s) {
  if (s == sourcePvSet_) return;
  sourcePvSet_ = s;
  handleSourcePvSet();
}

// Both halves are emptied first, since entries from an earlier source would otherwise mix with the
// new ones and reach passLag's decision in the helper.
void LagResolverContext::handleSourcePvSet() {
  auto *const th = PvSetTrace::lag();
  DTRACE(th, 8, "handleSourcePvSet {}", sourcePvSet_.pretty());
  lagPvSet_.reset();
  nonLagPvSet_.reset();
  // Both halves come out in member order, so each insert appends.
  for (PortVlan const &pv : sourcePvSet_)
    (Nivo::PortChannelIntfId::isPortChannelIntfId(pv.port) ? lagPvSet_ : nonLagPvSet_).portVlanIs(pv);
  DTRACE(th, 8, "Lag PvSet:{}", lagPvSet_.pretty());
}

// Drops the references to the route context and the director, so an idle spare context keeps
// neither alive. The vectors are cleared but keep their storage for the next resolve. The in-use
// mark is left to the caller.
void LagResolverContext::reset() noexcept {
  routeCtx_ = nullptr;
  pvDirector_ = nullptr;
  sourcePvSet_.reset();
  lagPvSet_.reset();
  nonLagPvSet_.reset();
  helper = nullptr;
  candidates.clear();
  members1.clear();
  members2.clear();
}

// Any of the pointers may be null: each use checks first and falls back to a default, such as
// keepLag without a config or no members without a status directory.
LagResolver::LagResolver(Vorn::PtrConst<MiraConfig> config, Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
                         Vorn::PtrConst<LagExpansion> lagExpansion, Vorn::PtrConst<Mlag::Status> mlagStatus,
                         Nivo::AddressFamily af, Vorn::PtrConst<Redundancy::RedundancyStatus> redundancyStatus,
                         Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig)
    : PortVlanSetResolverBase(PortVlanSetResolverType::lagResolver),
      config_(std::move(config)),
      lagStatusDir_(std::move(lagStatusDir)),
      lagExpansion_(std::move(lagExpansion)),
      mlagStatus_(std::move(mlagStatus)),
      af_(af),
      redundancyStatus_(std::move(redundancyStatus)),
      redundancyConfig_(std::move(redundancyConfig)) {}

Vorn::Ptr<LagResolver> LagResolver::LagResolverIs(Vorn::PtrConst<MiraConfig> config,
                                                  Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
                                                  Vorn::PtrConst<LagExpansion> lagExpansion,
                                                  Vorn::PtrConst<Mlag::Status> mlagStatus, Nivo::AddressFamily af,
                                                  Vorn::PtrConst<Redundancy::RedundancyStatus> redundancyStatus,
                                                  Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig) {
  return Vorn::make<LagResolver>(std::move(config), std::move(lagStatusDir), std::move(lagExpansion),
                                 std::move(mlagStatus), af, std::move(redundancyStatus), std::move(redundancyConfig));
}

// The helper belongs to an address family, the one given at construction. Without a config, or
// without a helper for that family, the shared default answers.
MiraHelper &LagResolver::miraHelper() const {
  if (config_)
    if (auto const &h = config_->miraHelper(af_)) return *h;
  return defaultMiraHelper();
}

// Works in place on the director's set, so it has to run after the builders have filled it.
// Without a director, or without a port-channel in the set, nothing is changed.
void LagResolver::resolve(Vorn::Ptr<MiraRouteDirector> const &routeDirector,
                          Vorn::PtrConst<MrouteBuilderContext> const &routeCtx) {
  auto *const th = PvSetTrace::lag();
  Vorn::PtrConst<MrouteBuilderContext> const &buildCtx = routeCtx ? routeCtx : noContext();
  DTRACE(th, 8, "resolve{}", buildCtx->stringValue());
  Vorn::Ptr<MiraPvDirector> const pvDirector = routeDirector ? routeDirector->pvDirector() : nullptr;
  if (!pvDirector) {
    DTRACE(th, 1, "resolve without a port/tunnel director: nothing to resolve");
    return;
  }
  PortVlanSet const &built = pvDirector->builtPvSet();
  if (!hasPortChannel(built)) return;

  Vorn::Ptr<LagResolverContext> ctx;
  // The first context made is kept and reused, which saves allocations on later routes. If it is
  // busy, as in a nested resolve, a separate context is made for that call and dropped at its end.
  if (spare_ && !spare_->inUse()) {
    ctx = spare_;
  } else {
    ctx = Vorn::make<LagResolverContext>();
    if (!spare_) spare_ = ctx;
  }
  struct Release {
    LagResolverContext &ctx;
    // Runs on every way out, exceptions included. The context is emptied before it is marked free,
    // so the next user never finds entries of this route in it.
    ~Release() {
      ctx.reset();
      ctx.inUseIs(false);
    }
  } const release{*ctx};
  ctx->inUseIs(true);
  ctx->routeCtxIs(buildCtx);
  ctx->pvDirectorIs(pvDirector);
  ctx->helper = &miraHelper();
  // Copies the built set and splits it. The copy has to exist before processLag starts to remove
  // and append, as built refers to the director's own set.
  ctx->sourcePvSetIs(built);
  // The LAG entries of the copy, not of the scratchpad: appended members are not resolved again.
  for (PortVlan const &lagEntry : ctx->lagPvSet()) processLag(*ctx, *pvDirector, lagEntry);
}

void LagResolver::processLag(Ctx &ctx, MiraPvDirector &pvDirector, PortVlan const &portVlan) {
  // Removal comes before any append: with keepLag the same entry may be appended again, and
  // removing it afterwards would lose it.
  pvDirector.remove(portVlan);
  // Recorded before the validity check, so the route's filter names the LAG even when it has no
  // status yet and adds no member.
  pvDirector.filterLag(portVlan.port);
  if (!validLag(portVlan.port)) {
    DTRACE(PvSetTrace::lag(), 2, "LagStatus does not exist for port {} from vid {}", portVlan.port, portVlan.outLif);
    return;
  }
  resolveLagMembers(ctx, portVlan);
}

// Looks in the same place expandLag takes its members from: the configured expansion when that
// option is set, the LAG status otherwise.
bool LagResolver::validLag(Nivo::IntfId lagIntf) const {
  if (config_ && config_->configuredLagMembersInOifSet()) return lagExpansion_ && lagExpansion_->lagHas(lagIntf);
  return lagStatusDir_ && lagStatusDir_->intfStatusHas(lagIntf);
}

// The order of the tests decides. The helper can force a single member first, then keep the
// port-channel; the configured value counts by itself only for expandLag. So keepLag, when the
// helper agrees to neither, ends as hashLag, and so does a missing config, which counts as
// keepLag.
LagOperation LagResolver::lagOperation(Ctx &ctx, PortVlan const &portVlan) {
  LagOperation const configured = config_ ? config_->lagOperation() : LagOperation::keepLag;
  MiraHelper &helper = ctx.helper ? *ctx.helper : miraHelper();
  if (helper.chooseLagMember(configured, portVlan.port)) return LagOperation::hashLag;
  if (helper.passLag(configured, ctx.nonLagPvSet(), ctx.lagPvSet(), ctx.routeCtx()->vrfName(),
                     ctx.routeCtx()->routeKey()))
    return LagOperation::keepLag;
  if (configured == LagOperation::expandLag) return LagOperation::expandLag;
  return LagOperation::hashLag;
}

void LagResolver::resolveLagMembers(Ctx &ctx, PortVlan const &portVlan) {
  LagOperation const op = lagOperation(ctx, portVlan);
  DTRACE(PvSetTrace::lag(), 6, "Parent PortVlan {} lagOperation:{}", portVlan, op);
  switch (op) {
    case LagOperation::expandLag: expandLag(ctx, portVlan); return;
    case LagOperation::hashLag: selectLag(ctx, portVlan); return;
    case LagOperation::keepLag: passLag(ctx, portVlan); return;
  }
  // Reached only by a value outside the three operations, since each case returns.
  ZEL_ASSERT_TEXT(false, fmt::format("unsupported lag operation {}", static_cast<unsigned>(op)));
}

// For an L2 route with the ignore option, a plain VLAN value becomes 0, so 10 turns into 0. A real
// out-LIF is kept, as are all values of routed routes.
LagResolver::OutLif LagResolver::outLif(Ctx const &ctx, PortVlan const &portVlan) const {
  bool const ignoreVlan = config_ && config_->ignoreVlanForL2Groups();
  if (ctx.routeCtx()->routeKey().isL2Route() && ignoreVlan && !portVlan.isOutLif()) return 0;
  return portVlan.outLif;
}

void LagResolver::passLag(Ctx &ctx, PortVlan const &port) {
  PortVlan kept = port;
  kept.outLif = outLif(ctx, port);
  ctx.pvDirector()->append(kept, false);
}

// If the LAG has no entry in the chosen source, nothing is appended, and the port-channel entry is
// gone from the set already.
void LagResolver::expandLag(Ctx &ctx, PortVlan const &port) {
  auto *const th = PvSetTrace::lag();
  bool const configured = config_ && config_->configuredLagMembersInOifSet();
  DTRACE(th, 8, "expandLag({}) : configuredLagMembers: {}", port.port, configured);
  auto each = [&](Nivo::IntfId member) {
    // A peer port is not a local member to send from, so it gets neither an entry nor a filter
    // bit. selectLagMember skips peer ports as well.
    if (Nivo::PeerEthIntfId::isPeerEthIntfId(member)) {
      DTRACE(th, 2, "skipping peer port {}", member);
      return;
    }
    expandLagMember(ctx, port, member);
  };
  if (configured) {
    if (auto const entry = lagExpansion_ ? lagExpansion_->lag(port.port) : nullptr)
      for (Nivo::IntfId const member : entry->member()) each(member);
  } else if (auto const status = lagStatusDir_ ? lagStatusDir_->intfStatus(port.port) : nullptr) {
    for (auto const &[member, memberStatus] : status->member()) each(member);
  }
}

void LagResolver::expandLagMember(Ctx &ctx, PortVlan const &parent, Nivo::IntfId member) {
  auto *const th = PvSetTrace::lag();
  DTRACE(th, 8, "{} {}", parent.port, member);
  DTRACE(th, 8, "setting filters for ->{}", member);
  MiraPvDirector &pvDirector = *ctx.pvDirector();
  // Each member is recorded, so the route's filter covers the ports it expanded to as well as the
  // LAG itself.
  pvDirector.filterPort(member);
  PortVlan entry = parent;
  entry.port = member;
  entry.outLif = outLif(ctx, parent);
  // The old field is cleared before the new value goes in. With OR alone, an inherited 5 and a new
  // 2 would read as 7.
  entry.flags = (entry.flags & ~PortVlan::logicalPortIdMask) |
                static_cast<std::uint32_t>(getLogicalPortProperty(member)) << PortVlan::logicalPortIdShift;
  // The MLAG state is asked of the port-channel, not the member. Out-LIF entries keep whatever
  // flag the parent carried.
  if (!parent.isOutLif()) entry.flags = withBit(entry.flags, PortVlan::mlagPortFlag, getMlagPortProperty(parent.port));
  entry.overlayVlan = memberOverlayVlan(ctx, parent, member);
  DTRACE(th, 9, " overlayVlanId: {}", entry.overlayVlan);
  pvDirector.append(entry, false);
}

std::uint16_t LagResolver::memberOverlayVlan(Ctx const &ctx, PortVlan const &parent, Nivo::IntfId member) const {
  if (parent.isOutLif()) return parent.overlayVlan;
  MrouteBuilderContext const &routeCtx = *ctx.routeCtx();
  // A VLAN entry without a VLAN (cleared for an L2 group, or 4095) asks about the build's
  // accepting VLAN; with none either there is nothing to ask about.
  Bridging::VlanIdOrNone vlan = parent.vlanId();
  if (vlan.isNone()) vlan = routeCtx.acceptingVlanId();
  if (vlan.isNone()) return 0;
  MiraHelper const &helper = ctx.helper ? *ctx.helper : miraHelper();
  return helper
      .doGetOverlayVlanId(Bridging::VlanId(vlan.value()), member, routeCtx.routeKey().kind(),
                          routeCtx.acceptingVlanId(), parent.port)
      .value();
}

bool LagResolver::getMlagPortProperty(Nivo::IntfId intf) const {
  if (!config_ || !(config_->portPropertyMask().value() & mlagProperty) || !mlagStatus_) return false;
  return mlagStatus_->intfStatus(intf).localState == mlagPortState;
}

std::uint16_t LagResolver::getLogicalPortProperty(Nivo::IntfId member) const {
  if (!config_ || !(config_->portPropertyMask().value() & logicalPortProperty)) return 0;
  return miraHelper().doGetLogicalPortInfo(member);
}

bool LagResolver::getMacSecPortProperty(Nivo::IntfId intf) const {
  if (!config_ || !(config_->portPropertyMask().value() & macSecProperty)) return false;
  auto const &macSec = config_->macSecEnabledIntf();
  return macSec && macSec->intfIdHas(intf);
}

// MACsec is looked up for the chosen member, MLAG for the port-channel it came from.
void LagResolver::selectLag(Ctx &ctx, PortVlan const &parent) {
  auto *const th = PvSetTrace::lag();
  DTRACE(th, 8, "selectLag({})", parent.port);
  Nivo::IntfId const member = selectLagMember(ctx, parent);
  if (member.isEmpty()) return;  // the port-channel entry is already out of the scratchpad
  DTRACE(th, 9, " Selected : {}", member);
  PortVlan entry = parent;
  entry.port = member;
  entry.outLif = outLif(ctx, parent);
  entry.flags = withBit(entry.flags, PortVlan::macSecPortFlag, getMacSecPortProperty(member));
  if (!parent.isOutLif()) entry.flags = withBit(entry.flags, PortVlan::mlagPortFlag, getMlagPortProperty(parent.port));
  entry.overlayVlan = memberOverlayVlan(ctx, parent, member);
  DTRACE(th, 9, " overlayVlanId: {}", entry.overlayVlan);
  ctx.pvDirector()->append(entry, false);
}

// Gives an empty id when the LAG has no status or no usable member, and selectLag then appends
// nothing. The same members, route, hash input and redundancy state give the same choice each
// time.
Nivo::IntfId LagResolver::selectLagMember(Ctx &ctx, PortVlan const &parent) {
  auto *const th = PvSetTrace::lag();
  DTRACE(th, 8, "selectLagMember({})", parent);
  auto const status = lagStatusDir_ ? lagStatusDir_->intfStatus(parent.port) : nullptr;
  if (!status) return Nivo::IntfId();

  MrouteBuilderContext const &routeCtx = *ctx.routeCtx();
  // All LAG entries of an L2 route hash with the same accepting VLAN. On a routed route each
  // entry's own out-LIF goes in, so two VLANs on one LAG may pick different members.
  OutLif const hashInput = routeCtx.routeKey().isL2Route() ? routeCtx.acceptingVlanId().value() : parent.outLif;
  bool const ssoSupport = (ctx.helper ? *ctx.helper : miraHelper()).doGetSupUplinkSsoRestoreSupport();
  DTRACE(th, 8, " sso uplink platform support flag: {}", ssoSupport);
  auto const mode = redundancyStatus_ ? redundancyStatus_->mode() : Redundancy::RedundancyProtocol::unknown;
  bool const hotswapBum = redundancyConfig_ && redundancyConfig_->switchoverHotswapBum();
  bool const supUplink = needMemberSubLists(routeCtx.routeKey().kind(), mode, ssoSupport, hotswapBum);

  auto &all = ctx.candidates;
  all.clear();
  ctx.members1.clear();
  ctx.members2.clear();
  for (auto const &[member, memberStatus] : status->member()) {
    if (Nivo::PeerEthIntfId::isPeerEthIntfId(member)) continue;
    all.push_back(member);
    if (!supUplink) continue;
    DTRACE(th, 8, "selectLagSupCandidates considering member: {}", member);
    auto const module = Nivo::EthIntfId::module(member);
    // Members on other modules stay in the full list only, so they cannot be chosen once a sublist
    // is in use.
    if (module == 1) ctx.members1.push_back(member);
    if (module == 2) ctx.members2.push_back(member);
  }
  std::vector<Nivo::IntfId> *candidates = &all;
  // Narrowing needs members on both modules; otherwise the full list stays. Slot 2 then picks from
  // module 1 and slot 1 from module 2, and any other slot, including 0 for a missing status, keeps
  // the full list.
  if (supUplink && !all.empty() && !ctx.members1.empty() && !ctx.members2.empty()) {
    std::uint32_t const slot = redundancyStatus_ ? redundancyStatus_->slot() : 0;
    if (slot == 2) {
      DTRACE(th, 8, " chose members1");
      candidates = &ctx.members1;
    } else if (slot == 1) {
      DTRACE(th, 8, " chose members2");
      candidates = &ctx.members2;
    }
  }
  // Also protects the modulo below from a size of 0.
  if (candidates->empty()) return Nivo::IntfId();

  // The position must not depend on the order in which the status lists its members, so the ids
  // are sorted before indexing.
  std::sort(candidates->begin(), candidates->end());
  std::uint32_t const h = selectLagHash(routeCtx.routeKey(), hashInput);
  auto const n = static_cast<std::uint32_t>(candidates->size());
  // With h = 10 and four candidates the index is 2, the third lowest id. A member joining or
  // leaving changes n and can move the route to another port.
  std::uint32_t const index = h % n;
  DTRACE(th, 8, " hash: {} size: {} offset: {}", h, n, index);
  return (*candidates)[index];
}

std::uint32_t LagResolver::selectLagHash(RouteKey const &routeKey, OutLif outLif) {
  // The route part is the key's shared hash: Thomas Wang's mix of (address ^ length) for the
  // group and the source prefix, each 0 outside IPv4 and IPv6, XORed.
  std::uint32_t const r = routeKey.sharedHash();
  // The route part is mixed before the out-LIF. Another order would give other values and so move
  // routes to other members.
  Zel::Hash h;
  h.hashMix(r);
  h.hashMix(outLif);
  return h.result();
}

// All four conditions must hold, and the route kind has no influence. The toggle comes last, so it
// is read only when the other three are true.
bool LagResolver::needMemberSubLists(RouteKeyType, Redundancy::RedundancyProtocol redunMode, bool supUplinkSso,
                                     bool switchoverHotswapBumConfig) {
  return supUplinkSso && switchoverHotswapBumConfig && redunMode == Redundancy::RedundancyProtocol::sso &&
         toggleGorvaneLagSso();
}

}  // namespace Fanorel
