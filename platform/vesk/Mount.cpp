/*
 * Opens one mount group, on first use, on the shared-memory manager named like the given entity
 * manager, and routes mounts and unmounts through it.
 */
#include "vesk/Mount.h"

namespace ZelVesk {

Mount::Mount(Vorn::Ptr<Kordex::EntityManager> kordexEm) : kordexEm_(std::move(kordexEm)) {}

void Mount::doInitialize() {
  // Keeps a group already open; with a null manager the group stays null, which doMount turns into
  // an exception.
  if (group_ || !kordexEm_) return;
  shmemEm_ = ZelSharedMem::EntityManager::getEntityManager(kordexEm_->name(), true);
  group_ = shmemEm_->getMountGroup();
}

Vorn::Ptr<Zel::Entity> Mount::doMount(std::string const &path, std::string const &typeName, MountInfo const &info) {
  doInitialize();
  if (!group_) throw Zel::NullArgumentException("ZelVesk::Mount", "kordexEm");
  return group_->mount(path, typeName, info);
}

Vorn::Ptr<Zel::Entity> Mount::getEntity(std::string const &path) const {
  return shmemEm_ ? shmemEm_->getEntity(path) : nullptr;
}

void Mount::doUnmount(std::string const &path) {
  if (group_) group_->unmount(path);
}

}  // namespace ZelVesk
