#pragma once
// State-database mount groups and mount profiles.
//
// A group records the paths its owner mounts, singly or through a named profile. Closing it
// completes the mounts on the next loop turn: the group's mounter gets doKordexMountsComplete
// with success, once per close. Look-ups do not depend on mounts (every published entity is
// visible), so the record serves inspection only. Each request is also appended to the
// process's request log (kordex/RequestLog.h); a profile logs as one request.

#include <cstdint>
#include <string>
#include <vector>

#include "kordex/Mounter.h"
#include "kordex/RequestLog.h"
#include "vorn/Ptr.h"

namespace Kordex {

class EntityManager;

struct MountEntry {
  std::string path;
  bool writable = false;
  bool operator==(MountEntry const &) const = default;
};

// Defines (or redefines) the profile `name`. Profiles are process-wide.
void mountProfileIs(std::string const &name, std::vector<MountEntry> entries);
// The entries of a profile; empty for an unknown one.
std::vector<MountEntry> mountProfile(std::string const &name);

class MountGroup : public Vorn::Node {
 public:
  MountGroup(Vorn::Ptr<EntityManager> em, Mounter *mounter);

  // Mounts the paths of a profile; an unknown profile mounts nothing.
  void doMountProfile(std::string const &name);
  // Mounts one path; mounting a path again keeps one entry, writable if any mount was.
  void doMount(std::string const &path, bool writable);
  // Completion comes on the next loop turn, never inside this call. A mounter destroyed by then
  // is not called.
  void doClose(bool wait = false, std::string const &reason = "", double timeout = 0.0);

  std::vector<MountEntry> const &mounts() const noexcept { return mounts_; }
  std::uint32_t closeCount() const noexcept { return closeCount_; }
  // Identifies the group in the request log.
  std::uint32_t serial() const noexcept { return serial_; }
  Vorn::Ptr<EntityManager> const &entityManager() const noexcept { return em_; }
  Mounter *mounter() const noexcept { return link_ ? link_->mounter() : nullptr; }

 private:
  void mountEntryIs(std::string const &path, bool writable);
  void log(Request r) const;

  Vorn::Ptr<EntityManager> em_;
  Vorn::Ptr<Mounter::Link> link_;
  std::vector<MountEntry> mounts_;
  std::uint32_t closeCount_ = 0;
  std::uint32_t const serial_;
};

}  // namespace Kordex
