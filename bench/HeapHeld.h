#pragma once
// The heap bytes a benchmark's program holds: the blocks in use (small and mapped ones), less the
// record pools' free slots, which no record holds (a pool keeps a released slot for the next
// record, so without this a stage that runs after another one's teardown would look smaller).

#include <malloc.h>

#include <cstdint>

#include "vorn/RecordPool.h"

namespace {

std::int64_t heapHeld() {
  struct mallinfo2 const m = mallinfo2();
  return static_cast<std::int64_t>(m.uordblks + m.hblkhd) - static_cast<std::int64_t>(Vorn::RecordPoolTally::freeBytes);
}

}  // namespace
