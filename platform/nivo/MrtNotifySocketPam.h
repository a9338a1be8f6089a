#pragma once
// Routing::Multicast::Notify::MrtNotifySocketPam: the endpoint of the kernel's multicast-routing
// notification socket (the upcalls for packets without a forwarding cache entry), on Nivo::Pam.
//
//   auto pam = Vorn::make<MrtNotifySocketPam>("MrouteMrtNotify");
//   pam->netNsIs(ns); pam->optionsIs(2); pam->maxRxPktDataIs(8124); pam->enabledIs(true);
//   pam->inject(upcallBytes);                 // tests: the kernel's message, read with rxPkt()
//
// Enabling opens the kernel's IPv4 multicast-routing socket (raw IGMP with MRT_INIT) in the
// endpoint's namespace, through Zel::Sys, and watches it in the event loop; disabling closes it.
// Where the kernel has no IPv4 multicast routing (or the namespace is missing, or another process
// owns the namespace's multicast routing) the open fails: socketError() keeps the errno and the
// endpoint still takes injected messages. A readable socket publishes packetsWaiting on every loop
// turn while data waits, so a reader that ran out of time is called again; rxPkt() hands out one
// message per call (read from the socket up to 32 at a time), cut at the receive limits, after the
// injected ones, and passes over the IGMP
// packets the raw socket also receives (byte 9, zero in an upcall, is their protocol). The
// message's data is the kernel's upcall as read, which starts with the igmpmsg record. Tests and benchmarks give Zel::Sys
// a packet-socket backend and write upcalls to its test end (Zel::Sys::packetSocketSend).
//
// Its options are the socket's option bits as the platform defines them; the endpoint keeps them.
//
// Never: read or close socket() yourself.

#include <cstdint>
#include <string>
#include <vector>

#include "nivo/Pam.h"
#include "tumo/FileDescriptor.h"
#include "zel/Attr.h"

namespace Routing::Multicast::Notify {

class MrtNotifySocketPam : public Nivo::Pam {
 public:
  ZEL_ATTR_ID(attrOptions_, "options");

  explicit MrtNotifySocketPam(std::string name);
  ~MrtNotifySocketPam() override;

  std::uint32_t options() const noexcept { return options_; }
  void optionsIs(std::uint32_t v) { Zel::assignAttr(*this, options_, v, attrOptions_); }

  // The open kernel socket, -1 while there is none.
  int socket() const noexcept { return socket_; }
  // The errno of the last failed open (0: the last open succeeded, or none was tried).
  int socketError() const noexcept { return socketError_; }
  // Reads from the socket that failed with another error than EAGAIN.
  std::uint64_t readErrors() const noexcept { return readErrors_; }
  // IGMP packets the socket received besides the upcalls, not handed out.
  std::uint64_t igmpPacketsSkipped() const noexcept { return igmpPacketsSkipped_; }

  // Where an upcall has a zero and an IP packet its protocol; at most this many such packets are
  // passed over in one rxPkt().
  static constexpr std::size_t upcallZeroByte = 9;
  static constexpr unsigned maxSkipsPerRead = 64;
  // Messages taken from the socket in one system call; handed out one per rxPkt().
  static constexpr unsigned readBatchSize = 32;

 protected:
  void handleEnabled(bool on) override;
  Vorn::Ptr<Nivo::Pkt> receive() override;

 private:
  class Readable;
  void openSocket();
  void closeSocket();
  bool readBatch();

  std::uint32_t options_ = 0;
  int socket_ = -1;
  int socketError_ = 0;
  std::uint64_t readErrors_ = 0;
  std::uint64_t igmpPacketsSkipped_ = 0;
  Vorn::Ptr<Zel::FileDescriptor> fileDescriptor_;
  Vorn::Ptr<Readable> readable_;
  std::vector<std::uint8_t> buffer_;
  // Read from the socket, not handed out yet.
  std::vector<Vorn::Ptr<Nivo::Pkt>> read_;
  std::size_t readNext_ = 0;
};

}  // namespace Routing::Multicast::Notify
