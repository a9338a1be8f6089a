#pragma once
// The process's notion of "now" in seconds. The event loop installs itself as the source so
// that everything reads loop time (real or virtual); before that, the monotonic clock is used.

namespace Zel {

using Seconds = double;

class System {
 public:
  using TimeSource = Seconds (*)();
  static Seconds currentTime();
  // CLOCK_MONOTONIC seconds, whatever the time source.
  static Seconds monotonicTime();
  static void timeSourceIs(TimeSource s);
};

}  // namespace Zel
