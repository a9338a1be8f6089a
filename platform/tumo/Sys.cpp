#include "tumo/Sys.h"

#include <unistd.h>

#include <cerrno>

namespace Zel {

namespace {
Sys::PacketSocketBackend &backend() {
  static auto *const b = new Sys::PacketSocketBackend;
  return *b;
}
int gPacketSocketError = 0;
}  // namespace

int Sys::socket(int domain, int type, int protocol) {
  if (domain == AF_PACKET) {
    if (gPacketSocketError) {
      errno = gPacketSocketError;
      return -1;
    }
    if (auto &b = backend()) {
      int const flags = type & (SOCK_NONBLOCK | SOCK_CLOEXEC);
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_DGRAM | flags, 0, sv) != 0) return -1;
      try {
        b(sv[1], type & ~flags, protocol);
      } catch (...) {
        ::close(sv[0]);
        ::close(sv[1]);
        throw;
      }
      return sv[0];
    }
  }
  return ::socket(domain, type, protocol);
}

int Sys::setsockopt(int fd, int level, int name, void const *value, socklen_t length) {
  return ::setsockopt(fd, level, name, value, length);
}

ssize_t Sys::read(int fd, void *buffer, std::size_t length) { return ::read(fd, buffer, length); }

int Sys::close(int fd) { return ::close(fd); }

void Sys::packetSocketBackendIs(PacketSocketBackend b) { backend() = std::move(b); }

bool Sys::packetSocketBackend() noexcept { return static_cast<bool>(backend()); }

void Sys::packetSocketErrorIs(int err) noexcept { gPacketSocketError = err; }

}  // namespace Zel
