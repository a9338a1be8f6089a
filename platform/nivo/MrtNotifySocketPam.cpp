#include "nivo/MrtNotifySocketPam.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "tumo/Sys.h"

namespace Routing::Multicast::Notify {

namespace {
// The kernel's multicast-routing socket options (linux/mroute.h, which clashes with netinet/in.h).
constexpr int mrtInit = 200;
constexpr int mrtDone = 201;
}  // namespace

// The socket's readable notification, re-published as packetsWaiting.
class MrtNotifySocketPam::Readable : public Zel::FileDescriptor::NotifieeConst {
 public:
  Readable(MrtNotifySocketPam *owner, Zel::FileDescriptor const *fd) : NotifieeConst(fd), owner_(owner) {}
  void handleReadable() override {
    if (owner_) owner_->notify(attrPacketsWaiting_);
  }
  MrtNotifySocketPam *owner_;
};

MrtNotifySocketPam::MrtNotifySocketPam(std::string name) : Nivo::Pam(std::move(name)) {}

MrtNotifySocketPam::~MrtNotifySocketPam() { closeSocket(); }

void MrtNotifySocketPam::handleEnabled(bool on) {
  if (on)
    openSocket();
  else
    closeSocket();
}

void MrtNotifySocketPam::openSocket() {
  if (socket_ >= 0) return;
  int const fd = Zel::Sys::socketIn(netNs().value(), AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_IGMP);
  if (fd < 0) {
    socketError_ = errno;
    return;
  }
  int const on = 1;
  if (Zel::Sys::setsockopt(fd, IPPROTO_IP, mrtInit, &on, sizeof on) != 0) {
    socketError_ = errno;
    Zel::Sys::close(fd);
    return;
  }
  socketError_ = 0;
  socket_ = fd;
  fileDescriptor_ = Vorn::make<Zel::FileDescriptor>("MrouteMrtNotify");
  fileDescriptor_->nonBlockingIs(true);
  fileDescriptor_->descriptorIs(fd);
  readable_ = Vorn::make<Readable>(this, fileDescriptor_.get());
  readable_->notificationActiveIs(true);
}

void MrtNotifySocketPam::closeSocket() {
  if (socket_ < 0) return;
  readable_->owner_ = nullptr;
  readable_->notificationActiveIs(false);
  readable_->notifierIs(nullptr);
  readable_ = nullptr;
  // Out of the event loop before the number can be handed out again.
  fileDescriptor_->descriptorIs(-1);
  fileDescriptor_ = nullptr;
  int const on = 0;
  Zel::Sys::setsockopt(socket_, IPPROTO_IP, mrtDone, &on, sizeof on);
  Zel::Sys::close(socket_);
  socket_ = -1;
}

Vorn::Ptr<Nivo::Pkt> MrtNotifySocketPam::receive() {
  if (socket_ < 0) return {};
  buffer_.resize(keptBytes());
  for (unsigned skipped = 0; skipped < maxSkipsPerRead; ++skipped) {
    ssize_t const n = Zel::Sys::read(socket_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) ++readErrors_;
      return {};
    }
    // The raw IGMP socket also gets the IGMP packets this host receives; an upcall has a zero
    // where a packet has its protocol number.
    if (static_cast<std::size_t>(n) > upcallZeroByte && buffer_[upcallZeroByte] != 0) {
      ++igmpPacketsSkipped_;
      continue;
    }
    return Vorn::make<Nivo::Pkt>(std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + n));
  }
  // A flood of them ends this read; the socket stays readable for the next turn.
  return {};
}

}  // namespace Routing::Multicast::Notify
