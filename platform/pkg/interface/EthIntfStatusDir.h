#pragma once
// The Ethernet interface statuses ("interface/status/eth/intf"): per interface its MAC and
// link activity. Registered by its type name.
//
//   dir->intfStatusIs(Nivo::IntfId("Ethernet1"))->macActiveIs(true);

#include <string>

#include "nivo/IntfId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Interface {

// The status of one Ethernet interface.
class EthIntfStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMacActive_, "macActive");
  ZEL_ATTR_ID(attrActive_, "active");

  using Zel::Entity::Entity;
  EthIntfStatus(std::string const &name, Nivo::IntfId intf) : Zel::Entity(name), intfId_(intf) {}

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  bool macActive() const noexcept { return macActive_; }
  void macActiveIs(bool v) { Zel::assignAttr(*this, macActive_, v, attrMacActive_); }
  bool active() const noexcept { return active_; }
  void activeIs(bool v) { Zel::assignAttr(*this, active_, v, attrActive_); }
  // The interface forwards in hardware: its MAC is up and it is active.
  bool hwActive() const noexcept { return macActive_ && active_; }

 private:
  Nivo::IntfId intfId_;
  bool macActive_ = false;
  bool active_ = false;
};

class EthIntfStatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfStatus_, "intfStatus");

  using Zel::Entity::Entity;

  using IntfStatuses = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<EthIntfStatus>>;
  IntfStatuses const &intfStatus() const noexcept { return intfStatus_; }
  // Null when the interface has no status.
  Vorn::Ptr<EthIntfStatus> intfStatus(Nivo::IntfId intf) const { return intfStatus_.get(intf); }
  // The interface's status, created when absent.
  Vorn::Ptr<EthIntfStatus> intfStatusIs(Nivo::IntfId intf) {
    if (auto cur = intfStatus_.get(intf)) return cur;
    auto s = Vorn::make<EthIntfStatus>(intf.stringValue(), intf);
    intfStatus_.set(intf, s);
    return s;
  }
  // Stores another status object under its interface (a replacement is published).
  void intfStatusIs(Vorn::Ptr<EthIntfStatus> s) {
    if (!s) return;
    Nivo::IntfId const intf = s->intfId();  // before the move: argument order is unspecified
    intfStatus_.set(intf, std::move(s));
  }
  void intfStatusDel(Nivo::IntfId intf) { intfStatus_.del(intf); }

 private:
  IntfStatuses intfStatus_{this, attrIntfStatus_};
};

}  // namespace Interface
