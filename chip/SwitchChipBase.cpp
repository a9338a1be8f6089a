#include "chip/SwitchChipBase.h"

#include <utility>

namespace Fanorel {

SwitchChipBase::SwitchChipBase(std::string name, std::uint32_t index) : Zel::Entity(std::move(name)), index_(index) {}

void SwitchChipBase::releasedIs(bool released) {
  if (!released) return;
  // Null the attribute before the reference goes: a driver's set may run code on its last
  // release, and that code must already see the attribute empty.
  Vorn::Ptr<MtableOifSet> set = std::exchange(mtableOifSet_, nullptr);
  set.reset();
  set = std::exchange(filteredMtableOifSet_, nullptr);
  set.reset();
}

}  // namespace Fanorel
