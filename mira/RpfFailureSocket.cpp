#include "mira/RpfFailureSocket.h"

#include <arpa/inet.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "mira/Mira.h"
#include "mira/MiraRootTrace.h"
#include "trace/DebugHandle.h"
#include "trace/DuoTrace.h"
#include "trace/Flitlog.h"
#include "tumo/Sys.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

// Read once, when the library is loaded.
bool gNoFastdrops = std::getenv("MIRA_NO_FASTDROPS") != nullptr;

using MiraRootTrace::rootRing;
Vorn::DebugHandle *rootTrace() { return MiraRootTrace::root(); }

std::uint16_t protocolOf(Nivo::AddressFamily af) {
  switch (af) {
    case Nivo::AddressFamily::ipv4: return RpfFailureSocket::protocolIpv4;
    case Nivo::AddressFamily::ipv6: return RpfFailureSocket::protocolIpv6;
    default: ZEL_ASSERT(0 && "Unknown Address family"); return 0;
  }
}

}  // namespace

// The descriptor object's readable notification; the back pointer goes when the owner does.
class RpfFailureSocket::Reactor : public Zel::FileDescriptor::NotifieeConst {
 public:
  explicit Reactor(RpfFailureSocket *owner) : owner_(owner) {}
  void handleReadable() override {
    if (owner_) owner_->handleReadable();
  }
  RpfFailureSocket *owner_;
};

bool RpfFailureSocket::noFastdrops() noexcept { return gNoFastdrops; }

void RpfFailureSocket::noFastdropsIsForTest(bool v) noexcept { gNoFastdrops = v; }

RpfFailureSocket::RpfFailureSocket(Initialized initialized, Nivo::AddressFamily af,
                                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                   Vorn::PtrConst<IpGen::Status> ipGenStatus, MiraLookup mira,
                                   Vorn::Ptr<Zel::FileDescriptor> fileDescriptor)
    : initialized_(std::move(initialized)),
      af_(af),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      ipGenStatus_(std::move(ipGenStatus)),
      mira_(std::move(mira)),
      fileDescriptor_(std::move(fileDescriptor)),
      reactor_(Vorn::make<Reactor>(this)) {
  reactor_->notifierIs(fileDescriptor_.get());
}

RpfFailureSocket::~RpfFailureSocket() {
  reactor_->owner_ = nullptr;
  reactor_->notificationActiveIs(false);
  reactor_->notifierIs(nullptr);
  // A root torn down without its deletion step still leaves no descriptor behind.
  if (socketOpen_) {
    if (fileDescriptor_ && fileDescriptor_->descriptor() == socket_) fileDescriptor_->descriptorIs(-1);
    Zel::Sys::close(socket_);
  }
}

void RpfFailureSocket::socketIs(int fd) { installSocket(fd, 0); }

void RpfFailureSocket::installSocket(int fd, int boundIfindex) {
  if (fd < 0) fd = -1;
  // A closed socket keeps its number, which the kernel may hand out again: that is a new socket.
  if (fd == socket_ && (socketOpen_ || fd < 0)) return;
  int const old = socket_;
  bool const oldOpen = socketOpen_;
  socket_ = fd;
  socketOpen_ = fd >= 0;
  boundIfindex_ = boundIfindex;
  handleSocket();
  // handleSocket took the old descriptor out of the event loop; only now may it go.
  if (oldOpen && old >= 0) Zel::Sys::close(old);
}

void RpfFailureSocket::handleSocket() {
  DUOTRACE(rootTrace(), rootRing(), 0, "af: {} Listening on fd {}", af_, socket_);
  if (!fileDescriptor_)
    fileDescriptorIs(Vorn::make<Zel::FileDescriptor>("Fastdrop"));
  else
    fileDescriptor_->descriptorIs(-1);
  fileDescriptor_->descriptorIs(socket_);
  fileDescriptor_->nonBlockingIs(true);
}

void RpfFailureSocket::fileDescriptorIs(Vorn::Ptr<Zel::FileDescriptor> fd) {
  if (fd == fileDescriptor_) return;
  fileDescriptor_ = std::move(fd);
  reactor_->notifierIs(fileDescriptor_.get());
  handleReadable();
}

Vorn::Ptr<Zel::FileDescriptor> RpfFailureSocket::fileDescriptorDel() {
  reactor_->notifierIs(nullptr);
  return std::exchange(fileDescriptor_, nullptr);
}

void RpfFailureSocket::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  reactor_->notificationActiveIs(on);
}

void RpfFailureSocket::bind(int fd, int ifindex) {
  sockaddr_ll ll{};
  ll.sll_family = AF_PACKET;
  ll.sll_protocol = htons(protocolOf(af_));
  ll.sll_ifindex = ifindex;
  if (Zel::Sys::bind(fd, reinterpret_cast<sockaddr const *>(&ll), sizeof ll) != 0)
    throw Zel::Errno(errno, "binding socket");
}

void RpfFailureSocket::cpuDeliveryIfindexIs(int ifindex) {
  if (ifindex < 0) ifindex = 0;
  if (ifindex == cpuDeliveryIfindex_) return;
  if (socketOpen_ && ifindex) {
    bind(socket_, ifindex);
    boundIfindex_ = ifindex;
  }
  // Naming none keeps the present binding: an unbound socket would take every interface's frames.
  cpuDeliveryIfindex_ = ifindex;
}

void RpfFailureSocket::doOpenSocket() {
  if (noFastdrops()) return;
  std::uint16_t const protocol = protocolOf(af_);
  int const fd = Zel::Sys::socket(AF_PACKET, SOCK_RAW, htons(protocol));
  if (fd < 0) throw Zel::Errno(errno, "creating socket");
  int const size = receiveBufferSize;
  int const err = Zel::Sys::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ZEL_ASSERT(err == 0);
  if (cpuDeliveryIfindex_) {
    try {
      bind(fd, cpuDeliveryIfindex_);
    } catch (...) {
      Zel::Sys::close(fd);
      throw;
    }
  } else if (!unboundTraced_) {
    unboundTraced_ = true;
    DUOTRACE(rootTrace(), rootRing(), 1,
             "af: {} no CPU delivery interface named: RPF failures accepted from every interface", af_);
  }
  installSocket(fd, cpuDeliveryIfindex_);
}

void RpfFailureSocket::doCloseSocket() {
  if (fileDescriptor_) fileDescriptor_->descriptorIs(-1);
  if (socketOpen_) {
    Zel::Sys::close(socket_);
    socketOpen_ = false;
  }
}

L3::VrfName RpfFailureSocket::vrfOfVlan(std::uint32_t vlan) const {
  Nivo::IntfId const intf =
      intfVlanIdTable_ ? intfVlanIdTable_->vlanIdToIntfId(Bridging::VlanId(vlan)) : Nivo::IntfId();
  if (ipGenStatus_ && ipGenStatus_->ipIntfStatusHas(intf)) return ipGenStatus_->vrfName(intf);
  DUOTRACE(rootTrace(), rootRing(), 1, "ERROR: Unable to find intfStatus for {}( {}) fallback to default vrf, af: {}",
           intf, vlan, af_);
  return L3::VrfName("default");
}

RpfFailureSocket::FrameOutcome RpfFailureSocket::handleFrame(std::uint32_t length, int ifindex,
                                                             unsigned char packetType) {
  if (boundIfindex_ && ifindex != boundIfindex_) {
    ++drops_.foreignInterface;
    return FrameOutcome::dropped;
  }
  if (packetType == PACKET_OUTGOING) {
    ++drops_.outgoing;
    return FrameOutcome::dropped;
  }
  RpfFailureFrame const f = parseRpfFailureFrame(af_, frame_.data(), length);
  switch (f.verdict) {
    case RpfFrameVerdict::valid: break;
    case RpfFrameVerdict::tooShort:
    case RpfFrameVerdict::unknownFamily: ++drops_.tooShort; return FrameOutcome::dropped;
    case RpfFrameVerdict::invalidVlan:
      ++drops_.invalidVlan;
      FLTRACE(rootRing(), 3, "Ignore RpfFailure with invalid vlan %s", f.vlan);
      return FrameOutcome::dropped;
    case RpfFrameVerdict::groupNotMulticast:
      ++drops_.groupNotMulticast;
      DUOTRACE(rootTrace(), rootRing(), 9, "Ignore RpfFailure with non-multicast group, vlan {}", f.vlan);
      return FrameOutcome::dropped;
    case RpfFrameVerdict::sourceInvalid:
      ++drops_.sourceInvalid;
      DUOTRACE(rootTrace(), rootRing(), 9, "Ignore RpfFailure with multicast or unspecified source, vlan {}", f.vlan);
      return FrameOutcome::dropped;
  }
  L3::VrfName const vrf = vrfOfVlan(f.vlan);
  DUOTRACE(rootTrace(), rootRing(), 9, "handleReadable Received RPF failure for Vlan {} belonging to vrf {} af: {}",
           f.vlan, vrf, af_);
  if (Mira *const mira = mira_ ? mira_(vrf) : nullptr) mira->handleRpfFailure(frame_.data(), length);
  return FrameOutcome::handled;
}

void RpfFailureSocket::handleReadable() {
  if (!initialized_ || !initialized_()) return;
  // Without a socket (none opened yet, or MIRA_NO_FASTDROPS) there is nothing to read.
  if (socket_ < 0 || !socketOpen_) return;
  (void)protocolOf(af_);
  Zel::Seconds const deadline = Zel::System::currentTime() + fastdropLoopQuantum_;
  std::uint32_t handled = 0;
  std::uint32_t reads = 0;
  for (;;) {
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    ssize_t const n =
        Zel::Sys::recvfrom(socket_, frame_.data(), frame_.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n < 0) {
      int const err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) break;
      dprintf(STDOUT_FILENO, "read failed errno %d\n", err);
      throw Zel::Errno(err, "read");
    }
    ++reads;
    if (handleFrame(static_cast<std::uint32_t>(n), from.sll_ifindex, from.sll_pkttype) == FrameOutcome::handled)
      ++handled;
    // Every read counts toward the check, so a flood of bad frames cannot hold the loop either.
    if (reads % readsPerDeadlineCheck == 0 && Zel::System::currentTime() >= deadline) break;
  }
  handleReadableReviewsInc(1);
  handleReadableCountInc(handled);
}

}  // namespace Fanorel
