/*
 * Keeps tables mounted in the entity manager's mount group while their path has the given prefix
 * and their type name matches. Entity changes arrive through the reactor at handlePath(), which
 * compares what is wanted with what mountedPaths_ records and mounts or unmounts the difference.
 * Nothing is mounted until doInitialize() feeds in the tables that already exist.
 */
#include "vesk/DirMounter.h"

namespace ZelSharedMem {

bool MountedPaths::pathIs(std::string const &p) {
  if (!paths_.insert(p).second) return false;
  notifyKey(attrPath_, p);
  return true;
}

bool MountedPaths::pathDel(std::string const &p) {
  if (paths_.erase(p) == 0) return false;
  // Adding and removing publish the same attribute and key, so a subscriber must look the path up
  // to tell them apart.
  notifyKey(attrPath_, p);
  return true;
}

}  // namespace ZelSharedMem

namespace ZelPelgar {

class DirMounter::Reactor : public Zel::NotifieeConst {
 public:
  Reactor(DirMounter *owner, Zel::Notifier const *em) : Zel::NotifieeConst(em), owner_(owner) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (!owner_ || attr != ZelSharedMem::EntityManager::attrEntity_ || !change.keyIs<std::string>()) return;
    owner_->handlePath(change.key<std::string>());
  }
  DirMounter *owner_;
};

DirMounter::DirMounter(Vorn::Ptr<ZelSharedMem::EntityManager> em, std::string prefix, std::string typeName,
                       MountInfo info)
    : em_(std::move(em)),
      prefix_(std::move(prefix)),
      typeName_(std::move(typeName)),
      info_(info),
      mountedPaths_(Vorn::make<ZelSharedMem::MountedPaths>()) {
  // Tests the member, because the parameter has been moved from.
  if (!em_) throw Zel::NullArgumentException("ZelPelgar::DirMounter", "em");
  group_ = em_->getMountGroup();
  reactor_ = Vorn::make<Reactor>(this, em_.get());
}

DirMounter::~DirMounter() {
  reactor_->notificationActiveIs(false);
  reactor_->owner_ = nullptr;
}

void DirMounter::hasNotificationActiveIs(bool on) { reactor_->notificationActiveIs(on); }
bool DirMounter::hasNotificationActive() const noexcept { return reactor_->notificationActive(); }

bool DirMounter::wanted(std::string const &path, Zel::Entity const *table) const {
  // A plain character comparison: prefix "a/b" also accepts "a/bc", and an empty prefix accepts
  // every path.
  if (!table || path.compare(0, prefix_.size(), prefix_) != 0) return false;
  auto const *t = table->typeData();
  return t && t->name == typeName_;
}

void DirMounter::doInitialize() {
  // Set before the loop, since handlePath() returns at once while it is false.
  initialized_ = true;
  // Copy: mounting may publish, and reactions may add tables.
  auto const tables = em_->entities();
  for (auto const &[path, table] : tables) handlePath(path);
}

void DirMounter::handlePath(std::string const &path) {
  // Changes dropped here are not lost: doInitialize() later goes through all tables present.
  if (!initialized_) return;
  auto table = em_->getEntity(path);
  // A null table counts as unwanted, so a path mounted earlier is then unmounted.
  if (wanted(path, table.get())) {
    // The mount call comes before the record, so subscribers of mountedPaths_ hear of the path
    // only afterwards.
    if (!mountedPaths_->has(path)) group_->mount(path, typeName_, info_);
    mountedPaths_->pathIs(path);
  } else if (mountedPaths_->has(path)) {
    group_->unmount(path);
    mountedPaths_->pathDel(path);
  }
}

}  // namespace ZelPelgar
