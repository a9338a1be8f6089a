#pragma once
// A shared-memory table entity: an entity holding named collections. Mounting finds a
// collection by the name its mount information gives, to set its capacity.

#include <string>
#include <string_view>
#include <vector>

#include "zel/Entity.h"

namespace ZelSharedMem {

class CollectionBase;

class Entity : public Zel::Entity {
 public:
  using Zel::Entity::Entity;

  // The collection registered under `name`, or null.
  CollectionBase *collection(std::string_view name) const noexcept;
  std::vector<CollectionBase *> const &collections() const noexcept { return collections_; }

  // True once a mount named this table.
  bool mounted() const noexcept { return mounted_; }
  void mountedIs(bool m) noexcept { mounted_ = m; }

 private:
  friend class CollectionBase;
  std::vector<CollectionBase *> collections_;
  bool mounted_ = false;
};

}  // namespace ZelSharedMem

namespace ZelVesk {
using Entity = ZelSharedMem::Entity;
}
namespace ZelPelgar {
using Entity = ZelSharedMem::Entity;
}
