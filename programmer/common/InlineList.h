#pragma once
// Fanorel::InlineList<T, N>: a short list kept in order in one array, the first N elements inside
// the object and more on the heap. A route reactor keeps one record per chip of its fabric, a
// handful: inside the reactor they cost no heap call per route.
//
//   InlineList<Vorn::Ptr<ChipInfo>, 4> infos;
//   infos.push_back(ci);                       // on the heap from the fifth element on
//   for (auto it = infos.begin(); it != infos.end();) it = keep(*it) ? it + 1 : infos.erase(it);
//
// Iterators are pointers; push_back and erase invalidate them, as a std::vector's. Neither copied
// nor moved: its owner is a counted node that stays where it was made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace Fanorel {

template <class T, std::size_t N>
class InlineList {
  static_assert(N > 0 && N < (1u << 16));

 public:
  using value_type = T;
  using iterator = T *;
  using const_iterator = T const *;

  InlineList() = default;
  InlineList(InlineList const &) = delete;
  InlineList &operator=(InlineList const &) = delete;
  ~InlineList() {
    clear();
    if (data_ != local()) ::operator delete (data_, std::align_val_t{alignof(T)});
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Inside the object while size() <= N.
  std::size_t capacity() const noexcept { return capacity_; }

  T *begin() noexcept { return data_; }
  T *end() noexcept { return data_ + size_; }
  T const *begin() const noexcept { return data_; }
  T const *end() const noexcept { return data_ + size_; }
  T &operator[](std::size_t i) noexcept { return data_[i]; }
  T const &operator[](std::size_t i) const noexcept { return data_[i]; }
  T &front() noexcept { return data_[0]; }
  T const &front() const noexcept { return data_[0]; }

  void push_back(T v) {
    if (size_ == capacity_) grow();
    ::new (static_cast<void *>(data_ + size_)) T(std::move(v));
    ++size_;
  }
  // Removes the element at pos, keeping the order; returns the position of the next one.
  T *erase(T const *pos) {
    T *const at = data_ + (pos - data_);
    std::move(at + 1, end(), at);
    std::destroy_at(data_ + --size_);
    return at;
  }
  // Removes every element, first to last as a std::vector does (releasing one may run code that
  // others observe); the storage stays.
  void clear() noexcept {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }

 private:
  T *local() noexcept { return std::launder(reinterpret_cast<T *>(local_)); }

  void grow() {
    std::uint32_t const capacity = 2 * capacity_;
    T *const fresh = static_cast<T *>(::operator new (capacity * sizeof(T), std::align_val_t{alignof(T)}));
    for (std::uint32_t i = 0; i < size_; ++i) {
      ::new (static_cast<void *>(fresh + i)) T(std::move(data_[i]));
      std::destroy_at(data_ + i);
    }
    if (data_ != local()) ::operator delete (data_, std::align_val_t{alignof(T)});
    data_ = fresh;
    capacity_ = capacity;
  }

  T *data_ = local();
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;
  alignas(T) unsigned char local_[N * sizeof(T)];
};

}  // namespace Fanorel
