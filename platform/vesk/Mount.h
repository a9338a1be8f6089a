#pragma once
// ZelVesk::Mount: mounts single tables of the shared-memory manager that goes with a
// state-database entity manager (same name).

#include <string>

#include "kordex/EntityManager.h"
#include "vesk/EntityManager.h"
#include "vesk/MountInfo.h"

namespace ZelVesk {

class Mount {
 public:
  explicit Mount(Vorn::Ptr<Kordex::EntityManager> kordexEm);

  // Finds (or creates) the shared-memory manager and opens a mount group on it.
  void doInitialize();
  // The table at `path`, created when absent. Initializes first when needed.
  Vorn::Ptr<Zel::Entity> doMount(std::string const &path, std::string const &typeName, MountInfo const &info);
  // Null when absent, of another type, or before doInitialize.
  Vorn::Ptr<Zel::Entity> getEntity(std::string const &path) const;
  template <class T>
  Vorn::Ptr<T> getEntity(std::string const &path) const {
    return Vorn::ptrCast<T>(getEntity(path));
  }
  // Forgets this object's mounts of `path`; the table stays for its other holders.
  void doUnmount(std::string const &path);

  Vorn::Ptr<Kordex::EntityManager> const &kordexEm() const noexcept { return kordexEm_; }
  Vorn::Ptr<ZelSharedMem::EntityManager> const &shmemEm() const noexcept { return shmemEm_; }
  Vorn::Ptr<ZelSharedMem::MountGroup> const &group() const noexcept { return group_; }

 private:
  Vorn::Ptr<Kordex::EntityManager> kordexEm_;
  Vorn::Ptr<ZelSharedMem::EntityManager> shmemEm_;
  Vorn::Ptr<ZelSharedMem::MountGroup> group_;
};

}  // namespace ZelVesk
