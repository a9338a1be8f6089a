#pragma once
// Vorn::RQueue<T>: a first-in first-out ring queue over one contiguous buffer. The dirty-route queue of a VRF
// takes one append per route mark and one dequeue per reviewed key, so both are constant time with no
// allocation per element; the buffer doubles when full and is kept across drains.
//
//   Vorn::RQueue<RouteKey> q;
//   if (q.size() <= limit) q.enq(key);   // the owner applies its own bound
//   RouteKey k = q.deq();                // T{} when empty
//
// Never: rely on enq to refuse anything (it appends unchecked; a bounded owner checks size() first), or keep a
// reference from front()/back() across an enq or deq (the slot moves or is cleared).

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace Vorn {

template <class T>
class RQueue {
 public:
  RQueue() = default;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Appends at the back; duplicates are kept.
  void enq(T v) {
    if (size_ == buf_.size()) grow();
    buf_[(head_ + size_) & mask()] = std::move(v);
    ++size_;
  }

  // Removes and returns the front element; T{} (the all-zero key) when empty.
  T deq() {
    if (size_ == 0) return T{};
    // The slot is reset so that what it held is released now, not when the slot is reused.
    T v = std::exchange(buf_[head_], T{});
    head_ = (head_ + 1) & mask();
    if (--size_ == 0) head_ = 0;
    return v;
  }

  // The oldest and the newest element; T{} when empty.
  T const &front() const noexcept { return size_ ? buf_[head_] : blank(); }
  T const &back() const noexcept { return size_ ? buf_[(head_ + size_ - 1) & mask()] : blank(); }

  // Empties the queue and releases the elements; the buffer stays for the next fill.
  void delAll() {
    for (std::size_t i = 0; i < size_; ++i) buf_[(head_ + i) & mask()] = T{};
    head_ = 0;
    size_ = 0;
  }

 private:
  // Capacities are powers of two, so a wrap is a mask.
  std::size_t mask() const noexcept { return buf_.size() - 1; }
  static T const &blank() noexcept {
    static T const zero{};
    return zero;
  }
  // Called when full: the elements are the two runs [head, end) and [0, head), moved in order as
  // runs (a plain copy for trivial keys), not slot by slot.
  void grow() {
    std::size_t const cap = buf_.empty() ? 16 : 2 * buf_.size();
    std::vector<T> bigger;
    bigger.reserve(cap);
    bigger.insert(bigger.end(), std::make_move_iterator(buf_.begin() + static_cast<std::ptrdiff_t>(head_)),
                  std::make_move_iterator(buf_.end()));
    bigger.insert(bigger.end(), std::make_move_iterator(buf_.begin()),
                  std::make_move_iterator(buf_.begin() + static_cast<std::ptrdiff_t>(head_)));
    bigger.resize(cap);
    buf_.swap(bigger);
    head_ = 0;
  }

  std::vector<T> buf_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace Vorn
