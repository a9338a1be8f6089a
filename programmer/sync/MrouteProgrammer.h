#pragma once
// Fanorel::MrouteProgrammer: the synchronous route programmer's entry in a hardware agent. The
// agent creates it (mrouteProgrammerFactory, or by type name) and gives it its inputs with
// rootSmIs; it then holds one root machine (MrouteRootSm). Inputs that differ from the present
// root's build a complete new root, whose programmers program every route before the old root
// is released (make-before-break); the old root stops reacting at once.
//
// rootSmIs, rootSmDel and initDirtyInfo are also reachable by name (Zel::call).

#include <string>

#include "programmer/sync/MrouteRootSm.h"
#include "zel/Entity.h"

namespace Fanorel {

class MrouteProgrammer : public Zel::Entity {
 public:
  explicit MrouteProgrammer(std::string const &name);
  ~MrouteProgrammer() override;

  static Vorn::Ptr<MrouteProgrammer> MrouteProgrammerIs(std::string const &name);

  MrouteRootSm *rootSm() const noexcept { return rootSm_.get(); }
  Vorn::Ptr<MrouteRootSm> rootSmIs(Vorn::PtrConst<Zel::Clock> clock, Vorn::Ptr<Fabric> fabric,
                                   Vorn::PtrConst<MrouteTableColl> mrouteTableColl,
                                   Vorn::Ptr<MrouteRootSm::HwStatus> mfib,
                                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, bool noLoggingForOifFailures,
                                   Vorn::Ptr<Multicast::Group::Status> mcastGroupResponseStatus,
                                   bool hwProgrammerPublishVxlanFilteredOifSet);
  // Detaches the root, with its notifications off; it dies when the caller drops it.
  Vorn::Ptr<MrouteRootSm> rootSmDel();
  // Gives the table its dirty information when it has none.
  void initDirtyInfo(Vorn::Ptr<MrouteTable> mrouteTable);

 private:
  Vorn::Ptr<MrouteRootSm> rootSm_;
};

Vorn::Ptr<MrouteProgrammer> mrouteProgrammerFactory(std::string const &name);

}  // namespace Fanorel
