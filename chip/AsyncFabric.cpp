/*
 * Fills the two chip collections of the fabric, each keyed by the name the chip itself reports.
 */
#include "chip/AsyncFabric.h"

#include <utility>

#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Fanorel::AsyncFabric);

namespace Fanorel {

namespace {
// The spelled-out return type matters: without it the lambda would return a copy of the name.
auto const byName = [](Zel::Entity const &chip) -> std::string const & { return chip.name(); };
}

AsyncFabric::AsyncFabric(std::string name) : Zel::Entity(std::move(name)) {}

Vorn::Ptr<AsyncFabric> AsyncFabric::AsyncFabricIs(std::string const &name) { return Vorn::make<AsyncFabric>(name); }

Vorn::Ptr<AsyncFabric> asyncFabricFactory(std::string const &name) { return AsyncFabric::AsyncFabricIs(name); }

// The name is tested before the size, so a full fabric still accepts a replacement: with 15 chips
// a known name passes and a new one throws. Null skips the test and is left to insertRef.
void AsyncFabric::chipIs(Vorn::Ptr<AsyncSwitchChip> const &chip) {
  if (chip && !chip_.has(chip->name()) && chip_.size() >= maxChips)
    throw Zel::RangeException("Fanorel::AsyncFabric::chip count > 15 not allowed");
  Zel::insertRef(chip_, chip, byName, "AsyncFabric", "chip");
}

void AsyncFabric::bidirDfChipIs(Vorn::Ptr<AsyncBidirDfChip> const &chip) {
  Zel::insertRef(bidirDfChip_, chip, byName, "AsyncFabric", "bidirDfChip");
}

}  // namespace Fanorel
