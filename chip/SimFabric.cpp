#include "chip/SimFabric.h"

#include <utility>

#include "chip/SimChipColl.h"

namespace Fanorel {

SimFabric::SimFabric(std::string name) : Zel::Entity(std::move(name)) {}

SimFabric::~SimFabric() {
  // Chips may outlive the fabric (a programmer's fabric or their sets hold them): no dangling parent.
  simChipsOrphan(chip_);
}

Vorn::Ptr<SimFabric> SimFabric::SimFabricIs(std::string const &name) { return Vorn::make<SimFabric>(name); }

Vorn::Ptr<SimFabric> simFabricFactory(std::string const &name) { return SimFabric::SimFabricIs(name); }

Vorn::Ptr<SimSwitchChip> SimFabric::chipIs(std::string const &name, std::uint32_t index) {
  return simChipIs(*this, chip_, name, index, "SimFabric", "chip");
}

Vorn::Ptr<SimSwitchChip> SimFabric::chipDel(std::string const &name) { return simChipDel(chip_, name); }

void SimFabric::chipDelAll() { simChipDelAll(chip_); }

}  // namespace Fanorel
