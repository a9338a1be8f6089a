#pragma once
// The statuses of the GRE tunnel interfaces that carry multicast: per tunnel interface its status,
// whose version moves on with every change of the tunnel. Set on a routing root by its host; the
// root marks the tunnel interface's internal VLAN at each new version. Registered by their type
// names.
//
//   dir->tunnelStatusIs(Nivo::IntfId("Tunnel5"))->versionIs(2);

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Notifier.h"

namespace Fanorel {

class McastGreTunnelIntfStatus : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrVersion_, "version");

  explicit McastGreTunnelIntfStatus(Nivo::IntfId intf) : intfId_(intf) {}
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  std::uint64_t version() const noexcept { return version_; }
  void versionIs(std::uint64_t v) { Zel::assignAttr(*this, version_, v, attrVersion_); }

 private:
  Nivo::IntfId const intfId_;
  std::uint64_t version_ = 0;
};

class McastGreTunnelIntfStatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrTunnelStatus_, "tunnelStatus");
  using TunnelStatuses = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<McastGreTunnelIntfStatus>>;

  using Zel::Entity::Entity;

  TunnelStatuses const &tunnelStatus() const noexcept { return tunnelStatus_; }
  // Null when the interface has no status.
  Vorn::Ptr<McastGreTunnelIntfStatus> tunnelStatus(Nivo::IntfId intf) const { return tunnelStatus_.get(intf); }
  // The interface's status, created (and published) when absent.
  Vorn::Ptr<McastGreTunnelIntfStatus> tunnelStatusIs(Nivo::IntfId intf) {
    if (auto existing = tunnelStatus_.get(intf)) return existing;
    auto s = Vorn::make<McastGreTunnelIntfStatus>(intf);
    tunnelStatus_.set(intf, s);
    return s;
  }
  // Enters a status object under its interface, replacing another one; null is refused.
  void tunnelStatusIs(Vorn::Ptr<McastGreTunnelIntfStatus> const &s) {
    Zel::insertRef(
        tunnelStatus_, s, [](McastGreTunnelIntfStatus const &x) { return x.intfId(); },
        "Fanorel::McastGreTunnelIntfStatusDir", "tunnelStatus");
  }
  Vorn::Ptr<McastGreTunnelIntfStatus> tunnelStatusDel(Nivo::IntfId intf) { return tunnelStatus_.del(intf); }

 private:
  TunnelStatuses tunnelStatus_{this, attrTunnelStatus_};
};

}  // namespace Fanorel
