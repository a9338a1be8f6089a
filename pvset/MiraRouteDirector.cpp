/*
 * Runs the plug-ins that complete one route's PV set: first the route builders in registration
 * order, then the resolvers in ascending type. The set itself lives in the port/tunnel director,
 * to which context, merges and result requests are forwarded; without one, they do nothing or give
 * empty results. Plug-ins receive the director and may change its collections while a pass runs,
 * so both passes hold their own references and the resolver pass watches a generation counter.
 */
#include "pvset/MiraRouteDirector.h"

#include <algorithm>

#include "pvset/PvSetTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

std::string contextText(Vorn::Ptr<MrouteBuilderContext> const &ctx) {
  return ctx ? ctx->stringValue() : std::string("(no context)");
}

}  // namespace

MiraRouteDirector::~MiraRouteDirector() {
  pvDirector_ = nullptr;
  resolvers_.clear();
  routeBuilder_.clear();
}

Vorn::Ptr<MiraRouteBuilderBase> MiraRouteDirector::routeBuilder(std::string const &name) const {
  for (auto const &b : routeBuilder_)
    if (b->name() == name) return b;
  return nullptr;
}

void MiraRouteDirector::routeBuilderIs(Vorn::Ptr<MiraRouteBuilderBase> const &builder) {
  if (!builder) throw Zel::NullArgumentException("Fanorel::MiraRouteDirector", "routeBuilder");
  for (auto &b : routeBuilder_) {
    if (b->name() == builder->name()) {
      // Replacing in place keeps the builder's position, so the order in which builders run does
      // not change.
      b = builder;
      return;
    }
  }
  routeBuilder_.push_back(builder);
}

Vorn::Ptr<MiraRouteBuilderBase> MiraRouteDirector::routeBuilderDel(std::string const &name) {
  for (auto it = routeBuilder_.begin(); it != routeBuilder_.end(); ++it) {
    if ((*it)->name() == name) {
      // Copied before the erase, which destroys the slot the iterator points to.
      Vorn::Ptr<MiraRouteBuilderBase> removed = *it;
      routeBuilder_.erase(it);
      return removed;
    }
  }
  return nullptr;
}

MiraRouteDirector::Resolvers::const_iterator MiraRouteDirector::find(PortVlanSetResolverType type) const {
  // The binary search relies on resolvers_ staying sorted by type, which portVlanSetResolverIs
  // ensures by inserting at the lower bound. A lower bound may land on a higher type, hence the
  // equality check.
  auto it = std::lower_bound(resolvers_.begin(), resolvers_.end(), type,
                             [](auto const &entry, PortVlanSetResolverType t) { return entry.first < t; });
  return it != resolvers_.end() && it->first == type ? it : resolvers_.end();
}

Vorn::Ptr<PortVlanSetResolverBase> MiraRouteDirector::portVlanSetResolver(PortVlanSetResolverType type) const {
  auto it = find(type);
  return it == resolvers_.end() ? nullptr : it->second->resolver();
}

void MiraRouteDirector::portVlanSetResolverIs(Vorn::Ptr<PortVlanSetResolverBase> const &resolver) {
  if (!resolver) throw Zel::NullArgumentException("Fanorel::MiraRouteDirector", "portVlanSetResolver");
  auto const type = resolver->resolverType();
  auto entry = Vorn::make<ZelPortVlanSetResolver>(resolver);
  auto it = std::lower_bound(resolvers_.begin(), resolvers_.end(), type,
                             [](auto const &e, PortVlanSetResolverType t) { return e.first < t; });
  if (it != resolvers_.end() && it->first == type)
    it->second = std::move(entry);
  else
    resolvers_.insert(it, {type, std::move(entry)});
  // Moves on for a replacement too, although no index shifts then; a running pass merely looks up
  // its position again.
  ++resolverGeneration_;
}

Vorn::Ptr<PortVlanSetResolverBase> MiraRouteDirector::portVlanSetResolverDel(PortVlanSetResolverType type) {
  auto it = find(type);
  if (it == resolvers_.end()) return nullptr;
  Vorn::Ptr<PortVlanSetResolverBase> removed = it->second->resolver();
  resolvers_.erase(it);
  ++resolverGeneration_;
  return removed;
}

void MiraRouteDirector::portVlanSetResolverDelAll() {
  // Nothing is removed here, so the generation stays and a running pass keeps its index.
  if (resolvers_.empty()) return;
  resolvers_.clear();
  ++resolverGeneration_;
}

Vorn::Ptr<MrouteBuilderContext> MiraRouteDirector::routeCtx() const {
  return pvDirector_ ? pvDirector_->routeCtx() : nullptr;
}

void MiraRouteDirector::routeCtxIs(Vorn::Ptr<MrouteBuilderContext> const &ctx) {
  if (pvDirector_) pvDirector_->routeCtxIs(ctx);
}

void MiraRouteDirector::build() {
  DTRACE(PvSetTrace::route(), 8, "build{}", contextText(routeCtx()));
  if (!pvDirector_) {
    // The plug-ins work through the port/tunnel director; without one there is nothing to build.
    DTRACE(PvSetTrace::route(), 1, "build without a port/tunnel director: nothing built");
    return;
  }
  // Builders go first because the resolvers rewrite the set that the builders' candidates expand
  // to.
  l2Expansion();
  resolvePvSet();
}

void MiraRouteDirector::l2Expansion() {
  DTRACE(PvSetTrace::route(), 8, "l2Expansion");
  if (!pvDirector_) return;
  Vorn::Ptr<MiraRouteDirector> const self(this);
  Vorn::Ptr<MrouteBuilderContext> const ctx = routeCtx();
  // By index: a builder registered meanwhile runs in this pass, one removed before its turn does
  // not.
  for (std::size_t i = 0; i < routeBuilder_.size(); ++i) {
    // A copy, not a reference: the builder may register or remove builders, which can reallocate
    // the vector or drop the slot during the call.
    Vorn::Ptr<MiraRouteBuilderBase> const builder = routeBuilder_[i];
    DTRACE(PvSetTrace::route(), 9, "Running Builder {}", builder->name());
    builder->buildRoute(self, ctx);
  }
}

void MiraRouteDirector::resolvePvSet() {
  DTRACE(PvSetTrace::route(), 8, "resolvePvSet");
  // With no resolver registered the pass ends here, and the first result request does the
  // expansion instead.
  if (resolvers_.empty() || !pvDirector_) return;
  Vorn::Ptr<MiraRouteDirector> const self(this);
  Vorn::PtrConst<MrouteBuilderContext> const ctx = routeCtx();
  std::size_t i = 0;
  while (i < resolvers_.size()) {
    PortVlanSetResolverType const type = resolvers_[i].first;
    // Holds the entry through the call, so a resolver that replaces or removes itself is not
    // destroyed while it runs.
    Vorn::Ptr<ZelPortVlanSetResolver> const entry = resolvers_[i].second;
    std::uint64_t const generation = resolverGeneration_;
    DTRACE(PvSetTrace::route(), 9, "Running PvSet resolver {}", type);
    entry->resolver()->resolve(self, ctx);
    // Example: lagResolver (0) at index 0 and fixup (1) at index 1. If lagResolver removes itself,
    // fixup moves to index 0; a plain increment would skip it, while the search for a type above 0
    // finds it. Conversely, a lagResolver registered while fixup runs waits for the next pass, so
    // types never run backwards.
    if (resolverGeneration_ == generation) {
      ++i;
    } else {
      // The collection changed under the call: go on at the smallest type above the one just run.
      i = static_cast<std::size_t>(
          std::upper_bound(resolvers_.begin(), resolvers_.end(), type,
                           [](PortVlanSetResolverType t, auto const &e) { return t < e.first; }) -
          resolvers_.begin());
    }
  }
}

void MiraRouteDirector::addLegacyPvSet(PortVlanSet const &pvSet, bool tunnel) {
  if (!pvDirector_) {
    DTRACE(PvSetTrace::route(), 1, "addLegacyPvSet without a port/tunnel director: {} dropped", pvSet.pretty());
    return;
  }
  pvDirector_->mergePvSet(pvSet, tunnel);
}

void MiraRouteDirector::takeLegacyPvSet(PortVlanSet &pvSet) {
  if (!pvDirector_) {
    // Reached only to trace the drop; in this case pvSet keeps its members.
    addLegacyPvSet(pvSet, false);
    return;
  }
  pvDirector_->takePvSet(pvSet);
}

PortVlanSet MiraRouteDirector::portVlanSet() const { return pvDirector_ ? pvDirector_->getPvSet() : PortVlanSet(); }

PortVlanSet MiraRouteDirector::tunnelPvSet() const {
  return pvDirector_ ? pvDirector_->getTunnelPvSet() : PortVlanSet();
}

Vorn::Ptr<TVList> MiraRouteDirector::tunnelUse() const { return pvDirector_ ? pvDirector_->getTunnelUse() : nullptr; }

MrouteFilter MiraRouteDirector::filter() const { return pvDirector_ ? pvDirector_->getFilter() : MrouteFilter(); }

Vorn::Ptr<MiraRouteDirector> MiraRouteDirector::clone() const {
  DTRACE(PvSetTrace::route(), 8, "clone");
  auto c = Vorn::make<MiraRouteDirector>();
  // The port/tunnel director is cloned, not shared, so a side build cannot write into this build's
  // scratchpad.
  if (pvDirector_) c->pvDirectorIs(pvDirector_->clone());
  for (auto const &b : routeBuilder_) c->routeBuilderIs(b);
  // Registering through the setter wraps each resolver in a new entry and counts the clone's own
  // generation: two resolvers give 2, whatever this director's counter says.
  for (auto const &[type, entry] : resolvers_) c->portVlanSetResolverIs(entry->resolver());
  return c;
}

}  // namespace Fanorel
