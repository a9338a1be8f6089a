#pragma once
// Fanorel::BidirGroupChip: bidirectional-PIM group ranges held in a TCAM. The handle of an
// addition comes back in bidirGroupHandle (null when the group TCAM is full).

#include <cstdint>
#include <string>

#include "chip/RouteHandle.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class BidirGroupChip : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMcastGroupTcamFree_, "mcastGroupTcamFree");

  BidirGroupChip(std::string name, std::uint32_t index);

  std::uint32_t index() const noexcept { return index_; }

  // Result of the last doAddBidirGroup (silent).
  RouteHandle bidirGroupHandle() const noexcept { return bidirGroupHandle_; }
  void bidirGroupHandleIs(RouteHandle h) noexcept { bidirGroupHandle_ = h; }

  // The group TCAM has room; turning true makes the programmers retry waiting prefixes.
  bool mcastGroupTcamFree() const noexcept { return mcastGroupTcamFree_; }
  void mcastGroupTcamFreeIs(bool v) { Zel::assignAttr(*this, mcastGroupTcamFree_, v, attrMcastGroupTcamFree_); }

  virtual void doAddBidirGroup(L3::VrfName const &vrfName, Nivo::IpGenPrefix const &prefix);
  virtual void doDelBidirGroup(RouteHandle bidirGroupHandle);
  virtual void doVerifyBidirGroup(RouteHandle bidirGroupHandle, L3::VrfName const &vrfName,
                                  Nivo::IpGenPrefix const &prefix);

 private:
  std::uint32_t const index_;
  RouteHandle bidirGroupHandle_;
  bool mcastGroupTcamFree_ = true;
};

}  // namespace Fanorel
