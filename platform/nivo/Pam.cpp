#include "nivo/Pam.h"

#include <algorithm>

namespace Nivo {

void Pam::enabledIs(bool on) {
  // Drop before publishing, so a reactor on "enabled" sees the closed endpoint empty.
  Zel::assignAttr(*this, enabled_, on, attrEnabled_, [&] {
    if (!on) queue_.clear();
    handleEnabled(on);
  });
}

std::size_t Pam::keptBytes() const noexcept {
  return std::min<std::size_t>(maxRxPktData_, globalPktManager().bufferSize());
}

Vorn::Ptr<Pkt> Pam::rxPkt() {
  if (queue_.empty()) return enabled_ ? receive() : nullptr;
  Vorn::Ptr<Pkt> pkt = std::move(queue_.front());
  queue_.pop_front();
  return pkt;
}

void Pam::inject(std::span<std::uint8_t const> bytes) {
  if (!enabled_) return;
  std::size_t const kept = std::min(bytes.size(), keptBytes());
  queue_.push_back(Vorn::make<Pkt>(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + kept)));
  notify(attrPacketsWaiting_);
}

}  // namespace Nivo
