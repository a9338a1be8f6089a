#pragma once
// A nested reactor collection: the reactors an owner keeps, one per key, on the entries of
// something it follows (a VLAN status per VLAN, a group per Ethernet address, ...).
//
// The owner is a reactor itself, or a root with a zombie state and a switch of its own; the
// collection asks it for both (`Owner`) whenever a reactor is created or re-pointed, and the owner
// forwards its changes with cascadeZombie / cascadeActive from its own cascade hooks.
//
//   Zel::NestedColl<Bridging::VlanId, ZelVlan> vlans_{{
//       .zombie = [this] { return isZombie(); },
//       .active = [this] { return notificationActive(); }}};
//
//   ZelVlan *vlanIs(Vorn::PtrConst<VlanStatus> const &s) {            // the setter
//     return vlans_.is(s->vlanId(), s.get(), [&] { return Vorn::make<ZelVlan>(this, s.get()); });
//   }
//   Vorn::PtrConst<VlanStatus> vlanDel(VlanId v) {                      // the remover
//     auto const r = vlans_.del(v);
//     return r ? Vorn::PtrConst<VlanStatus>(r->status()) : nullptr;
//   }
//   void cascadeZombie(bool z) override { vlans_.cascadeZombie(z); }
//   void cascadeNotificationActive(bool on) override { vlans_.cascadeActive(on); }
//
// Contract:
// - is(key, source, make): a present reactor is re-pointed to `source` (NotifieeConst::notifierIs,
//   which runs the reactor's postRepoint: a reactor that must react to its new source does it
//   there); otherwise `make()` builds one (a null result adds nothing). Either way the reactor then
//   takes the owner's zombie state and, unless a zombie, the owner's switch. Returns the reactor.
// - isWith(key, make): the same for reactors that follow no notifier of their own (a value kept
//   by the owner): a present reactor is returned as it is, for the caller to update.
// - del(key): takes the reactor out, makes it a zombie (its handleZombieChange runs with the
//   owner still set, which is where a reactor undoes what it did), drops its owner (`ownerDel()`)
//   and switches it off. Returns it, so the caller can read what it followed; null for no key.
// - delAll(): del() of every key, in key order.
// - Removal from inside a handler is safe: a delivery holds its reactor, and del() hands back the
//   last reference.
// - ownerGone(), and destroying the collection (the owner's teardown), switch every reactor off and
//   drop its owner without running any reaction.
//
// Reactor: derives from NotifieeConst, has ownerDel().

#include <functional>

#include "vorn/Ptr.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Zel {

// What a nested collection asks of its owner.
struct NestedOwner {
  std::function<bool()> zombie;  // the owner's zombie state
  std::function<bool()> active;  // the owner's switch: new reactors react while it is on
};

template <class Key, class Reactor, class Map = OrderedMap<Key, Vorn::Ptr<Reactor>>>
class NestedColl {
 public:
  using Reactors = Map;
  using Owner = NestedOwner;

  explicit NestedColl(Owner owner) : owner_(std::move(owner)) {}
  NestedColl(NestedColl const &) = delete;
  NestedColl &operator=(NestedColl const &) = delete;
  ~NestedColl() { ownerGone(); }

  Reactor *find(Key const &k) const {
    auto const *r = reactors_.find(k);
    return r ? r->get() : nullptr;
  }
  Map const &reactors() const noexcept { return reactors_; }
  std::size_t size() const noexcept { return reactors_.size(); }
  bool empty() const noexcept { return reactors_.empty(); }

  template <class Make>
  Reactor *is(Key const &k, Notifier const *source, Make &&make) {
    if (Reactor *r = find(k)) {
      r->notifierIs(source);
      return takeOwnerState(r);
    }
    return add(k, make());
  }

  template <class Make>
  Reactor *isWith(Key const &k, Make &&make) {
    if (Reactor *r = find(k)) return r;
    return add(k, make());
  }

  Vorn::Ptr<Reactor> del(Key const &k) {
    Vorn::Ptr<Reactor> r;
    if (!reactors_.take(k, &r)) return nullptr;
    r->zelDoZombieReactors(true);
    r->ownerDel();
    r->notificationActiveIs(false);
    return r;
  }

  void delAll() {
    while (!reactors_.empty()) del(reactors_.begin()->first);
  }

  // The owner's teardown: every reactor is switched off and drops its owner, and no reaction runs;
  // the reactors stay until the collection goes.
  void ownerGone() {
    for (auto const &[k, r] : reactors_) {
      r->notificationActiveIs(false);
      r->ownerDel();
    }
  }

  // The owner's cascade hooks forward here, in key order; a reactor removed by another's reaction
  // is skipped.
  void cascadeZombie(bool z) {
    for (Cursor<Map> c(reactors_); !c.done(); c.advance()) c.entry().second->zelDoZombieReactors(z);
  }
  void cascadeActive(bool on) {
    for (Cursor<Map> c(reactors_); !c.done(); c.advance()) {
      Reactor *r = c.entry().second.get();
      r->notificationActiveIs(on && !r->isZombie());
    }
  }

 private:
  Reactor *add(Key const &k, Vorn::Ptr<Reactor> r) {
    if (!r) return nullptr;
    // The zombie state first, so a reactor created under a zombie owner never reacts.
    if (owner_.zombie()) r->zelDoZombieReactors(true);
    reactors_.put(k, r);
    return takeOwnerState(r.get());
  }
  Reactor *takeOwnerState(Reactor *r) {
    r->zelDoZombieReactors(owner_.zombie());
    r->notificationActiveIs(owner_.active() && !r->isZombie());
    return r;
  }

  Owner owner_;
  Map reactors_;
};

}  // namespace Zel
