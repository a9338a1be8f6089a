#pragma once
// The raising side of a registered log message.
//
//   static Log::Handle full(MROUTE_HW_RESOURCE_FULL, 30);
//   full.raise(reason.logExplain());
//
// raise(args...) formats the descriptor's printf-style format with the arguments (none, one
// text, or several values). With a rate limit, a raise less than `rateLimitSeconds` of loop time
// after this handle's last emitted raise is dropped and counted in suppressed().

#include <cstdint>
#include <optional>
#include <string>

#include "log/Descriptor.h"
#include "log/Printf.h"
#include "zel/System.h"

namespace Log {

class Handle {
 public:
  explicit Handle(Descriptor const &d, Zel::Seconds rateLimitSeconds = 0) noexcept
      : descriptor_(&d), rateLimit_(rateLimitSeconds) {}

  template <class... A>
  void raise(A const &...args) {
    if (!admit()) return;
    emit(formatPrintfArgs(descriptor_->format, args...));
  }

  Descriptor const &descriptor() const noexcept { return *descriptor_; }
  Zel::Seconds rateLimit() const noexcept { return rateLimit_; }
  std::uint64_t suppressed() const noexcept { return suppressed_; }

 private:
  bool admit();
  void emit(std::string text);

  Descriptor const *descriptor_;
  Zel::Seconds rateLimit_;
  std::optional<Zel::Seconds> lastEmitted_;
  std::uint64_t suppressed_ = 0;
};

}  // namespace Log
