#pragma once
// The LAG interface statuses ("interface/status/eth/lag"): per port-channel its status with the
// members it has now, each with the member's Ethernet status (may be null). Registered by its
// type name.
//
//   dir->intfStatusIs(lag)->memberIs(Nivo::IntfId("Ethernet1"));

#include <string>

#include "nivo/IntfId.h"
#include "pkg/interface/EthIntfStatusDir.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Interface {

class EthLagIntfStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMember_, "member");

  EthLagIntfStatus(std::string const &name, Nivo::IntfId intf) : Zel::Entity(name), intfId_(intf) {}

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  using Members = Zel::MapAttr<Nivo::IntfId, Vorn::PtrConst<EthIntfStatus>>;
  Members const &member() const noexcept { return member_; }
  bool memberHas(Nivo::IntfId intf) const { return member_.has(intf); }
  void memberIs(Nivo::IntfId intf, Vorn::PtrConst<EthIntfStatus> status = nullptr) {
    member_.set(intf, std::move(status));
  }
  void memberDel(Nivo::IntfId intf) { member_.del(intf); }

 private:
  Nivo::IntfId const intfId_;
  Members member_{this, attrMember_};
};

class EthLagIntfStatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfStatus_, "intfStatus");

  using Zel::Entity::Entity;

  using IntfStatuses = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<EthLagIntfStatus>>;
  IntfStatuses const &intfStatus() const noexcept { return intfStatus_; }
  // Null when the port-channel has no status.
  Vorn::Ptr<EthLagIntfStatus> intfStatus(Nivo::IntfId lag) const { return intfStatus_.get(lag); }
  bool intfStatusHas(Nivo::IntfId lag) const { return intfStatus_.has(lag); }
  // The port-channel's status, created when absent.
  Vorn::Ptr<EthLagIntfStatus> intfStatusIs(Nivo::IntfId lag);
  void intfStatusDel(Nivo::IntfId lag) { intfStatus_.del(lag); }

 private:
  IntfStatuses intfStatus_{this, attrIntfStatus_};
};

}  // namespace Interface
