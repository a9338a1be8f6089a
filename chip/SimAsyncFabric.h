#pragma once
// Fanorel::SimAsyncFabric: creates and names simulated asynchronous switch chips and holds the
// review configuration a programmer under test is given. It is not a Fanorel::AsyncFabric: a
// harness also adds the chips to the AsyncFabric the programmer works on.

#include <cstdint>
#include <string>

#include "chip/SimAsyncSwitchChip.h"
#include "state/route/MrouteReviewConfig.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class SimAsyncFabric : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrChip_, "chip");
  ZEL_ATTR_ID(attrReviewConfig_, "reviewConfig");

  using ChipColl = Zel::MapAttr<std::string, Vorn::Ptr<SimAsyncSwitchChip>>;

  explicit SimAsyncFabric(std::string name);
  ~SimAsyncFabric() override;
  static Vorn::Ptr<SimAsyncFabric> SimAsyncFabricIs(std::string const &name);

  Vorn::Ptr<SimAsyncSwitchChip> chip(std::string const &name) const { return chip_.get(name); }
  std::size_t chipCount() const noexcept { return chip_.size(); }
  ChipColl const &chipColl() const noexcept { return chip_; }
  // The chip of that name, created (parent: this fabric) when absent; an existing chip with another
  // index or flag throws Zel::ReinstantiationException.
  Vorn::Ptr<SimAsyncSwitchChip> chipIs(std::string const &name, std::uint32_t index,
                                       bool multicastFloodsetNeedsIngress);
  Vorn::Ptr<SimAsyncSwitchChip> chipDel(std::string const &name);
  void chipDelAll();

  Vorn::Ptr<MrouteReviewConfig> const &reviewConfig() const noexcept { return reviewConfig_; }
  // Creates one with its defaults when there is none.
  Vorn::Ptr<MrouteReviewConfig> reviewConfigIs();
  Vorn::Ptr<MrouteReviewConfig> reviewConfigDel() { return Zel::delAttr(*this, reviewConfig_, attrReviewConfig_); }

 private:
  ChipColl chip_{this, attrChip_};
  Vorn::Ptr<MrouteReviewConfig> reviewConfig_;
};

Vorn::Ptr<SimAsyncFabric> simAsyncFabricFactory(std::string const &name);

}  // namespace Fanorel
