#pragma once
// Fanorel::MrouteReviewConfig: the review configuration of the asynchronous route programmer.
// reviewFreq switches route programming and review on (the hosting agent writes it);
// routeBacklog reports programming congestion back (the programmer writes it). One object may
// serve several programmers. It sits in state/ because the simulated asynchronous fabric (chip/)
// hands one to the programmer under test.

#include <cstdint>

#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Enum.h"
#include "zel/Notifier.h"

namespace Fanorel {

enum class MrouteReviewFreq : std::uint8_t { mrouteReviewDisabled = 0, mrouteReviewEnabled = 1 };
ZEL_ENUM(MrouteReviewFreq, "Fanorel::MrouteReviewFreq", mrouteReviewDisabled, mrouteReviewEnabled);

inline constexpr MrouteReviewFreq mrouteReviewDisabled_ = MrouteReviewFreq::mrouteReviewDisabled;
inline constexpr MrouteReviewFreq mrouteReviewEnabled_ = MrouteReviewFreq::mrouteReviewEnabled;

class MrouteReviewConfig : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrReviewFreq_, "reviewFreq");
  ZEL_ATTR_ID(attrRouteBacklog_, "routeBacklog");

  MrouteReviewConfig() = default;

  MrouteReviewFreq reviewFreq() const noexcept { return reviewFreq_; }
  void reviewFreqIs(MrouteReviewFreq v) { Zel::assignAttr(*this, reviewFreq_, v, attrReviewFreq_); }
  bool routeBacklog() const noexcept { return routeBacklog_; }
  void routeBacklogIs(bool v) { Zel::assignAttr(*this, routeBacklog_, v, attrRouteBacklog_); }

 private:
  MrouteReviewFreq reviewFreq_ = MrouteReviewFreq::mrouteReviewDisabled;
  bool routeBacklog_ = false;
};

}  // namespace Fanorel
