#pragma once
// Fanorel::AsyncFabric: the named set of asynchronous chips one programmer drives, keyed by the
// chip's name. The fabric holds references; the chips belong to the driver. As with
// Fanorel::Fabric, the programmers keep per-chip state for fewer than 16 switch chips, so adding a
// 16th switch chip is refused.

#include <cstddef>
#include <string>

#include "chip/AsyncBidirDfChip.h"
#include "chip/AsyncSwitchChip.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class AsyncFabric : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrChip_, "chip");
  ZEL_ATTR_ID(attrBidirDfChip_, "bidirDfChip");

  static constexpr std::size_t maxChips = 15;

  using ChipColl = Zel::MapAttr<std::string, Vorn::Ptr<AsyncSwitchChip>>;
  using BidirDfChipColl = Zel::MapAttr<std::string, Vorn::Ptr<AsyncBidirDfChip>>;

  explicit AsyncFabric(std::string name);
  static Vorn::Ptr<AsyncFabric> AsyncFabricIs(std::string const &name);

  Vorn::Ptr<AsyncSwitchChip> chip(std::string const &name) const { return chip_.get(name); }
  std::size_t chips() const noexcept { return chip_.size(); }
  ChipColl const &chipColl() const noexcept { return chip_; }
  // Null throws Zel::NullArgumentException; the same object changes nothing; another chip of that
  // name replaces the entry; a 16th new name throws Zel::RangeException and changes nothing.
  void chipIs(Vorn::Ptr<AsyncSwitchChip> const &chip);
  // Removes and returns the chip (null, and nothing published, when absent).
  Vorn::Ptr<AsyncSwitchChip> chipDel(std::string const &name) { return chip_.del(name); }
  void chipDelAll() { chip_.delAll(); }

  Vorn::Ptr<AsyncBidirDfChip> bidirDfChip(std::string const &name) const { return bidirDfChip_.get(name); }
  std::size_t bidirDfChips() const noexcept { return bidirDfChip_.size(); }
  BidirDfChipColl const &bidirDfChipColl() const noexcept { return bidirDfChip_; }
  void bidirDfChipIs(Vorn::Ptr<AsyncBidirDfChip> const &chip);
  Vorn::Ptr<AsyncBidirDfChip> bidirDfChipDel(std::string const &name) { return bidirDfChip_.del(name); }
  void bidirDfChipDelAll() { bidirDfChip_.delAll(); }

 private:
  ChipColl chip_{this, attrChip_};
  BidirDfChipColl bidirDfChip_{this, attrBidirDfChip_};
};

Vorn::Ptr<AsyncFabric> asyncFabricFactory(std::string const &name);

}  // namespace Fanorel
