/*
 * Moves the name into the entity and fixes the chip's index.
 */
#include "chip/SwitchChipBase.h"

#include <utility>

namespace Fanorel {

SwitchChipBase::SwitchChipBase(std::string name, std::uint32_t index) : Zel::Entity(std::move(name)), index_(index) {}

}  // namespace Fanorel
