#pragma once
// Fanorel::TunnelVersionList and Fanorel::TunnelVersionListColl: per tunnel, the ascending set of
// tunnel versions that routes still use. The de-duplication tables of the (tunnel, version)
// lists of routes fill them; the tunnel configuration reviewers read them. A tunnel no route
// uses has no list.

#include <cstdint>
#include <iterator>
#include <optional>

#include "state/tunnel/McastTunnel.h"
#include "zel/Attr.h"

namespace Fanorel {

class TunnelVersionList : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrVersion_, "version");

  explicit TunnelVersionList(Multicast::Tunnel::TunnelId id) : tunnelId_(std::move(id)) {}

  Multicast::Tunnel::TunnelId const &tunnelId() const noexcept { return tunnelId_; }
  auto const &version() const noexcept { return version_; }
  bool versionHas(std::uint64_t v) const { return version_.has(v); }
  std::size_t versionCount() const noexcept { return version_.size(); }
  // The highest version in use; empty when none is.
  std::optional<std::uint64_t> maxVersion() const;

  bool versionIs(std::uint64_t v) { return version_.insert(v); }
  bool versionDel(std::uint64_t v) { return version_.del(v); }

 private:
  Multicast::Tunnel::TunnelId const tunnelId_;
  Zel::SetAttr<std::uint64_t> version_{this, attrVersion_};
};

class TunnelVersionListColl : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrTunnel_, "tunnel");

  TunnelVersionListColl() = default;
  static Vorn::Ptr<TunnelVersionListColl> TunnelVersionListCollIs() { return Vorn::make<TunnelVersionListColl>(); }

  // The tunnel's list, or null when no route uses the tunnel.
  Vorn::Ptr<TunnelVersionList> tunnel(Multicast::Tunnel::TunnelId const &id) const { return tunnel_.get(id); }
  auto const &tunnelColl() const noexcept { return tunnel_; }
  std::size_t tunnelCount() const noexcept { return tunnel_.size(); }

  // The tunnel's list, created (and published) when absent.
  Vorn::Ptr<TunnelVersionList> tunnelIs(Multicast::Tunnel::TunnelId const &id);
  Vorn::Ptr<TunnelVersionList> tunnelDel(Multicast::Tunnel::TunnelId const &id) { return tunnel_.del(id); }
  void tunnelDelAll() { tunnel_.delAll(); }

 private:
  Zel::MapAttr<Multicast::Tunnel::TunnelId, Vorn::Ptr<TunnelVersionList>> tunnel_{this, attrTunnel_};
};

}  // namespace Fanorel
