#pragma once
// The control block of a shared-memory table's collection: the mount and quiesced states the table
// library reports for it, and the end of the table's life. When the last user reference to a
// table goes, the table's zero-references notifiee hands the table to this control
// (entityRefIs), which completes the teardown: the collection is no longer mounted and the table
// is released, which destroys it.

#include <cstdint>

#include "vorn/Ptr.h"

namespace ZelSharedMem {

class Entity;

class CollectionControl : public Vorn::Node {
 public:
  bool quiesced() const noexcept { return quiesced_; }
  void quiescedIs(bool q) noexcept { quiesced_ = q; }
  bool mounted() const noexcept { return mounted_; }
  void mountStatusIs(bool m) noexcept { mounted_ = m; }

  // Takes the table whose last user went and completes its teardown; null does nothing.
  void entityRefIs(Vorn::Ptr<Entity> entity);
  // The tables torn down through this control.
  std::uint64_t teardowns() const noexcept { return teardowns_; }

 private:
  bool quiesced_ = false;
  bool mounted_ = false;
  std::uint64_t teardowns_ = 0;
};

}  // namespace ZelSharedMem

namespace ZelVesk {
using CollectionControl = ZelSharedMem::CollectionControl;
}
