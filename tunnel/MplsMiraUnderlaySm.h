#pragma once
// Fanorel::MplsMiraUnderlaySm: the underlay machine of MPLS multicast tunnels (kind 4), run by the MPLS service. When
// a tunnel's status version moves on, it follows the MVPN mapper from the tunnel to the trees it carries and the VRF
// of each tree, and marks the tunnel dirty in that VRF's IPv4 L3 change set; with "OismMplsTunnel" it also marks the
// VLANs of the tunnel's route interfaces dirty in the local change set, once per tree. The change tracking then
// recomputes exactly the routes of those VRFs that use the tunnel.
//
// It acts only while its mapper is ready (the base's initialized mirrors `ready`); each return to ready scans every
// MPLS tunnel. A tunnel without configuration, without status or with status version 0 is not marked. Readiness
// comes from the mapper it holds; the marking reads the local status's current mapper.
//
// The status directory and the VRF name table are other processes' state: an id of another kind, a VRF name longer
// than a VRF name may be, or an unreadable table entry skips that tunnel or tree (dropped, counted, traced). Absent
// inputs mark nothing.
//
//   auto sm = MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(statusDirColl, mvpnTunnelConfigDir, vrfIdToName, localStatus);

#include <optional>

#include "pkg/ip/VrfIdMap.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/MvpnMapper.h"
#include "trace/DropCounter.h"
#include "tunnel/MiraUnderlaySmBase.h"

namespace Flitlog {
class TraceHandle;
}

namespace Fanorel {

class MplsMiraUnderlaySm : public MiraUnderlaySmBase {
 public:
  MplsMiraUnderlaySm(Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
                     Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &tunnelConfigDir,
                     Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
                     Vorn::Ptr<LocalStatus> const &localStatus);
  ~MplsMiraUnderlaySm() override;
  static Vorn::Ptr<MplsMiraUnderlaySm> MplsMiraUnderlaySmIs(
      Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
      Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &tunnelConfigDir,
      Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus, Vorn::Ptr<LocalStatus> const &localStatus);

  Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &tunnelConfigDir() const noexcept {
    return tunnelConfigDir_;
  }
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus() const noexcept { return vrfIdToNameStatus_; }
  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }

  // The mapper whose `ready` the machine follows. Another mapper moves the subscription and takes its `ready`; a null
  // one only unsubscribes (initialized keeps its value).
  Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mvpnMapper() const noexcept { return mvpnMapper_; }
  void mvpnMapperIs(Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &m);
  Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMapperDel();

  void handleVersion(TunnelId const &id) override;
  void doMarkMplsMrouteDirty(TunnelId const &id);
  void hasNotificationActiveIs(bool on) override;
  void zelDoZombieReactors(bool z) override;

  std::uint64_t drops() const noexcept { return drops_.drops(); }

  // The VRF name of a VRF id in the id-to-name table: none when the table has no entry (or cannot be read); a name
  // too long for a VRF name is dropped on `drops`.
  static std::optional<L3::VrfName> vrfNameOf(Vrf::VrfIdMap::Status const &table, Vrf::VrfIdMap::VrfId id,
                                              Zel::DropCounter &drops);
  static Flitlog::TraceHandle *ring();

 private:
  void mapperDispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const tunnelConfigDir_;
  Vorn::PtrConst<Vrf::VrfIdMap::Status> const vrfIdToNameStatus_;
  Vorn::Ptr<LocalStatus> const localStatus_;
  Vorn::PtrConst<Routing::Multicast::MvpnMapper> mvpnMapper_;
  Vorn::Ptr<Zel::Subscription<MplsMiraUnderlaySm>> mapperSub_;
  Zel::DropCounter drops_;
};

inline Vorn::Ptr<MplsMiraUnderlaySm> mplsMiraUnderlaySmFactory(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
    Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &tunnelConfigDir,
    Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus, Vorn::Ptr<LocalStatus> const &localStatus) {
  return MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(coll, tunnelConfigDir, vrfIdToNameStatus, localStatus);
}

}  // namespace Fanorel
