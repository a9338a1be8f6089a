#pragma once
// Follow<T, Key>: a reactor on one object that hands each change to a handler, unless it is a
// zombie. For owners that keep one small reactor per entry (usually in a NestedColl) without a
// class of its own; the key it is filed under is kept beside it when one is given.
//
//   using ListSm = Zel::Follow<TunnelVersionList, TunnelId>;
//   lists_.isWith(id, [&] { return Vorn::make<ListSm>(list, [this](ListSm &s, Zel::AttrId a, Zel::Change const &) {
//     if (a == TunnelVersionList::attrVersion_) versionChanged(s.key());
//   }, id); });

#include <functional>
#include <utility>

#include "vorn/Ptr.h"
#include "zel/Notifier.h"

namespace Zel {

struct NoKey {
  friend bool operator==(NoKey, NoKey) = default;
};

template <class T, class Key = NoKey>
class Follow : public NotifieeConst {
 public:
  using Handler = std::function<void(Follow &, AttrId, Change const &)>;
  Follow(Vorn::PtrConst<T> const &obj, Handler h, Key key = {})
      : NotifieeConst(obj.get()), key_(std::move(key)), obj_(obj), handler_(std::move(h)) {}

  Key const &key() const noexcept { return key_; }
  Vorn::PtrConst<T> const &obj() const noexcept { return obj_; }
  // Re-points the reactor; its switch and zombie state stay.
  void objIs(Vorn::PtrConst<T> const &o) {
    obj_ = o;
    notifierIs(o.get());
  }
  void ownerDel() { handler_ = nullptr; }
  void onAttribute(AttrId a, Change const &c) override {
    if (!isZombie() && handler_) handler_(*this, a, c);
  }

 private:
  Key const key_;
  Vorn::PtrConst<T> obj_;
  Handler handler_;
};

}  // namespace Zel
