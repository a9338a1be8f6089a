/*
 * Gives tunnel ids their text and hash, and directories their entries on demand. Text and hash
 * both choose the payload by the id's kind. The iterator keeps an id instead of a map position and
 * looks up its successor at each step.
 */
#include "state/tunnel/McastTunnel.h"

#include "zel/Exception.h"

namespace Multicast::Tunnel {

std::string TunnelId::stringValue() const {
  switch (type_) {
    case TunnelType::none: return "none";
    case TunnelType::vxlanMcast:
    case TunnelType::vxlanIR:
    case TunnelType::vxlanBum: return Zel::enumText(type_) + ":" + addr_.stringValue();
    case TunnelType::mpls: return Zel::enumText(type_) + ":" + mpls_.stringValue();
    default: return Zel::enumText(type_) + ":" + intf_.stringValue();
  }
}

// Mixes only the payload the kind uses; the factories leave the others at their defaults, so equal
// ids hash alike.
void TunnelId::zelHashMix(Zel::Hash &h) const noexcept {
  h.hashMix(static_cast<std::uint8_t>(type_));
  switch (type_) {
    case TunnelType::none: break;
    case TunnelType::vxlanMcast:
    case TunnelType::vxlanIR:
    case TunnelType::vxlanBum: addr_.zelHashMix(h); break;
    case TunnelType::mpls: mpls_.zelHashMix(h); break;
    default: h.hashMix(intf_.hash()); break;
  }
}

Vorn::Ptr<Config> ConfigDir::tunnelConfigIs(TunnelId const &id) {
  if (auto existing = config_.get(id)) return existing;
  // Checked before newConfig runs, so a refused id leaves the map unchanged and publishes nothing.
  if (id.tunnelType() != tunnelType_)
    throw Zel::Exception("Multicast::Tunnel::ConfigDir::tunnelConfigIs: tunnel " + id.stringValue() +
                         " is not of kind " + Zel::enumText(tunnelType_));
  auto config = newConfig(id);
  config_.set(id, config);
  return config;
}

void TunnelConfigIteratorConst::updateConfigIterator() {
  if (done_) return;
  auto const &coll = dir_->config();
  // The search for the next greater id works even if the current one is gone: standing at 5 of 3,
  // 5, 7 and losing 5, the walk goes on at 7.
  auto it = started_ ? coll.container().upperBound(at_) : coll.begin();
  started_ = true;
  if (it == coll.end()) {
    done_ = true;
    return;
  }
  at_ = it->first;
}

Vorn::Ptr<Status> StatusDir::tunnelStatusIs(TunnelId const &id) {
  if (auto existing = status_.get(id)) return existing;
  auto status = Vorn::make<Status>(id);
  status_.set(id, status);
  return status;
}

void StatusDir::tunnelStatusIs(Vorn::Ptr<Status> const &s) {
  Zel::insertRef(
      status_, s, [](Status const &x) { return x.tunnelId(); }, "Multicast::Tunnel::StatusDir", "tunnelStatusGen");
}

}  // namespace Multicast::Tunnel
