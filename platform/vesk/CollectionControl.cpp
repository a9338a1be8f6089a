#include "vesk/CollectionControl.h"

#include <utility>

#include "vesk/Entity.h"

namespace ZelSharedMem {

void CollectionControl::entityRefIs(Vorn::Ptr<Entity> entity) {
  if (!entity) return;
  mounted_ = false;
  ++teardowns_;
  entity = nullptr;  // the last reference: destroys the table, which detaches its collections
}

}  // namespace ZelSharedMem
