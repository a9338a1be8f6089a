/*
 * Sends socket calls either to libc or to a socketpair that plays the part of a packet socket.
 * Sys::socket decides which and records the reader's end in a process-wide table keyed by
 * descriptor; the later calls look the descriptor up there and fall through to libc when it is
 * absent. Frames on such a pair carry a FrameHeader, which packetSocketSend writes and the read
 * paths strip. Sys::close drops the record, so it has to be the call that ends a socket's life.
 */
#include "tumo/Sys.h"

#include <fcntl.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

namespace Zel {

namespace {

Sys::PacketSocketBackend &backend() {
  // Never deleted, so calls made while other static objects are being destroyed still find it; the
  // socket table below is kept the same way.
  static auto *const b = new Sys::PacketSocketBackend;
  return *b;
}
int gPacketSocketError = 0;

// The backend's packet sockets: their protocol (network order, as given) and binding.
struct BackendSocket {
  int protocol;
  int boundIfindex;
};
std::map<int, BackendSocket> &backendSockets() {
  static auto *const s = new std::map<int, BackendSocket>;
  return *s;
}

// What packetSocketSend puts before each frame on the test end.
struct FrameHeader {
  std::int32_t ifindex;
  std::uint8_t packetType;
  std::uint8_t pad[3];
};

// One frame from a backend socket, the header split off into `header`. A datagram shorter than
// the header reads as an empty frame.
ssize_t backendReceive(int fd, void *buffer, std::size_t length, int flags, FrameHeader &header) {
  header = FrameHeader{};
  iovec iov[2] = {{&header, sizeof header}, {buffer, length}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = 2;
  // One datagram is scattered over both parts: the first 8 bytes fill the header, the rest the
  // caller's buffer. A 60-byte frame arrives as 68 bytes and is reported as 60.
  ssize_t const n = ::recvmsg(fd, &msg, flags);
  if (n < 0) return n;
  return n < static_cast<ssize_t>(sizeof header) ? 0 : n - static_cast<ssize_t>(sizeof header);
}

// The sockets the backend stands in for: packet sockets and the multicast-routing socket.
bool backendKind(int domain, int type, int protocol) noexcept {
  // Callers may OR the two flags into the type, so they are masked off before the comparison with
  // SOCK_RAW.
  int const kind = type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC);
  return domain == AF_PACKET || (domain == AF_INET && kind == SOCK_RAW && protocol == IPPROTO_IGMP);
}

}  // namespace

int Sys::socketIn(std::string const &netNs, int domain, int type, int protocol) {
  if (netNs.empty() || netNs == "default" || (backend() && backendKind(domain, type, protocol)))
    return socket(domain, type, protocol);
  // setns moves the calling thread, so a handle on its present namespace is taken first; without
  // one there would be no way back.
  int const own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (own < 0) return -1;
  int const target = ::open(("/var/run/netns/" + netNs).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
    // Saved because the close calls below may overwrite the errno of the open or setns that
    // failed.
    int const err = errno;
    if (target >= 0) ::close(target);
    ::close(own);
    errno = err;
    return -1;
  }
  int fd = socket(domain, type, protocol);
  int err = errno;
  if (::setns(own, CLONE_NEWNET) != 0) {
    // A thread left in the other namespace would open every later socket there.
    err = errno;
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ::close(target);
  ::close(own);
  errno = err;
  return fd;
}

int Sys::socket(int domain, int type, int protocol) {
  if (backendKind(domain, type, protocol)) {
    // Tested before the backend, so a set error wins over it.
    if (gPacketSocketError) {
      errno = gPacketSocketError;
      return -1;
    }
    if (auto &b = backend()) {
      int const flags = type & (SOCK_NONBLOCK | SOCK_CLOEXEC);
      int sv[2];
      // The creation flags apply to both ends of the pair, while the backend is told the type
      // without them.
      if (::socketpair(AF_UNIX, SOCK_DGRAM | flags, 0, sv) != 0) return -1;
      try {
        b(sv[1], type & ~flags, protocol);
      } catch (...) {
        ::close(sv[0]);
        ::close(sv[1]);
        // The socket has not been recorded yet, so closing both ends undoes everything before the
        // exception goes on to the caller.
        throw;
      }
      // Recorded only once the backend has returned: during its callback packetSocketsOpen does
      // not count this socket.
      backendSockets()[sv[0]] = BackendSocket{protocol, 0};
      return sv[0];
    }
  }
  return ::socket(domain, type, protocol);
}

// Only IPPROTO_IP options are swallowed for a backend socket; other levels, such as SOL_SOCKET,
// are applied to the real socketpair end.
int Sys::setsockopt(int fd, int level, int name, void const *value, socklen_t length) {
  // The multicast-routing options belong to a kernel the backend has not got.
  if (level == IPPROTO_IP && backendSockets().contains(fd)) return 0;
  return ::setsockopt(fd, level, name, value, length);
}

int Sys::bind(int fd, sockaddr const *address, socklen_t length) {
  auto const it = backendSockets().find(fd);
  if (it == backendSockets().end()) return ::bind(fd, address, length);
  sockaddr_ll ll{};
  if (!address || length < sizeof ll) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(&ll, address, sizeof ll);
  if (ll.sll_family != AF_PACKET) {
    errno = EINVAL;
    return -1;
  }
  // Only noted for packetSocketBoundIfindex; the socketpair end itself is not bound, and reads do
  // not filter by it.
  it->second.boundIfindex = ll.sll_ifindex;
  return 0;
}

ssize_t Sys::read(int fd, void *buffer, std::size_t length) {
  if (!backendSockets().contains(fd)) return ::read(fd, buffer, length);
  FrameHeader header;
  return backendReceive(fd, buffer, length, 0, header);
}

ssize_t Sys::recvfrom(int fd, void *buffer, std::size_t length, int flags, sockaddr *from, socklen_t *fromLength) {
  auto const it = backendSockets().find(fd);
  if (it == backendSockets().end()) return ::recvfrom(fd, buffer, length, flags, from, fromLength);
  int const protocol = it->second.protocol;
  FrameHeader header;
  ssize_t const n = backendReceive(fd, buffer, length, flags, header);
  if (n >= 0 && from && fromLength) {
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = static_cast<unsigned short>(protocol);
    ll.sll_ifindex = header.ifindex;
    ll.sll_hatype = ARPHRD_ETHER;
    ll.sll_pkttype = header.packetType;
    ll.sll_halen = 6;
    // A short address buffer gets a cut copy, yet fromLength reports the full size, as the kernel
    // does: with 16 bytes of room, 16 are copied and 20 is reported.
    std::memcpy(from, &ll, std::min<std::size_t>(*fromLength, sizeof ll));
    *fromLength = sizeof ll;
  }
  return n;
}

int Sys::readDatagrams(int fd, std::uint8_t *const *buffers, std::size_t capacity, std::size_t *lengths,
                       unsigned count) {
  constexpr unsigned most = 64;
  // The arrays below live on the stack with room for 64 entries, so a request for 100 reads at
  // most 64 and the caller has to call again for the rest.
  count = std::min(count, most);
  bool const backendSocket = backendSockets().contains(fd);
  FrameHeader headers[most];
  iovec iov[most][2];
  mmsghdr msgs[most]{};
  for (unsigned i = 0; i < count; ++i) {
    unsigned n = 0;
    // A backend socket needs two parts per message, header then frame; a plain socket gets the
    // caller's buffer alone. The header's interface and packet type are not passed on here.
    if (backendSocket) iov[i][n++] = {&headers[i], sizeof headers[i]};
    iov[i][n++] = {buffers[i], capacity};
    msgs[i].msg_hdr.msg_iov = iov[i];
    msgs[i].msg_hdr.msg_iovlen = n;
  }
  int const got = ::recvmmsg(fd, msgs, count, MSG_DONTWAIT, nullptr);
  // On failure got is -1, so the loop is skipped and lengths stays untouched; otherwise only the
  // first got entries are written.
  for (int i = 0; i < got; ++i) {
    std::size_t len = msgs[i].msg_len;
    if (backendSocket) len = len < sizeof(FrameHeader) ? 0 : len - sizeof(FrameHeader);
    lengths[i] = len;
  }
  return got;
}

int Sys::close(int fd) {
  // Erased before the close because the kernel may hand the same number out again, and a stale
  // record would make an ordinary descriptor look like a backend socket. For other descriptors
  // this does nothing.
  backendSockets().erase(fd);
  return ::close(fd);
}

void Sys::packetSocketBackendIs(PacketSocketBackend b) { backend() = std::move(b); }

bool Sys::packetSocketBackend() noexcept { return static_cast<bool>(backend()); }

void Sys::packetSocketErrorIs(int err) noexcept { gPacketSocketError = err; }

ssize_t Sys::packetSocketSend(int testEnd, void const *frame, std::size_t length, int ifindex,
                              unsigned char packetType) {
  FrameHeader header{};
  header.ifindex = ifindex;
  header.packetType = packetType;
  // Header and frame go out in one sendmsg, so they form a single datagram and the reader can
  // split them at a fixed offset. The cast is needed because iovec has no const form; sendmsg only
  // reads the frame.
  iovec iov[2] = {{&header, sizeof header}, {const_cast<void *>(frame), length}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = 2;
  ssize_t const n = ::sendmsg(testEnd, &msg, MSG_DONTWAIT);
  return n < 0 ? n : n - static_cast<ssize_t>(sizeof header);
}

int Sys::packetSocketBoundIfindex(int fd) {
  auto const it = backendSockets().find(fd);
  return it == backendSockets().end() ? -1 : it->second.boundIfindex;
}

std::size_t Sys::packetSocketsOpen() noexcept { return backendSockets().size(); }

}  // namespace Zel
