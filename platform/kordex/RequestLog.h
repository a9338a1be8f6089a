#pragma once
// What the library asked of the state-database and shared-memory stand-ins, in the order asked,
// across both: mount groups opened, profiles and single paths mounted, closes with their
// arguments, shared-memory mounts and access checks. Tests read it to check the library's
// requests; it keeps the latest `capacity` entries so a long-running process stays bounded.
//
//   Kordex::requestLog().clear();
//   root->doInit(ctx);
//   EXPECT_EQ(Kordex::requestLog().texts(), (std::vector<std::string>{
//       "kordex em: getMountGroup(McastRoot)", "shmem em: getMountGroup()", ...}));

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Kordex {

enum class RequestKind : std::uint8_t {
  // State database (Kordex::EntityManager, Kordex::MountGroup).
  getMountGroup,
  doMountProfile,
  doMount,
  doClose,
  // Shared memory (ZelSharedMem::EntityManager, ZelSharedMem::MountGroup).
  shmemGetMountGroup,
  shmemMount,
  shmemUnmount,
  shmemClose,
  assertSafeToAccess,
};

char const *requestKindName(RequestKind k) noexcept;

struct Request {
  RequestKind kind{};
  std::string manager{};    // the entity manager's name
  std::uint32_t group = 0;  // the mount group's serial; 0 for an access check
  std::string mounter{};    // getMountGroup: the mounter's name, "None" without one
  std::string path{};       // profile name, mount path or checked path
  std::string typeName{};   // shared-memory mount
  std::string info{};       // shared-memory mount information, as ZelSharedMem::mountInfoText writes it
  bool writable = false;    // doMount
  // doClose of the state database
  bool wait = false;
  std::string reason{};
  double timeout = 0.0;

  bool operator==(Request const &) const = default;
  // Like the call: "kordex <manager>: doMount(<path>, True)", "shmem <manager>: mount(<path>,
  // <type>, <info>)", "kordex <manager>: doClose(False, '<reason>', 0)".
  std::string text() const;
};

class RequestLog {
 public:
  static constexpr std::size_t capacity = 4096;

  // Past capacity the oldest entry goes and is counted.
  void append(Request r);
  std::deque<Request> const &entries() const noexcept { return entries_; }
  std::vector<std::string> texts() const;
  std::uint64_t dropped() const noexcept { return dropped_; }
  // Forgets the entries and the drop count; group serials keep counting, so they stay unique.
  void clear() noexcept;

  // A serial for a new mount group of either kind, never 0.
  std::uint32_t groupSerialNew() noexcept { return ++lastGroupSerial_; }

 private:
  std::deque<Request> entries_;
  std::uint64_t dropped_ = 0;
  std::uint32_t lastGroupSerial_ = 0;
};

// The process's log.
RequestLog &requestLog();

}  // namespace Kordex
