#pragma once
// The redundancy status (the cell path of "redundancy/status"): the redundancy protocol the
// supervisors run and the slot of this supervisor. Registered by its type name.

#include <cstdint>
#include <string>

#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Enum.h"

namespace Redundancy {

// Stored as the other package writes it: values without a name here are kept as they are.
enum class RedundancyProtocol : std::uint8_t { unknown = 0, sso = 3 };
ZEL_ENUM(RedundancyProtocol, "Redundancy::RedundancyProtocol", unknown, sso);

class RedundancyStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMode_, "mode");
  ZEL_ATTR_ID(attrSlot_, "slot");

  using Zel::Entity::Entity;

  RedundancyProtocol mode() const noexcept { return mode_; }
  void modeIs(RedundancyProtocol v) { Zel::assignAttr(*this, mode_, v, attrMode_); }
  std::uint32_t slot() const noexcept { return slot_; }
  void slotIs(std::uint32_t v) { Zel::assignAttr(*this, slot_, v, attrSlot_); }

 private:
  RedundancyProtocol mode_ = RedundancyProtocol::unknown;
  std::uint32_t slot_ = 0;
};

}  // namespace Redundancy
