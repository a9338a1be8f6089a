/*
 * Builds simulated switch chips by name and finds or removes them again. Asking for a known name
 * gives back the existing chip, provided its settings match the request. The review configuration
 * is made lazily, on the first request for it.
 */
#include "chip/SimAsyncFabric.h"

#include <utility>

#include "chip/SimChipColl.h"

ZEL_REGISTER_TYPE(Fanorel::SimAsyncFabric);

namespace Fanorel {

SimAsyncFabric::SimAsyncFabric(std::string name) : Zel::Entity(std::move(name)) {}

SimAsyncFabric::~SimAsyncFabric() { simChipDelAll(chip_); }

Vorn::Ptr<SimAsyncFabric> SimAsyncFabric::SimAsyncFabricIs(std::string const &name) {
  return Vorn::make<SimAsyncFabric>(name);
}

Vorn::Ptr<SimAsyncFabric> simAsyncFabricFactory(std::string const &name) {
  return SimAsyncFabric::SimAsyncFabricIs(name);
}

Vorn::Ptr<SimAsyncSwitchChip> SimAsyncFabric::chipIs(std::string const &name, std::uint32_t index,
                                                     bool multicastFloodsetNeedsIngress) {
  return Zel::instantiateIn(
      chip_, name, "SimAsyncFabric", "chip",
      [&](SimAsyncSwitchChip const &c) -> char const * {
        // Names the first setting that differs, or null when the chip fits. The flag is compared
        // with its present value: a chip made with false and later switched to true by its knob no
        // longer fits a request with false.
        if (c.index() != index) return "index";
        return c.multicastFloodsetNeedsIngress() != multicastFloodsetNeedsIngress ? "multicastFloodsetNeedsIngress"
                                                                                  : nullptr;
      },
      [&] {
        auto chip = Vorn::make<SimAsyncSwitchChip>(name, index, multicastFloodsetNeedsIngress);
        chip->parentIs(this);
        return chip;
      });
}

Vorn::Ptr<SimAsyncSwitchChip> SimAsyncFabric::chipDel(std::string const &name) { return simChipDel(chip_, name); }
void SimAsyncFabric::chipDelAll() { simChipDelAll(chip_); }

Vorn::Ptr<MrouteReviewConfig> SimAsyncFabric::reviewConfigIs() {
  if (!reviewConfig_) {
    reviewConfig_ = Vorn::make<MrouteReviewConfig>();
    // Published on creation only; later calls return the same object unannounced.
    notify(attrReviewConfig_);
  }
  return reviewConfig_;
}

}  // namespace Fanorel
