#pragma once
// Fanorel::SimAsyncBidirDfChip: an in-memory AsyncBidirDfChip. A table of dfTblSize profiles, one
// per VLAN (the RPA bitmap is not kept); an add completes its transaction before it returns,
// with success while the table has room and failure when it is full. A VLAN keeps one
// transaction (its id is the VLAN id) until its profile is deleted; each add raises its status
// version. Fanorel::SimAsyncFabricBidir creates the chips by name.

#include <cstdint>
#include <string>

#include "chip/AsyncBidirDfChip.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class SimAsyncBidirDfChip : public AsyncBidirDfChip {
 public:
  ZEL_ATTR_ID(attrDfTblSize_, "dfTblSize");
  ZEL_ATTR_ID(attrDfProfile_, "dfProfile");
  ZEL_ATTR_ID(attrDefaultXactFailureReason_, "defaultXactFailureReason");
  ZEL_ATTR_ID(attrDfAllocXact_, "dfAllocXact");

  using DfProfileColl = Zel::MapAttr<Bridging::VlanIdOrNone, bool>;
  using DfAllocXactColl = Zel::MapAttr<std::uint32_t, Vorn::Ptr<Tumo::Xact>>;

  SimAsyncBidirDfChip(std::string name, std::uint32_t index);

  std::uint32_t dfTblSize() const noexcept { return dfTblSize_; }
  void dfTblSizeIs(std::uint32_t v) { Zel::assignAttr(*this, dfTblSize_, v, attrDfTblSize_); }
  BidirDfFailureReason defaultXactFailureReason() const noexcept { return defaultXactFailureReason_; }
  void defaultXactFailureReasonIs(BidirDfFailureReason v) {
    Zel::assignAttr(*this, defaultXactFailureReason_, v, attrDefaultXactFailureReason_);
  }

  DfProfileColl const &dfProfile() const noexcept { return dfProfile_; }
  bool dfProfile(Bridging::VlanIdOrNone vlanId) const { return dfProfile_.get(vlanId); }
  bool dfProfileHas(Bridging::VlanIdOrNone vlanId) const { return dfProfile_.has(vlanId); }
  std::size_t dfProfileCount() const noexcept { return dfProfile_.size(); }
  void dfProfileIs(Bridging::VlanIdOrNone vlanId, bool v) { dfProfile_.set(vlanId, v); }
  bool dfProfileDel(Bridging::VlanIdOrNone vlanId) { return dfProfile_.del(vlanId); }
  void dfProfileDelAll() { dfProfile_.delAll(); }

  DfAllocXactColl const &dfAllocXact() const noexcept { return dfAllocXact_; }
  Vorn::Ptr<Tumo::Xact> dfAllocXact(std::uint32_t id) const { return dfAllocXact_.get(id); }
  // The entry of that id, created pending when absent.
  Vorn::Ptr<Tumo::Xact> dfAllocXactIs(std::uint32_t id);
  Vorn::Ptr<Tumo::Xact> dfAllocXactDel(std::uint32_t id) { return dfAllocXact_.del(id); }
  void dfAllocXactDelAll() { dfAllocXact_.delAll(); }

  XactPtr doAddDfProfile(Bridging::VlanIdOrNone vlanId, RpaBitmap rpaBitmap, XactPtr const &blockingXact) override;
  void doDelDfProfile(Bridging::VlanIdOrNone vlanId) override;
  void doVerifyDfProfile(Bridging::VlanIdOrNone vlanId, RpaBitmap rpaBitmap) override;
  BidirDfFailureReason doGetBidirDfXactFailureReason(XactPtr const &xact) override;

 private:
  std::uint32_t dfTblSize_ = 2;
  DfProfileColl dfProfile_{this, attrDfProfile_};
  BidirDfFailureReason defaultXactFailureReason_{BidirDfFailureReason::blockedBit};
  DfAllocXactColl dfAllocXact_{this, attrDfAllocXact_};
};

// Creates and names simulated asynchronous DF chips; not a Fanorel::AsyncFabric.
class SimAsyncFabricBidir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrBidirDfChip_, "bidirDfChip");
  using BidirDfChipColl = Zel::MapAttr<std::string, Vorn::Ptr<SimAsyncBidirDfChip>>;

  explicit SimAsyncFabricBidir(std::string name);
  ~SimAsyncFabricBidir() override;
  static Vorn::Ptr<SimAsyncFabricBidir> SimAsyncFabricBidirIs(std::string const &name);

  Vorn::Ptr<SimAsyncBidirDfChip> bidirDfChip(std::string const &name) const { return bidirDfChip_.get(name); }
  std::size_t bidirDfChipCount() const noexcept { return bidirDfChip_.size(); }
  BidirDfChipColl const &bidirDfChipColl() const noexcept { return bidirDfChip_; }
  // Created (parent: this container) when absent; another index throws Zel::ReinstantiationException.
  Vorn::Ptr<SimAsyncBidirDfChip> bidirDfChipIs(std::string const &name, std::uint32_t index);
  Vorn::Ptr<SimAsyncBidirDfChip> bidirDfChipDel(std::string const &name);
  void bidirDfChipDelAll();

 private:
  BidirDfChipColl bidirDfChip_{this, attrBidirDfChip_};
};

Vorn::Ptr<SimAsyncFabricBidir> simAsyncFabricBidirFactory(std::string const &name);

}  // namespace Fanorel
