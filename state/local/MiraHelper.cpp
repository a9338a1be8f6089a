#include "state/local/MiraHelper.h"

#include <string>
#include <string_view>

#include "log/Env.h"
#include "nivo/IntfIdKinds.h"
#include "trace/DebugHandle.h"
#include "zel/Reflect.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::MiraHelper");
  return h;
}

// The simulation lists hold at most this many lines; a last line without a newline is not read.
constexpr int maxSimLines = 10;

struct SimLine {
  std::string_view first;   // before the first comma (the whole line without one)
  std::string_view second;  // after it (the whole line without one)
};

// Calls fn(line) for each newline-terminated line, at most maxSimLines; fn returns false to stop.
template <class Fn>
void forSimLines(std::string_view text, Fn &&fn) {
  for (int i = 0; i < maxSimLines; ++i) {
    std::size_t const nl = text.find('\n');
    if (nl == std::string_view::npos) return;
    std::string_view const line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    std::size_t const comma = line.find(',');
    SimLine const parts =
        comma == std::string_view::npos ? SimLine{line, line} : SimLine{line.substr(0, comma), line.substr(comma + 1)};
    if (!fn(parts)) return;
  }
}

}  // namespace

Vorn::Ptr<MiraHelper> MiraHelper::MiraHelperIs(MiraHelperRoot *miraRoot) {
  auto h = Vorn::make<MiraHelper>(miraRoot);
  h->hasNotificationActiveIs(true);
  return h;
}

MiraHelper &defaultMiraHelper() {
  static Vorn::Ptr<MiraHelper> const shared = MiraHelper::MiraHelperIs(nullptr);
  return *shared;
}

bool MiraHelper::simEnv(char const *name) const { return simMode_ && Zel::Env::now(name).has_value(); }

std::uint32_t MiraHelper::doGetMiraFeatureFlag(L3::VrfName const &, RouteKey const &, PortVlanSet const &) { return 0; }

std::uint32_t MiraHelper::doGetMcastGroupFeatureFlag(L3::VrfName const &, RequestPtr const &request) {
  if (!request) return 0;
  auto const &key = request->key();
  return static_cast<std::uint32_t>(key.kind) << 16 | key.index;
}

bool MiraHelper::resolveLagRequired(RequestPtr const &) { return true; }

PortVlanSet MiraHelper::doGetVtepFloodsetPortOutLifSet(Bridging::VlanId, RouteKeyType) const {
  PortVlanSet set;
  if (!simMode_) return set;
  std::string const text = Zel::Env::now("vtepFloodsetPortOutLifSet").value_or(std::string());
  forSimLines(text, [&](SimLine const &line) {
    // std::stoi: leading blanks and a sign, up to the first non-digit; no number throws
    // std::invalid_argument, one outside 32 bits std::out_of_range (simulation input: misuse).
    int const value = std::stoi(std::string(line.first));
    Nivo::IntfId const port(line.second);
    DTRACE(th(), 8, "simMode -> vlanId: {}, port: {}", value, port);
    set.portVlanIs(PortVlan(port, static_cast<std::uint32_t>(value)));
    return true;
  });
  return set;
}

TunnelPortVlanSet MiraHelper::doGetVxlanBumTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan,
                                                           RouteKeyType) const {
  TunnelPortVlanSet answer;
  if (!simMode_) return answer;
  std::string const text = Zel::Env::now("encapBasedVtepFloodsetPortOutLifSet").value_or(std::string());
  forSimLines(text, [&](SimLine const &line) {
    if (Nivo::IpGenAddr(line.first) != tunnelIp) return true;
    Nivo::IntfId const port(line.second);
    DTRACE(th(), 8, "simMode -> vlanId: {}, port: {}", vlan, port);
    answer.pvSet.portVlanIs(PortVlan(port, 4096u));
    return false;
  });
  return answer;
}

std::uint32_t MiraHelper::doGetOutLifValue(Bridging::VlanId vlan, Nivo::IntfId, RouteKeyType) const {
  return vlan.value();
}

Bridging::VlanIdOrNone MiraHelper::doGetVlanIdFromOutLif(PortVlan const &member, RouteKey const &) const {
  if (member.isOutLif()) return Bridging::VlanIdOrNone();
  return Bridging::VlanIdOrNone(member.outLif);
}

Bridging::VlanIdOrNone MiraHelper::doGetOverlayVlanId(Bridging::VlanId, Nivo::IntfId, RouteKeyType,
                                                      Bridging::VlanIdOrNone, Nivo::IntfId) const {
  return Bridging::VlanIdOrNone();
}

bool MiraHelper::doGetSupUplinkSsoRestoreSupport() const { return false; }

PortVlanSet MiraHelper::doGetEvpnTunnelFloodsetPortOutLifSet(Bridging::VlanId) const { return PortVlanSet(); }

bool MiraHelper::isVxlanHERInCpu() const { return true; }

bool MiraHelper::isBudAndMlagCorePortDownDecapReencap() const { return false; }

TunnelPortVlanSet MiraHelper::doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr const &, Bridging::VlanId, Bridging::VlanId,
                                                        RouteKeyType) const {
  return TunnelPortVlanSet();
}

std::uint32_t MiraHelper::doGetMcastGreTunnelEncapInfo(Nivo::IntfId) const { return 0; }

TunnelPortVlanSet MiraHelper::doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr const &, Bridging::VlanId,
                                                           RouteKeyType) const {
  return TunnelPortVlanSet();
}

TunnelPortVlanSet MiraHelper::doGetMcastVplsPwEncapInfo(Nivo::IntfId) const { return TunnelPortVlanSet(); }

TunnelPortVlanSet MiraHelper::doGetMcastGreEncapInfo(Nivo::IntfId, Vorn::PtrConst<GreEncapStatus> const &) const {
  return TunnelPortVlanSet();
}

TunnelPortVlanSet MiraHelper::doGetMcastTunnelEncapInfo(Multicast::Tunnel::TunnelId const &) const {
  return TunnelPortVlanSet();
}

void MiraHelper::vxlanHerTunnelEncapInfoInto(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan, RouteKeyType kind,
                                             TunnelPortVlanSet &answer) const {
  answer = doGetVxlanHerTunnelEncapInfo(tunnelIp, vlan, kind);
}

void MiraHelper::mcastTunnelEncapInfoInto(Multicast::Tunnel::TunnelId const &tunnel, TunnelPortVlanSet &answer) const {
  answer = doGetMcastTunnelEncapInfo(tunnel);
}

std::uint16_t MiraHelper::doGetLogicalPortInfo(Nivo::IntfId) const { return 0; }

void MiraHelper::handlePortVlanSetComputeDone(Bridging::VlanId) {}

bool MiraHelper::chooseLagMember(LagOperation lagOperation, Nivo::IntfId) {
  return lagOperation == LagOperation::hashLag;
}

bool MiraHelper::passLag(LagOperation lagOperation, PortVlanSet const &, PortVlanSet const &, L3::VrfName const &,
                         RouteKey const &) {
  return lagOperation == LagOperation::keepLag;
}

bool MiraHelper::isIntfLag(Nivo::IntfId intfId) { return Nivo::PortChannelIntfId::isPortChannelIntfId(intfId); }

bool MiraHelper::isIntfHwLag(Nivo::IntfId) { return false; }

bool MiraHelper::useVxlanCoreSideFloodset() const { return simEnv("useVxlanCoreSideFloodset"); }

bool MiraHelper::programGreTunnelL2Floodset() const { return false; }

bool MiraHelper::buildVxlanCoreSideFloodsetInMira() const { return simEnv("buildVxlanCoreSideFloodsetInMira"); }

bool MiraHelper::addCpuInVxlanCoreSideFloodset() const { return true; }

bool MiraHelper::addUnderlayGroupsToMcastFloodSet() const {
  return !simMode_ || simEnv("addUnderlayGroupsToMcastFloodSet");
}

bool MiraHelper::useBidirFastdropRoute() const { return true; }

bool MiraHelper::floodToAllVteps() const { return simEnv("floodToAllVteps"); }

bool MiraHelper::addCpuForIgmpEnabledVlan() { return false; }

}  // namespace Fanorel

ZEL_REFLECT_ATTR(Fanorel::MiraHelper, simMode);
