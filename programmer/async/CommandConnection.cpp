/*
 * Judges the wrapped socket once, in the constructor, and then sends text on it. A check that
 * fails returns early with its reason in notLocalWhy_ and peerUid_ still empty, which is what
 * keeps authorisedFor() false. Later writes share error_, which nothing here resets.
 */
#include "programmer/async/CommandConnection.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>

namespace Fanorel {

CommandConnection::CommandConnection(int fd) : fd_(fd) {
  int type = 0;
  socklen_t len = sizeof(type);
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
    notLocalWhy_ = "not a socket";
    return;
  }
  if (type != SOCK_STREAM && type != SOCK_SEQPACKET) {
    notLocalWhy_ = "not a stream socket";
    return;
  }
  sockaddr_storage addr{};
  socklen_t addrLen = sizeof(addr);
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &addrLen) != 0 || addr.ss_family != AF_UNIX) {
    notLocalWhy_ = "not a Unix-domain socket";
    return;
  }
  ucred cred{};
  socklen_t credLen = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0 || credLen != sizeof(cred)) {
    notLocalWhy_ = "no peer credentials";
    return;
  }
  peerUid_ = cred.uid;
}

Vorn::Ptr<CommandConnection> CommandConnection::CommandConnectionIs(int fd) {
  return Vorn::make<CommandConnection>(fd);
}

bool CommandConnection::write(std::string_view text) {
  if (error_ != 0) return false;
  ++writes_;
  while (!text.empty()) {
    ssize_t const n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // error_ is also the stop flag tested on entry, so a failure must leave it nonzero; EIO
      // covers an errno of 0.
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace Fanorel
