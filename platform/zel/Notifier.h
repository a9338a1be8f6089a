#pragma once
// Attribute-change notification: the heart of the framework.
//
// A Notifier keeps the notifiees attached to it, in attach order. A change calls every attached,
// active notifiee synchronously with onAttribute(attr, change) (a reactor type may declare the
// attributes it takes: see AttrsTaken). Delivery is re-entrant: a handler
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
#include <initializer_list>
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

// What changed: the key of a collection entry (none for a scalar), the entry's previous value
// (none for a new key or a scalar) and, from collections that offer it, the value just stored.
// All point into the writer's frame: valid during the call only.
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
  // With the value stored under the key; `changes` is the collection's change counter, which
  // tells a reader later in the delivery whether the value is still the collection's.
  template <class K, class V>
  static Change keyed(K const &key, V const *previous, V const *stored, std::uint64_t const *changes) {
    Change c = keyed(key, previous);
    c.stored_ = stored;
    c.changes_ = changes;
    c.changesAt_ = *changes;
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
  // The value stored under the key by this change, as long as the collection has not changed
  // since (a handler earlier in the delivery may have changed it); null otherwise, for a removal,
  // for a collection that does not carry it, or for another value type. What a look-up of the
  // key would return now, without the look-up.
  template <class V>
  V const *stored() const noexcept {
    if (!stored_ || *changes_ != changesAt_ || !sameType<V>(prevType_)) return nullptr;
    return static_cast<V const *>(stored_);
  }

 private:
  template <class T>
  static bool sameType(std::type_info const *t) noexcept {
    return t == &typeid(T) || *t == typeid(T);
  }
  void const *key_ = nullptr;
  std::type_info const *keyType_ = nullptr;
  void const *prev_ = nullptr;
  std::type_info const *prevType_ = nullptr;  // the value type, of previous and stored alike
  void const *stored_ = nullptr;
  std::uint64_t const *changes_ = nullptr;
  std::uint64_t changesAt_ = 0;
};

class NotifieeConst;

// The attributes a reactor type takes, declared once for the type: a delivery of any other
// attribute does not call its reactors (their onAttribute would ignore it), which spares the call
// and its holds. While the delivery trace is on every reactor is called as before. At most
// `capacity` attributes a declaration, 255 declarations a process.
//
//   static Zel::AttrsTaken const &taken() {
//     static Zel::AttrsTaken const t{Mroute::attrVersion_, Mroute::attrOifSet_};
//     return t;
//   }
//   ZelRoute(Mroute const *r) : Zel::NotifieeConst(r) { attrsTakenIs(taken()); }
class AttrsTaken {
 public:
  static constexpr std::size_t capacity = 7;
  AttrsTaken(std::initializer_list<AttrId> attrs);
  AttrsTaken(AttrsTaken const &) = delete;
  AttrsTaken &operator=(AttrsTaken const &) = delete;

  bool has(AttrId a) const noexcept;
  std::uint8_t index() const noexcept { return index_; }

 private:
  std::uint8_t index_;
};

namespace detail {
// A notifier's slots in attach order: the first few inline (a route has about three reactors),
// more on the heap, so that attaching the usual reactors allocates nothing. Slots are only
// appended or truncated; a null slot is a detached notifiee.
class NotifieeSlots {
 public:
  static constexpr std::uint32_t inlineSlots = 3;

  NotifieeSlots() noexcept : inline_{} {}
  NotifieeSlots(NotifieeSlots const &) = delete;
  NotifieeSlots &operator=(NotifieeSlots const &) = delete;
  ~NotifieeSlots() {
    if (onHeap()) delete[] heap_;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Re-read after every call that may append: growing moves the slots.
  NotifieeConst **data() noexcept { return onHeap() ? heap_ : inline_; }
  NotifieeConst *operator[](std::size_t i) const noexcept { return onHeap() ? heap_[i] : inline_[i]; }
  NotifieeConst *&operator[](std::size_t i) noexcept { return data()[i]; }
  void push_back(NotifieeConst *n) {
    if (size_ == capacity_) grow();
    data()[size_++] = n;
  }
  // Keeps the first n slots (and the room).
  void resize(std::size_t n) noexcept { size_ = static_cast<std::uint32_t>(n); }
  // Back to the inline slots.
  void clear() noexcept {
    if (onHeap()) {
      delete[] heap_;
      capacity_ = inlineSlots;
    }
    size_ = 0;
  }

 private:
  bool onHeap() const noexcept { return capacity_ > inlineSlots; }
  void grow() {
    std::uint32_t const cap = 2 * capacity_ + 2;
    auto *const slots = new NotifieeConst *[cap];
    NotifieeConst **const from = data();
    for (std::uint32_t i = 0; i < size_; ++i) slots[i] = from[i];
    if (onHeap()) delete[] heap_;
    heap_ = slots;
    capacity_ = cap;
  }

  union {
    NotifieeConst *inline_[inlineSlots];
    NotifieeConst **heap_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = inlineSlots;
};
}  // namespace detail

class Notifier : public Vorn::Node {
 public:
  Notifier() = default;
  ~Notifier() override;

  Notifier *publisher() const override { return const_cast<Notifier *>(this); }

  // Calls every attached, active notifiee that takes attr. The notifier and each notifiee are
  // held counted for the duration of their call.
  void notify(AttrId attr, Change const &change = {}) const {
    if (mayDeliver(attr)) deliver(attr, change);
  }
  template <class K>
  void notifyKey(AttrId attr, K const &key) const {
    if (mayDeliver(attr)) deliver(attr, Change::keyed(key));
  }
  template <class K, class V>
  void notifyKey(AttrId attr, K const &key, V const *previous) const {
    if (mayDeliver(attr)) deliver(attr, Change::keyed(key, previous));
  }
  // With the value now stored under key and the collection's change counter (Change::stored).
  template <class K, class V>
  void notifyKey(AttrId attr, K const &key, V const *previous, V const *stored, std::uint64_t const *changes) const {
    if (mayDeliver(attr)) deliver(attr, Change::keyed(key, previous, stored, changes));
  }

  // An attribute's descriptor address, mixed: descriptors lie apart in each library's data, often
  // at power-of-two distances, so the product's top bits pick a mask bit.
  static std::uint64_t mixedAttr(AttrId a) noexcept {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a)) * 0x9E3779B97F4A7C15ull;
  }
  // An attribute's bit in the summary of what the reactors take.
  static std::uint32_t summaryBit(AttrId a) noexcept { return std::uint32_t{1} << (mixedAttr(a) >> 59); }

  bool hasNotifiees() const noexcept { return attached_ != 0; }
  std::size_t notifieeCount() const noexcept { return attached_; }

  // A short text for traces: the type and, for entities, the name.
  virtual std::string describe() const;

  // Optional process-wide trace of every delivery (installed by the trace layer).
  using DeliveryHook = void (*)(Notifier const &, NotifieeConst const &, AttrId, Change const &);
  static void deliveryHookIs(DeliveryHook h);

 private:
  friend class NotifieeConst;
  // Most of a route's notices reach no reactor that takes them: this answers them with no call. The
  // delivery trace sees every delivery, so while it is on every notice goes out.
  bool mayDeliver(AttrId attr) const noexcept {
    return attached_ != 0 && ((takenSummary_ & summaryBit(attr)) != 0 || deliveryHook_ != nullptr);
  }
  void deliver(AttrId attr, Change const &change) const;
  void attach(NotifieeConst *n) const;
  void detach(NotifieeConst *n) const;
  void compact() const;

  static DeliveryHook deliveryHook_;

  // What the attached reactors take, as summary bits (a reactor that takes all sets all). A
  // superset: a reactor that leaves takes its bits away at the next compaction. Declared first, so
  // it fills the base's tail padding and the notifier keeps its size.
  mutable std::uint32_t takenSummary_ = 0;
  // Attach order; a detach leaves a null slot (O(1), and the slots of a running delivery stay
  // in place); the slots are compacted when half are empty and no delivery runs.
  mutable detail::NotifieeSlots notifiees_;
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

  // Whether a delivery of attr calls the reactor (all attributes unless it declared some).
  bool takesAttr(AttrId attr) const noexcept;

 protected:
  // Declares what the reactor's onAttribute takes (see AttrsTaken); a reactor takes every
  // attribute until it declares.
  void attrsTakenIs(AttrsTaken const &taken) noexcept;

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
  std::uint8_t taken_ = 0;  // the reactor type's AttrsTaken; 0 takes all
};

}  // namespace Zel
