#pragma once
// Fanorel::SimFabric: creates and names simulated switch chips. It is not a Fanorel::Fabric: the
// hosting agent adds the chips it creates here to the fabric a programmer works on.

#include <string>

#include "chip/SimSwitchChip.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class SimFabric : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrChip_, "chip");

  using ChipColl = Zel::MapAttr<std::string, Vorn::Ptr<SimSwitchChip>>;

  explicit SimFabric(std::string name);
  ~SimFabric() override;
  static Vorn::Ptr<SimFabric> SimFabricIs(std::string const &name);

  Vorn::Ptr<SimSwitchChip> chip(std::string const &name) const { return chip_.get(name); }
  std::size_t chipCount() const noexcept { return chip_.size(); }
  ChipColl const &chipColl() const noexcept { return chip_; }
  // The chip of that name, created (parent: this fabric) when absent; an existing chip with
  // another index throws Zel::ReinstantiationException.
  Vorn::Ptr<SimSwitchChip> chipIs(std::string const &name, std::uint32_t index);
  // Removes the chip, clears its parent and returns it (null when absent).
  Vorn::Ptr<SimSwitchChip> chipDel(std::string const &name);
  void chipDelAll();

 private:
  ChipColl chip_{this, attrChip_};
};

Vorn::Ptr<SimFabric> simFabricFactory(std::string const &name);

}  // namespace Fanorel
