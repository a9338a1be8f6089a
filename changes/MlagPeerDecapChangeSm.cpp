/*
 * Feeds two inputs into one chain of direct calls. The nested input machines turn scans and
 * notifications into events on the root, and each eventTo method is one stage that filters and
 * calls the next, ending in eventToMarkDirtyStream, which writes the change set. The pairing works
 * from both sides: an address event walks the route table, and a route event looks up the current
 * address. Whichever of the two arrives second therefore finds the first. Each stage does nothing
 * unless the root is open, and the two pairing stages also wait for ready().
 */
#include "changes/MlagPeerDecapChangeSm.h"

#include <array>
#include <utility>

namespace Fanorel {

namespace {
constexpr char const *qc = "Fanorel::QuorrCode::MlagPeerDecapChangeSm::";
using Vxlan::MlagVtepType;
using Vxlan::VtepTypeAddr;

// Turns the null pointer of a failed lookup into an empty optional, so that present and absent
// entries travel through the same event parameters.
MlagPeerDecapChangeSm::OptAddr optOf(VtepTypeAddr const *v) {
  return v ? MlagPeerDecapChangeSm::OptAddr(*v) : MlagPeerDecapChangeSm::OptAddr();
}
}  // namespace

// ---- vxlanMlagStatus ----

Vorn::Ptr<MlagPeerDecapChangeSm::VxlanMlagStatusSm0> MlagPeerDecapChangeSm::VxlanMlagStatusSm0::VxlanMlagStatusSm0Is(
    Vorn::PtrConst<Vxlan::MlagStatus> en, MlagPeerDecapChangeSm *root) {
  auto sm = Vorn::make<VxlanMlagStatusSm0>(std::move(en), root);
  // Switched on only after the constructor has returned, when both scans exist.
  sm->hasNotificationActiveIs(true);
  return sm;
}

MlagPeerDecapChangeSm::VxlanMlagStatusSm0::VxlanMlagStatusSm0(Vorn::PtrConst<Vxlan::MlagStatus> en,
                                                              MlagPeerDecapChangeSm *root)
    : Quorx::InputSmOf<Vxlan::MlagStatus>(root, nullptr, std::string(qc) + "VxlanMlagStatusSm0", std::move(en)),
      scan0(*this, 0, root->streamIndex("vtep4Stream"),
            {Quorx::orderedView<MlagVtepType>([this] { return this->en() ? &this->en()->vtepTypeAddr() : nullptr; }),
             [this](MlagVtepType const &k) {
               // An arrival: the old side is empty, so vtepFlatten forwards just the entry's
               // current address.
               machine()->eventToVtep4Stream(k, {}, optOf(this->en()->vtepTypeAddr().find(k)));
             },
             nullptr,
             [this](MlagVtepType const &k) {
               // The mirror case: the current address goes in as the old value and the new side
               // stays empty, so the routes of that address are still marked. If the lookup finds
               // nothing, both sides are empty and no route is marked.
               machine()->eventToVtep4Stream(k, optOf(this->en()->vtepTypeAddr().find(k)), {});
             },
             "vtepTypeAddr"}),
      scan1(*this, 1, root->streamIndex("vtep6Stream"),
            {Quorx::orderedView<MlagVtepType>([this] { return this->en() ? &this->en()->vtepTypeAddr6() : nullptr; }),
             [this](MlagVtepType const &k) {
               machine()->eventToVtep6Stream(k, {}, optOf(this->en()->vtepTypeAddr6().find(k)));
             },
             nullptr,
             [this](MlagVtepType const &k) {
               machine()->eventToVtep6Stream(k, optOf(this->en()->vtepTypeAddr6().find(k)), {});
             },
             "vtepTypeAddr6"}) {
  // Comes last, once the scans are built; the reactors ignore notifications until initialized()
  // holds.
  handleInitialized();
}

void MlagPeerDecapChangeSm::VxlanMlagStatusSm0::handleVtepTypeAddr0Reactor(MlagVtepType key, VtepTypeAddr const *old) {
  // The root is dereferenced below, so a notification without one, or before initialisation, is
  // dropped.
  if (!initialized() || !machine()) return;
  QTRACE(8, "k: {}", key);
  // This key is handled here and not through the scan, so the scan is told which collection
  // version has been seen.
  scan0.versionIs(en()->vtepTypeAddr().version());
  // The old address comes from the notification because the collection already holds the new
  // state. For a deleted key the lookup returns null, the new side is empty and only the old
  // address is forwarded.
  machine()->eventToVtep4Stream(key, optOf(old), optOf(en()->vtepTypeAddr().find(key)));
}

void MlagPeerDecapChangeSm::VxlanMlagStatusSm0::handleVtepTypeAddr61Reactor(MlagVtepType key, VtepTypeAddr const *old) {
  if (!initialized() || !machine()) return;
  QTRACE(8, "k: {}", key);
  scan1.versionIs(en()->vtepTypeAddr6().version());
  machine()->eventToVtep6Stream(key, optOf(old), optOf(en()->vtepTypeAddr6().find(key)));
}

void MlagPeerDecapChangeSm::VxlanMlagStatusSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // Both address collections use this key type, so one test covers both branches and must come
  // before the key is read.
  if (!c.keyIs<MlagVtepType>()) return;
  // The streams compare old and new values themselves: the notification carries the old one.
  if (attr == Vxlan::MlagStatus::attrVtepTypeAddr_)
    handleVtepTypeAddr0Reactor(c.key<MlagVtepType>(), c.previous<VtepTypeAddr>());
  else if (attr == Vxlan::MlagStatus::attrVtepTypeAddr6_)
    handleVtepTypeAddr61Reactor(c.key<MlagVtepType>(), c.previous<VtepTypeAddr>());
}

// ---- decapConfig ----

Vorn::Ptr<MlagPeerDecapChangeSm::DecapConfigSm1> MlagPeerDecapChangeSm::DecapConfigSm1::DecapConfigSm1Is(
    Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> en, MlagPeerDecapChangeSm *root) {
  auto sm = Vorn::make<DecapConfigSm1>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Both scan callbacks pass an empty route value: eventToDecapStream uses only the key, so a route
// is marked the same way whether it comes or goes.
MlagPeerDecapChangeSm::DecapConfigSm1::DecapConfigSm1(Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> en,
                                                      MlagPeerDecapChangeSm *root)
    : Quorx::InputSmOf<Routing::Multicast::IpTunnelDecapConfig>(root, nullptr, std::string(qc) + "DecapConfigSm1",
                                                                std::move(en)),
      scan2(*this, 2, root->streamIndex("decapStream"),
            {Quorx::tableView<Routing::Multicast::UnderlayRoute>(
                 [this] { return this->en() ? &this->en()->decapRouteColl() : nullptr; }),
             [this](Routing::Multicast::UnderlayRoute const &k) { machine()->eventToDecapStream(k, {}); }, nullptr,
             [this](Routing::Multicast::UnderlayRoute const &k) { machine()->eventToDecapStream(k, {}); },
             "decapRoute"}) {
  handleInitialized();
}

void MlagPeerDecapChangeSm::DecapConfigSm1::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // The scan handles the key itself here; unlike the address side, no previous value is needed,
  // because the group is part of the key.
  if (attr == Routing::Multicast::IpTunnelDecapConfig::attrDecapRoute_ && c.keyIs<Routing::Multicast::UnderlayRoute>())
    scan2.handleKey(c.key<Routing::Multicast::UnderlayRoute>());
}

// ---- the root ----

MlagPeerDecapChangeSm::MlagPeerDecapChangeSm(Nivo::AddressFamily af,
                                             Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
                                             Vorn::PtrConst<Vxlan::MlagStatus> vxlanMlagStatus,
                                             Vorn::Ptr<DirtyChangeSet> changeSet, Quorx::SmControl const &quorrControl)
    : Quorx::Root({"Fanorel::MlagPeerDecapChangeSm", true, {"decapStream", "vtep6Stream", "vtep4Stream"}}, quorrControl),
      af_(af),
      decapConfig_(std::move(decapConfig)),
      vxlanMlagStatus_(std::move(vxlanMlagStatus)),
      changeSet_(std::move(changeSet)) {
  outputIs<Quorx::EventSinkOutput>("changeSetDirtyRouteOutput");
  // The order of the two slots matters: decapConfigSm1() casts input 0 and vxlanMlagStatusSm0()
  // casts input 1 without checking, so swapping these calls would make both accessors return the
  // wrong type.
  inputSlotIs(
      "decapConfigSm1", [this] { return decapConfig_.get(); },
      [this] { return DecapConfigSm1::DecapConfigSm1Is(decapConfig_, this); });
  inputSlotIs(
      "vxlanMlagStatusSm0", [this] { return vxlanMlagStatus_.get(); },
      [this] { return VxlanMlagStatusSm0::VxlanMlagStatusSm0Is(vxlanMlagStatus_, this); });
  handleInitialized();
}

Vorn::Ptr<MlagPeerDecapChangeSm> MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(
    Nivo::AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> decapConfig,
    Vorn::PtrConst<Vxlan::MlagStatus> vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
    Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<MlagPeerDecapChangeSm>(af, std::move(decapConfig), std::move(vxlanMlagStatus),
                                              std::move(changeSet), quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The later stages dereference all three pointers without testing them, so each has to be present.
void MlagPeerDecapChangeSm::checkArgs() {
  checkArg(decapConfig_ != nullptr, "decapConfig");
  checkArg(vxlanMlagStatus_ != nullptr, "vxlanMlagStatus");
  checkArg(changeSet_ != nullptr, "changeSet");
}

void MlagPeerDecapChangeSm::vtepFlatten(OptAddr const &optOldAddr, OptAddr const &optNewAddr, bool v6) {
  using Element = std::pair<OptAddr, bool>;
  // Presence is compared first. The values are read only when both sides have one, since the
  // second half is reached with equal presence and tests the old side.
  bool const differs = optOldAddr.has_value() != optNewAddr.has_value() ||
                       (optOldAddr.has_value() && !optOldAddr.value().isEq(optNewAddr.value()));
  // An old address equal to the new one is replaced by an empty element, which avoids walking the
  // route table twice for the same source.
  std::array<Element, 2> const elements{Element{optNewAddr, true}, Element{differs ? optOldAddr : OptAddr(), false}};
  if (v6)
    QTRACE(6,
           " foreach( [ ( _newValueOpt7, true ), ( if ( _oldValueOpt6 != _newValueOpt7 ) then _oldValueOpt6 else None, "
           "false ) ] ) flattening {} elements",
           elements.size());
  else
    QTRACE(6,
           " foreach( [ ( _newValueOpt2, true ), ( if ( _oldValueOpt1 != _newValueOpt2 ) then _oldValueOpt1 else None, "
           "false ) ] ) flattening {} elements",
           elements.size());
  for (auto const &[value, flag] : elements) {
    QTRACE(9, "Flattening element: {}", value);
    // Drops the empty elements, so value() below always has something to return.
    if (!Quorx::filter(*this, value.has_value(), v6 ? "_valueOpt8" : "_valueOpt3")) continue;
    eventToVtepStream(value.value());
  }
}

void MlagPeerDecapChangeSm::eventToVtep4Stream(MlagVtepType vtepType, OptAddr const &optOldAddr,
                                               OptAddr const &optNewAddr) {
  if (!open()) return;
  QTRACE(7, "vtep4Stream = from( vxlanMlagStatus.vtepTypeAddr[] ): vtepType={} optOldAddr={} optNewAddr={}", vtepType,
         optOldAddr, optNewAddr);
  // Entries of other VTEP types are ignored; eventToDecapStream looks up this same type, which
  // keeps both paths on one peer address.
  if (!Quorx::filter(*this, vtepType == MlagVtepType::mlagVtepTypeDefault(),
                     "( vtepType == VtepType::mlagVtepTypeDefault() )"))
    return;
  // The input machine follows both collections whatever the family, so an IPv6 root drops its IPv4
  // events here. This also keeps an address from the wrong collection away from the
  // family-specific conversion in eventToMarkDirtyStream.
  if (!Quorx::filter(*this, af_ == Nivo::AddressFamily::ipv4, "( af == Nivo::AddressFamily::ipv4() )")) return;
  vtepFlatten(optOldAddr, optNewAddr, false);
}

void MlagPeerDecapChangeSm::eventToVtep6Stream(MlagVtepType vtepType, OptAddr const &optOldAddr,
                                               OptAddr const &optNewAddr) {
  if (!open()) return;
  QTRACE(7, "vtep6Stream = from( vxlanMlagStatus.vtepTypeAddr6[] ): vtepType={} optOldAddr={} optNewAddr={}", vtepType,
         optOldAddr, optNewAddr);
  if (!Quorx::filter(*this, vtepType == MlagVtepType::mlagVtepTypeDefault(),
                     "( vtepType == VtepType::mlagVtepTypeDefault() )"))
    return;
  // The counterpart of the test in eventToVtep4Stream: only an IPv6 root goes on.
  if (!Quorx::filter(*this, af_ == Nivo::AddressFamily::ipv6, "( af == Nivo::AddressFamily::ipv6() )")) return;
  vtepFlatten(optOldAddr, optNewAddr, true);
}

// Pairs one peer address with every route in the table, so the cost grows with the table: with
// three routes, a changed address walks it twice and makes six insertions.
void MlagPeerDecapChangeSm::eventToVtepStream(VtepTypeAddr const &peerAddr) {
  if (!open()) return;
  QTRACE(7, "vtepStream = merge( vtep4Stream, vtep6Stream ): peerAddr={}", peerAddr);
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  auto const &table = decapConfig_->decapRouteColl();
  QTRACE(6, " foreach( decapConfig.decapRoute ) flattening {} elements", table.size());
  try {
    for (auto it = table.begin(); !it.atEnd(); ++it) {
      // The key is copied out of the iterator before the next stage runs.
      Routing::Multicast::UnderlayRoute const key = it->key;
      QTRACE(9, "Flattening element: {}", key);
      eventToMarkDirtyStream(peerAddr.addr, key.group);
    }
  } catch (Vorn::CorruptionDetectedException const &e) {
    // The routes already walked stay marked; the table's own handler hears of it.
    table.reportCorruption(e.what());
  }
}

void MlagPeerDecapChangeSm::eventToDecapStream(Routing::Multicast::UnderlayRoute const &underlayRoute,
                                               Zel::Optional<Routing::Multicast::IpTunnelDecapRoute> const &) {
  if (!open()) return;
  QTRACE(7, "decapStream = from( decapConfig.decapRoute[] ): underlayRoute={}", underlayRoute);
  if (!Quorx::filter(*this, ready(), "this.ready")) return;
  // The address is read at the time of the route event, from the collection of this root's family.
  auto const &coll = af_ == Nivo::AddressFamily::ipv4 ? vxlanMlagStatus_->vtepTypeAddr() : vxlanMlagStatus_->vtepTypeAddr6();
  VtepTypeAddr const *optAddr = coll.find(MlagVtepType::mlagVtepTypeDefault());
  // With no default entry there is no source to pair, so nothing is marked. When the address
  // arrives later, eventToVtepStream walks the table and reaches this route then.
  if (!Quorx::filter(*this, optAddr != nullptr, "optAddr")) return;
  eventToMarkDirtyStream(optAddr->addr, underlayRoute.group);
}

void MlagPeerDecapChangeSm::eventToMarkDirtyStream(Nivo::IpGenAddr const &peerIpAddr,
                                                   Routing::Multicast::UnderlayAddr const &uGroup) {
  if (!open()) return;
  QTRACE(7, "markDirtyStream = merge( vtepStream, decapStream ): peerIpAddr={} uGroup={}", peerIpAddr, uGroup);
  bool const v4 = af_ == Nivo::AddressFamily::ipv4;
  Nivo::IpGenPrefix const source =
      v4 ? Nivo::IpGenPrefix::fromV4Prefix(peerIpAddr.v4Addr(), 32) : Nivo::IpGenPrefix::fromV6Prefix(peerIpAddr.v6Addr(), 128);
  Nivo::IpGenPrefix const group =
      v4 ? Nivo::IpGenPrefix::fromV4Prefix(uGroup.v4Addr(), 32) : Nivo::IpGenPrefix::fromV6Prefix(uGroup.v6Addr(), 128);
  Routing::Multicast::Fib::IpGenRouteKey const key(source, group);
  QTRACE(7, "into( changeSet.dirtyRoute ): inserting value={}", key);
  // Only the key is recorded, not whether the route or the address came, changed or went.
  changeSet_->dirtyRouteIs(key);
}

}  // namespace Fanorel
