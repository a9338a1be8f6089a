/*
 * Collects port and tunnel pairs for one route context, then expands them through registered
 * builders into a shared scratchpad. Adding a pair only queues it; the work happens in build,
 * which every result getter calls first. Builders receive the director itself and write back
 * through it, and a port builder may queue tunnels that the same build then expands. Installing a
 * different context discards queued pairs and results but keeps the builders.
 */
#include "pvset/MiraPvDirector.h"

#include <utility>

#include <fmt/format.h>

#include "log/Toggle.h"
#include "pvset/PvSetTrace.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {
// Read on every route computed.
Toggle::Cached const toggleOismMplsTunnel("OismMplsTunnel", "MvpnLib.json");
Toggle::Cached const toggleHERRefactor("HERRefactor", "Mroute.json");
}  // namespace

namespace {

std::string contextText(Vorn::Ptr<MrouteBuilderContext> const &ctx) {
  return ctx ? ctx->stringValue() : std::string("(no context)");
}

}  // namespace

// Compares the pointers, not the contents, so a context changed in place does not trigger a reset.
void MiraPvDirector::routeCtxIs(ContextPtr const &ctx) {
  if (ctx == routeCtx_) return;
  routeCtx_ = ctx;
  reset();
}

// Leaves the context and the registered builders alone, so a direct call restarts collection for
// the same context.
void MiraPvDirector::reset() {
  DTRACE(PvSetTrace::builder(), 8, "reset");
  scratchpad_.reset();
  port_.clear();
  tunnel_.clear();
}

// The slot comes from the builder's own type, and a builder already registered for that type is
// replaced.
void MiraPvDirector::portBuilderIs(Vorn::Ptr<PortBuilderBase> const &builder) {
  if (!builder) throw Zel::NullArgumentException("Fanorel::MiraPvDirector", "portBuilder");
  portBuilder_[slot(builder->portType())] = builder;
}

// Hands back the removed builder, or null if the slot was empty.
Vorn::Ptr<PortBuilderBase> MiraPvDirector::portBuilderDel(Nivo::IntfIdTypeId type) {
  return std::exchange(portBuilder_[slot(type)], nullptr);
}

void MiraPvDirector::portBuilderDelAll() {
  for (auto &b : portBuilder_) b = nullptr;
}

// The range check must come before slot, which masks to three bits: type 9 would become 9 & 7 = 1
// and return the builder of type 1.
Vorn::Ptr<TunnelBuilderBase> MiraPvDirector::tunnelBuilder(Multicast::Tunnel::TunnelType type) const {
  return validTunnelType(type) ? tunnelBuilder_[slot(type)] : nullptr;
}

void MiraPvDirector::tunnelBuilderIs(Vorn::Ptr<TunnelBuilderBase> const &builder) {
  if (!builder) throw Zel::NullArgumentException("Fanorel::MiraPvDirector", "tunnelBuilder");
  // Refuses the type instead of letting the mask put the builder in another type's slot.
  if (!validTunnelType(builder->tunnelType()))
    throw Zel::ArgumentException(fmt::format("Fanorel::MiraPvDirector::tunnelBuilder: no tunnel type {}",
                                             static_cast<unsigned>(builder->tunnelType())));
  tunnelBuilder_[slot(builder->tunnelType())] = builder;
}

Vorn::Ptr<TunnelBuilderBase> MiraPvDirector::tunnelBuilderDel(Multicast::Tunnel::TunnelType type) {
  if (!validTunnelType(type)) return nullptr;
  return std::exchange(tunnelBuilder_[slot(type)], nullptr);
}

void MiraPvDirector::tunnelBuilderDelAll() {
  for (auto &b : tunnelBuilder_) b = nullptr;
}

void MiraPvDirector::addPort(Nivo::IntfId port, Bridging::VlanId vlan) {
  DTRACE(PvSetTrace::builder(), 8, "addPort({},{})", port, vlan);
  port_.insert(L2PortVlan(port, vlan));
}

void MiraPvDirector::addTunnel(Multicast::Tunnel::TunnelId const &tunnel, Bridging::VlanId vlan) {
  DTRACE(PvSetTrace::builder(), 8, "addTunnel({},{})", tunnel.stringValue(), vlan);
  tunnel_.insert(L2TunnelVlan(tunnel, vlan));
}

void MiraPvDirector::append(PortVlan const &member, bool tunnel) {
  DTRACE(PvSetTrace::builder(), 9, "append {}", member);
  scratchpad_.portVlanSet().portVlanIs(member);
  if (tunnel) scratchpad_.tunnelPortVlanSet().portVlanIs(member);
}

// Takes the member out of both sets, however it was added.
void MiraPvDirector::remove(PortVlan const &member) {
  DTRACE(PvSetTrace::builder(), 9, "remove {}", member);
  scratchpad_.portVlanSet().portVlanDel(member);
  scratchpad_.tunnelPortVlanSet().portVlanDel(member);
}

// The caller's set gives up its members, so it must not be read afterwards as if it still held
// them.
void MiraPvDirector::takePvSet(PortVlanSet &pvSet) { scratchpad_.mergePvSet(std::move(pvSet)); }

// Safe to repeat: with nothing pending it only marks the scratchpad complete again. Ports go first
// so that tunnels queued by their builders are expanded in this same call; a port queued by a
// tunnel builder waits for the next build.
void MiraPvDirector::build() {
  DTRACE(PvSetTrace::builder(), 8, "build {}", contextText(routeCtx_));
  if (port_.pending()) expandPorts();
  if (tunnel_.pending()) expandTunnels();
  scratchpad_.completeIs(true);
}

void MiraPvDirector::expandPorts() {
  DTRACE(PvSetTrace::builder(), 8, "expandPorts");
  Vorn::Ptr<MiraPvDirector> const self(this);
  // The next pair is requested on each turn instead of iterating over the collection, since a
  // builder may change it while running.
  while (auto pair = port_.nextPending()) {
    auto const type = pair->port.typeId();
    Vorn::Ptr<PortBuilderBase> const builder = portBuilder_[slot(type)];
    // An unregistered type is no error. The pair has already been taken from the pending ones, so
    // registering a builder later does not bring it back within this build.
    if (!builder) {
      DTRACE(PvSetTrace::builder(), 9, "Type {} support not added yet", static_cast<unsigned>(type));
      continue;
    }
    DTRACE(PvSetTrace::builder(), 9, "Running builder {}", static_cast<unsigned>(type));
    builder->expand(self, *pair);
  }
}

void MiraPvDirector::expandTunnels() {
  DTRACE(PvSetTrace::builder(), 8, "expandTunnels");
  Vorn::Ptr<MiraPvDirector> const self(this);
  while (auto pair = tunnel_.nextPending()) {
    auto const type = pair->tunnel.tunnelType();
    // Uses the checked lookup, so a tunnel type out of range is skipped just like one without a
    // builder.
    Vorn::Ptr<TunnelBuilderBase> const builder = tunnelBuilder(type);
    if (!builder) {
      DTRACE(PvSetTrace::builder(), 9, "{} builder not found.", type);
      continue;
    }
    DTRACE(PvSetTrace::builder(), 9, "Running builder {}", type);
    builder->expand(self, *pair);
  }
}

PortVlanSet MiraPvDirector::getPvSet() {
  build();
  DTRACE(PvSetTrace::builder(), 8, "Builder: {}", scratchpad_.portVlanSet().pretty());
  return scratchpad_.portVlanSet();
}

PortVlanSet const &MiraPvDirector::builtPvSet() {
  build();
  DTRACE(PvSetTrace::builder(), 8, "Builder: {}", scratchpad_.portVlanSet().pretty());
  return scratchpad_.portVlanSet();
}

PortVlanSet MiraPvDirector::getTunnelPvSet() {
  build();
  DTRACE(PvSetTrace::builder(), 8, "getTunnelPvSet {}", scratchpad_.tunnelPortVlanSet().pretty());
  return scratchpad_.tunnelPortVlanSet();
}

Vorn::Ptr<TVList> MiraPvDirector::getTunnelUse() {
  DTRACE(PvSetTrace::builder(), 8, "getTunnelUse");
  build();
  // The list may be null, hence the test before it is printed; the null is still returned to the
  // caller.
  if (auto const &list = scratchpad_.tvList()) DTRACE(PvSetTrace::builder(), 4, "Tunnel Use {}", list->pretty());
  return scratchpad_.tvList();
}

MrouteFilter MiraPvDirector::getFilter() {
  DTRACE(PvSetTrace::builder(), 8, "getFilter");
  build();
  return scratchpad_.filter();
}

// The snooping walk uses this answer to choose between queuing an interface and expanding it
// directly. True does not mean that a builder is registered: without one, expandPorts skips the
// pair and it adds no members.
bool MiraPvDirector::portBuilderSupport(Nivo::IntfId intf) {
  using Multicast::Tunnel::McastTunnelIntfId;
  using Multicast::Tunnel::McastTunnelType;
  // Must precede the switch, because the tunnel type is only meaningful for a multicast tunnel
  // interface.
  if (!McastTunnelIntfId::isMcastTunnelIntfId(intf)) return false;
  switch (McastTunnelIntfId::tunnelType(intf)) {
    case McastTunnelType::pimVxlan: return true;
    case McastTunnelType::mpls: return toggleOismMplsTunnel();
    case McastTunnelType::vxlanIR: return toggleHERRefactor();
    default: return false;
  }
}

Vorn::Ptr<MiraPvDirector> MiraPvDirector::clone() const {
  auto c = Vorn::make<MiraPvDirector>();
  // Empty slots are skipped because the setters throw on null.
  for (auto const &b : portBuilder_)
    if (b) c->portBuilderIs(b);
  for (auto const &b : tunnelBuilder_)
    if (b) c->tunnelBuilderIs(b);
  return c;
}

}  // namespace Fanorel
