#include "vesk/Entity.h"

#include "vesk/CollectionBase.h"

namespace ZelSharedMem {

CollectionBase *Entity::collection(std::string_view name) const noexcept {
  for (auto *c : collections_)
    if (c->name() == name) return c;
  return nullptr;
}

}  // namespace ZelSharedMem
