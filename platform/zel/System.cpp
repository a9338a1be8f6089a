/*
 * Reads the time through a replaceable function pointer; setting null restores the monotonic
 * clock.
 */
#include "zel/System.h"

#include <ctime>

namespace Zel {
Seconds System::monotonicTime() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 5 s and 250000000 ns give 5.25.
  return static_cast<Seconds>(ts.tv_sec) + static_cast<Seconds>(ts.tv_nsec) * 1e-9;
}

namespace {
System::TimeSource gSource = &System::monotonicTime;
}  // namespace

Seconds System::currentTime() { return gSource(); }
void System::timeSourceIs(TimeSource s) { gSource = s ? s : &System::monotonicTime; }

}  // namespace Zel
