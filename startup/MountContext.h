#pragma once
// Fanorel::MountContext: what the hosting agent hands the library at start-up, its state-database
// entity manager and its shared-memory entity manager, each held counted.

#include <string>

#include "kordex/EntityManager.h"
#include "vesk/EntityManager.h"

namespace Fanorel {

class MountContext : public Vorn::Node {
 public:
  // Pairs the two managers: the state database then names the shared-memory manager it belongs to.
  MountContext(Vorn::Ptr<Kordex::EntityManager> kordexEm, Vorn::Ptr<ZelSharedMem::EntityManager> shmemEm)
      : kordexEm_(std::move(kordexEm)), shmemEm_(std::move(shmemEm)) {
    if (kordexEm_ && shmemEm_) kordexEm_->shmemNameIs(shmemEm_->name());
  }
  static Vorn::Ptr<MountContext> MountContextIs(Vorn::Ptr<Kordex::EntityManager> kordexEm,
                                                Vorn::Ptr<ZelSharedMem::EntityManager> shmemEm) {
    return Vorn::make<MountContext>(std::move(kordexEm), std::move(shmemEm));
  }

  // The name of the start-up root's entity, and the context's own name.
  static std::string dirName() { return "McastRoot"; }
  static std::string name() { return "Fanorel"; }
  Vorn::Ptr<Kordex::EntityManager> const &kordexEm() const noexcept { return kordexEm_; }
  Vorn::Ptr<ZelSharedMem::EntityManager> const &shmemEm() const noexcept { return shmemEm_; }

 private:
  Vorn::Ptr<Kordex::EntityManager> const kordexEm_;
  Vorn::Ptr<ZelSharedMem::EntityManager> const shmemEm_;
};

inline Vorn::Ptr<MountContext> mountContextFactory(Vorn::Ptr<Kordex::EntityManager> kordexEm,
                                                   Vorn::Ptr<ZelSharedMem::EntityManager> shmemEm) {
  return Vorn::make<MountContext>(std::move(kordexEm), std::move(shmemEm));
}

}  // namespace Fanorel
