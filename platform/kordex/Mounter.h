#pragma once
// Mounters: the objects a mount group calls back once its mounts are complete.
//
// Kordex::Mounter is the callback interface. A mount group does not own its mounter; it keeps
// the mounter's link, which forgets the mounter when the mounter is destroyed, so a completion
// that comes after the mounter went calls nothing. Hostkit::Mounter is the entity form that the
// hosting agent's objects derive from.

#include <cstdint>
#include <string>

#include "vorn/Ptr.h"
#include "zel/Entity.h"

namespace ZelSharedMem {
class EntityManager;
}

namespace Kordex {

class EntityManager;

enum class MountStatus : std::uint8_t { success, failure };

class Mounter {
 public:
  // A counted handle on a mounter that does not keep it alive.
  class Link : public Vorn::Node {
   public:
    Mounter *mounter() const noexcept { return mounter_; }

   private:
    friend class Mounter;
    explicit Link(Mounter *m) : mounter_(m) {}
    Mounter *mounter_;
  };

  Mounter() : link_(new Link(this)) {}
  Mounter(Mounter const &) = delete;
  Mounter &operator=(Mounter const &) = delete;
  virtual ~Mounter() { link_->mounter_ = nullptr; }

  Vorn::Ptr<Link> const &link() const noexcept { return link_; }

  // Called by a mount group on the loop turn after it was closed.
  virtual void doKordexMountsComplete(MountStatus status, Vorn::Ptr<EntityManager> const &em) = 0;
  virtual void handleMountStatus(MountStatus) {}

 private:
  Vorn::Ptr<Link> link_;
};

}  // namespace Kordex

namespace Hostkit {

class Mounter : public Zel::Entity, public Kordex::Mounter {
 public:
  explicit Mounter(std::string name) : Zel::Entity(std::move(name)) {}

  void doKordexMountsComplete(Kordex::MountStatus status, Vorn::Ptr<Kordex::EntityManager> const &em) override;
  virtual void doMountsComplete(Kordex::MountStatus status, Vorn::Ptr<Kordex::EntityManager> em) = 0;
  // The shared-memory entity manager that goes with the mounts; the hosting root overrides it.
  virtual ZelSharedMem::EntityManager *getShmemEntityManager() const { return nullptr; }
};

}  // namespace Hostkit
