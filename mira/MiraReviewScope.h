#pragma once
// Fanorel::ReviewPassScope: the stretch of one review slice (the review task's run between two
// yields of the event loop). No other reactor runs inside it, so state the route computation reads
// only changes there through what the slice itself runs; readers above this folder may keep what
// they derived from that state for as long as the generation stays where they read it.
//
//   { ReviewPassScope const pass;  ...recompute routes... }     // Mira::doReview
//   if (ReviewPassScope::open()) kept.generation == ReviewPassScope::generation()
//
// The generation moves when a scope opens or closes and at every mark (ReviewPassScope::moved()),
// so nothing kept survives a slice or a change the slice marked. Outside a scope nothing should be
// kept: direct callers of a computation see today's state every time. Scopes nest (the outermost
// one counts); the library runs on one thread.

#include <cstdint>

namespace Fanorel {

class ReviewPassScope {
 public:
  ReviewPassScope() noexcept {
    if (depth_++ == 0) moved();
  }
  ~ReviewPassScope() {
    if (--depth_ == 0) moved();
  }
  ReviewPassScope(ReviewPassScope const &) = delete;
  ReviewPassScope &operator=(ReviewPassScope const &) = delete;

  static bool open() noexcept { return depth_ != 0; }
  static std::uint64_t generation() noexcept { return generation_; }
  // Whatever was kept under the current generation is stale.
  static void moved() noexcept { ++generation_; }

 private:
  static inline std::uint32_t depth_ = 0;
  static inline std::uint64_t generation_ = 1;
};

}  // namespace Fanorel
