#pragma once
// Fanorel::ErasedRef: a counted reference to an object of a folder above mira/ (a director, an
// owned machine), held without its type so that mira/ never includes that folder. The typed
// setter also records how to clone the object and, for an owned machine, how to switch its
// notifications (hasNotificationActiveIs) and its zombie state (zelDoZombieReactors), so its owner
// can switch it untyped. Only code that sees the complete type (the folder above, which includes
// mira/) reads it back through the typed getter.
//
//   ErasedRef director_;
//   template <class D = MiraRouteDirector> Vorn::Ptr<D> routeDirector() const { return director_.get<D>(); }
//   template <class D> void routeDirectorIs(Vorn::Ptr<D> d) { director_.is(std::move(d)); }
//
// get<D>() of the type the object was stored as is a plain cast (the directors are asked for on
// every route computation); any other type goes through the checked cast.
//
// Never: instantiate get<D>() or is<D>() where D is only forward-declared.

#include <concepts>
#include <utility>

#include "vorn/Ptr.h"

namespace Fanorel {

class ErasedRef {
 public:
  using Clone = Vorn::Ptr<Vorn::Node> (*)(Vorn::Node const &);

  // Null when empty or holding another type.
  template <class D>
  Vorn::Ptr<D> get() const {
    if constexpr (plainCast<D>)
      if (type_ == &typeTag<D>) return Vorn::Ptr<D>(static_cast<D *>(node_.get()));
    return Vorn::ptrCast<D>(node_);
  }
  // Stores the object and, when D has clone(), how to clone it.
  template <class D>
  void is(Vorn::Ptr<D> d) {
    node_ = std::move(d);
    type_ = node_ ? &typeTag<D> : nullptr;
    if constexpr (requires(D const &x) { x.clone(); })
      clone_ = node_ ? &cloneAs<D> : nullptr;
    else
      clone_ = nullptr;
    // A clone typed as D is read back as D too.
    if constexpr (requires(D const &x) { { x.clone() } -> std::convertible_to<Vorn::Ptr<D>>; })
      cloneTyped_ = true;
    else
      cloneTyped_ = false;
    if constexpr (requires(D &x) { x.hasNotificationActiveIs(true); })
      switch_ = node_ ? &switchAs<D> : nullptr;
    else
      switch_ = nullptr;
    if constexpr (requires(D & x) { x.zelDoZombieReactors(true); })
      zombie_ = node_ ? &zombieAs<D> : nullptr;
    else
      zombie_ = nullptr;
  }
  // Switches an owned machine's notifications; nothing for an empty reference or another object.
  void hasNotificationActiveIs(bool on) const {
    if (node_ && switch_) switch_(*node_, on);
  }
  // Makes an owned machine a zombie or revives it; nothing for an object without the state.
  void zelDoZombieReactors(bool z) const {
    if (node_ && zombie_) zombie_(*node_, z);
  }
  void reset() {
    node_ = nullptr;
    type_ = nullptr;
    cloneTyped_ = false;
    clone_ = nullptr;
    switch_ = nullptr;
    zombie_ = nullptr;
  }

  Vorn::Ptr<Vorn::Node> const &node() const noexcept { return node_; }
  explicit operator bool() const noexcept { return bool(node_); }
  bool operator==(ErasedRef const &o) const noexcept { return node_ == o.node_; }

  // A clone of the object, typed like it; empty when there is no object or it cannot be cloned.
  ErasedRef clone() const {
    ErasedRef c;
    if (node_ && clone_) {
      c.node_ = clone_(*node_);
      c.type_ = cloneTyped_ && c.node_ ? type_ : nullptr;
      c.cloneTyped_ = cloneTyped_;
      c.clone_ = clone_;
      c.switch_ = switch_;
      c.zombie_ = zombie_;
    }
    return c;
  }

 private:
  // One address per stored type. (A type whose tag has another address in another library only
  // takes the checked cast.)
  template <class D>
  static constexpr char typeTag = 0;
  template <class D>
  static constexpr bool plainCast = requires(Vorn::Node *n) { static_cast<D *>(n); };

  template <class D>
  static Vorn::Ptr<Vorn::Node> cloneAs(Vorn::Node const &n) {
    return static_cast<D const &>(n).clone();
  }

  template <class D>
  static void switchAs(Vorn::Node &n, bool on) {
    static_cast<D &>(n).hasNotificationActiveIs(on);
  }
  template <class D>
  static void zombieAs(Vorn::Node &n, bool z) {
    static_cast<D &>(n).zelDoZombieReactors(z);
  }

  Vorn::Ptr<Vorn::Node> node_;
  char const *type_ = nullptr;  // the typeTag of the type stored as; null when empty
  bool cloneTyped_ = false;
  Clone clone_ = nullptr;
  void (*switch_)(Vorn::Node &, bool) = nullptr;
  void (*zombie_)(Vorn::Node &, bool) = nullptr;
};

}  // namespace Fanorel
