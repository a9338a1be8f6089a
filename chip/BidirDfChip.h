#pragma once
// Fanorel::BidirDfChip: bidirectional-PIM designated-forwarder profiles, one per VLAN. A failed
// addition shows as dfProfileTblFree reading false right after the call.

#include <cstdint>
#include <string>

#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class BidirDfChip : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrDfProfileTblFree_, "dfProfileTblFree");

  BidirDfChip(std::string name, std::uint32_t index);

  std::uint32_t index() const noexcept { return index_; }

  // The DF profile table has room; turning true makes the programmers retry.
  bool dfProfileTblFree() const noexcept { return dfProfileTblFree_; }
  void dfProfileTblFreeIs(bool v) { Zel::assignAttr(*this, dfProfileTblFree_, v, attrDfProfileTblFree_); }

  virtual void doAddDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t bitmap);
  virtual void doDelDfProfile(Bridging::VlanIdOrNone vlanId);
  virtual void doVerifyDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t bitmap);

 private:
  std::uint32_t const index_;
  bool dfProfileTblFree_ = true;
};

}  // namespace Fanorel
