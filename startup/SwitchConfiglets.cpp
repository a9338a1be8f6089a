/*
 * Turns one boolean of the feature configuration into the presence of one service in the root. The
 * table kRows holds all that differs between the kinds, and the constructor picks a row by kind.
 * handleInitialized reads the switch through that row and installs or removes the service; it runs
 * from the constructor, from onAttribute and, where the row asks for it, from postRepoint.
 */
#include "startup/SwitchConfiglets.h"

#include <algorithm>
#include <ranges>

#include "changes/BridgingService.h"
#include "output/ProgrammerService.h"
#include "startup/MulticastServiceRoot.h"
#include "tunnel/GreMcastService.h"
#include "tunnel/MplsService.h"

namespace Fanorel {

// switchValue is a member pointer, applied to whichever configuration is watched at that moment.
// makeService has one signature for all rows, so creators of different service types fit the same
// column.
struct SwitchConfiglet::Row {
  SwitchKind kind;
  char const *name;       // of the configlet and of its service
  char const *className;  // in the trace "void Fanorel::<className>::handleInitialized()"
  Zel::AttrId switchAttr;
  bool const &(MiraConfig::*switchValue)() const;
  bool tracesSwitch;           // the trace adds the configlet's address and "<switch>: <value>"
  bool followsReplacedConfig;  // a replaced configuration is evaluated at once
  Vorn::Ptr<MulticastService> (*makeService)(Vorn::Ptr<MiraMount>, Vorn::Ptr<LocalStatus>);
};

namespace {
// Wraps a creator passed as a template argument and converts its result to the base pointer, which
// gives each instance the plain function type that Row::makeService needs.
template <auto Creator>
Vorn::Ptr<MulticastService> serviceOf(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus) {
  return Creator(std::move(miraMount), std::move(localStatus));
}

using C = MiraConfig;
// In SwitchKind order: kind, name, class, switch attribute and getter, tracesSwitch,
// followsReplacedConfig, service creator.
constexpr SwitchConfiglet::Row kRows[] = {
    {SwitchKind::bridging, "bridging", "BridgingConfiglet", C::attrL2Enabled_, &C::l2Enabled, false, false,
     &serviceOf<&BridgingService::BridgingServiceIs>},
    {SwitchKind::greMcast, "greMcast", "GreMcastConfiglet", C::attrGreMcastSupported_, &C::greMcastSupported, true,
     false, &serviceOf<&GreMcastService::GreMcastServiceIs>},
    {SwitchKind::mpls, "mpls", "MplsConfiglet", C::attrMplsTunnelSupported_, &C::mplsTunnelSupported, true, false,
     &serviceOf<&MplsService::MplsServiceIs>},
    {SwitchKind::programmer, "programmer", "ProgrammerConfiglet", C::attrProgrammerSupported_, &C::programmerSupported,
     true, true, &serviceOf<&ProgrammerService::ProgrammerServiceIs>},
};
// The constructor uses the kind's number as the index, for example greMcast is 1 and takes
// kRows[1]. A row out of order would give a configlet another kind's switch and service.
static_assert(std::ranges::all_of(std::views::iota(0u, std::size(kRows)),
                                  [](unsigned i) { return kRows[i].kind == SwitchKind(i); }),
              "one row per kind, in SwitchKind order");
}  // namespace

// localStatus is copied rather than moved, because another argument of the same call reads it and
// the order of evaluation is not fixed. A null one leaves nothing to watch, and the switch then
// counts as off.
SwitchConfiglet::SwitchConfiglet(SwitchKind kind, Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                 MulticastServiceRoot *serviceRoot)
    : ServiceConfiglet(kRows[static_cast<std::size_t>(kind)].name, std::move(miraMount), localStatus, serviceRoot,
                       localStatus ? localStatus->config().get() : nullptr),
      row_(kRows[static_cast<std::size_t>(kind)]) {
  handleInitialized();
}

void SwitchConfiglet::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == row_.switchAttr && reacting()) handleInitialized();
}

void SwitchConfiglet::postRepoint() {
  // Rows without the flag keep their present service until the switch changes in the new
  // configuration.
  if (row_.followsReplacedConfig && notificationActive()) handleInitialized();
}

void SwitchConfiglet::handleInitialized() {
  // No configuration reads as off, so the service of this name is removed.
  bool const on = config() && (config()->*row_.switchValue)();
  if (row_.tracesSwitch)
    DTRACE(th(), 8, "void Fanorel::{}::handleInitialized() {} {}: {}", row_.className, fmt::ptr(this),
           row_.switchAttr->name, on);
  else
    DTRACE(th(), 8, "void Fanorel::{}::handleInitialized()", row_.className);
  if (!reacting()) return;
  // Each run with the switch on makes a new service, and the root switches off the one it
  // replaces.
  if (on)
    serviceIsChecked(row_.makeService(miraMount(), localStatus()));
  else
    serviceRoot()->serviceDel(name());
}

}  // namespace Fanorel
