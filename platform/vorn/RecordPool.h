#pragma once
// Vorn::RecordPool<T>: the memory of records made once per route (route records, their reactors,
// the programmers' per-chip records). Fixed slots in chunks with a free list, so making a route's
// records costs no heap call each, and a table of routes does not pay the allocator's per-block
// overhead on every one of them.
//
//   class ChipInfo : public Vorn::Node {
//    public:
//     static void *operator new(std::size_t n) { return Vorn::RecordPool<ChipInfo>::take(n); }
//     static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<ChipInfo>::give(p, n); }
//   };
//
// A class derived from T inherits the two operators; its objects are of another size and go to
// the heap (the sized delete tells them apart, so T needs a virtual destructor when such a class
// is released through a T pointer). Never use it for a type whose objects are made or released on
// another thread: the records live on their agent's event loop, as their counted pointers do.
// Under AddressSanitizer every record is a heap call of its own, so a use after release is still
// reported.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_RECORD_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_RECORD_POOL_PLAIN 1
#endif
#endif

namespace Vorn {

// The bytes of the slots no record holds, over every pool: the pools keep a released slot for the
// next record, so a heap figure meant to tell what a program's records hold subtracts these.
struct RecordPoolTally {
  static inline std::size_t freeBytes = 0;
};

template <class T>
class RecordPool {
 public:
  static void *take(std::size_t n) {
#if defined(VORN_RECORD_POOL_PLAIN)
    return ::operator new(n);
#else
    if (n != sizeof(T)) return ::operator new(n);
    Pool &p = pool();
    if (!p.free) p.grow();
    Slot *s = p.free;
    p.free = s->next;
    ++p.live;
    RecordPoolTally::freeBytes -= sizeof(Slot);
    return s;
#endif
  }
  static void give(void *ptr, std::size_t n) noexcept {
    if (!ptr) return;
#if defined(VORN_RECORD_POOL_PLAIN)
    ::operator delete(ptr, n);
#else
    if (n != sizeof(T)) {
      ::operator delete(ptr, n);
      return;
    }
    Pool &p = pool();
    auto *s = static_cast<Slot *>(ptr);
    s->next = p.free;
    p.free = s;
    RecordPoolTally::freeBytes += sizeof(Slot);
    if (--p.live == 0) p.rethread();
#endif
  }

 private:
  union Slot {
    Slot *next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  struct Chunk {
    std::unique_ptr<Slot[]> slots;
    std::size_t size;
  };
  struct Pool {
    std::vector<Chunk> chunks;
    Slot *free = nullptr;
    std::size_t live = 0;
    std::size_t nextChunk = 64;

    // Threads a chunk's slots in front of the free list, lowest address first, so records made in
    // a row sit side by side.
    void thread(Chunk const &c) {
      for (std::size_t i = c.size; i-- > 0;) {
        c.slots[i].next = free;
        free = &c.slots[i];
      }
    }
    void grow() {
      chunks.push_back(Chunk{std::unique_ptr<Slot[]>(new Slot[nextChunk]), nextChunk});
      thread(chunks.back());
      RecordPoolTally::freeBytes += nextChunk * sizeof(Slot);
      if (nextChunk < 4096) nextChunk *= 2;
    }
    // Every slot free again (a table torn down): the list goes back to address order, which the
    // releases left reversed and scattered, so the next table's records sit side by side again.
    void rethread() {
      free = nullptr;
      for (std::size_t c = chunks.size(); c-- > 0;) thread(chunks[c]);
    }
  };
  // Lives for the whole process: records may be released during static destruction.
  static Pool &pool() {
    static Pool *const p = new Pool;
    return *p;
  }
};

}  // namespace Vorn
