#pragma once
// Zel::Sys: the socket calls of the library, behind a seam.
//
// Raw packet sockets need CAP_NET_RAW, yet the reads, EAGAIN handling and time budgets built on
// them must be tested. With a packet-socket backend set, socket(AF_PACKET, ...) answers with one
// end of a socketpair(AF_UNIX, SOCK_DGRAM) (keeping SOCK_NONBLOCK / SOCK_CLOEXEC) and hands the
// other end to the backend, which owns it. Everything else is libc.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace Zel {

class Sys {
 public:
  static int socket(int domain, int type, int protocol);
  static int setsockopt(int fd, int level, int name, void const *value, socklen_t length);
  static ssize_t read(int fd, void *buffer, std::size_t length);
  static int close(int fd);

  // Gets the test's end of each packet socket, with the requested type and protocol. Null
  // restores libc.
  using PacketSocketBackend = std::function<void(int testEnd, int type, int protocol)>;
  static void packetSocketBackendIs(PacketSocketBackend backend);
  static bool packetSocketBackend() noexcept;
  // Non-zero: packet sockets fail with this errno, backend or not (0 restores).
  static void packetSocketErrorIs(int err) noexcept;
};

}  // namespace Zel
