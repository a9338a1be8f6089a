#pragma once
// Fanorel::RecordPool<T>: the memory of the records a programmer keeps per route and chip (route
// reactors, chip records, per-VLAN route records). Fixed slots in chunks with a free list, so
// programming a route costs no heap call per record and a table of routes does not pay the
// allocator's overhead on every one of them.
//
//   class ChipInfo : public Vorn::Node {
//    public:
//     static void *operator new(std::size_t n) { return RecordPool<ChipInfo>::take(n); }
//     static void operator delete(void *p) noexcept { RecordPool<ChipInfo>::give(p); }
//   };
//
// Never: use it for a type whose objects are made or released on another thread (the programmers
// run on their agent's event loop), or for a class derived from T (the slots are sizeof(T)).
// Under AddressSanitizer every record is a heap call of its own, so a use after release is
// still reported.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "zel/Assert.h"

#if defined(__SANITIZE_ADDRESS__)
#define FANOREL_RECORD_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FANOREL_RECORD_POOL_PLAIN 1
#endif
#endif

namespace Fanorel {

template <class T>
class RecordPool {
 public:
  static void *take(std::size_t n) {
    ZEL_ASSERT(n == sizeof(T));
#if defined(FANOREL_RECORD_POOL_PLAIN)
    return ::operator new(n);
#else
    Pool &p = pool();
    if (!p.free) p.grow();
    Slot *s = p.free;
    p.free = s->next;
    return s;
#endif
  }
  static void give(void *ptr) noexcept {
    if (!ptr) return;
#if defined(FANOREL_RECORD_POOL_PLAIN)
    ::operator delete(ptr);
#else
    Pool &p = pool();
    auto *s = static_cast<Slot *>(ptr);
    s->next = p.free;
    p.free = s;
#endif
  }

 private:
  union Slot {
    Slot *next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  struct Pool {
    std::vector<std::unique_ptr<Slot[]>> chunks;
    Slot *free = nullptr;
    std::size_t nextChunk = 64;

    void grow() {
      chunks.emplace_back(new Slot[nextChunk]);
      Slot *c = chunks.back().get();
      for (std::size_t i = 0; i < nextChunk; ++i) {
        c[i].next = free;
        free = &c[i];
      }
      if (nextChunk < 4096) nextChunk *= 2;
    }
  };
  // Lives for the whole process: records may be released during static destruction.
  static Pool &pool() {
    static Pool *const p = new Pool;
    return *p;
  }
};

}  // namespace Fanorel
