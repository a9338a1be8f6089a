#pragma once
// Fanorel::SimFabricBidir: creates and names simulated bidirectional-PIM chips. It is not a
// Fanorel::Fabric: the hosting agent adds the chips it creates here to the fabric a programmer
// works on.

#include <string>

#include "chip/SimBidirDfChip.h"
#include "chip/SimBidirGroupChip.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class SimFabricBidir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrBidirGroupChip_, "bidirGroupChip");
  ZEL_ATTR_ID(attrBidirDfChip_, "bidirDfChip");

  using BidirGroupChipColl = Zel::MapAttr<std::string, Vorn::Ptr<SimBidirGroupChip>>;
  using BidirDfChipColl = Zel::MapAttr<std::string, Vorn::Ptr<SimBidirDfChip>>;

  explicit SimFabricBidir(std::string name);
  ~SimFabricBidir() override;
  static Vorn::Ptr<SimFabricBidir> SimFabricBidirIs(std::string const &name);

  Vorn::Ptr<SimBidirGroupChip> bidirGroupChip(std::string const &name) const { return bidirGroupChip_.get(name); }
  std::size_t bidirGroupChipCount() const noexcept { return bidirGroupChip_.size(); }
  BidirGroupChipColl const &bidirGroupChipColl() const noexcept { return bidirGroupChip_; }
  // The chip of that name, created (parent: this fabric) when absent; an existing chip with another
  // index throws Zel::ReinstantiationException.
  Vorn::Ptr<SimBidirGroupChip> bidirGroupChipIs(std::string const &name, std::uint32_t index);
  // Removes the chip, clears its parent and returns it (null when absent).
  Vorn::Ptr<SimBidirGroupChip> bidirGroupChipDel(std::string const &name);
  void bidirGroupChipDelAll();

  Vorn::Ptr<SimBidirDfChip> bidirDfChip(std::string const &name) const { return bidirDfChip_.get(name); }
  std::size_t bidirDfChipCount() const noexcept { return bidirDfChip_.size(); }
  BidirDfChipColl const &bidirDfChipColl() const noexcept { return bidirDfChip_; }
  Vorn::Ptr<SimBidirDfChip> bidirDfChipIs(std::string const &name, std::uint32_t index);
  Vorn::Ptr<SimBidirDfChip> bidirDfChipDel(std::string const &name);
  void bidirDfChipDelAll();

 private:
  BidirGroupChipColl bidirGroupChip_{this, attrBidirGroupChip_};
  BidirDfChipColl bidirDfChip_{this, attrBidirDfChip_};
};

Vorn::Ptr<SimFabricBidir> simFabricBidirFactory(std::string const &name);

}  // namespace Fanorel
