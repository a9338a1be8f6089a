// Fanorel::Mira: the MVPN, static-NAT and MBR-interface inputs of a VRF. Each ends in dirt and a
// review; none touches routes itself.

#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

// Turns changes of the MVPN tunnel status, the static NAT table and the MBR interface list into
// marks on the route table's dirty state. The dispatch methods filter by attribute, drop events
// while the object is inactive or zombie, and call a handle method that reads the current state
// again from its source. The MVPN part keeps pmsiIntfId_, pmsiVlan_ and mvpnEnabled_ in step with
// the VLANs registered at miraRoot_, and the MBR part keeps mbrVlan_. A small helper builds an
// IPv4 address from its four bytes.
Nivo::IpAddr ipAddr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept {
  return Nivo::IpAddr(Nivo::IpAddr::Bytes{a, b, c, d});
}

// --- Interface configuration ---

// handleClearFastdrop: with the fastdrop lifecycle (MiraFastdrop.cpp).

// --- MVPN ---

void Mira::mvpnVrfTunnelEncapStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> s) {
  if (s == mvpnVrfTunnelEncapStatus_) return;
  mvpnVrfTunnelEncapStatus_ = std::move(s);
  mvpnVrfTunnelEncapStatusReactor_->notifierIs(mvpnVrfTunnelEncapStatus_.get());
  handleMvpn();
}

Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> Mira::mvpnVrfTunnelEncapStatusDel() {
  // The member is emptied before handleMvpn runs, so that call finds no status and takes the
  // disabling path at its end.
  auto gone = std::exchange(mvpnVrfTunnelEncapStatus_, nullptr);
  mvpnVrfTunnelEncapStatusReactor_->notifierIs(nullptr);
  handleMvpn();
  return gone;
}

void Mira::mvpnVrfTunnelEncapStatusDispatch(Zel::AttrId attr, Zel::Change const &) {
  using Status = Routing::Multicast::MvpnVrfTunnelEncapStatus;
  if ((attr != Status::attrEncapTunnel_ && attr != Status::attrEncapIntfTunnel_) || !active_ || zombie_) return;
  handleMvpn();
}

void Mira::handleMvpn() {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "handleMvpn");
  auto const vlanOf = [this](Nivo::IntfId intf) {
    return intfVlanIdTable_ && intf ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  };
  // Stays empty unless the status, the root, its interface status and its tunnel RIB are all
  // present, so losing one of them counts as MVPN being off at the next call.
  Nivo::IntfId intf;
  if (mvpnVrfTunnelEncapStatus_ && miraRoot_ && miraRoot_->mvpnIntfStatus() && miraRoot_->mcastTunnelRib()) {
    // A corrupt table is reported to its own handler and reads as the default entry (no interface).
    intf = ZelSharedMem::lookup(miraRoot_->mvpnIntfStatus()->vrfIntfIdColl(), miraRoot_->vrfId(vrfName())).intfId;
  }
  if (intf) {
    // First appearance of a PMSI interface: the fields and the root's VLAN are set before the
    // marks, so the routes are reselected against the new state. The later branches need these
    // fields to know what to undo.
    if (!mvpnEnabled_) {
      pmsiIntfId_ = intf;
      pmsiVlan_ = vlanOf(intf);
      miraRoot_->pmsiVlansIs(pmsiVlan_);
      mvpnEnabled_ = true;
      DTRACE(th, 2, "handleMvpn PMSI IntfId: {}, PMSI Vlan: {}", pmsiIntfId_, pmsiVlan_);
      FLTRACE(MiraTrace::miraRing(), 2, " Enabled Mvpn in vrf %s with PMSI IntfId: %s PMSI Vlan: %s", name(),
              pmsiIntfId_, pmsiVlan_);
      doMarkAllMvpnTunnelDirty();
      doMarkVlanDirty(pmsiVlan_);
      return;
    }
    // Runs while pmsiVlan_ still holds the old VLAN. For an unchanged interface this mark is the
    // whole effect; for a moved one the fields are replaced afterwards.
    doMarkVlanDirty(pmsiVlan_);
    if (intf == pmsiIntfId_) {
      FLTRACE(MiraTrace::miraRing(), 2, " Encap tunnel got added for pmsi vlan : %s", pmsiVlan_);
      return;
    }
    // The PMSI interface moved: the old VLAN's routes are reselected by the mark above.
    miraRoot_->pmsiVlansDel(pmsiVlan_);
    // Overwritten only after the old VLAN has been withdrawn from the root, because pmsiVlan_ is
    // the record of what was registered there.
    pmsiIntfId_ = intf;
    pmsiVlan_ = vlanOf(intf);
    miraRoot_->pmsiVlansIs(pmsiVlan_);
    FLTRACE(MiraTrace::miraRing(), 7, "handleMvpn PMSI vlan updated to : %s", pmsiIntfId_);
    DTRACE(th, 7, "handleMvpn PMSI vlan updated to : {}", pmsiIntfId_);
    return;
  }
  // Nothing was registered or marked while MVPN was off, so repeated calls without an interface
  // end here.
  if (!mvpnEnabled_) return;
  if (miraRoot_) miraRoot_->pmsiVlansDel(pmsiVlan_);
  pmsiIntfId_ = Nivo::IntfId();
  // The interface is empty by now, and vlanOf answers none for an empty interface without asking
  // the table.
  pmsiVlan_ = vlanOf(pmsiIntfId_);
  mvpnEnabled_ = false;
  doMarkAllMvpnTunnelDirty();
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
  // An info equal to the default one stands for a removed address; the distinction only affects
  // the trace.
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
  // Rebuilt from nothing, so VLANs of interfaces that have left the list drop out. The
  // single-interface overload below edits the map in place instead.
  mbrVlan_.clear();
  for (auto const &[intf, running] : mbrIntf_->intf()) {
    Bridging::VlanIdOrNone const vlan =
        intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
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
  Bridging::VlanIdOrNone const vlan =
      intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
  // Presence is read from the current list and not from the event, so an interface that went and
  // came back before delivery is handled as present.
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
