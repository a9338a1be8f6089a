#pragma once
// The GRE encapsulation configuration and status directories (kind 6, "routing/multicast/gre/"). Each directory records
// its tunnel kind, which keys it in the tunnel directory collections. Registered by their type names.
//
// The status directory holds each GRE tunnel twice: in the generic status collection of every status directory and
// in its own greEncapStatus collection, which carries the encapsulation the PV-set construction reads.

#include <cstdint>
#include <string>

#include "state/tunnel/McastTunnel.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class GreEncapActiveConfigInfo : public Multicast::Tunnel::ConfigDir {
 public:
  explicit GreEncapActiveConfigInfo(std::string name)
      : Multicast::Tunnel::ConfigDir(std::move(name), Multicast::Tunnel::TunnelType::gre) {}
};

// The encapsulation status of one GRE tunnel: its version moves on with every change the platform
// makes to the tunnel's encapsulation.
class GreEncapStatus : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrVersion_, "version");

  explicit GreEncapStatus(Multicast::Tunnel::TunnelId const &tunnelId) : tunnelId_(tunnelId) {}
  Multicast::Tunnel::TunnelId const &tunnelId() const noexcept { return tunnelId_; }
  std::uint64_t version() const noexcept { return version_; }
  void versionIs(std::uint64_t v) { Zel::assignAttr(*this, version_, v, attrVersion_); }

 private:
  Multicast::Tunnel::TunnelId const tunnelId_;
  std::uint64_t version_ = 0;
};

class GreEncapStatusInfo : public Multicast::Tunnel::StatusDir {
 public:
  ZEL_ATTR_ID(attrGreEncapStatus_, "greEncapStatus");

  explicit GreEncapStatusInfo(std::string name)
      : Multicast::Tunnel::StatusDir(std::move(name), Multicast::Tunnel::TunnelType::gre) {}

  Vorn::Ptr<GreEncapStatus> greEncapStatus(Multicast::Tunnel::TunnelId const &id) const {
    return greEncapStatus_.get(id);
  }
  auto const &greEncapStatus() const noexcept { return greEncapStatus_; }
  // The tunnel's encapsulation status, created (and published) when absent.
  Vorn::Ptr<GreEncapStatus> greEncapStatusIs(Multicast::Tunnel::TunnelId const &id) {
    if (auto existing = greEncapStatus_.get(id)) return existing;
    auto s = Vorn::make<GreEncapStatus>(id);
    greEncapStatus_.set(id, s);
    return s;
  }
  Vorn::Ptr<GreEncapStatus> greEncapStatusDel(Multicast::Tunnel::TunnelId const &id) { return greEncapStatus_.del(id); }

 private:
  Zel::MapAttr<Multicast::Tunnel::TunnelId, Vorn::Ptr<GreEncapStatus>> greEncapStatus_{this, attrGreEncapStatus_};
};

}  // namespace Fanorel
