#pragma once
// Fanorel::ReviewInfo: bookkeeping of the route reviews (the last review of each VRF), written by
// the roots and the reviews, kept in the local shared state. Its maps come with the reviews.

#include "zel/Notifier.h"

namespace Fanorel {

class ReviewInfo : public Zel::Notifier {
 public:
  ReviewInfo() = default;
};

}  // namespace Fanorel
