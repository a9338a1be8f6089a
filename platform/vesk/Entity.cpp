#include "vesk/Entity.h"

#include <utility>

#include "vesk/CollectionBase.h"
#include "vesk/CollectionControl.h"

namespace ZelSharedMem {

CollectionBase *Entity::collection(std::string_view name) const noexcept {
  for (auto *c : collections_)
    if (c->name() == name) return c;
  return nullptr;
}

void Entity::lastUserGone() {
  // Unsubscribed first: the control's release of the entity comes back here and must destroy it.
  auto *const notifiee = std::exchange(zeroRefs_, nullptr);
  auto control = notifiee ? notifiee->zeroRefsControlDel() : nullptr;
  if (!control) {
    Zel::Entity::lastUserGone();
    return;
  }
  control->entityRefIs(Vorn::Ptr<Entity>(this));
}

}  // namespace ZelSharedMem
