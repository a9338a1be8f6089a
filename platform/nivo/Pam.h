#pragma once
// Nivo::Pam: packet access, the base of the endpoints that receive messages (the kernel's
// multicast-routing upcalls, for one). Messages queue in arrival order and rxPkt() pops one.
//
//   pam->maxRxPktDataIs(8124);
//   pam->enabledIs(true);
//   while (Vorn::Ptr<Nivo::Pkt> pkt = pam->rxPkt()) handle(*pkt);   // on packetsWaiting
//
// Messages arrive through inject(bytes), which tests call in the kernel's place, and, in an
// endpoint that has one (MrtNotifySocketPam), from its kernel socket: rxPkt() hands out the
// injected ones first, then reads the socket. It receives only while enabled; disabling drops what still waits,
// as closing a socket does. A message keeps at most maxRxPktData bytes and at most the packet
// manager's buffer size. packetsWaiting, the number of waiting messages, is published on every
// arrival, so a reader that left messages behind (its time budget ran out) is called again at the
// next one. Pops and the drop on disable publish nothing: a reader needs no notice of its own
// reads, and one would re-enter it. Each rxPkt() consumes a message: one reader per endpoint.

#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "nivo/NamespaceName.h"
#include "nivo/Pkt.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Nivo {

class Pam : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrNetNs_, "netNs");
  ZEL_ATTR_ID(attrMaxRxPktData_, "maxRxPktData");
  ZEL_ATTR_ID(attrEnabled_, "enabled");
  ZEL_ATTR_ID(attrPacketsWaiting_, "packetsWaiting");

  static constexpr std::uint32_t defaultMaxRxPktData = 2048;

  explicit Pam(std::string name) : Zel::Entity(std::move(name)) {}

  NamespaceName const &netNs() const noexcept { return netNs_; }
  void netNsIs(NamespaceName const &ns) { Zel::assignAttr(*this, netNs_, ns, attrNetNs_); }
  std::uint32_t maxRxPktData() const noexcept { return maxRxPktData_; }
  // Applies to messages that arrive from now on.
  void maxRxPktDataIs(std::uint32_t n) { Zel::assignAttr(*this, maxRxPktData_, n, attrMaxRxPktData_); }
  bool enabled() const noexcept { return enabled_; }
  void enabledIs(bool on);

  std::uint32_t packetsWaiting() const noexcept { return static_cast<std::uint32_t>(queue_.size()); }
  // The oldest waiting message, or null when none waits.
  Vorn::Ptr<Pkt> rxPkt();
  // The most bytes a message keeps: maxRxPktData, and no more than the packet manager's buffer.
  std::size_t keptBytes() const noexcept;

  // Test hook: a message arrives. Dropped while disabled; otherwise queued, cut at the limits,
  // and packetsWaiting is published.
  void inject(std::span<std::uint8_t const> bytes);

 protected:
  // An endpoint with a socket of its own: enabled changed (before it is published), and the next
  // message from the socket once no injected one waits (null: none).
  virtual void handleEnabled(bool) {}
  virtual Vorn::Ptr<Pkt> receive() { return {}; }

 private:
  NamespaceName netNs_;
  std::uint32_t maxRxPktData_ = defaultMaxRxPktData;
  bool enabled_ = false;
  std::deque<Vorn::Ptr<Pkt>> queue_;
};

}  // namespace Nivo
