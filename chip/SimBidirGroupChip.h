#pragma once
// Fanorel::SimBidirGroupChip: an in-memory BidirGroupChip. Group handles come from a counter
// (1, 2, 3, ..., never reused) against the capacity `total`; a full table answers the null handle
// and clears mcastGroupTcamFree. Every operation is recorded in opLog().

#include <cstdint>
#include <string>

#include "chip/BidirGroupChip.h"
#include "chip/SimOpLog.h"
#include "zel/Attr.h"

namespace Fanorel {

class SimBidirGroupChip : public BidirGroupChip {
 public:
  ZEL_ATTR_ID(attrTotal_, "total");
  ZEL_ATTR_ID(attrHandle_, "handle");

  using HandleColl = Zel::MapAttr<RouteHandle, bool>;

  SimBidirGroupChip(std::string name, std::uint32_t index);

  // The capacity of group entries (0 at creation: every addition fails until the host sets it).
  std::uint32_t total() const noexcept { return total_; }
  void totalIs(std::uint32_t v) { Zel::assignAttr(*this, total_, v, attrTotal_); }

  // The group handles in use (an entry counts as in use while its value is true).
  bool handle(RouteHandle h) const { return handle_.get(h); }
  bool handleHas(RouteHandle h) const { return handle_.has(h); }
  std::size_t handleCount() const noexcept { return handle_.size(); }
  HandleColl const &handleColl() const noexcept { return handle_; }
  void handleIs(RouteHandle h, bool v) { handle_.set(h, v); }
  bool handleDel(RouteHandle h) { return handle_.del(h); }
  void handleDelAll() { handle_.delAll(); }

  // The last group handle given out; 0 when none was.
  std::uint32_t nextHandle() const noexcept { return nextHandle_; }
  void nextHandleIs(std::uint32_t v) noexcept { nextHandle_ = v; }
  std::uint32_t nextHandleInc(std::uint32_t n) noexcept { return nextHandle_ += n; }

  void doAddBidirGroup(L3::VrfName const &vrfName, Nivo::IpGenPrefix const &prefix) override;
  void doDelBidirGroup(RouteHandle bidirGroupHandle) override;
  // The handle must be in use on the chip (assertion); nothing is compared or changed.
  void doVerifyBidirGroup(RouteHandle bidirGroupHandle, L3::VrfName const &vrfName,
                          Nivo::IpGenPrefix const &prefix) override;

  // Test aid: every operation called on the chip, in order.
  SimOpLog &opLog() noexcept { return opLog_; }
  SimOpLog const &opLog() const noexcept { return opLog_; }

 private:
  bool handleInUse(RouteHandle h) const { return handle_.get(h); }

  std::uint32_t total_ = 0;
  HandleColl handle_{this, attrHandle_};
  std::uint32_t nextHandle_ = 0;
  SimOpLog opLog_;
};

}  // namespace Fanorel
