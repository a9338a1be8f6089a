#pragma once
// The MLAG status ("mlag/status"): per interface its MLAG state, four one-byte fields (the first 3
// marks an MLAG port; the second and fourth decide whether a port counts as an orphan's peer).
// An interface without entry has the default status. The peer link: the local interface that
// joins the MLAG peers, empty when MLAG has none. Registered by its type name.

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Mlag {

struct IntfStatus {
  std::uint8_t localState = 0;
  std::uint8_t peerState = 0;
  std::uint8_t localLinkState = 0;
  std::uint8_t peerLinkState = 0;

  IntfStatus() = default;
  IntfStatus(std::uint8_t local, std::uint8_t peer, std::uint8_t localLink, std::uint8_t peerLink)
      : localState(local), peerState(peer), localLinkState(localLink), peerLinkState(peerLink) {}
  ZEL_VALUE_FIELDS(IntfStatus, "Mlag::IntfStatus", localState, peerState, localLinkState, peerLinkState);
};

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfStatus_, "intfStatus");
  ZEL_ATTR_ID(attrPeerLink_, "peerLink");

  using Zel::Entity::Entity;

  using IntfStatuses = Zel::MapAttr<Nivo::IntfId, IntfStatus>;
  IntfStatuses const &intfStatus() const noexcept { return intfStatus_; }
  // The default status when the interface has no entry.
  IntfStatus intfStatus(Nivo::IntfId intf) const { return intfStatus_.get(intf); }
  void intfStatusIs(Nivo::IntfId intf, IntfStatus s) { intfStatus_.set(intf, s); }
  void intfStatusDel(Nivo::IntfId intf) { intfStatus_.del(intf); }
  Nivo::IntfId peerLink() const noexcept { return peerLink_; }
  void peerLinkIs(Nivo::IntfId i) { Zel::assignAttr(*this, peerLink_, i, attrPeerLink_); }

 private:
  IntfStatuses intfStatus_{this, attrIntfStatus_};
  Nivo::IntfId peerLink_;
};

}  // namespace Mlag
