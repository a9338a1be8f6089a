#pragma once
// Fanorel::AsyncMrouteProgrammer: the asynchronous route programmer's entry in a hardware agent.
// The agent creates it (asyncMrouteProgrammerFactory, or by type name) and hands it its eight
// inputs with rootSmIs. Other inputs build a complete new root before the old one goes
// (make-before-break); the old root is switched off at once and leaves the successor's status.

#include <string>

#include "programmer/async/AsyncMrouteRootSm.h"
#include "zel/Entity.h"

namespace Fanorel {

class AsyncMrouteProgrammer : public Zel::Entity {
 public:
  explicit AsyncMrouteProgrammer(std::string const &name);
  ~AsyncMrouteProgrammer() override;
  static Vorn::Ptr<AsyncMrouteProgrammer> AsyncMrouteProgrammerIs(std::string const &name);

  AsyncMrouteRootSm *rootSm() const noexcept { return rootSm_.get(); }
  Vorn::Ptr<AsyncMrouteRootSm> rootSmIs(Vorn::PtrConst<Zel::Clock> clock, Vorn::Ptr<AsyncFabric> asyncFabric,
                                        Vorn::PtrConst<MrouteTableColl> mrouteTableColl,
                                        Vorn::Ptr<AsyncMrouteRootSm::HwStatus> mfib,
                                        Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                        Vorn::Ptr<MrouteReviewConfig> reviewConfig,
                                        Vorn::Ptr<AsyncMrouteRootSm::PimIntfStatus> pimIntfStatus,
                                        Vorn::Ptr<Multicast::Group::Status> mcastGroupStatus);
  Vorn::Ptr<AsyncMrouteRootSm> rootSmDel();
  void initDirtyInfo(Vorn::Ptr<MrouteTable> mrouteTable);

 private:
  Vorn::Ptr<AsyncMrouteRootSm> rootSm_;
};

Vorn::Ptr<AsyncMrouteProgrammer> asyncMrouteProgrammerFactory(std::string const &name);

}  // namespace Fanorel
