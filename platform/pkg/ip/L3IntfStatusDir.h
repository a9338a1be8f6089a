#pragma once
// L3::Intf::StatusDir ("l3/intf/status"): the L3 status of every routed interface, one
// L3::Intf::Status per interface in the collection "intfStatus", each carrying the interface's
// VRF. Registered by its type name.

#include <string>

#include "nivo/IntfId.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace L3::Intf {

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfName_, "vrfName");
  using Zel::Entity::Entity;
  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  void vrfNameIs(L3::VrfName const &v) { Zel::assignAttr(*this, vrfName_, v, attrVrfName_); }

 private:
  L3::VrfName vrfName_;
};

class StatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfStatus_, "intfStatus");
  using IntfStatuses = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<Status>>;

  using Zel::Entity::Entity;

  IntfStatuses const &intfStatus() const noexcept { return intfStatus_; }
  Vorn::Ptr<Status> intfStatus(Nivo::IntfId intf) const { return intfStatus_.get(intf); }
  // Returns the interface's status, creating it when absent (publishers: tests, demo).
  Vorn::Ptr<Status> intfStatusIs(Nivo::IntfId intf) {
    if (auto s = intfStatus_.get(intf)) return s;
    auto s = Vorn::make<Status>(intf.stringValue());
    intfStatus_.set(intf, s);
    return s;
  }
  Vorn::Ptr<Status> intfStatusDel(Nivo::IntfId intf) { return intfStatus_.del(intf); }

 private:
  IntfStatuses intfStatus_{this, attrIntfStatus_};
};

}  // namespace L3::Intf
