#pragma once
// A shared-memory table entity: an entity holding named collections. Mounting finds a
// collection by the name its mount information gives, to set its capacity.
//
// Zero references: a table entity's first Vesk table subscribes as the entity's zero-references
// notifiee. When the last user reference goes, the entity unsubscribes it, takes the collection
// control from it (the table gives up its own reference to the control) and hands itself to that
// control, which completes the teardown (vesk/CollectionControl.h). Without a notifiee or a
// control the entity is simply destroyed.

#include <string>
#include <string_view>
#include <vector>

#include "zel/Entity.h"

namespace ZelSharedMem {

class CollectionBase;
class CollectionControl;

// What an entity asks when its last user reference goes.
class ZeroRefsNotifiee {
 public:
  // Gives up the collection's reference to its control and returns it; null when there is none.
  virtual Vorn::Ptr<CollectionControl> zeroRefsControlDel() = 0;

 protected:
  ~ZeroRefsNotifiee() = default;
};

class Entity : public Zel::Entity {
 public:
  using Zel::Entity::Entity;

  // The collection registered under `name`, or null.
  CollectionBase *collection(std::string_view name) const noexcept;
  std::vector<CollectionBase *> const &collections() const noexcept { return collections_; }

  // True once a mount named this table.
  bool mounted() const noexcept { return mounted_; }
  void mountedIs(bool m) noexcept { mounted_ = m; }

  ZeroRefsNotifiee *zeroRefsNotifiee() const noexcept { return zeroRefs_; }
  // Subscribes (or, with null, unsubscribes) the zero-references notifiee.
  void zeroRefsNotifieeIs(ZeroRefsNotifiee *n) noexcept { zeroRefs_ = n; }

 protected:
  void lastUserGone() override;

 private:
  friend class CollectionBase;
  std::vector<CollectionBase *> collections_;
  ZeroRefsNotifiee *zeroRefs_ = nullptr;
  bool mounted_ = false;
};

}  // namespace ZelSharedMem

namespace ZelVesk {
using Entity = ZelSharedMem::Entity;
}
namespace ZelPelgar {
using Entity = ZelSharedMem::Entity;
}
