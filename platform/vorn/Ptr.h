#pragma once
// Intrusive reference counting: Vorn::Node and the counted pointers Vorn::Ptr / Vorn::PtrConst.
// One thread per process, so the count is a plain integer.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace Zel {
class Notifier;
struct TypeInfo;
}  // namespace Zel

namespace Vorn {

class Node {
 public:
  Node() = default;
  Node(Node const &) = delete;
  Node &operator=(Node const &) = delete;
  virtual ~Node() = default;

  void ref() const noexcept { ++refs_; }
  void unref() const {
    if (--refs_ == 0) const_cast<Node *>(this)->lastUserGone();
  }
  std::uint32_t refCount() const noexcept { return refs_; }

  // The object's notifier when it publishes changes, otherwise null.
  virtual Zel::Notifier *publisher() const { return nullptr; }
  // Registry information of the object's type, or null for unregistered types.
  virtual Zel::TypeInfo const *typeData() const { return nullptr; }
  Zel::TypeInfo const *fwkType() const { return typeData(); }

 protected:
  // Runs synchronously inside the release of the last reference. Overriders that keep the
  // object (pools, de-duplication tables) must not touch it after handing it elsewhere.
  virtual void lastUserGone() { delete this; }

 private:
  mutable std::uint32_t refs_ = 0;
};

template <class T>
class Ptr {
 public:
  using element_type = T;

  constexpr Ptr() noexcept = default;
  constexpr Ptr(std::nullptr_t) noexcept {}
  Ptr(T *p) noexcept : p_(p) { acquire(); }
  Ptr(Ptr const &o) noexcept : p_(o.p_) { acquire(); }
  Ptr(Ptr &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
  Ptr(Ptr<U> const &o) noexcept : p_(o.get()) {
    acquire();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
  Ptr(Ptr<U> &&o) noexcept : p_(o.release()) {}
  ~Ptr() { releaseRef(); }

  Ptr &operator=(Ptr const &o) {
    Ptr(o).swap(*this);
    return *this;
  }
  Ptr &operator=(Ptr &&o) noexcept {
    Ptr(std::move(o)).swap(*this);
    return *this;
  }
  Ptr &operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  T *get() const noexcept { return p_; }
  T *ptr() const noexcept { return p_; }
  T *operator->() const noexcept { return p_; }
  T &operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  void reset() { Ptr().swap(*this); }
  void swap(Ptr &o) noexcept { std::swap(p_, o.p_); }
  // Gives up ownership without releasing; the caller takes over the reference.
  T *release() noexcept { return std::exchange(p_, nullptr); }

  template <class U>
  bool operator==(Ptr<U> const &o) const noexcept {
    return static_cast<void const *>(p_) == static_cast<void const *>(o.get());
  }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
  template <class U>
  std::strong_ordering operator<=>(Ptr<U> const &o) const noexcept {
    return std::compare_three_way{}(static_cast<void const *>(p_), static_cast<void const *>(o.get()));
  }
  std::uint32_t hash() const noexcept {
    auto v = reinterpret_cast<std::uintptr_t>(p_);
    return static_cast<std::uint32_t>(v ^ (v >> 32));
  }

 private:
  void acquire() const noexcept {
    if (p_) static_cast<Node const *>(p_)->ref();
  }
  void releaseRef() {
    if (auto *p = std::exchange(p_, nullptr)) static_cast<Node const *>(p)->unref();
  }
  T *p_ = nullptr;
};

template <class T>
using PtrConst = Ptr<T const>;

// Keeps a counted object alive for a scope (a call that may release its last owner). Objects
// no pointer counts yet (embedded or under construction) are left alone.
class Hold {
 public:
  explicit Hold(Node const *n) noexcept : n_(n && n->refCount() ? n : nullptr) {
    if (n_) n_->ref();
  }
  Hold(Hold const &) = delete;
  Hold &operator=(Hold const &) = delete;
  ~Hold() {
    if (n_) n_->unref();
  }

 private:
  Node const *n_;
};

template <class T, class... A>
Ptr<T> make(A &&...a) {
  return Ptr<T>(new T(std::forward<A>(a)...));
}

// Checked down-cast; null when the object is of another type.
template <class T, class U>
Ptr<T> ptrCast(Ptr<U> const &p) {
  return Ptr<T>(dynamic_cast<T *>(p.get()));
}

}  // namespace Vorn

template <class T>
struct std::hash<Vorn::Ptr<T>> {
  std::size_t operator()(Vorn::Ptr<T> const &p) const noexcept { return std::hash<T const *>{}(p.get()); }
};
