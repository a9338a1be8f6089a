// The interface reactor of Fanorel::BoundaryFastdrop::BoundaryFastdropSm: the interface's
// deny-prefix trie, kept in step with its boundary status, and the marks for the groups recorded
// under a prefix that goes.

#include "boundary/FastdropReactors.h"

namespace Fanorel::BoundaryFastdrop {

namespace {
Vorn::DebugHandle *th() { return Trace::debug(); }
Vorn::Ptr<Routing::TrieGen> newTrie() {
  return Vorn::make<Routing::TrieGen>("denyPrefixTrie", Nivo::AddressFamily::ipv4);
}
}  // namespace

using Reactor = BoundaryFastdropSm::NestedSm_IntfBoundaryStatus;

Reactor::NestedSm_IntfBoundaryStatus(BoundaryFastdropSm *owner, std::string name, Nivo::IntfBoundaryStatus const *s)
    : Zel::NotifieeConst(s), owner_(owner), name_(std::move(name)), intfId_(name_) {}

std::string Reactor::prefix() const { return "BoundaryFastdropSm::IntfBoundaryStatus(" + name_ + ")::"; }

void Reactor::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Nivo::IntfBoundaryStatus::attrBoundary_ || !owner_ || isZombie()) return;
  if (!change.keyIs<Nivo::IpGenPrefix>()) return;
  Vorn::Hold const keep(owner_);
  handleBoundaryPrefix(change.key<Nivo::IpGenPrefix>());
}

Routing::TrieGen *Reactor::trie() const {
  auto const f = owner_->status()->fastdrop(intfId_);
  return f ? f->denyPrefixTrie().get() : nullptr;
}

void Reactor::handleInitialized() {
  owner_->status()->fastdropIs(intfId_)->denyPrefixTrieIs(newTrie());
  owner_->trieUserMapIs(intfId_);
  denyPrefixes_.clear();
  // A boundary status that arrives whole (added again, or with its prefixes in place) is enforced
  // at once: no prefix of it will be reported one by one.
  if (owner_->initialized()) resync();
}

void Reactor::fillTrie() {
  auto const trie = newTrie();
  DTRACE(th(), 6, ", instantiating trie for intfId {}", intfId_);
  denyPrefixes_.clear();
  if (auto const *s = status()) {
    for (auto const &[p, deny] : s->boundary()) {
      if (!deny) continue;
      DTRACE(th(), 6, ", adding prefix {} to trie.", p);
      trie->routeIs(p, true);
      denyPrefixes_.insert(p);
    }
  }
  owner_->status()->fastdropIs(intfId_)->denyPrefixTrieIs(trie);
}

void Reactor::postRepoint() {
  if (owner_ && !isZombie() && owner_->initialized()) resync();
}

void Reactor::resync() {
  auto const *s = status();
  std::vector<Nivo::IpGenPrefix> gone;
  for (auto const &p : denyPrefixes_)
    if (!s || !s->boundary(p)) gone.push_back(p);
  for (auto const &p : gone) handleBoundaryPrefix(p);
  if (!s) return;
  for (auto const &[p, deny] : s->boundary())
    if (deny && !denyPrefixes_.has(p)) handleBoundaryPrefix(p);
}

void Reactor::handleBoundaryPrefix(Nivo::IpGenPrefix const &p) {
  DTRACE(th(), 4, "{}handleBoundaryPrefix, prefix {}", prefix(), p);
  Routing::TrieGen *const t = trie();
  if (!t) {
    DTRACE(th(), 6, "{}no trie found for intf {}", prefix(), intfId_);
    return;
  }
  auto const *s = status();
  if (s && s->boundary(p)) {
    t->routeIs(p, true);
    denyPrefixes_.insert(p);
    return;
  }
  doCleanupPrefix(p);
  t->routeDel(p);
  denyPrefixes_.erase(p);
}

void Reactor::doCleanupPrefix(Nivo::IpGenPrefix const &p) {
  DTRACE(th(), 4, "{}doCleanupPrefix, prefix {}", prefix(), p);
  auto const map = owner_->trieUserMap(intfId_);
  if (!map) {
    DTRACE(th(), 6, "{}no trieUserMap found for intf {}", prefix(), intfId_);
    return;
  }
  auto const entry = map->trieEntryInfo(p);
  if (!entry) {
    DTRACE(th(), 6, "{}no trieEntryInfo found for prefix {}", prefix(), p);
    return;
  }
  if (!owner_->status()->fastdrop(intfId_)) {
    DTRACE(th(), 6, "{}no fastdrop entry found for intf {}", prefix(), intfId_);
    return;
  }
  auto const d = owner_->boundaryDelPendingSet_->intfIs(intfId_);
  for (auto const &[g, v] : entry->group()) {
    DTRACE(th(), 6, "{}mark group for deletion {}->{}", prefix(), intfId_, g);
    d->groupIs(g, true);
  }
  map->trieEntryInfoDel(p);
  owner_->doKickBoundaryDelReview();
}

void Reactor::doDeleteDenyPrefixTrie() {
  DTRACE(th(), 4, "{}doDeleteDenyPrefixTrie", prefix());
  if (auto const f = owner_->status()->fastdrop(intfId_)) f->denyPrefixTrieIs(nullptr);
  denyPrefixes_.clear();
}

void Reactor::doDeleteIntfBoundary() {
  DTRACE(th(), 4, "{}doDeleteIntfBoundary", prefix());
  // A machine that goes takes its marks along; the next one finds the records and marks them.
  if (owner_->zombie_ || !owner_->boundaryDelPendingSet_) return;
  auto const d = owner_->boundaryDelPendingSet_->intfIs(intfId_);
  d->allGroupsDelIs(true);
  // The groups recorded now: a boundary that comes back before the review keeps what it records.
  if (auto const f = owner_->status()->fastdrop(intfId_))
    for (auto const &[g, info] : f->group()) d->groupIs(g, true);
  owner_->doKickBoundaryDelReview();
}

void Reactor::retire() {
  notificationActiveIs(false);
  if (owner_) {
    Vorn::Hold const keep(owner_);
    doDeleteDenyPrefixTrie();
    doDeleteIntfBoundary();
  }
  zelDoZombieReactors(true);
  ownerDel();
  notifierIs(nullptr);
}

}  // namespace Fanorel::BoundaryFastdrop
