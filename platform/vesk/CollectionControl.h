#pragma once
// The control block of a Vesk table's collection: the mount and quiesced states the table
// library reports for it.

#include "vorn/Ptr.h"

namespace ZelVesk {

class CollectionControl : public Vorn::Node {
 public:
  bool quiesced() const noexcept { return quiesced_; }
  void quiescedIs(bool q) noexcept { quiesced_ = q; }
  bool mounted() const noexcept { return mounted_; }
  void mountedIs(bool m) noexcept { mounted_ = m; }

 private:
  bool quiesced_ = false;
  bool mounted_ = false;
};

}  // namespace ZelVesk
