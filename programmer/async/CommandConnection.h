#pragma once
// Fanorel::CommandConnection: the connection a debug command answers on, as the hosting agent
// hands it to the commands. It wraps a connected socket that the host owns (never closed here).
//
// Only a local, authorised client is answered: the socket must be a Unix-domain stream (or
// sequenced-packet) socket, and its peer's credentials (SO_PEERCRED, read once when the socket is
// wrapped) must name the uid the host allows. Writes use send(..., MSG_NOSIGNAL), so a peer that
// has gone cannot raise SIGPIPE; a partial send is finished, and the first error (the peer gone,
// a full non-blocking socket) stops every later write, so a command ends instead of writing on.
//
//   auto conn = CommandConnection::CommandConnectionIs(fd);
//   if (conn->authorisedFor(allowedUid)) conn->write(text);   // false once a write has failed
//
// Never: hand it a descriptor the host does not own, or build the text with data as a format.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/Ptr.h"

namespace Fanorel {

class CommandConnection : public Vorn::Node {
 public:
  explicit CommandConnection(int fd);
  static Vorn::Ptr<CommandConnection> CommandConnectionIs(int fd);

  int fd() const noexcept { return fd_; }
  // A Unix-domain stream socket whose peer credentials were read.
  bool local() const noexcept { return peerUid_.has_value(); }
  std::optional<uid_t> peerUid() const noexcept { return peerUid_; }
  // Why the socket is not local ("" when it is).
  std::string const &notLocalWhy() const noexcept { return notLocalWhy_; }
  bool authorisedFor(uid_t allowedUid) const noexcept { return peerUid_ && *peerUid_ == allowedUid; }

  // Sends the whole text; false when this or an earlier write failed.
  bool write(std::string_view text);
  bool ok() const noexcept { return error_ == 0; }
  // errno of the write that failed (0 none).
  int error() const noexcept { return error_; }
  std::uint64_t writes() const noexcept { return writes_; }

 private:
  int const fd_;
  std::optional<uid_t> peerUid_;
  std::string notLocalWhy_;
  int error_ = 0;
  std::uint64_t writes_ = 0;
};

}  // namespace Fanorel
