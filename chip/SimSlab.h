#pragma once
// Fanorel::SimSlab<T>: the slots in which a simulated chip keeps its route records and output sets,
// as a chip keeps its table entries: chunks of fixed slots with a free list, so a route programmed
// costs no heap allocation of its own and its records sit together in memory.
//
//   T *set = slab.make(args...);  // constructs in a free slot (the chunks grow as needed)
//   slab.recycle(set);            // from T::lastUserGone: destroys it and takes the slot back
//
// The objects are counted nodes like any other: they stay alive while someone holds them, and
// their lastUserGone hands them back. A recycled slot is poisoned under AddressSanitizer until it is
// reused, so a use after the last release is still reported. Never hand an object that did not come
// from this slab to recycle, nor recycle one twice.
//
// Lifetime: a slab whose objects may outlive its owner is made with new; the owner marks it orphaned
// instead of deleting it while objects live, and whoever recycles the last one deletes it.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "zel/Assert.h"

#if defined(__SANITIZE_ADDRESS__)
#define FANOREL_SIM_SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FANOREL_SIM_SLAB_ASAN 1
#endif
#endif
#if defined(FANOREL_SIM_SLAB_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace Fanorel {

template <class T>
class SimSlab {
 public:
  SimSlab() = default;
  SimSlab(SimSlab const &) = delete;
  SimSlab &operator=(SimSlab const &) = delete;
  ~SimSlab() {
    ZEL_ASSERT(live_ == 0);
    unpoisonAll();
  }

  template <class... A>
  T *make(A &&...args) {
    Slot *s = take();
    T *p;
    try {
      p = ::new (static_cast<void *>(s->bytes)) T(std::forward<A>(args)...);
    } catch (...) {
      give(s);
      throw;
    }
    ++live_;
    return p;
  }

  // Destroys the object and frees its slot. The destructor may make and recycle other objects of the
  // slab: the slot joins the free list only after it.
  void recycle(T *p) noexcept {
    p->~T();
    give(reinterpret_cast<Slot *>(p));
    --live_;
  }

  // Objects made and not yet recycled.
  std::size_t live() const noexcept { return live_; }

  // Gives the chunks back when no object lives in them.
  void releaseMemory() {
    if (live_ != 0) return;
    unpoisonAll();
    free_ = nullptr;
    chunks_.clear();
    nextChunk_ = firstChunk;
  }

  // Its owner is gone: the last recycle deletes it.
  bool orphaned() const noexcept { return orphaned_; }
  void orphanedIs(bool v) noexcept { orphaned_ = v; }

 private:
  union Slot {
    Slot *next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  static constexpr std::size_t firstChunk = 16;
  static constexpr std::size_t maxChunk = 1024;

  static void poison(Slot *s) noexcept {
#if defined(FANOREL_SIM_SLAB_ASAN)
    ASAN_POISON_MEMORY_REGION(s, sizeof(Slot));
#else
    (void)s;
#endif
  }
  static void unpoison(Slot *s) noexcept {
#if defined(FANOREL_SIM_SLAB_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(s, sizeof(Slot));
#else
    (void)s;
#endif
  }

  void unpoisonAll() noexcept {
    for (auto const &[chunk, size] : chunks_)
      for (std::size_t i = 0; i < size; ++i) unpoison(&chunk[i]);
  }

  Slot *take() {
    if (!free_) grow();
    Slot *s = free_;
    unpoison(s);
    free_ = s->next;
    return s;
  }
  void give(Slot *s) noexcept {
    s->next = free_;
    free_ = s;
    poison(s);
  }
  // A chunk twice the size of the last one, up to maxChunk slots, all free.
  void grow() {
    std::unique_ptr<Slot[]> chunk(new Slot[nextChunk_]);  // left uninitialised: every slot is written first
    for (std::size_t i = nextChunk_; i-- > 0;) give(&chunk[i]);
    chunks_.emplace_back(std::move(chunk), nextChunk_);
    if (nextChunk_ < maxChunk) nextChunk_ *= 2;
  }

  std::vector<std::pair<std::unique_ptr<Slot[]>, std::size_t>> chunks_;  // slots and their number
  Slot *free_ = nullptr;
  std::size_t nextChunk_ = firstChunk;
  std::size_t live_ = 0;
  bool orphaned_ = false;
};

}  // namespace Fanorel
