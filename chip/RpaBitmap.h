#pragma once
// Fanorel::RpaBitmap: the rendezvous-point-address bitmap of one designated-forwarder profile, as
// the bidirectional-PIM status gives it for an interface.

#include <cstdint>

#include "zel/ValueFields.h"

namespace Fanorel {

struct RpaBitmap {
  std::uint64_t bitmap = 0;

  RpaBitmap() = default;
  explicit RpaBitmap(std::uint64_t b) : bitmap(b) {}

  ZEL_VALUE_FIELDS(RpaBitmap, "Fanorel::RpaBitmap", bitmap);
};

}  // namespace Fanorel
