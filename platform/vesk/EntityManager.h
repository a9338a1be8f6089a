#pragma once
// The shared-memory side of an agent: tables by path, in this process.
//
// A table is one object shared by path; writers and readers hold the same object (readers
// through PtrConst). Mounting a path creates its table through the type registry when there is
// none, so early readers and test publishers find one. The manager announces each table added
// or removed under attribute "entity", keyed by path. Groups opened, mounts, unmounts, closes
// and access checks are appended to the process's request log (kordex/RequestLog.h), in one
// order with the state database's requests.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kordex/RequestLog.h"
#include "vesk/MountInfo.h"
#include "vorn/Ptr.h"
#include "zel/Entity.h"

namespace ZelSharedMem {

class EntityManager;

struct MountRecord {
  std::string path;
  std::string typeName;
  AnyMountInfo info;
};

class MountGroup : public Vorn::Node {
 public:
  explicit MountGroup(Vorn::Ptr<EntityManager> em);

  // Creates the table when the path has none (through the registry; an unknown type throws
  // Zel::ArgumentException), otherwise reuses it whatever its type; records the mount. The
  // first mount that names a capacity for a collection of the table sets it.
  Vorn::Ptr<Zel::Entity> mount(std::string const &path, std::string const &typeName, AnyMountInfo const &info);
  // Forgets the mounts of `path`; the table stays. False when there were none.
  bool unmount(std::string const &path);
  // Nothing to complete in one process.
  void doClose();

  bool closed() const noexcept { return closed_; }
  std::vector<MountRecord> const &mounts() const noexcept { return mounts_; }
  Vorn::Ptr<EntityManager> const &entityManager() const noexcept { return em_; }
  // Identifies the group in the request log.
  std::uint32_t serial() const noexcept { return serial_; }

 private:
  void log(Kordex::Request r) const;

  Vorn::Ptr<EntityManager> em_;
  std::vector<MountRecord> mounts_;
  bool closed_ = false;
  std::uint32_t const serial_;
};

class EntityManager : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrEntity_, "entity");

  // The first live manager of a name is the one getEntityManager finds.
  explicit EntityManager(std::string name);
  ~EntityManager() override;

  std::string const &name() const noexcept { return name_; }

  // The manager of that name; with `create`, a new one when there is none (the caller holds
  // it), otherwise null.
  static Vorn::Ptr<EntityManager> getEntityManager(std::string const &name, bool create);

  // The manager must be held by a Vorn::Ptr.
  Vorn::Ptr<MountGroup> getMountGroup();

  // The table at `path`, or null; the typed form also gives null for another type.
  Vorn::Ptr<Zel::Entity> getEntity(std::string_view path) const;
  template <class T>
  Vorn::Ptr<T> getEntity(std::string_view path) const {
    return Vorn::ptrCast<T>(getEntity(path));
  }

  // Nothing is mapped in one process, so every path is safe, mounted or not; the check is only
  // logged.
  void assertSafeToAccess(std::string_view path) const;
  bool needsAccessCheck() const noexcept { return true; }

  // The table at `path`, created through the registry with the path's last element as its name
  // when absent. An existing table is returned whatever its type.
  Vorn::Ptr<Zel::Entity> entityIs(std::string const &path, std::string const &typeName);
  // Removes the table from the manager (holders keep it); false when there was none.
  bool entityDel(std::string const &path);
  std::map<std::string, Vorn::Ptr<Zel::Entity>, std::less<>> const &entities() const noexcept { return tables_; }

 private:
  std::string const name_;
  std::map<std::string, Vorn::Ptr<Zel::Entity>, std::less<>> tables_;
};

}  // namespace ZelSharedMem
