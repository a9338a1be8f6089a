#pragma once
// Nivo::Pkt: one received message as a packet access endpoint (Nivo::Pam) hands it out, and the
// process-wide packet manager whose buffer size bounds every packet's data.
//
//   Nivo::globalPktManager().bufferSizeIs(8124);
//   Vorn::Ptr<Nivo::Pkt> pkt = pam->rxPkt();        // null when none waits
//   if (pkt && pkt->size() >= 20) read(pkt->data());
//
// The data is what arrived, cut at the receive limits. Nothing guarantees a minimum length: a
// reader checks size() before it reads a field, and never reads through data() after the packet
// is released.

#include <cstdint>
#include <span>
#include <vector>

#include "vorn/Ptr.h"

namespace Nivo {

class Pkt : public Vorn::Node {
 public:
  explicit Pkt(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::span<std::uint8_t const> data() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> const bytes_;
};

// The packet buffers: a received message keeps at most bufferSize() bytes.
class PktManager {
 public:
  static constexpr std::uint32_t defaultBufferSize = 2048;

  std::uint32_t bufferSize() const noexcept { return bufferSize_; }
  void bufferSizeIs(std::uint32_t n) noexcept { bufferSize_ = n; }

 private:
  std::uint32_t bufferSize_ = defaultBufferSize;
};

PktManager &globalPktManager();

}  // namespace Nivo
