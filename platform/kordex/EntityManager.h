#pragma once
// The state database of one agent: a tree of directories under globalDir()/rootPath.
//
// Look-ups never fail loudly: a missing path, or an entity of another type, gives null with no
// error and no trace. Tests and the demo publish input state with entityIs / entityDel; the
// parent directories announce the child's name on each change.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kordex/MountGroup.h"
#include "vorn/Ptr.h"
#include "zel/Entity.h"

namespace Kordex {

class EntityManager : public Vorn::Node {
 public:
  // Creates or finds the directory at globalDir()/rootPath.
  EntityManager(std::string name, std::string rootPath);

  std::string const &name() const noexcept { return name_; }
  std::string const &rootPath() const noexcept { return rootPath_; }
  // The name under which the agent's shared-memory manager is found
  // (ZelSharedMem::EntityManager::getEntityManager); the state database's own name unless set.
  std::string const &shmemName() const noexcept { return shmemName_.empty() ? name_ : shmemName_; }
  void shmemNameIs(std::string n) { shmemName_ = std::move(n); }
  Vorn::Ptr<Zel::Dir> const &rootDir() const noexcept { return root_; }

  // The entity at a '/' path relative to the root directory, or null.
  Vorn::Ptr<Zel::Entity> getEntity(std::string_view path) const;
  // Null when absent or of another type.
  template <class T>
  Vorn::Ptr<T> getEntity(std::string_view path) const {
    return Vorn::ptrCast<T>(getEntity(path));
  }

  // A group whose completion calls `mounter`. The manager must be held by a Vorn::Ptr. Logged in
  // the request log with the mounter's entity name ("None" without a mounter, "unnamed" for a
  // mounter that is no entity).
  Vorn::Ptr<MountGroup> getMountGroup(Mounter *mounter);

  // Publishes T(name, args...) at `path`, creating the missing directories; an existing T there
  // is returned unchanged. Another entity at the path, or a non-directory on the way, throws
  // Zel::ArgumentException.
  template <class T, class... A>
  Vorn::Ptr<T> entityIs(std::string_view path, A &&...args) {
    static_assert(std::is_base_of_v<Zel::Entity, T>, "entityIs publishes entities");
    auto [dir, leaf] = parentOf(path);
    if (auto existing = dir->entityPtr(leaf)) {
      if (auto t = Vorn::ptrCast<T>(existing)) return t;
      throw Zel::ArgumentException(existing->fullName() + " exists with another type");
    }
    auto e = Vorn::make<T>(std::string(leaf), std::forward<A>(args)...);
    dir->entityIs(e);
    return e;
  }
  // Removes the entity at `path`; false when there was none.
  bool entityDel(std::string_view path);

 private:
  // The directory holding `path` (created when missing) and the last path element.
  std::pair<Vorn::Ptr<Zel::Dir>, std::string_view> parentOf(std::string_view path);

  std::string const name_;
  std::string const rootPath_;
  std::string shmemName_;
  Vorn::Ptr<Zel::Dir> root_;
};

}  // namespace Kordex
