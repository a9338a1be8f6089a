#include "nivo/MrtNotifySocketPam.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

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
  // Read and not handed out: gone with the socket, as what still waited in it.
  read_.clear();
  readNext_ = 0;
}

Vorn::Ptr<Nivo::Pkt> MrtNotifySocketPam::receive() {
  if (socket_ < 0) return {};
  if (readNext_ == read_.size() && !readBatch()) return {};
  return std::move(read_[readNext_++]);
}

bool MrtNotifySocketPam::readBatch() {
  read_.clear();
  readNext_ = 0;
  std::size_t const kept = keptBytes();
  std::uint8_t *buffers[readBatchSize];
  std::size_t lengths[readBatchSize];
  for (unsigned skipped = 0; skipped < maxSkipsPerRead;) {
    buffer_.resize(kept * readBatchSize);
    for (unsigned i = 0; i < readBatchSize; ++i) buffers[i] = buffer_.data() + i * kept;
    int const got = Zel::Sys::readDatagrams(socket_, buffers, kept, lengths, readBatchSize);
    if (got <= 0) {
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ++readErrors_;
      return false;
    }
    for (int i = 0; i < got; ++i) {
      // The raw IGMP socket also gets the IGMP packets this host receives; an upcall has a zero
      // where a packet has its protocol number.
      if (lengths[i] > upcallZeroByte && buffers[i][upcallZeroByte] != 0) {
        ++igmpPacketsSkipped_;
        ++skipped;
        continue;
      }
      read_.push_back(Vorn::make<Nivo::Pkt>(std::vector<std::uint8_t>(buffers[i], buffers[i] + lengths[i])));
    }
    if (!read_.empty()) return true;
  }
  // A flood of them ends this read; the socket stays readable for the next turn.
  return false;
}

}  // namespace Routing::Multicast::Notify
