#pragma once
// Creators build an object and then switch its notifications on.

#include "vorn/Ptr.h"

namespace Fanorel {

template <class T>
Vorn::Ptr<T> switchedOn(Vorn::Ptr<T> p) {
  p->notificationActiveIs(true);
  return p;
}

}  // namespace Fanorel
