#pragma once
// Vesk keyed tables: ZelVesk::Table<K, V> holds values of V under the key each value carries.
//
// - set (xIs) inserts or replaces, counts one Is and publishes one change carrying the previous
//   value (null for a new key). A new key into a full table is refused: nothing changes,
//   nothing is published, the refusal is counted.
// - get (x(k)) returns V{} for an absent key; del returns the removed value or V{}; it counts
//   one Del and publishes only on an actual removal.
// - delAll removes one key at a time through del while the publisher has notifiees, otherwise
//   drops everything silently.
// - Iteration (begin, iterFrom(k) for any k) is in (K::hash(0), key) order. Tables have no
//   modification version (version() is 0).
// - Reads (get, has, iteration start and advance) may throw Vorn::CorruptionDetectedException.
// - The three operation counters are exported by name (export/CounterRegistry.h) for the table's
//   owner from construction to destruction: "<name>Is", "<name>Del" and "<name>Notify", read
//   live. Is counts a stored value, Del every call, Notify every change published (Is, an actual
//   removal, Commit, Notify).
// - The collection control (xControl) is created with the table. The first table of a table
//   entity is the entity's zero-references notifiee: when the entity's last user reference goes,
//   the table gives up its control, which then completes the entity's teardown (vesk/Entity.h).
//
// A table type declares its collections with ZEL_VESK_TABLE, which names the accessors:
//
//   class MrouteConfig : public ZelVesk::Entity {
//    public:
//     using ZelVesk::Entity::Entity;
//     ZEL_VESK_TABLE(mroute, Mroute, RouteKey, Route)
//   };
//
// gives attrMroute_, mroute(k), mrouteHas(k), mrouteIs(v), mrouteDel(k), mrouteDelAll(),
// mrouteCommit(&v), mrouteNotify(k), mrouteNotifyQuiesced(b), mrouteNotifyMountStatus(),
// mrouteControl(), mrouteControlIs(c) (attribute attrMrouteControl_), mrouteCount(),
// mrouteIter(), mrouteIterFrom(k), and mrouteColl() (the table collection, type MrouteColl, for
// counters and range-for).
// ZEL_VESK_TABLE_KEYED takes a key functor for values that do not carry a key() or key member.

#include <string>
#include <utility>

#include "export/CounterRegistry.h"
#include "vesk/CollectionControl.h"
#include "vesk/Entity.h"
#include "vesk/StoredCollection.h"
#include "vesk/VeskMapBase.h"

namespace ZelVesk {

// The default key of a value: its key() or its key member.
struct KeyOfValue {
  template <class V>
  decltype(auto) operator()(V const &v) const {
    if constexpr (requires { v.key(); })
      return v.key();
    else
      return (v.key);
  }
};

template <class K, class V, class KeyOf = KeyOfValue>
class Table : public ZelSharedMem::StoredCollection<Table<K, V, KeyOf>, Vesk::VeskMapBase, K, V>,
              ZelSharedMem::ZeroRefsNotifiee {
  using Base = ZelSharedMem::StoredCollection<Table<K, V, KeyOf>, Vesk::VeskMapBase, K, V>;

 public:
  using mapped_type = V;
  using Entry = typename Base::Entry;

  // `owner` publishes the changes under `attr`; a table entity owner also finds the table by
  // `name` when mounting. `controlAttr` publishes control replacements.
  template <class Owner>
  Table(Owner &owner, Zel::AttrId attr, std::string name, Zel::AttrId controlAttr = nullptr)
      : Base(owner, attr, std::move(name)),
        controlAttr_(controlAttr),
        control_(Vorn::make<CollectionControl>()),
        exported_(&owner) {
    exported_.counterIs(this->name() + "Is", &this->isCount_);
    exported_.counterIs(this->name() + "Del", &this->delCount_);
    exported_.counterIs(this->name() + "Notify", &this->notifyCount_);
    if (auto *e = this->registry(); e && !e->zeroRefsNotifiee()) e->zeroRefsNotifieeIs(this);
  }
  ~Table() {
    if (auto *e = this->registry(); e && e->zeroRefsNotifiee() == this) e->zeroRefsNotifieeIs(nullptr);
  }

  using Base::find;
  using Base::get;
  std::uint32_t version() const noexcept { return 0; }
  static Entry const &deref(Entry const &e) noexcept { return e; }

  // False when a new key is refused for capacity.
  bool set(V const &v) {
    if (store(v, false) == ZelSharedMem::WriteResult::refused) return false;
    ++this->isCount_;
    return true;
  }
  // set for a value that differs from the stored one; an equal value changes, counts and
  // publishes nothing. One look-up.
  ZelSharedMem::WriteResult update(V const &v) {
    auto const r = store(v, true);
    if (r == ZelSharedMem::WriteResult::written) ++this->isCount_;
    return r;
  }
  // The key is copied first: the caller's reference may be the removed entry's own key.
  V del(K const &key) {
    K const k = key;
    ++this->delCount_;
    V old{};
    if (!store_.take(k, &old)) return old;
    publish(k, &old);
    return old;
  }
  // Finishes a write made outside the table (direct mode): stores *v under its key, with the
  // capacity rule of set, and publishes. Null throws Zel::NullArgumentException.
  bool commit(V const *v) {
    if (!v) throw Zel::NullArgumentException("ZelVesk::Table", this->name() + "Commit");
    return store(*v, false) != ZelSharedMem::WriteResult::refused;
  }
  // Announces a change of k made elsewhere.
  void notify(K const &k) { publish(k, static_cast<V const *>(nullptr)); }

  Vorn::Ptr<CollectionControl> const &control() const noexcept { return control_; }
  // Replaces the control; publishes under controlAttr when it differs.
  void controlIs(Vorn::Ptr<CollectionControl> c) {
    if (c == control_) return;
    control_ = std::move(c);
    if (controlAttr_) this->publisher()->notify(controlAttr_);
  }
  void notifyQuiesced(bool q) {
    if (control_) control_->quiescedIs(q);
  }
  void notifyMountStatus() {
    if (control_) control_->mountStatusIs(this->registry() && this->registry()->mounted());
  }
  // The table library reports the mount.
  void handleMountStatus() override { notifyMountStatus(); }

 private:
  // Stores and publishes v under its key, with the capacity rule; with keepEqual, a value equal to
  // the stored one is left as it is.
  ZelSharedMem::WriteResult store(V const &v, bool keepEqual) {
    K const k = KeyOf{}(v);
    std::uint32_t const h = Base::Store::hashOf(k);  // once for the look-up and the store
    auto const *cur = store_.find(k, h);
    if (keepEqual && cur && *cur == v) return ZelSharedMem::WriteResult::unchanged;
    if (!this->admits(cur == nullptr, store_.size())) return ZelSharedMem::WriteResult::refused;
    V old{};
    bool const inserted = store_.put(k, h, v, &old);
    publish(k, inserted ? nullptr : &old);
    return ZelSharedMem::WriteResult::written;
  }

  Vorn::Ptr<CollectionControl> zeroRefsControlDel() override { return std::exchange(control_, nullptr); }

  using Base::publish;
  using Base::store_;
  Zel::AttrId controlAttr_;
  Vorn::Ptr<CollectionControl> control_;
  ::Export::ExportedCounters exported_;
};

}  // namespace ZelVesk

// Declares a Vesk table collection and its named accessors inside a class that publishes
// (normally a ZelVesk::Entity). Leaves the access at public.
#define ZEL_VESK_TABLE_KEYED(name, Name, K, V, KeyOf)                                                           \
 public:                                                                                                        \
  ZEL_ATTR_ID(attr##Name##_, #name);                                                                            \
  ZEL_ATTR_ID(attr##Name##Control_, #name "Control");                                                           \
  using Name##Coll = ::ZelVesk::Table<K, V, KeyOf>;                                                             \
  V name(K const &k) const { return name##_.get(k); }                                                           \
  bool name##Has(K const &k) const { return name##_.has(k); }                                                   \
  std::size_t name##Count() const noexcept { return name##_.size(); }                                           \
  typename Name##Coll::iterator name##Iter() const { return name##_.begin(); }                                  \
  typename Name##Coll::iterator name##IterFrom(K const &k) const { return name##_.iterFrom(k); }                \
  bool name##Is(V const &v) { return name##_.set(v); }                                                          \
  V name##Del(K const &k) { return name##_.del(k); }                                                            \
  void name##DelAll() { name##_.delAll(); }                                                                     \
  bool name##Commit(V const *v) { return name##_.commit(v); }                                                   \
  void name##Notify(K const &k) { name##_.notify(k); }                                                          \
  void name##NotifyQuiesced(bool q) { name##_.notifyQuiesced(q); }                                              \
  void name##NotifyMountStatus() { name##_.notifyMountStatus(); }                                               \
  ::Vorn::Ptr<::ZelVesk::CollectionControl> const &name##Control() const noexcept { return name##_.control(); } \
  void name##ControlIs(::Vorn::Ptr<::ZelVesk::CollectionControl> c) { name##_.controlIs(std::move(c)); }        \
  Name##Coll const &name##Coll() const noexcept { return name##_; }                                             \
  Name##Coll &name##Coll() noexcept { return name##_; }                                                         \
                                                                                                                \
 private:                                                                                                       \
  Name##Coll name##_{*this, attr##Name##_, #name, attr##Name##Control_};                                        \
                                                                                                                \
 public:

#define ZEL_VESK_TABLE(name, Name, K, V) ZEL_VESK_TABLE_KEYED(name, Name, K, V, ::ZelVesk::KeyOfValue)
