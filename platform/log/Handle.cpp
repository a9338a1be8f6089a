/*
 * Applies a handle's rate limit and passes admitted text to the process's recorder.
 */
#include "log/Handle.h"

#include "log/Recorder.h"

namespace Log {

bool Handle::admit() {
  if (rateLimit_ <= 0) return true;
  Zel::Seconds const now = Zel::System::currentTime();
  // A dropped raise leaves lastEmitted_ alone: with limit 30 and an emission at 100, a raise at
  // 129 drops and one at 130 passes.
  if (lastEmitted_ && now - *lastEmitted_ < rateLimit_) {
    ++suppressed_;
    return false;
  }
  lastEmitted_ = now;
  return true;
}

void Handle::emit(std::string text) { recorder().record(*descriptor_, std::move(text)); }

}  // namespace Log
