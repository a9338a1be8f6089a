#pragma once
// Fanorel::L2Status: how far each L2 key of one per-VRF programmer's table is programmed. Per
// VLAN (VlanStatus) its flood set, VXLAN core-side flood set, default (unknown-multicast) route,
// Ethernet groups and EVPN multihoming flood sets; per multicast-group key (McastGroupStatus) the
// group's status with its request and response book-keeping, which the L2 multicast group
// programmer reads. The programmer is the only writer.
//
// The two collections of L2Status and every McastGroupStatus attribute publish on change; the
// VlanStatus fields and its two collections are plain (readers read them when they need them).

#include <cstdint>
#include <string>

#include "nivo/EthAddr.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/pvset/OifSet.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"
#include "zel/Enum.h"
#include "zel/FlagSet.h"
#include "zel/Notifier.h"

namespace Fanorel {

enum class ProgrammingStatus : std::uint8_t { notPresent = 0, notProgrammed = 1, inProgress = 2, programmed = 3 };
ZEL_ENUM(ProgrammingStatus, "Fanorel::ProgrammingStatus", notPresent, notProgrammed, inProgress, programmed);

using OifSetRef = Vorn::PtrConst<OifSet>;

class EthGroup : public Vorn::Node {
 public:
  ZEL_FLAG_SET(HwFlags, "Fanorel::EthGroup::HwFlags", noMacTable, noIntfs);

  explicit EthGroup(Nivo::EthAddr const &ethAddr) : ethAddr_(ethAddr) {}

  Nivo::EthAddr const &ethAddr() const noexcept { return ethAddr_; }
  ProgrammingStatus status = ProgrammingStatus::notProgrammed;
  OifSetRef oifSet;
  HwFlags hwFlags;

 private:
  Nivo::EthAddr const ethAddr_;
};

class EvpnMultihomeFloodset : public Vorn::Node {
 public:
  ZEL_FLAG_SET(HwFlags, "Fanorel::EvpnMultihomeFloodset::HwFlags", unused, noIntfs);

  explicit EvpnMultihomeFloodset(Nivo::IpGenAddr const &tepIp) : tepIp_(tepIp) {}

  Nivo::IpGenAddr const &tepIp() const noexcept { return tepIp_; }
  ProgrammingStatus status = ProgrammingStatus::notProgrammed;
  OifSetRef oifSet;
  HwFlags hwFlags;

 private:
  Nivo::IpGenAddr const tepIp_;
};

class VlanStatus : public Vorn::Node {
 public:
  ZEL_FLAG_SET(VlanFloodsetHwFlags, "Fanorel::VlanStatus::VlanFloodsetHwFlags", unused, noOifSet);
  ZEL_FLAG_SET(VxlanCoreSideFloodsetHwFlags, "Fanorel::VlanStatus::VxlanCoreSideFloodsetHwFlags", unused, noOifSet);
  ZEL_FLAG_SET(DefaultRouteHwFlags, "Fanorel::VlanStatus::DefaultRouteHwFlags", noRoute, noIntfs);

  using EthGroups = Zel::HashMap<Nivo::EthAddr, Vorn::Ptr<EthGroup>>;
  using EvpnMultihomeFloodsets = Zel::HashMap<Nivo::IpGenAddr, Vorn::Ptr<EvpnMultihomeFloodset>>;

  explicit VlanStatus(Bridging::VlanId vlanId) : vlanId_(vlanId) {}

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }

  ProgrammingStatus vlanFloodsetStatus = ProgrammingStatus::notPresent;
  OifSetRef vlanFloodsetOifSet;
  VlanFloodsetHwFlags vlanFloodsetHwFlags;
  ProgrammingStatus vxlanCoreSideFloodsetStatus = ProgrammingStatus::notPresent;
  OifSetRef vxlanCoreSideFloodsetOifSet;
  VxlanCoreSideFloodsetHwFlags vxlanCoreSideFloodsetHwFlags;
  // Shared by the IPv4 and IPv6 unknown-multicast keys of the VLAN.
  ProgrammingStatus defaultRouteStatus = ProgrammingStatus::notPresent;
  OifSetRef defaultRouteOifSet;
  DefaultRouteHwFlags defaultRouteHwFlags;

  EthGroups const &ethGroup() const noexcept { return ethGroup_; }
  Vorn::Ptr<EthGroup> ethGroup(Nivo::EthAddr const &a) const;
  // The entry, created with its defaults when absent.
  Vorn::Ptr<EthGroup> ethGroupIs(Nivo::EthAddr const &a);
  Vorn::Ptr<EthGroup> ethGroupDel(Nivo::EthAddr const &a);
  void ethGroupDelAll();

  EvpnMultihomeFloodsets const &evpnMultihomeFloodsets() const noexcept { return evpnMultihomeFloodsets_; }
  Vorn::Ptr<EvpnMultihomeFloodset> evpnMultihomeFloodsets(Nivo::IpGenAddr const &tep) const;
  Vorn::Ptr<EvpnMultihomeFloodset> evpnMultihomeFloodsetsIs(Nivo::IpGenAddr const &tep);
  Vorn::Ptr<EvpnMultihomeFloodset> evpnMultihomeFloodsetsDel(Nivo::IpGenAddr const &tep);
  void evpnMultihomeFloodsetsDelAll();

  // Nothing of the VLAN is left: every status notPresent, no group, no flood set.
  bool empty() const noexcept;

 private:
  Bridging::VlanId const vlanId_;
  EthGroups ethGroup_;
  EvpnMultihomeFloodsets evpnMultihomeFloodsets_;
};

class McastGroupStatus : public Zel::Notifier {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  ZEL_FLAG_SET(HwFlags, "Fanorel::McastGroupStatus::HwFlags", noOifSet);

  ZEL_ATTR_ID(attrStatus_, "status");
  ZEL_ATTR_ID(attrOifSet_, "oifSet");
  ZEL_ATTR_ID(attrHwFlags_, "hwFlags");
  ZEL_ATTR_ID(attrRequestId_, "requestId");
  ZEL_ATTR_ID(attrResponseId_, "responseId");
  ZEL_ATTR_ID(attrMulticastId_, "multicastId");
  ZEL_ATTR_ID(attrSuccess_, "success");

  explicit McastGroupStatus(Key const &key) : key_(key) {}

  Key const &key() const noexcept { return key_; }
  ProgrammingStatus status() const noexcept { return status_; }
  void statusIs(ProgrammingStatus v) { Zel::assignAttr(*this, status_, v, attrStatus_); }
  OifSetRef const &oifSet() const noexcept { return oifSet_; }
  void oifSetIs(OifSetRef v) { Zel::assignAttr(*this, oifSet_, std::move(v), attrOifSet_); }
  HwFlags hwFlags() const noexcept { return hwFlags_; }
  void hwFlagsIs(HwFlags v) { Zel::assignAttr(*this, hwFlags_, v, attrHwFlags_); }
  std::uint32_t requestId() const noexcept { return requestId_; }
  void requestIdIs(std::uint32_t v) { Zel::assignAttr(*this, requestId_, v, attrRequestId_); }
  std::uint32_t responseId() const noexcept { return responseId_; }
  void responseIdIs(std::uint32_t v) { Zel::assignAttr(*this, responseId_, v, attrResponseId_); }
  // Adds n modulo 2^32; publishes only when the sum differs. Returns the sum.
  std::uint32_t responseIdInc(std::uint32_t n = 1) { return Zel::incAttr(*this, responseId_, n, attrResponseId_); }
  std::uint32_t multicastId() const noexcept { return multicastId_; }
  void multicastIdIs(std::uint32_t v) { Zel::assignAttr(*this, multicastId_, v, attrMulticastId_); }
  bool success() const noexcept { return success_; }
  void successIs(bool v) { Zel::assignAttr(*this, success_, v, attrSuccess_); }

 private:
  Key const key_;
  ProgrammingStatus status_ = ProgrammingStatus::notPresent;
  OifSetRef oifSet_;
  HwFlags hwFlags_;
  std::uint32_t requestId_ = 0;
  std::uint32_t responseId_ = 0;
  std::uint32_t multicastId_ = 0;
  bool success_ = false;
};

class L2Status : public Zel::Entity {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using VlanStatusColl =
      Zel::MapAttr<Bridging::VlanId, Vorn::Ptr<VlanStatus>, Zel::HashMap<Bridging::VlanId, Vorn::Ptr<VlanStatus>>>;
  using McastGroupStatusColl =
      Zel::MapAttr<Key, Vorn::Ptr<McastGroupStatus>, Zel::HashMap<Key, Vorn::Ptr<McastGroupStatus>>>;

  ZEL_ATTR_ID(attrVlanStatus_, "vlanStatus");
  ZEL_ATTR_ID(attrMcastGroupStatus_, "mcastGroupStatus");

  explicit L2Status(std::string name);
  ~L2Status() override;
  static Vorn::Ptr<L2Status> L2StatusIs(std::string const &name);

  VlanStatusColl const &vlanStatus() const noexcept { return vlanStatus_; }
  Vorn::Ptr<VlanStatus> vlanStatus(Bridging::VlanId vlan) const { return vlanStatus_.get(vlan); }
  // The entry, created with its defaults (and published) when absent.
  Vorn::Ptr<VlanStatus> vlanStatusIs(Bridging::VlanId vlan);
  Vorn::Ptr<VlanStatus> vlanStatusDel(Bridging::VlanId vlan) { return vlanStatus_.del(vlan); }
  void vlanStatusDelAll();

  McastGroupStatusColl const &mcastGroupStatus() const noexcept { return mcastGroupStatus_; }
  Vorn::Ptr<McastGroupStatus> mcastGroupStatus(Key const &key) const { return mcastGroupStatus_.get(key); }
  Vorn::Ptr<McastGroupStatus> mcastGroupStatusIs(Key const &key);
  Vorn::Ptr<McastGroupStatus> mcastGroupStatusDel(Key const &key) { return mcastGroupStatus_.del(key); }
  void mcastGroupStatusDelAll();

 private:
  VlanStatusColl vlanStatus_{this, attrVlanStatus_};
  McastGroupStatusColl mcastGroupStatus_{this, attrMcastGroupStatus_};
};

Vorn::Ptr<L2Status> l2StatusFactory(std::string const &name);

}  // namespace Fanorel
