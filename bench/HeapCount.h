#pragma once
// Heap accounting for a benchmark binary: every operator new of the process is counted in
// heapCalls. Include from exactly one source of the binary (it replaces the global operators).

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::uint64_t heapCalls = 0;
void *heapTake(std::size_t n) {
  void *p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++heapCalls;
  return p;
}
}  // namespace

void *operator new(std::size_t n) { return heapTake(n); }
void *operator new[](std::size_t n) { return heapTake(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
