/*
 * Ties a descriptor number to the process event loop and keeps O_NONBLOCK in step with the
 * object's setting. The loop knows the object by id from constructor to destructor, and
 * descriptorIs reports a new number to it before notifiees hear of the change.
 */
#include "tumo/FileDescriptor.h"

#include <fcntl.h>

#include <cerrno>

#include "tumo/EventLoop.h"
#include "zel/Exception.h"

namespace Zel {

ZEL_REGISTER_TYPE(Zel::FileDescriptor);

FileDescriptor::FileDescriptor(std::string name)
    : Entity(std::move(name)), loopId_(Tumo::eventLoop().descriptorAdd(this)) {}

FileDescriptor::~FileDescriptor() { Tumo::eventLoop().descriptorDel(loopId_); }

namespace {
void setNonBlocking(int fd, bool on) {
  int const flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) throw Errno(errno, "fcntl");
  int const wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) throw Errno(errno, "fcntl");
}
}  // namespace

void FileDescriptor::applyNonBlocking() const {
  if (fd_ >= 0) setNonBlocking(fd_, nonBlocking_);
}

void FileDescriptor::descriptorIs(int fd) {
  if (fd < 0) fd = -1;
  if (fd == fd_) return;
  // Done before any member changes, so a throwing fcntl leaves the old descriptor and its loop
  // registration as they were.
  if (fd >= 0 && nonBlocking_) setNonBlocking(fd, true);
  int const old = fd_;
  fd_ = fd;
  registrationFailed_ = false;
  Tumo::eventLoop().descriptorChanged(old, fd);
  notify(attrDescriptor_);
}

void FileDescriptor::nonBlockingIs(bool on) {
  if (fd_ >= 0) setNonBlocking(fd_, on);
  // Stored last: when fcntl throws, the old setting stays.
  nonBlocking_ = on;
}

}  // namespace Zel
