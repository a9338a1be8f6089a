#pragma once
// Attribute-change notification: the heart of the framework.
//
// A Notifier keeps the notifiees attached to it, in attach order. A change calls every attached,
// active notifiee synchronously with onAttribute(attr, change). Delivery is re-entrant: a handler
// may change the notifier again (delivered depth-first, completely, before the outer delivery
// goes on), attach or detach notifiees (itself included) or destroy objects. Exactly the
// notifiees attached at the moment of the change are called, each once; one that detaches
// during the delivery is not called any more, one that attaches is called from the next change.
//
//   auto r = Vorn::make<ZelPort>(port.get());              // a reactor holds its notifier counted
//   r->notificationActiveIs(true);                         // attached: port->operUpIs(true) calls it
//   ZelSelf(Owner *o) : Zel::NotifieeConst(o, Zel::NotifierHold::ownedByNotifier) {}  // lives under it
//
// A reactor that its own notifier owns (an entity's reactor on itself, or a child's reactor on
// its parent) holds the notifier uncounted: counted, the two would keep each other alive and the
// owner's destructor, where teardown runs, would never run. A delivery or zombie change holds the
// notifier for its duration, so a handler may drop the owner's last outside reference.
//
// Never: let an uncounted reactor outlive its notifier (the owner's teardown drops it or re-points
// it away; ~Notifier fails the assertion otherwise), point an uncounted reactor at a notifier it
// does not live under (the hold kind stays across re-pointing), or keep a Change past the call.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "vorn/Ptr.h"
#include "zel/Assert.h"

namespace Zel {

// An attribute's identity: a static descriptor per attribute, compared by address.
struct AttrInfo {
  char const *name;
};
using AttrId = AttrInfo const *;

// Declares an attribute id inside a class: `ZEL_ATTR_ID(attrBar_, "bar")` defines the static
// descriptor `attrBar_Info_` carrying the name "bar" and the id `attrBar_` (its address).
#define ZEL_ATTR_ID(idName, textName)                       \
  static constexpr ::Zel::AttrInfo idName##Info_{textName}; \
  static constexpr ::Zel::AttrId idName = &idName##Info_

// What changed: the key of a collection entry (none for a scalar) and the entry's previous value
// (none for a new key or a scalar). Both point into the writer's frame: valid during the call only.
class Change {
 public:
  Change() = default;
  template <class K>
  static Change keyed(K const &key) {
    Change c;
    c.key_ = &key;
    c.keyType_ = &typeid(K);
    return c;
  }
  template <class K, class V>
  static Change keyed(K const &key, V const *previous) {
    Change c = keyed(key);
    c.prev_ = previous;
    c.prevType_ = &typeid(V);
    return c;
  }

  bool hasKey() const noexcept { return key_ != nullptr; }
  template <class K>
  K const &key() const {
    ZEL_ASSERT_TEXT(key_ && sameType<K>(keyType_), "Change::key: wrong key type");
    return *static_cast<K const *>(key_);
  }
  template <class K>
  bool keyIs() const noexcept {
    return key_ && sameType<K>(keyType_);
  }
  // The entry's previous value, or null when the key is new.
  template <class V>
  V const *previous() const {
    if (!prev_) return nullptr;
    ZEL_ASSERT_TEXT(sameType<V>(prevType_), "Change::previous: wrong value type");
    return static_cast<V const *>(prev_);
  }
  bool hasPrevious() const noexcept { return prev_ != nullptr; }

 private:
  template <class T>
  static bool sameType(std::type_info const *t) noexcept {
    return t == &typeid(T) || *t == typeid(T);
  }
  void const *key_ = nullptr;
  std::type_info const *keyType_ = nullptr;
  void const *prev_ = nullptr;
  std::type_info const *prevType_ = nullptr;
};

class NotifieeConst;

class Notifier : public Vorn::Node {
 public:
  Notifier() = default;
  ~Notifier() override;

  Notifier *publisher() const override { return const_cast<Notifier *>(this); }

  // Calls every attached, active notifiee. The notifier and each notifiee are held counted for
  // the duration of their call.
  void notify(AttrId attr, Change const &change = {}) const;
  template <class K>
  void notifyKey(AttrId attr, K const &key) const {
    if (!notifiees_.empty()) notify(attr, Change::keyed(key));
  }
  template <class K, class V>
  void notifyKey(AttrId attr, K const &key, V const *previous) const {
    if (!notifiees_.empty()) notify(attr, Change::keyed(key, previous));
  }

  bool hasNotifiees() const noexcept { return attached_ != 0; }
  std::size_t notifieeCount() const noexcept { return attached_; }

  // A short text for traces: the type and, for entities, the name.
  virtual std::string describe() const;

  // Optional process-wide trace of every delivery (installed by the trace layer).
  using DeliveryHook = void (*)(Notifier const &, NotifieeConst const &, AttrId, Change const &);
  static void deliveryHookIs(DeliveryHook h);

 private:
  friend class NotifieeConst;
  void attach(NotifieeConst *n) const;
  void detach(NotifieeConst *n) const;
  void compact() const;

  // Attach order; a detach leaves a null slot (O(1), and the slots of a running delivery stay
  // in place); the slots are compacted when half are empty and no delivery runs.
  mutable std::vector<NotifieeConst *> notifiees_;
  mutable std::uint32_t attached_ = 0;
  mutable std::uint32_t delivering_ = 0;
  // Uncounted reactors pointing here, attached or not: none may be left when the notifier dies.
  mutable std::uint32_t uncounted_ = 0;
};

// How a reactor holds its notifier; chosen at construction and kept across re-pointing.
enum class NotifierHold : std::uint8_t {
  counted,          // keeps the notifier alive while the reactor points at it
  ownedByNotifier,  // the notifier owns the reactor, directly or through a child: a plain pointer
};

// Base of every reactor. A counted reactor keeps its notifier alive, so the notifier cannot die
// under it; an uncounted one dies with its notifier's teardown. The reactor detaches when it is
// switched off, re-pointed or destroyed.
class NotifieeConst : public Vorn::Node {
 public:
  explicit NotifieeConst(Notifier const *notifier = nullptr, NotifierHold hold = NotifierHold::counted);
  ~NotifieeConst() override;

  Notifier const *notifier() const noexcept { return notifier_; }
  NotifierHold notifierHold() const noexcept { return hold_; }
  // Re-points the reactor, keeping its hold kind; the same notifier does nothing. Then runs
  // postRepoint().
  void notifierIs(Notifier const *n);

  bool notificationActive() const noexcept { return active_; }
  // Attaches (true) or detaches (false); unchanged does nothing. Changes made while off are lost.
  void notificationActiveIs(bool on);
  void hasNotificationActiveIs(bool on) { notificationActiveIs(on); }

  bool isZombie() const noexcept { return zombie_; }
  // Unchanged does nothing. Otherwise: cascade to nested reactors, set the flag, notifications
  // to !z, then handleZombieChange(z).
  void zelDoZombieReactors(bool z);

  // Generated dispatch: call handleX for the attributes the reactor watches, ignore the others.
  virtual void onAttribute(AttrId, Change const &) {}

  // A name for traces; defaults to the dynamic type.
  virtual std::string reactorName() const;

 protected:
  virtual void postRepoint() {}
  virtual void handleZombieChange(bool) {}
  // Owners of nested reactors forward the flags to them, in their fixed order.
  virtual void cascadeNotificationActive(bool) {}
  virtual void cascadeZombie(bool) {}

 private:
  friend class Notifier;
  void holdNotifier() const noexcept;
  void releaseNotifier(Notifier const *n) const;

  Notifier const *notifier_;
  std::uint32_t slot_ = 0;  // index in the notifier's slots while attached
  NotifierHold hold_;
  bool active_ = false;
  bool zombie_ = false;
};

}  // namespace Zel
