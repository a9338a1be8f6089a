#pragma once
// Fanorel::Fabric: the named set of chips one programmer drives, in three collections keyed by
// the chip's name. The fabric holds references; the chips belong to the driver, and the hosting
// agent fills the fabric. A route chip and a group chip may share a name.
//
// The programmers keep one failure-mask bit per route chip and support fewer than 16 route chips,
// so the route-chip collection holds at most maxChips chips: adding a 16th is refused.

#include <cstddef>
#include <string>

#include "chip/BidirDfChip.h"
#include "chip/BidirGroupChip.h"
#include "chip/SwitchChip.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class Fabric : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrChip_, "chip");
  ZEL_ATTR_ID(attrBidirGroupChip_, "bidirGroupChip");
  ZEL_ATTR_ID(attrBidirDfChip_, "bidirDfChip");

  static constexpr std::size_t maxChips = 15;

  using ChipColl = Zel::MapAttr<std::string, Vorn::Ptr<SwitchChip>>;
  using BidirGroupChipColl = Zel::MapAttr<std::string, Vorn::Ptr<BidirGroupChip>>;
  using BidirDfChipColl = Zel::MapAttr<std::string, Vorn::Ptr<BidirDfChip>>;

  explicit Fabric(std::string name);
  // The creator used by the type registry; creation by type name refuses further arguments.
  static Vorn::Ptr<Fabric> FabricIs(std::string const &name);

  // Look-up (null when absent), count, and the collection for iteration in name order.
  Vorn::Ptr<SwitchChip> chip(std::string const &name) const { return chip_.get(name); }
  std::size_t chipCount() const noexcept { return chip_.size(); }
  ChipColl const &chipColl() const noexcept { return chip_; }
  // Adds or replaces the chip under its name: null throws Zel::NullArgumentException, the same
  // object changes nothing, another chip of that name replaces the entry. A 16th route chip
  // throws Zel::RangeException; nothing changes.
  void chipIs(Vorn::Ptr<SwitchChip> const &chip);
  // Removes and returns the chip (null, and nothing published, when absent).
  Vorn::Ptr<SwitchChip> chipDel(std::string const &name) { return chip_.del(name); }
  void chipDelAll() { chip_.delAll(); }

  Vorn::Ptr<BidirGroupChip> bidirGroupChip(std::string const &name) const { return bidirGroupChip_.get(name); }
  std::size_t bidirGroupChipCount() const noexcept { return bidirGroupChip_.size(); }
  BidirGroupChipColl const &bidirGroupChipColl() const noexcept { return bidirGroupChip_; }
  void bidirGroupChipIs(Vorn::Ptr<BidirGroupChip> const &chip);
  Vorn::Ptr<BidirGroupChip> bidirGroupChipDel(std::string const &name) { return bidirGroupChip_.del(name); }
  void bidirGroupChipDelAll() { bidirGroupChip_.delAll(); }

  Vorn::Ptr<BidirDfChip> bidirDfChip(std::string const &name) const { return bidirDfChip_.get(name); }
  std::size_t bidirDfChipCount() const noexcept { return bidirDfChip_.size(); }
  BidirDfChipColl const &bidirDfChipColl() const noexcept { return bidirDfChip_; }
  void bidirDfChipIs(Vorn::Ptr<BidirDfChip> const &chip);
  Vorn::Ptr<BidirDfChip> bidirDfChipDel(std::string const &name) { return bidirDfChip_.del(name); }
  void bidirDfChipDelAll() { bidirDfChip_.delAll(); }

 private:
  ChipColl chip_{this, attrChip_};
  BidirGroupChipColl bidirGroupChip_{this, attrBidirGroupChip_};
  BidirDfChipColl bidirDfChip_{this, attrBidirDfChip_};
};

Vorn::Ptr<Fabric> fabricFactory(std::string const &name);

}  // namespace Fanorel
