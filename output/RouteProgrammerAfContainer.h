#pragma once
// Fanorel::RouteProgrammerAfContainer: the publication of one address family's route tables. It
// follows the family's route-table collection and keeps one route-table writer per VRF table,
// each on the VRF's entry of the shared-memory L3 route configuration, and one writer of the L2
// flood-set table on the L2 route configuration. A VRF's entry is created before its writer and
// deleted after it. It writes nothing itself; the writers do (state/shm/MrouteShmemWriter.h).
//
//   auto c = RouteProgrammerAfContainer::RouteProgrammerAfContainerIs(ipv4, mount, localStatus);
//
// A table replaced under its key (VRF or flood set) is a removal and an addition: the old writer
// goes and a new one follows the new table. Without the shared-memory tables (the hosting agent did
// not ask for them) there is nothing to write to: no writer, a trace at level 1.

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "quorx/SmControl.h"
#include "service/MiraMount.h"
#include "state/local/LocalStatus.h"
#include "state/shm/L2MrouteShmemCfgWriterSm.h"
#include "state/shm/L3MrouteShmemCfgWriterSm.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Fanorel {

class RouteProgrammerAfContainer : public Zel::NotifieeConst {
 public:
  using L3Writers = Zel::OrderedMap<L3::VrfName, Vorn::Ptr<L3MrouteShmemCfgWriterSm>>;

  // Builds the container (which starts its writers) and switches it on.
  static Vorn::Ptr<RouteProgrammerAfContainer> RouteProgrammerAfContainerIs(Nivo::AddressFamily af,
                                                                            Vorn::Ptr<MiraMount> const &mount,
                                                                            Vorn::Ptr<LocalStatus> const &localStatus);

  RouteProgrammerAfContainer(Nivo::AddressFamily af, Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~RouteProgrammerAfContainer() override;

  Nivo::AddressFamily af() const noexcept { return af_; }
  Vorn::Ptr<MiraMount> const &mount() const noexcept { return mount_; }
  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  Vorn::Ptr<MiraAfMount> const &afMount() const noexcept { return afMount_; }
  Vorn::Ptr<LocalAfStatus> const &afLocal() const noexcept { return afLocal_; }

  // The watched collection; a new one runs handleFloodsetTable (not handleVrf).
  Vorn::Ptr<MrouteTableColl> const &mrouteTableColl() const noexcept { return mrouteTableColl_; }
  void mrouteTableCollIs(Vorn::Ptr<MrouteTableColl> coll);
  Vorn::Ptr<MrouteTableColl> mrouteTableCollDel();

  // The VRF writers. l3MrouteShmemCfgWriterSmIs returns the writer of equal inputs with the new
  // control block copied in, creates one for a new name, and throws Zel::ReinstantiationException
  // for other inputs (handleVrf replaces instead).
  Vorn::Ptr<L3MrouteShmemCfgWriterSm> l3MrouteShmemCfgWriterSmIs(
      L3::VrfName const &vrfName, Vorn::PtrConst<MrouteTable> const &mrouteTable,
      Vorn::Ptr<Pelgar::Multicast::MrouteVrfConfig> const &mrouteVrfConfig, Quorx::SmControl const &control);
  Vorn::Ptr<L3MrouteShmemCfgWriterSm> l3MrouteShmemCfgWriterSmDel(L3::VrfName const &vrfName);
  void l3MrouteShmemCfgWriterSmDelAll();
  Vorn::Ptr<L3MrouteShmemCfgWriterSm> l3MrouteShmemCfgWriterSm(L3::VrfName const &vrfName) const;
  L3Writers const &l3MrouteShmemCfgWriterSmColl() const noexcept { return l3Writers_; }

  // The flood-set writer: the present one (its control block refreshed) when built on the same
  // table and configuration, otherwise a new one in place of the old.
  Vorn::Ptr<L2MrouteShmemCfgWriterSm> const &l2MrouteShmemCfgWriterSm() const noexcept { return l2Writer_; }
  Vorn::Ptr<L2MrouteShmemCfgWriterSm> l2MrouteShmemCfgWriterSmIs(
      Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<Vesk::Multicast::L2MrouteConfig> const &l2MrouteConfig,
      Quorx::SmControl const &control);
  // Clears the writer and switches it off.
  Vorn::Ptr<L2MrouteShmemCfgWriterSm> l2MrouteShmemCfgWriterSmDel();

  void handleFloodsetTable();
  void handleVrf(L3::VrfName const &vrfName);
  void handleVrf();
  void handleInitialized();

  // The control block of every writer: no scheduler, no trace handle, priority 3.
  static Quorx::SmControl writerControl();

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  Pelgar::Multicast::L3MrouteConfig *l3MrouteConfig() const;
  Vorn::Ptr<Vesk::Multicast::L2MrouteConfig> l2MrouteConfig() const;
  Vorn::Ptr<Pelgar::Multicast::OifSetDedupTable> oifSetDedupTable() const;

  Nivo::AddressFamily const af_;
  Vorn::Ptr<MiraMount> const mount_;
  Vorn::Ptr<LocalStatus> const localStatus_;
  Vorn::Ptr<MiraAfMount> const afMount_;
  Vorn::Ptr<LocalAfStatus> const afLocal_;
  Vorn::Ptr<MrouteTableColl> mrouteTableColl_;
  Vorn::Ptr<L2MrouteShmemCfgWriterSm> l2Writer_;
  L3Writers l3Writers_;
};

Vorn::Ptr<RouteProgrammerAfContainer> routeProgrammerAfContainerFactory(Nivo::AddressFamily af,
                                                                        Vorn::Ptr<MiraMount> const &mount,
                                                                        Vorn::Ptr<LocalStatus> const &localStatus);

}  // namespace Fanorel
