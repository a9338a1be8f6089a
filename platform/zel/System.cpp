#include "zel/System.h"

#include <ctime>

namespace Zel {
namespace {
Seconds monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Seconds>(ts.tv_sec) + static_cast<Seconds>(ts.tv_nsec) * 1e-9;
}
System::TimeSource gSource = &monotonicNow;
}  // namespace

Seconds System::currentTime() { return gSource(); }
void System::timeSourceIs(TimeSource s) { gSource = s ? s : &monotonicNow; }

}  // namespace Zel
