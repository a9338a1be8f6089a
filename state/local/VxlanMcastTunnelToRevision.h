#pragma once
// Fanorel::VxlanMcastTunnelToRevision: the hardware revision of one VXLAN multicast tunnel, keyed
// by the tunnel's address. Fanorel::VxlanMcastTunnelToRevisionColl: those revisions for one
// address family, written from outside the library (the hosting agent or a hardware agent) and
// read by the PIM underlay machine; usedForVersionUpdate says whether it compares them.

#include <cstdint>

#include "nivo/IpGenAddr.h"
#include "zel/Attr.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct VxlanMcastTunnelToRevision {
  Nivo::IpGenAddr tunnelIp;
  std::uint32_t revision = 0;

  VxlanMcastTunnelToRevision() = default;
  VxlanMcastTunnelToRevision(Nivo::IpGenAddr ip, std::uint32_t rev) : tunnelIp(ip), revision(rev) {}
  ZEL_VALUE_FIELDS(VxlanMcastTunnelToRevision, "Fanorel::VxlanMcastTunnelToRevision", tunnelIp, revision);
};

class VxlanMcastTunnelToRevisionColl : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrUsedForVersionUpdate_, "usedForVersionUpdate");
  ZEL_ATTR_ID(attrTunnelToRevision_, "tunnelToRevision");

  VxlanMcastTunnelToRevisionColl() = default;
  static Vorn::Ptr<VxlanMcastTunnelToRevisionColl> VxlanMcastTunnelToRevisionCollIs() {
    return Vorn::make<VxlanMcastTunnelToRevisionColl>();
  }

  bool usedForVersionUpdate() const noexcept { return usedForVersionUpdate_; }
  void usedForVersionUpdateIs(bool v) { Zel::assignAttr(*this, usedForVersionUpdate_, v, attrUsedForVersionUpdate_); }

  auto const &tunnelToRevision() const noexcept { return tunnelToRevision_; }
  // The tunnel's entry, or the default value (no address, revision 0) when absent.
  VxlanMcastTunnelToRevision tunnelToRevision(Nivo::IpGenAddr const &ip) const { return tunnelToRevision_.get(ip); }
  bool tunnelToRevisionHas(Nivo::IpGenAddr const &ip) const { return tunnelToRevision_.has(ip); }
  // Inserts or replaces under the value's tunnelIp; an equal value publishes nothing.
  void tunnelToRevisionIs(VxlanMcastTunnelToRevision const &v) { tunnelToRevision_.set(v.tunnelIp, v); }
  VxlanMcastTunnelToRevision tunnelToRevisionDel(Nivo::IpGenAddr const &ip) { return tunnelToRevision_.del(ip); }
  void tunnelToRevisionDelAll() { tunnelToRevision_.delAll(); }

 private:
  bool usedForVersionUpdate_ = false;
  Zel::MapAttr<Nivo::IpGenAddr, VxlanMcastTunnelToRevision> tunnelToRevision_{this, attrTunnelToRevision_};
};

inline Vorn::Ptr<VxlanMcastTunnelToRevisionColl> vxlanMcastTunnelToRevisionCollFactory() {
  return Vorn::make<VxlanMcastTunnelToRevisionColl>();
}

}  // namespace Fanorel
