#pragma once
// Fanorel::SimBidirDfChip: an in-memory BidirDfChip. It records which VLANs have a
// designated-forwarder profile (the RPA bitmap is not kept) against the table size dfTblSize
// (32 by default); a full table clears dfProfileTblFree. Every operation is recorded in opLog().

#include <cstdint>
#include <string>

#include "chip/BidirDfChip.h"
#include "chip/SimOpLog.h"
#include "zel/Attr.h"

namespace Fanorel {

class SimBidirDfChip : public BidirDfChip {
 public:
  ZEL_ATTR_ID(attrDfTblSize_, "dfTblSize");
  ZEL_ATTR_ID(attrDfProfile_, "dfProfile");

  using DfProfileColl = Zel::MapAttr<Bridging::VlanIdOrNone, bool>;

  SimBidirDfChip(std::string name, std::uint32_t index);

  std::uint32_t dfTblSize() const noexcept { return dfTblSize_; }
  void dfTblSizeIs(std::uint32_t v) { Zel::assignAttr(*this, dfTblSize_, v, attrDfTblSize_); }

  // The VLANs that have a profile.
  bool dfProfile(Bridging::VlanIdOrNone vlanId) const { return dfProfile_.get(vlanId); }
  bool dfProfileHas(Bridging::VlanIdOrNone vlanId) const { return dfProfile_.has(vlanId); }
  std::size_t dfProfileCount() const noexcept { return dfProfile_.size(); }
  DfProfileColl const &dfProfileColl() const noexcept { return dfProfile_; }
  void dfProfileIs(Bridging::VlanIdOrNone vlanId, bool v) { dfProfile_.set(vlanId, v); }
  bool dfProfileDel(Bridging::VlanIdOrNone vlanId) { return dfProfile_.del(vlanId); }
  void dfProfileDelAll() { dfProfile_.delAll(); }

  void doAddDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t bitmap) override;
  void doDelDfProfile(Bridging::VlanIdOrNone vlanId) override;
  void doVerifyDfProfile(Bridging::VlanIdOrNone vlanId, std::uint64_t bitmap) override;

  // Test aid: every operation called on the chip, in order.
  SimOpLog &opLog() noexcept { return opLog_; }
  SimOpLog const &opLog() const noexcept { return opLog_; }

 private:
  std::uint32_t dfTblSize_ = 32;
  DfProfileColl dfProfile_{this, attrDfProfile_};
  SimOpLog opLog_;
};

}  // namespace Fanorel
