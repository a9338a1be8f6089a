#pragma once
// Fanorel::ProgrammerService ("programmer"): runs while programmerSupported is set and publishes the
// computed route tables for hardware agents in other processes. It makes sure the local state has
// the output-set backlog and de-duplication table, runs the output-set writer on them, keeps one
// RouteProgrammerAfContainer for IPv4 (the only family published), and marks the backlog's routes
// initialised once the reload status reports a stage other than 0.
//
//   auto s = ProgrammerService::ProgrammerServiceIs(mount, localStatus);   // started, on
//
// Deleting it removes every writer; what was published stays (VRF entries, sets, the backlog and
// its flag), and a service created later takes it up.

#include "nivo/AddressFamily.h"
#include "output/RouteProgrammerAfContainer.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"
#include "state/route/MrouteReloadStatus.h"
#include "state/shm/OifSetSm.h"
#include "zel/Collections.h"

namespace Fanorel {

class ProgrammerService : public MulticastService {
 public:
  static constexpr char const *serviceName = "programmer";
  using RouteProgrammers = Zel::OrderedMap<Nivo::AddressFamily, Vorn::Ptr<RouteProgrammerAfContainer>>;

  ProgrammerService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~ProgrammerService() override;
  // Builds the service (its whole start-up runs inside) and switches it on.
  static Vorn::Ptr<ProgrammerService> ProgrammerServiceIs(Vorn::Ptr<MiraMount> mount,
                                                          Vorn::Ptr<LocalStatus> localStatus);

  // The output-set writer: kept while it works on the same de-duplication table (the scheduler is
  // not compared), otherwise replaced by a new one, switched on.
  Vorn::Ptr<Pelgar::Multicast::OifSetSm> const &oifSetSm() const noexcept { return oifSetSm_; }
  Vorn::Ptr<Pelgar::Multicast::OifSetSm> oifSetSmIs(
      Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
      Vorn::Ptr<Pelgar::Multicast::OifSetDedupTable> const &oifSetDedupTable);
  // Clears the writer and switches it off.
  Vorn::Ptr<Pelgar::Multicast::OifSetSm> oifSetSmDel();

  // The containers by family. routeProgrammerIs returns the container of equal inputs, creates one
  // for a new family and throws Zel::ReinstantiationException for other inputs.
  Vorn::Ptr<RouteProgrammerAfContainer> routeProgrammerIs(Nivo::AddressFamily af, Vorn::Ptr<MiraMount> mount,
                                                          Vorn::Ptr<LocalStatus> localStatus);
  Vorn::Ptr<RouteProgrammerAfContainer> routeProgrammerDel(Nivo::AddressFamily af);
  void routeProgrammerDelAll();
  Vorn::Ptr<RouteProgrammerAfContainer> routeProgrammer(Nivo::AddressFamily af) const;
  RouteProgrammers const &routeProgrammerColl() const noexcept { return routeProgrammer_; }

  // The watched reload status; a new one runs handleReloadStatus at once.
  MrouteReloadStatus const *reloadStatus() const noexcept {
    return static_cast<MrouteReloadStatus const *>(notifier());
  }
  void reloadStatusIs(Vorn::PtrConst<MrouteReloadStatus> const &status);
  Vorn::PtrConst<MrouteReloadStatus> reloadStatusDel();

  void handleReloadStatus();
  void handleInitialized();

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool zombie) override;

 private:
  Vorn::Ptr<Pelgar::Multicast::OifSetSm> oifSetSm_;
  RouteProgrammers routeProgrammer_;
};

Vorn::Ptr<ProgrammerService> programmerServiceFactory(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);

}  // namespace Fanorel
