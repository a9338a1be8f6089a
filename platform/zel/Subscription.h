#pragma once
// Subscriptions without a reactor class of their own.
//
// Subscription<Owner>: forwards every change of its notifier to owner->dispatch(attr, change).
// InputRef<T, Owner>: a watched input. Setting another object moves the subscription to it and
// runs the owner's reaction; the same object does nothing; while off it only stores.

#include "zel/Notifier.h"

namespace Zel {

template <class Owner>
class Subscription : public NotifieeConst {
 public:
  using Dispatch = void (Owner::*)(AttrId, Change const &);
  Subscription(Owner *owner, Dispatch dispatch, Notifier const *n = nullptr)
      : NotifieeConst(n), owner_(owner), dispatch_(dispatch) {}
  void onAttribute(AttrId a, Change const &c) override {
    if (owner_) (owner_->*dispatch_)(a, c);
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  Owner *owner_;
  Dispatch dispatch_;
};

template <class T, class Owner>
class InputRef : public Subscription<Owner> {
 public:
  using Reaction = void (Owner::*)();
  InputRef(Owner *owner, typename Subscription<Owner>::Dispatch dispatch, Reaction reaction)
      : Subscription<Owner>(owner, dispatch), owner_(owner), reaction_(reaction) {}

  T const *get() const noexcept { return static_cast<T const *>(this->notifier()); }
  T const *operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }

  void is(T const *p) {
    if (p == get()) return;
    this->notifierIs(p);
    if (this->notificationActive() && owner_ && reaction_) (owner_->*reaction_)();
  }

 private:
  Owner *owner_;
  Reaction reaction_;
};

}  // namespace Zel
