#pragma once
// Zel::FileDescriptor: a descriptor's registration with the event loop.
//
// While the descriptor is >= 0 and the object has notifiees, the loop watches it with epoll,
// level-triggered, and publishes "readable" on every turn in which it is readable: a reader that
// leaves data behind (a time budget ran out) is called again on the next turn. The object never
// closes the descriptor; set it to -1 before closing it.

#include <cstdint>
#include <string>

#include "zel/Entity.h"

namespace Tumo {
class EventLoop;
}

namespace Zel {

class FileDescriptor : public Entity {
 public:
  ZEL_ATTR_ID(attrDescriptor_, "descriptor");
  ZEL_ATTR_ID(attrReadable_, "readable");
  static constexpr AttrId readable_ = attrReadable_;

  explicit FileDescriptor(std::string name);
  ~FileDescriptor() override;

  int descriptor() const noexcept { return fd_; }
  // -1 = none. Applies the non-blocking flag to a new descriptor; a failure throws Zel::Errno.
  void descriptorIs(int fd);
  bool nonBlocking() const noexcept { return nonBlocking_; }
  // Sets or clears O_NONBLOCK on the descriptor (kept for a later one when there is none); a
  // failure of fcntl throws Zel::Errno ("fcntl").
  void nonBlockingIs(bool on);

  // A reactor on the readable notification.
  class NotifieeConst : public Zel::NotifieeConst {
   public:
    explicit NotifieeConst(FileDescriptor const *fd = nullptr) : Zel::NotifieeConst(fd) {}
    FileDescriptor const *fileDescriptor() const noexcept { return static_cast<FileDescriptor const *>(notifier()); }
    void onAttribute(AttrId a, Change const &) override {
      if (a == attrReadable_) handleReadable();
    }
    virtual void handleReadable() {}
  };

 private:
  friend class Tumo::EventLoop;
  void applyNonBlocking() const;

  int fd_ = -1;
  bool nonBlocking_ = false;
  bool registrationFailed_ = false;
  std::uint64_t loopId_;
};

}  // namespace Zel
