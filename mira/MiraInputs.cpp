// Fanorel::Mira: the static-NAT and MBR-interface inputs of a VRF. Both end in dirt and a review;
// neither touches routes itself.

#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"

namespace Fanorel {

Nivo::IpAddr ipAddr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept {
  return Nivo::IpAddr(Nivo::IpAddr::Bytes{a, b, c, d});
}

// --- Static NAT ---

void Mira::staticNatInfoDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != StaticNatInfo::attrIpInfo_ || !active_ || zombie_) return;
  handleIpInfo(change.key<Nivo::IpGenAddr>());
}

void Mira::handleIpInfo() { DTRACE(MiraTrace::mira(), 9, "handleIpInfo af: {}", af()); }

void Mira::handleIpInfo(Nivo::IpGenAddr const &ip) {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "handleIpInfo {} af: {}", ip, af());
  StaticNatIpInfo const info = staticNatInfo_ ? staticNatInfo_->ipInfo(ip) : StaticNatIpInfo();
  if (info == StaticNatIpInfo())
    DTRACE(th, 7, "delete static nat ip {} af: {}", ip, af());
  else
    DTRACE(th, 7, "new static nat ip {} af: {}", ip, af());
  // Added or removed alike: the routes with this source or group must be recomputed.
  mrouteTable_->dirtyInfoIs()->dirtyNatSrcIs(ip, true);
  doKickReview();
}

// --- MBR interfaces ---

void Mira::mbrIntfDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Routing::Multicast::Fib::MbrIntf::attrIntf_ || !active_ || zombie_) return;
  handleMbr(change.key<Nivo::IntfId>());
}

void Mira::handleMbr() {
  if (!initialized_ || !mbrIntf_) return;
  auto const *th = MiraTrace::mira();
  std::size_t const count = mbrIntf_->intf().size();
  DTRACE(th, 9, "handleMbr mbr intfs {} af: {}", count, af());
  FLTRACE(MiraTrace::miraRing(), 9, "handleMbr for intf %s", static_cast<std::uint64_t>(count));
  mbrVlan_.clear();
  for (auto const &[intf, running] : mbrIntf_->intf()) {
    Bridging::VlanIdOrNone const vlan = intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
    DTRACE(th, 9, " add mbrVlan {}", vlan);
    mbrVlan_.put(vlan, true);
  }
  mrouteTable_->dirtyInfoIs()->walkAllMroutesIs(true);
  doKickReview();
}

void Mira::handleMbr(Nivo::IntfId intf) {
  if (!initialized_) return;
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "handleMbr for intf {} af: {}", intf, af());
  Bridging::VlanIdOrNone const vlan = intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  if (mbrIntf_ && mbrIntf_->intf(intf)) {
    DTRACE(th, 9, " add mbrVlan {}", vlan);
    mbrVlan_.put(vlan, true);
    mrouteTable_->dirtyInfoIs()->walkAllMroutesIs(true);
    doKickReview();
    return;
  }
  // Only the exemption shrinks; routes lose their MBR fastdrop exemption at their next computation.
  DTRACE(th, 9, " del mbrVlan {}", vlan);
  mbrVlan_.erase(vlan);
}

}  // namespace Fanorel
