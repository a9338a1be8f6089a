/*
 * Fills the three chip collections of the fabric; only the route chips are counted against a
 * limit.
 */
#include "chip/Fabric.h"

#include <utility>

#include "zel/Exception.h"

ZEL_REGISTER_TYPE(Fanorel::Fabric);

namespace Fanorel {

namespace {
// Returns a reference to the chip's own name; a deduced return type would copy the string.
auto const byName = [](Zel::Entity const &chip) -> std::string const & { return chip.name(); };
}

Fabric::Fabric(std::string name) : Zel::Entity(std::move(name)) {}

Vorn::Ptr<Fabric> Fabric::FabricIs(std::string const &name) { return Vorn::make<Fabric>(name); }

Vorn::Ptr<Fabric> fabricFactory(std::string const &name) { return Fabric::FabricIs(name); }

void Fabric::chipIs(Vorn::Ptr<SwitchChip> const &chip) {
  // Only a new name can hit the limit: at 15 chips, replacing a known one still works. The null
  // test comes first because chip->name() needs an object.
  if (chip && !chip_.has(chip->name()) && chip_.size() >= maxChips)
    throw Zel::RangeException("Fanorel::Fabric::chip count > 15 not allowed");
  Zel::insertRef(chip_, chip, byName, "Fabric", "chip");
}

void Fabric::bidirGroupChipIs(Vorn::Ptr<BidirGroupChip> const &chip) {
  Zel::insertRef(bidirGroupChip_, chip, byName, "Fabric", "bidirGroupChip");
}

void Fabric::bidirDfChipIs(Vorn::Ptr<BidirDfChip> const &chip) {
  Zel::insertRef(bidirDfChip_, chip, byName, "Fabric", "bidirDfChip");
}

}  // namespace Fanorel
