#pragma once
// HwEpoch: the hardware epoch status, what each card's hardware can do. HwEpoch::Status holds one
// CardStatus per card ("card", keyed by card name); a card holds its restriction features
// ("feature", keyed by feature name), each a RestrictionStatus with a one-byte mode. Every entry
// added, replaced or removed publishes its key; a change of mode publishes "mode".
//
//   auto card = epoch->cardIs("Linecard3");
//   card->featureIs(HwEpoch::stringValue(HwEpoch::EpochFeature::multicastBoundaryTcam))
//       ->modeIs(HwEpoch::RestrictionStatus::modeSupported);
//
// Feature value 0, multicastBoundaryTcam, tells whether the card programs multicast boundaries as
// TCAM routes: mode 1 (modeSupported) says it does, any other mode that it does not.

#include <cstdint>
#include <string>

#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Enum.h"

namespace HwEpoch {

enum class EpochFeature : std::uint8_t { multicastBoundaryTcam = 0 };
ZEL_ENUM(EpochFeature, "HwEpoch::EpochFeature", multicastBoundaryTcam);

class RestrictionStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMode_, "mode");
  static constexpr std::uint8_t modeRestricted = 0;
  static constexpr std::uint8_t modeSupported = 1;

  using Zel::Entity::Entity;

  std::uint8_t mode() const noexcept { return mode_; }
  void modeIs(std::uint8_t v) { Zel::assignAttr(*this, mode_, v, attrMode_); }

 private:
  std::uint8_t mode_ = modeRestricted;
};

class StatusBase : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrFeature_, "feature");
  using Features = Zel::MapAttr<std::string, Vorn::Ptr<RestrictionStatus>>;

  using Zel::Entity::Entity;

  Features const &feature() const noexcept { return feature_; }
  Vorn::Ptr<RestrictionStatus> feature(std::string const &name) const { return feature_.get(name); }
  // The feature's entry, created (restricted) when absent.
  Vorn::Ptr<RestrictionStatus> featureIs(std::string const &name) {
    if (auto f = feature_.get(name)) return f;
    auto f = Vorn::make<RestrictionStatus>(name);
    feature_.set(name, f);
    return f;
  }
  // Inserts or replaces the feature's entry.
  void featureIs(std::string const &name, Vorn::Ptr<RestrictionStatus> f) { feature_.set(name, std::move(f)); }
  Vorn::Ptr<RestrictionStatus> featureDel(std::string const &name) { return feature_.del(name); }

 private:
  Features feature_{this, attrFeature_};
};

// One card; its name is the key it stands under.
class CardStatus : public StatusBase {
 public:
  using StatusBase::StatusBase;
};

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrCard_, "card");
  using Cards = Zel::MapAttr<std::string, Vorn::Ptr<CardStatus>>;

  using Zel::Entity::Entity;

  Cards const &card() const noexcept { return card_; }
  Vorn::Ptr<CardStatus> card(std::string const &name) const { return card_.get(name); }
  // The card's entry, created without features when absent.
  Vorn::Ptr<CardStatus> cardIs(std::string const &name) {
    if (auto c = card_.get(name)) return c;
    auto c = Vorn::make<CardStatus>(name);
    card_.set(name, c);
    return c;
  }
  // Inserts or replaces the card's entry (a card status published anew).
  void cardIs(std::string const &name, Vorn::Ptr<CardStatus> c) { card_.set(name, std::move(c)); }
  Vorn::Ptr<CardStatus> cardDel(std::string const &name) { return card_.del(name); }

 private:
  Cards card_{this, attrCard_};
};

}  // namespace HwEpoch
