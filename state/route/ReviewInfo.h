#pragma once
// Fanorel::ReviewInfo: bookkeeping of the route reviews: per VRF name the number of the VRF's
// last review generation, one collection per family (review for IPv4, review6 for IPv6). Written
// by the reviews while a walk runs, removed when it completes; kept in the local shared state.

#include <cstdint>

#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class ReviewInfo : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrReview_, "review");
  ZEL_ATTR_ID(attrReview6_, "review6");
  using Reviews = Zel::MapAttr<L3::VrfName, std::uint32_t>;

  ReviewInfo() = default;

  Reviews const &review() const noexcept { return review_; }
  std::uint32_t review(L3::VrfName const &vrf) const { return review_.get(vrf); }
  bool reviewHas(L3::VrfName const &vrf) const { return review_.has(vrf); }
  void reviewIs(L3::VrfName const &vrf, std::uint32_t n) { review_.set(vrf, n); }
  void reviewDel(L3::VrfName const &vrf) { review_.del(vrf); }

  Reviews const &review6() const noexcept { return review6_; }
  std::uint32_t review6(L3::VrfName const &vrf) const { return review6_.get(vrf); }
  bool review6Has(L3::VrfName const &vrf) const { return review6_.has(vrf); }
  void review6Is(L3::VrfName const &vrf, std::uint32_t n) { review6_.set(vrf, n); }
  void review6Del(L3::VrfName const &vrf) { review6_.del(vrf); }

 private:
  Reviews review_{this, attrReview_};
  Reviews review6_{this, attrReview6_};
};

}  // namespace Fanorel
