#pragma once
// The MPLS decapsulation tables other processes share: DecapConfig (the label and PMSI VLAN of
// each decapsulation entry) and DecapStatus (its hardware state), keyed by label in the Vesk
// collections "mplsDecapConfig" and "mplsDecapStatus". The route computation neither mounts nor
// writes them; the layouts, defaults and text forms here are what the processes agree on.
//
//   auto t = Vesk::Multicast::Tunnel::DecapStatus::DecapStatusIs("decapstatus");
//   t->mplsDecapStatusIs(MplsDecapStatus(Nivo::MplsLabel(16), MvpnDecapHwState::programmed));

#include <cstdint>
#include <string>
#include <string_view>

#include "nivo/MplsLabel.h"
#include "pkg/bridging/VlanId.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/Enum.h"
#include "zel/ValueFields.h"

namespace Vesk::Multicast::Tunnel {

enum class MvpnDecapHwState : std::uint8_t { invalid = 0, programmed = 1, notProgrammed = 2 };
ZEL_ENUM(MvpnDecapHwState, "Vesk::Multicast::Tunnel::MvpnDecapHwState", invalid, programmed, notProgrammed);

// ZEL_ENUM gives stringValue, operator<<, MvpnDecapHwStateInstance (number or name) and sequenceToValue.

// One decapsulation entry's configuration (8 bytes: label, PMSI VLAN, padding).
struct MplsDecapConfig {
  Nivo::MplsLabel key;  // defaults to 2^20, outside the label range
  Bridging::VlanIdOrNone pmsiVlan;

  MplsDecapConfig() = default;
  explicit MplsDecapConfig(Nivo::MplsLabel k) : key(k) {}
  MplsDecapConfig(Nivo::MplsLabel k, Bridging::VlanIdOrNone v) : key(k), pmsiVlan(v) {}
  Nivo::MplsLabel label() const noexcept { return key; }
  bool isEq(MplsDecapConfig const &o) const { return key == o.key && pmsiVlan == o.pmsiVlan; }
  ZEL_VALUE_FIELDS(MplsDecapConfig, "Vesk::Multicast::Tunnel::MplsDecapConfig", key, pmsiVlan);
};

// One decapsulation entry's hardware state (8 bytes: label, state, padding).
struct MplsDecapStatus {
  Nivo::MplsLabel key;
  MvpnDecapHwState status = MvpnDecapHwState::invalid;

  MplsDecapStatus() = default;
  explicit MplsDecapStatus(Nivo::MplsLabel k) : key(k) {}
  MplsDecapStatus(Nivo::MplsLabel k, MvpnDecapHwState s) : key(k), status(s) {}
  Nivo::MplsLabel label() const noexcept { return key; }
  bool isEq(MplsDecapStatus const &o) const { return status == o.status && key == o.key; }
  ZEL_VALUE_FIELDS(MplsDecapStatus, "Vesk::Multicast::Tunnel::MplsDecapStatus", key, status);
};

static_assert(sizeof(MplsDecapConfig) == 8 && sizeof(MplsDecapStatus) == 8, "layouts shared with other processes");

class DecapConfig : public ZelVesk::Entity {
 public:
  static constexpr char const *mplsDecapConfigMountPath = "routing/multicast/mpls/decapconfig";
  using ZelVesk::Entity::Entity;
  static Vorn::Ptr<DecapConfig> DecapConfigIs(std::string name) { return Vorn::make<DecapConfig>(std::move(name)); }

  ZEL_VESK_TABLE(mplsDecapConfig, MplsDecapConfig, Nivo::MplsLabel, MplsDecapConfig)
};

class DecapStatus : public ZelVesk::Entity {
 public:
  static constexpr char const *mplsDecapStatusMountPath = "routing/multicast/mpls/decapstatus";
  using ZelVesk::Entity::Entity;
  static Vorn::Ptr<DecapStatus> DecapStatusIs(std::string name) { return Vorn::make<DecapStatus>(std::move(name)); }

  ZEL_VESK_TABLE(mplsDecapStatus, MplsDecapStatus, Nivo::MplsLabel, MplsDecapStatus)
};

inline Vorn::Ptr<DecapConfig> decapConfigFactory(std::string name) {
  return DecapConfig::DecapConfigIs(std::move(name));
}
inline Vorn::Ptr<DecapStatus> decapStatusFactory(std::string name) {
  return DecapStatus::DecapStatusIs(std::move(name));
}

}  // namespace Vesk::Multicast::Tunnel
