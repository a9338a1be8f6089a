#pragma once
// A followed collection: one reactor per entry of a source collection.
//
// sourceIs(src) creates or re-points a reactor for every entry and removes those whose key is
// gone; a per-entry change of the source runs the owner's entry handler first, then the same
// bookkeeping for that key. A new reactor takes the collection's zombie state and active flag
// (the owner cascades both into it) and runs its entry reaction once. A removed reactor becomes
// a zombie, is switched off, runs its handleDel, drops its owner and is released.
//
// Every reactor gets exactly one removal per life, whatever zombie changes came first. A reactor
// whose zombie state means it has left (`static constexpr bool zombieIsRemoval = true`: it undoes
// its work in handleZombieChange(true), so its owner's zombie state takes it off too) gets its
// removal from that one transition, by its owner's cascade or by the collection's removal,
// whichever comes first, and never a handleDel call from the collection. Any other reactor gets
// handleDel at its removal.
//
//   Zel::FollowedColl<VlanDir, VlanId, VlanStatus, ZelVlan> vlans_{{
//       .attr = VlanDir::attrVlan_,
//       .lookup = [](VlanDir const &d, VlanId const &k) { return d.vlan(k); },
//       .keys = [](VlanDir const &d, auto const &fn) { for (auto const &[k, v] : d.vlanColl()) fn(k); },
//       .make = [this](VlanId const &k, VlanStatus const *e) { return Vorn::make<ZelVlan>(this, k, e); },
//       .onEntry = [this](VlanId const &k) { handleVlan(k); },
//       .entryFromChange = true}};   // lookup is the plain stored value: a change may carry it

#include <cstdint>
#include <functional>

#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Zel {

template <class Source, class Key, class Entry, class Reactor, class Map = OrderedMap<Key, Vorn::Ptr<Reactor>>>
class FollowedColl : public NotifieeConst {
 public:
  struct Hooks {
    AttrId attr = nullptr;  // the source's collection attribute
    std::function<Vorn::PtrConst<Entry>(Source const &, Key const &)> lookup;
    std::function<void(Source const &, std::function<void(Key const &)> const &)> keys;
    // Builds the reactor of a new key (or null for none); must not change the collection.
    std::function<Vorn::Ptr<Reactor>(Key const &, Entry const *)> make;
    std::function<void(Key const &)> onEntry;  // optional: the owner's handleX(key)
    // lookup returns what the source's collection stores under the key: a change that carries
    // the stored value (Change::stored, still the collection's) stands for the look-up.
    bool entryFromChange = false;
  };

  explicit FollowedColl(Hooks hooks) : hooks_(std::move(hooks)) {}
  ~FollowedColl() override {
    // Dying with the owner: no handleDel, the reactors just go.
    for (auto const &[k, r] : reactors_) r->notificationActiveIs(false);
  }

  Source const *source() const noexcept { return static_cast<Source const *>(notifier()); }
  Map const &reactors() const noexcept { return reactors_; }
  Reactor *reactor(Key const &k) const {
    auto const *r = reactors_.find(k);
    return r ? r->get() : nullptr;
  }
  std::size_t size() const noexcept { return reactors_.size(); }

  void sourceIs(Source const *src) {
    if (src == source()) return;
    notifierIs(nullptr);
    if (!src) return;  // stop following, keep the reactors
    Vorn::Hold keep(src);
    hooks_.keys(*src, [&](Key const &k) { follow(*src, k); });
    // Remove the reactors whose key the new source lacks.
    for (Cursor<Map> c(reactors_); !c.done(); c.advance()) {
      Key const k = c.entry().first;
      if (!hooks_.lookup(*src, k)) remove(k);
    }
    notifierIs(src);
  }

  void onAttribute(AttrId a, Change const &c) override {
    if (a != hooks_.attr || !c.hasKey() || isZombie()) return;
    Key const k = c.key<Key>();
    if (hooks_.onEntry) hooks_.onEntry(k);
    if (isZombie() || !source()) return;  // the handler may have torn the owner down
    follow(*source(), k, hooks_.entryFromChange ? storedEntry(c) : nullptr);
  }

 protected:
  void cascadeNotificationActive(bool on) override {
    for (Cursor<Map> c(reactors_); !c.done(); c.advance()) c.entry().second->notificationActiveIs(on && !isZombie());
  }
  void cascadeZombie(bool z) override {
    for (Cursor<Map> c(reactors_); !c.done(); c.advance()) c.entry().second->zelDoZombieReactors(z);
  }

 private:
  // A hashed map hashes the key once for the look-up and the insert.
  static constexpr bool hashed = requires(Key const &k) { Map::keyHash(k); };

  static Entry const *storedEntry(Change const &c) noexcept {
    if (auto const *p = c.stored<Vorn::Ptr<Entry>>()) return p->get();
    if (auto const *p = c.stored<Vorn::PtrConst<Entry>>()) return p->get();
    return nullptr;
  }

  // `known`: the entry under k when the caller has it, null to look it up.
  void follow(Source const &src, Key const &k, Entry const *known = nullptr) {
    Vorn::PtrConst<Entry> entry = known ? Vorn::PtrConst<Entry>(known) : hooks_.lookup(src, k);
    if (!entry) {
      remove(k);
      return;
    }
    if constexpr (!hashed && requires { reactors_.putNewWith(k, [] { return Vorn::Ptr<Reactor>(); }); }) {
      // An ordered map looks the key up and places a new reactor in one descent. A zombie
      // collection turns the new reactor into a zombie before it is placed: the other way.
      if (!isZombie()) {
        auto const [slot, isNew] = reactors_.putNewWith(k, [&] { return hooks_.make(k, entry.get()); });
        if (!isNew) {
          (*slot)->notifierIs(entry.get());
          return;
        }
        if (!*slot) {
          reactors_.erase(k);
          return;
        }
        Vorn::Ptr<Reactor> const r = *slot;  // the slot moves with the map's next change
        activate(r);
        return;
      }
    }
    std::uint32_t h = 0;
    Vorn::Ptr<Reactor> const *cur;
    if constexpr (hashed) {
      h = Map::keyHash(k);
      cur = reactors_.find(k, h);
    } else {
      cur = reactors_.find(k);
    }
    if (cur) {
      (*cur)->notifierIs(entry.get());
      return;
    }
    Vorn::Ptr<Reactor> r = hooks_.make(k, entry.get());
    if (!r) return;
    if (isZombie()) r->zelDoZombieReactors(true);
    if constexpr (hashed)
      reactors_.put(k, h, r);
    else
      reactors_.put(k, r);
    activate(r);
  }

  // A new reactor, placed: switched on as the collection is, then its entry reaction.
  void activate(Vorn::Ptr<Reactor> const &r) {
    r->notificationActiveIs(notificationActive());
    if constexpr (requires { r->handleInit(); }) {
      if (!r->isZombie()) r->handleInit();
    }
  }

  static constexpr bool zombieIsRemoval = requires { requires Reactor::zombieIsRemoval; };

  void remove(Key const &k) {
    Vorn::Ptr<Reactor> r;
    if (!reactors_.take(k, &r)) return;
    r->zelDoZombieReactors(true);  // for a zombieIsRemoval reactor not yet a zombie: its removal
    r->notificationActiveIs(false);
    if constexpr (!zombieIsRemoval && requires { r->handleDel(); }) r->handleDel();
    if constexpr (requires { r->ownerDel(); }) r->ownerDel();
  }

  Hooks hooks_;
  Map reactors_;
};

}  // namespace Zel
