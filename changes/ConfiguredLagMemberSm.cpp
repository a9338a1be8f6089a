/*
 * Feeds two input trees, one over the LAG configuration and one over the Ethernet status
 * directory, into a single merge step that writes members into the LAG expansion. Each tree has a
 * top machine over a collection and a child machine per interface key; the children call the
 * root's stream entry methods. Those methods work out which LAG and interface pairs are affected,
 * and eventToQuorx_pipeline0 then decides from the current hardware status whether a pair is
 * inserted or deleted. The lag stream also relies on a per-interface cache of the last LAG sent,
 * because a move has to undo the earlier membership.
 */
#include "changes/ConfiguredLagMemberSm.h"

#include <array>
#include <utility>

#include "nivo/IntfIdKinds.h"

namespace Fanorel {

namespace {
// Each nested input machine appends its class name to this prefix to form the name it hands to its
// base class.
constexpr char const *qc = "Fanorel::QuorrCode::ConfiguredLagMemberSm::";
}  // namespace

// ---- lagConfig.phyIntf[].lag ----

Vorn::Ptr<ConfiguredLagMemberSm::PhyIntfSm1> ConfiguredLagMemberSm::PhyIntfSm1::PhyIntfSm1Is(
    Vorn::PtrConst<Lag::EthPhyIntfLagConfig> en, Quorx::InputSm *parent, Nivo::IntfId key) {
  auto sm = Vorn::make<PhyIntfSm1>(std::move(en), parent, key);
  // Notifications are switched on only once the object is fully built, so code that calls the
  // constructor directly has to make this call itself.
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Passes no root but a parent, whereas the two collection machines pass the root and no parent.
// The key is kept in smKey, so the withdrawal callback can name the interface without reading the
// entity.
ConfiguredLagMemberSm::PhyIntfSm1::PhyIntfSm1(Vorn::PtrConst<Lag::EthPhyIntfLagConfig> en, Quorx::InputSm *parent,
                                              Nivo::IntfId key)
    : Quorx::InputSmOf<Lag::EthPhyIntfLagConfig>(nullptr, parent, std::string(qc) + "PhyIntfSm1", std::move(en)),
      smKey(key),
      scan0(*this, 0, std::nullopt,
            {// A reference attribute: sent at a scan only while it is set.
             [this] {
               if (this->en() && this->en()->lag()) handleLag0();
             },
             [this] {
               // The empty value makes eventToLagStream delete the interface from the LAG cached
               // for it. With no lag set there is nothing to withdraw, so nothing is sent.
               if (machine() && this->en() && this->en()->lag()) machine()->eventToLagStream(smKey, {});
             },
             true}) {
  handleInitialized();
}

void ConfiguredLagMemberSm::PhyIntfSm1::handleLag0() {
  // Does nothing until initialization is done and a root is reachable, since the event goes
  // straight to the root.
  if (!initialized() || !machine()) return;
  // The conditional yields a temporary, and binding it to a const reference keeps it alive to the
  // end of the method.
  auto const &lag = en() ? en()->lag() : nullptr;
  machine()->eventToLagStream(en() ? en()->intfId() : Nivo::IntfId(),
                              lag ? Zel::Optional<Nivo::IntfId>(lag->intfId()) : Zel::Optional<Nivo::IntfId>());
}

void ConfiguredLagMemberSm::PhyIntfSm1::onInput(Zel::AttrId attr, Zel::Change const &) {
  // Unlike the scan callback, this does not test whether lag is set: a cleared reference must
  // reach the stream as an empty value, or the interface would stay in its former LAG.
  if (attr == Lag::EthPhyIntfLagConfig::attrLag_) handleLag0();
}

Vorn::Ptr<ConfiguredLagMemberSm::LagConfigSm0> ConfiguredLagMemberSm::LagConfigSm0::LagConfigSm0Is(
    Vorn::PtrConst<Lag::Config> en, ConfiguredLagMemberSm *root) {
  auto sm = Vorn::make<LagConfigSm0>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The stream is looked up by name, so the string must match one in the list the root passes to its
// base. The child collection is declared before scan0, whose callback looks children up in it.
ConfiguredLagMemberSm::LagConfigSm0::LagConfigSm0(Vorn::PtrConst<Lag::Config> en, ConfiguredLagMemberSm *root)
    : Quorx::InputSmOf<Lag::Config>(root, nullptr, std::string(qc) + "LagConfigSm0", std::move(en)),
      childSmPhyIntfLagEthPhyIntfLagConfigPtrConst(*this),
      scan0(*this, 0, root->streamIndex("lagStream"),
            {Quorx::orderedView<Nivo::IntfId>([this] { return this->en() ? &this->en()->phyIntf() : nullptr; }),
             [this](Nivo::IntfId const &k) { handlePhyIntf0(k); },
             [this](Nivo::IntfId const &k) -> Quorx::ScanLevel * {
               PhyIntfSm1 *c = childSmPhyIntfLagEthPhyIntfLagConfigPtrConst.get(k);
               // The child's own scan continues the collection scan one level down; null means
               // there is no child for this key.
               return c ? &c->scan0 : nullptr;
             },
             nullptr, "phyIntf"}) {
  handleInitialized();
}

void ConfiguredLagMemberSm::LagConfigSm0::handlePhyIntf0(Nivo::IntfId k) {
  // The key alone does not tell an addition from a removal, so the collection is read again: an
  // entry present now gets a child machine, a missing one has its child deleted.
  if (auto e = en()->phyIntf(k)) {
    Vorn::PtrConst<Lag::EthPhyIntfLagConfig> el = e;
    childSmPhyIntfLagEthPhyIntfLagConfigPtrConst.is(k, el.get(), [&] { return PhyIntfSm1::PhyIntfSm1Is(el, this, k); });
  } else {
    childSmPhyIntfLagEthPhyIntfLagConfigPtrConst.del(k);
  }
}

void ConfiguredLagMemberSm::LagConfigSm0::onInput(Zel::AttrId attr, Zel::Change const &c) {
  // Changes that carry no interface key are ignored here. Keyed ones go through the scan object,
  // not directly to handlePhyIntf0.
  if (attr == Lag::Config::attrPhyIntf_ && c.keyIs<Nivo::IntfId>()) scan0.handleKey(c.key<Nivo::IntfId>());
}

// ---- ethIntfStatusDir.intfStatus[].{ macActive, active } ----

Vorn::Ptr<ConfiguredLagMemberSm::IntfStatusSm3> ConfiguredLagMemberSm::IntfStatusSm3::IntfStatusSm3Is(
    Vorn::PtrConst<Interface::EthIntfStatus> en, Quorx::InputSm *parent, Nivo::IntfId key) {
  auto sm = Vorn::make<IntfStatusSm3>(std::move(en), parent, key);
  sm->hasNotificationActiveIs(true);
  return sm;
}

ConfiguredLagMemberSm::IntfStatusSm3::IntfStatusSm3(Vorn::PtrConst<Interface::EthIntfStatus> en,
                                                    Quorx::InputSm *parent, Nivo::IntfId key)
    : Quorx::InputSmOf<Interface::EthIntfStatus>(nullptr, parent, std::string(qc) + "IntfStatusSm3", std::move(en)),
      smKey(key),
      scan1(*this, 1, std::nullopt,
            {[this] { handleMacActiveMAactive1(); },
             [this] {
               // An empty value reports that the status is gone, which the root turns into a
               // delete from the interface's configured LAG.
               if (machine()) machine()->eventToEthStatusStream(smKey, {});
             },
             true}) {
  handleInitialized();
}

void ConfiguredLagMemberSm::IntfStatusSm3::handleMacActiveMAactive1() {
  if (!initialized() || !machine()) return;
  // The key doubles as the value: the root only tests whether a value is present, and reads the
  // hardware state itself in the merge step. An inactive interface therefore still sends a value
  // here.
  machine()->eventToEthStatusStream(smKey, Zel::Optional<Nivo::IntfId>(smKey));
}

void ConfiguredLagMemberSm::IntfStatusSm3::onInput(Zel::AttrId attr, Zel::Change const &) {
  // Either attribute triggers the same handler, so the two act as one group.
  if (attr == Interface::EthIntfStatus::attrMacActive_ || attr == Interface::EthIntfStatus::attrActive_)
    handleMacActiveMAactive1();
}

Vorn::Ptr<ConfiguredLagMemberSm::EthIntfStatusDirSm2> ConfiguredLagMemberSm::EthIntfStatusDirSm2::
    EthIntfStatusDirSm2Is(Vorn::PtrConst<Interface::EthIntfStatusDir> en, ConfiguredLagMemberSm *root) {
  auto sm = Vorn::make<EthIntfStatusDirSm2>(std::move(en), root);
  sm->hasNotificationActiveIs(true);
  return sm;
}

ConfiguredLagMemberSm::EthIntfStatusDirSm2::EthIntfStatusDirSm2(Vorn::PtrConst<Interface::EthIntfStatusDir> en,
                                                                ConfiguredLagMemberSm *root)
    : Quorx::InputSmOf<Interface::EthIntfStatusDir>(root, nullptr, std::string(qc) + "EthIntfStatusDirSm2",
                                                    std::move(en)),
      childSmIntfStatusInterfaceEthIntfStatusPtrConst(*this),
      scan1(*this, 1, root->streamIndex("ethStatusStream"),
            {Quorx::orderedView<Nivo::IntfId>([this] { return this->en() ? &this->en()->intfStatus() : nullptr; }),
             [this](Nivo::IntfId const &k) { handleIntfStatus1(k); },
             [this](Nivo::IntfId const &k) -> Quorx::ScanLevel * {
               IntfStatusSm3 *c = childSmIntfStatusInterfaceEthIntfStatusPtrConst.get(k);
               return c ? &c->scan1 : nullptr;
             },
             nullptr, "intfStatus"}) {
  handleInitialized();
}

void ConfiguredLagMemberSm::EthIntfStatusDirSm2::handleIntfStatus1(Nivo::IntfId k) {
  // Same scheme as for the configuration entries: present means a child machine is kept for the
  // key, absent means it is deleted.
  if (auto s = en()->intfStatus(k)) {
    Vorn::PtrConst<Interface::EthIntfStatus> st = s;
    childSmIntfStatusInterfaceEthIntfStatusPtrConst.is(k, st.get(),
                                                       [&] { return IntfStatusSm3::IntfStatusSm3Is(st, this, k); });
  } else {
    childSmIntfStatusInterfaceEthIntfStatusPtrConst.del(k);
  }
}

void ConfiguredLagMemberSm::EthIntfStatusDirSm2::onInput(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == Interface::EthIntfStatusDir::attrIntfStatus_ && c.keyIs<Nivo::IntfId>())
    scan1.handleKey(c.key<Nivo::IntfId>());
}

// ---- the root ----

ConfiguredLagMemberSm::ConfiguredLagMemberSm(Vorn::PtrConst<Lag::Config> lagConfig,
                                             Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir,
                                             Vorn::Ptr<LagExpansion> status, Quorx::SmControl const &quorrControl)
    : Quorx::Root({"Fanorel::ConfiguredLagMemberSm", true, {"ethStatusStream", "lagStream"}}, quorrControl),
      lagConfig_(std::move(lagConfig)),
      ethIntfStatusDir_(std::move(ethIntfStatusDir)),
      status_(std::move(status)) {
  auto members = [this](Nivo::IntfId const &l) {
    // The LAG id is captured by value because the view's callback can run after this lambda has
    // returned, when the reference parameter may no longer be valid. A LAG without an entry gives
    // null instead of a collection.
    return Quorx::orderedView<Nivo::IntfId>([this, l]() -> MemberState::Members const * {
      auto e = status_ ? status_->lag(l) : nullptr;
      return e ? &e->member() : nullptr;
    });
  };
  // The output is set up before the input slots because the merge step dereferences output_ for
  // every event it handles. The hooks let the output list the LAGs and their members and delete
  // either.
  output_ = outputIs<Output>(
      "statusLagMemberOutput", Quorx::Feeds::all(),
      Output::Hooks{Quorx::orderedView<Nivo::IntfId>([this] { return status_ ? &status_->lagColl() : nullptr; }),
                    members,
                    [this](Nivo::IntfId const &l, Nivo::IntfId const &p) {
                      if (auto e = status_->lag(l)) e->memberDel(p);
                    },
                    [this](Nivo::IntfId const &l) { status_->lagDel(l); }});
  // Slot order matters: the accessors in the header cast inputSm(0) to EthIntfStatusDirSm2 and
  // inputSm(1) to LagConfigSm0 without a check, so swapping the two registrations would give wrong
  // casts.
  inputSlotIs(
      "ethIntfStatusDirSm2", [this] { return ethIntfStatusDir_.get(); },
      [this] { return EthIntfStatusDirSm2::EthIntfStatusDirSm2Is(ethIntfStatusDir_, this); });
  inputSlotIs(
      "lagConfigSm0", [this] { return lagConfig_.get(); }, [this] { return LagConfigSm0::LagConfigSm0Is(lagConfig_, this); });
  handleInitialized();
}

Vorn::Ptr<ConfiguredLagMemberSm> ConfiguredLagMemberSm::ConfiguredLagMemberSmIs(
    Vorn::PtrConst<Lag::Config> lagConfig, Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir,
    Vorn::Ptr<LagExpansion> status, Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<ConfiguredLagMemberSm>(std::move(lagConfig), std::move(ethIntfStatusDir), std::move(status),
                                              quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void ConfiguredLagMemberSm::checkArgs() {
  // The stream methods and the merge step dereference all three pointers without testing them, so
  // they depend on these checks.
  checkArg(lagConfig_ != nullptr, "lagConfig");
  checkArg(ethIntfStatusDir_ != nullptr, "ethIntfStatusDir");
  checkArg(status_ != nullptr, "status");
}

void ConfiguredLagMemberSm::eventToLagStream(Nivo::IntfId phyIntf, Zel::Optional<Nivo::IntfId> const &lag) {
  // Returning before the cache is touched means a dropped event leaves the remembered LAG as it
  // was.
  if (!open()) return;
  QTRACE(7, "lagStream = from( lagConfig.phyIntf[].lag ): phyIntf={} lag={}", phyIntf, lag);
  // The old value must be read before store replaces it, as it is the only record of which LAG to
  // leave.
  Zel::Optional<Nivo::IntfId> const old = cacheAttr0_.old(*this, phyIntf);
  cacheAttr0_.store(*this, phyIntf, lag);
  using Element = std::pair<Zel::Optional<Nivo::IntfId>, bool>;
  // The delete comes before the insert. Moving from LAG 1 to LAG 2 gives (1, false), (2, true);
  // clearing LAG 1 gives (1, false), (none, true), so only the delete runs. If LAG 1 is sent
  // again, old equals new and the result is (none, false), (1, true): the membership is
  // re-evaluated without being removed first.
  std::array<Element, 2> const elements{Element{old != lag ? old : Zel::Optional<Nivo::IntfId>(), false},
                                        Element{lag, true}};
  QTRACE(6,
         " foreach( [ ( if ( _oldValueOpt6 != _newValueOpt7 ) then _oldValueOpt6 else None, false ), ( "
         "_newValueOpt7, true ) ] ) flattening {} elements",
         elements.size());
  for (auto const &[value, isAdd] : elements) {
    QTRACE(9, "Flattening element: {}", value);
    // Empty elements have to be dropped here, before value() is called on them.
    if (!Quorx::filter(*this, value.has_value(), "_valueOpt8")) continue;
    eventToQuorx_pipeline0(value.value(), phyIntf, isAdd);
  }
}

void ConfiguredLagMemberSm::eventToEthStatusStream(Nivo::IntfId phyIntf, Zel::Optional<Nivo::IntfId> const &intfStatus) {
  if (!open()) return;
  QTRACE(7, "ethStatusStream = from( ethIntfStatusDir.intfStatus[].{{ macActive, active }} ): phyIntf={} intfStatus={}",
         phyIntf, intfStatus);
  // The LAG comes from the current configuration, not from the stream cache. An interface without
  // a configured LAG has no table entry to re-evaluate, so its event ends at the filter.
  auto const cfg = lagConfig_->phyIntf(phyIntf);
  auto const &lag = cfg ? cfg->lag() : nullptr;
  if (!Quorx::filter(*this, lag != nullptr, "lagIntfId")) return;
  eventToQuorx_pipeline0(lag->intfId(), phyIntf, intfStatus.has_value());
}

// Both streams end here. isAdd only permits an insert: if LAG L is configured for P and P's status
// exists but is not hardware-active, the call arrives with isAdd true, active becomes false and P
// is deleted from L.
void ConfiguredLagMemberSm::eventToQuorx_pipeline0(Nivo::IntfId lagIntf, Nivo::IntfId phyIntf, bool isAdd) {
  if (!open()) return;
  QTRACE(7, "Line 35: merge( lagStream, ethStatusStream ): lagIntf={} phyIntf={} isAdd={}", lagIntf, phyIntf, isAdd);
  bool active = isAdd && Nivo::PortChannelIntfId::isPortChannelIntfId(lagIntf);
  if (active) {
    // The status is read at the time of the event, so a lag event that arrives before the
    // interface has a status takes the delete path; a later status event inserts the member.
    auto const st = ethIntfStatusDir_->intfStatus(phyIntf);
    active = st && st->hwActive();
  }
  // Marked for deletes as well as inserts, since the code below settles the pair either way and
  // reconciliation need only remove pairs that no event named.
  output_->markSeen(lagIntf, phyIntf);
  if (active) {
    // The LAG entry is requested only once there is an active member to put in it, so an inactive
    // interface does not bring a LAG into the table.
    auto const entry = status_->lagIs(lagIntf);
    QTRACE(7, "into( status.lag[ lagIntf ].member[ phyIntf ] ): inserting k1={}, k2={}", lagIntf, phyIntf);
    entry->memberIs(phyIntf);
    return;
  }
  auto const entry = status_->lag(lagIntf);
  // Deletes may name a LAG that never had an active member; without an entry there is nothing to
  // remove.
  if (!entry) return;
  QTRACE(7, "into( status.lag[ lagIntf ].member[ phyIntf ] ): deleting k1={}, k2={}", lagIntf, phyIntf);
  entry->memberDel(phyIntf);
  // Removing the last member removes the LAG entry too, so this step leaves no empty LAG behind.
  if (entry->member().empty()) status_->lagDel(lagIntf);
}

}  // namespace Fanorel
