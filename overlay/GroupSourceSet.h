#pragma once
// Fanorel::GroupSourceSet: the source prefixes of one group's routes, in insertion order.
//
// Most groups have one or two sources, so the set is a plain array (its first item inline)
// searched linearly while it is small; from `indexed` live entries on it also keeps a hash index
// of positions, so a group with thousands of sources still inserts, finds and erases in constant
// time. A large set's erase leaves a hole that walks skip; holes are squeezed out (and the index
// rebuilt) once they are half the array, so the walk order stays the insertion order throughout.
//
//   GroupSourceSet s;
//   s.insert(p);           // false when present
//   s.has(p); s.erase(p);  // erase: false when absent
//   for (auto const &p : s) ...
//
// Never insert or erase while walking: iterators and positions move.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>

#include "nivo/IpGenPrefix.h"
#include "zel/HashSlots.h"

namespace Fanorel {

class GroupSourceSet {
  struct Item {
    Nivo::IpGenPrefix prefix;
    bool live;
  };

  // The items in order, the first one inline: nearly every new route files its source in a map of
  // its own group, so most sets never hold a second one and need no heap block. The inline item
  // and the heap pointer share their room (32 bytes in all, a vector's 24 and its block of 32).
  class Items {
   public:
    Items() noexcept : heap_(nullptr) {}
    Items(Items const &) = delete;
    Items &operator=(Items const &) = delete;
    ~Items() {
      if (onHeap()) delete[] heap_;
    }

    std::size_t size() const noexcept { return size_; }
    Item const *begin() const noexcept { return data(); }
    Item const *end() const noexcept { return data() + size_; }
    Item &operator[](std::size_t i) noexcept { return data()[i]; }
    Item const &operator[](std::size_t i) const noexcept { return data()[i]; }

    void push_back(Item const &item) {
      if (size_ == cap_) {
        std::uint32_t const cap = 2 * cap_;
        Item *const more = new Item[cap];
        std::copy(begin(), end(), more);
        if (onHeap()) delete[] heap_;
        heap_ = more;
        cap_ = cap;
      }
      std::construct_at(data() + size_, item);
      ++size_;
    }
    void erase(std::size_t at) noexcept {
      std::copy(data() + at + 1, data() + size_, data() + at);
      --size_;
    }
    // Drops the items for which dead(item) holds, keeping the order of the rest.
    template <class Dead>
    void eraseIf(Dead &&dead) {
      size_ = static_cast<std::uint32_t>(std::remove_if(data(), data() + size_, dead) - data());
    }
    // Keeps the room already taken, as a vector does.
    void clear() noexcept { size_ = 0; }

   private:
    static_assert(std::is_trivially_destructible_v<Item> && std::is_trivially_copyable_v<Item>);
    bool onHeap() const noexcept { return cap_ > 1; }
    Item *data() noexcept { return onHeap() ? heap_ : &first_; }
    Item const *data() const noexcept { return onHeap() ? heap_ : &first_; }

    union {
      Item first_;
      Item *heap_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = 1;
  };

 public:
  // Live entries from which the hash index is kept.
  static constexpr std::size_t indexed = 8;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Nivo::IpGenPrefix;
    using difference_type = std::ptrdiff_t;
    using pointer = Nivo::IpGenPrefix const *;
    using reference = Nivo::IpGenPrefix const &;

    const_iterator() = default;
    reference operator*() const noexcept { return it_->prefix; }
    pointer operator->() const noexcept { return &it_->prefix; }
    const_iterator &operator++() noexcept {
      ++it_;
      skip();
      return *this;
    }
    const_iterator operator++(int) noexcept {
      auto old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const_iterator const &a, const_iterator const &b) noexcept { return a.it_ == b.it_; }

   private:
    friend class GroupSourceSet;
    const_iterator(Item const *it, Item const *end) noexcept : it_(it), end_(end) { skip(); }
    void skip() noexcept {
      while (it_ != end_ && !it_->live) ++it_;
    }
    Item const *it_ = nullptr;
    Item const *end_ = nullptr;
  };

  std::size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }
  const_iterator begin() const noexcept { return const_iterator(items_.begin(), items_.end()); }
  const_iterator end() const noexcept { return const_iterator(items_.end(), items_.end()); }

  bool has(Nivo::IpGenPrefix const &p) const { return position(p) != npos; }

  bool insert(Nivo::IpGenPrefix const &p) {
    if (index_.empty()) {
      // A small set searches linearly and needs no hash until it grows its index.
      if (linear(p) != npos) return false;
      items_.push_back(Item{p, true});
      ++live_;
      if (live_ > indexed) reindex();
      return true;
    }
    std::uint32_t const h = p.hash();
    if (position(p, h) != npos) return false;
    items_.push_back(Item{p, true});
    ++live_;
    index_.insert(h, static_cast<std::uint32_t>(items_.size() - 1));
    return true;
  }

  bool erase(Nivo::IpGenPrefix const &p) {
    if (index_.empty()) {
      std::size_t const at = linear(p);
      if (at == npos) return false;
      items_.erase(at);
      --live_;
      return true;
    }
    std::uint32_t at = 0;
    if (!index_.take(p.hash(), [&](std::uint32_t i) { return items_[i].prefix == p; }, &at)) return false;
    items_[at].live = false;
    --live_;
    if (2 * live_ <= items_.size()) squeeze();
    return true;
  }

  void clear() noexcept {
    items_.clear();
    index_.clear();
    live_ = 0;
  }

 private:
  static constexpr std::size_t npos = ~std::size_t{0};

  std::size_t position(Nivo::IpGenPrefix const &p) const {
    return index_.empty() ? linear(p) : position(p, p.hash());
  }
  std::size_t position(Nivo::IpGenPrefix const &p, std::uint32_t h) const {
    if (index_.empty()) return linear(p);
    auto const *at = index_.find(h, [&](std::uint32_t i) { return items_[i].prefix == p; });
    return at ? *at : npos;
  }
  // Without an index there are no holes.
  std::size_t linear(Nivo::IpGenPrefix const &p) const noexcept {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].prefix == p) return i;
    return npos;
  }
  // Drops the holes, keeping the order; the index is rebuilt, or dropped when the set is small.
  void squeeze() {
    items_.eraseIf([](Item const &i) { return !i.live; });
    index_.clear();
    if (live_ > indexed) reindex();
  }
  void reindex() {
    index_.clear();
    index_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].live) index_.insert(items_[i].prefix.hash(), static_cast<std::uint32_t>(i));
  }

  Items items_;
  Zel::detail::HashSlots<std::uint32_t> index_;
  std::size_t live_ = 0;
};

}  // namespace Fanorel
