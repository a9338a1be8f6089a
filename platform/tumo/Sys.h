#pragma once
// Zel::Sys: the socket calls of the library, behind a seam.
//
// Raw packet sockets need CAP_NET_RAW, yet the reads, EAGAIN handling and time budgets built on
// them must be tested. With a packet-socket backend set, socket(AF_PACKET, ...) answers with one
// end of a socketpair(AF_UNIX, SOCK_DGRAM) (keeping SOCK_NONBLOCK / SOCK_CLOEXEC) and hands the
// other end to the backend, which owns it. The kernel's IPv4 multicast-routing socket
// (AF_INET, SOCK_RAW, IPPROTO_IGMP: its upcalls) goes the same way, and its IPPROTO_IP options
// (MRT_INIT) are taken without a kernel. Everything else is libc.
//
// A packet socket says per frame where it came from (recvfrom's sockaddr_ll: interface index and
// packet type) and can be bound to one interface. The backend carries both: the test end writes
// each frame with packetSocketSend (a small header with the interface index and packet type, then
// the frame), and read/recvfrom on the socket strip the header again; bind records the interface,
// which packetSocketBoundIfindex shows. The backend delivers every frame whatever the binding, as
// the kernel does for frames queued before the bind: the reader's own interface check is what a
// test sees.
//
//   Sys::packetSocketBackendIs([&](int end, int, int) { testEnd = end; });
//   Sys::packetSocketSend(testEnd, frame, sizeof frame, /*ifindex*/ 7);
//
// Never: write to a backend test end other than through packetSocketSend, or close a socket
// made by Sys::socket other than through Sys::close (its backend record would stay).

#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Zel {

class Sys {
 public:
  static int socket(int domain, int type, int protocol);
  // The same, opened in the named network namespace (/var/run/netns/<name>); the empty name and
  // "default" are the process's own. A backend socket needs no namespace. Entering or leaving
  // the namespace fails with its errno, and no socket is left open.
  static int socketIn(std::string const &netNs, int domain, int type, int protocol);
  static int setsockopt(int fd, int level, int name, void const *value, socklen_t length);
  static int bind(int fd, sockaddr const *address, socklen_t length);
  static ssize_t read(int fd, void *buffer, std::size_t length);
  // For a packet socket `from` gets a sockaddr_ll.
  static ssize_t recvfrom(int fd, void *buffer, std::size_t length, int flags, sockaddr *from, socklen_t *fromLength);
  // Up to `count` datagrams in one call (recvmmsg): datagram i lands in buffers[i] (capacity bytes
  // each, the rest cut) and lengths[i] gets its length. The number read, or -1 with errno.
  static int readDatagrams(int fd, std::uint8_t *const *buffers, std::size_t capacity, std::size_t *lengths,
                           unsigned count);
  static int close(int fd);

  // Gets the test's end of each packet socket, with the requested type and protocol. Null
  // restores libc.
  using PacketSocketBackend = std::function<void(int testEnd, int type, int protocol)>;
  static void packetSocketBackendIs(PacketSocketBackend backend);
  static bool packetSocketBackend() noexcept;
  // Non-zero: packet sockets fail with this errno, backend or not (0 restores).
  static void packetSocketErrorIs(int err) noexcept;

  // Writes one frame to a backend test end as received on `ifindex` with `packetType`
  // (PACKET_HOST, PACKET_OUTGOING, ...); the result is sendmsg's, header excluded. Never blocks:
  // a full socket (about a hundred small frames) fails with EAGAIN.
  static ssize_t packetSocketSend(int testEnd, void const *frame, std::size_t length, int ifindex,
                                  unsigned char packetType = PACKET_HOST);
  // The interface a backend packet socket is bound to: 0 when not bound, -1 when `fd` is no open
  // backend packet socket.
  static int packetSocketBoundIfindex(int fd);
  // Backend packet sockets made and not yet closed.
  static std::size_t packetSocketsOpen() noexcept;
};

}  // namespace Zel
