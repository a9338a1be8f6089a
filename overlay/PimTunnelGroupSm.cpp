/*
 * Works out which EVPN domain, local or remote, each underlay multicast group belongs to and
 * writes the result into groupStatus_. Each of the four input statuses is watched by a top-level
 * machine with one nested machine per VLAN, which turns table entries into events. Overlay
 * mappings arrive with their old and new value, flood groups as present or absent, and both end in
 * eventToUnderlayGroupStream(). There groupBy_ holds, per group, one set of users for each domain;
 * the group has a value while either set is non-empty, and local wins. The path from event to
 * output is one run of direct calls, on which previousValue_ relies.
 */
#include "overlay/PimTunnelGroupSm.h"

#include <array>
#include <cstring>
#include <utility>

#include "vesk/SafeRead.h"

namespace Fanorel {

using Routing::Multicast::IpTunnelForwardingStatus;
using Routing::Multicast::IpTunnelVlanForwardingStatus;
using Routing::Multicast::IpTunnelVlanGroupStatus;
using Routing::Multicast::VlanToFloodGroup;

namespace {

constexpr char const *qc = "Fanorel::QuorrCode::PimTunnelGroupSm::";

// Per source: the top-level and nested machines' names and the stream the source feeds.
struct SourceNames {
  char const *top;
  char const *nested;
  char const *stream;
};
// The row number is the source number S of the machine templates: rows 0 and 1 are overlay
// mappings, 2 and 3 flood groups, local before remote in each pair. eventToMcastGroupStream() and
// eventToFloodGroupStream() test for 0 and 2, so the rows cannot be reordered alone. The stream
// names must equal those the root's constructor gives to Quorx::Root, as streamIndex() is asked
// for them.
constexpr std::array<SourceNames, 4> sourceNames{{
    {"TunnelForwardingLocalDomainStatusSm0", "VlanStatusSm1", "mcastGroupLocalDomainStream"},
    {"TunnelForwardingRemoteDomainStatusSm2", "VlanStatusSm3", "mcastGroupRemoteDomainStream"},
    {"TunnelLocalDomainStatusSm4", "VlanToFloodGroupSm5", "floodGroupLocalDomainStream"},
    {"TunnelRemoteDomainStatusSm6", "VlanToFloodGroupSm7", "floodGroupRemoteDomainStream"},
}};

// For example, "VlanStatusSm1" becomes "Fanorel::QuorrCode::PimTunnelGroupSm::VlanStatusSm1".
std::string machineName(char const *cls) { return std::string(qc) + cls; }

// Turns the pointer a notification carries into a value; null, meaning no previous mapping,
// becomes an empty optional.
PimTunnelGroupSm::OptMapping optOf(Routing::Multicast::IpTunnelMapping const *m) {
  return m ? PimTunnelGroupSm::OptMapping(*m) : PimTunnelGroupSm::OptMapping();
}

// Stirs the bits so that small differences, such as neighbouring VLAN ids, spread over the whole
// word. Each step can be undone (a shift-xor, or a multiplication by an odd number modulo 2^64),
// so two different inputs never give the same output; collisions come from the sums fed in or from
// a narrower size_t.
std::uint64_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// An address's two 64-bit words, weighted by two odd constants (its family goes with the fields).
std::uint64_t addrWords(Nivo::IpGenAddr const &a, std::uint64_t k1, std::uint64_t k2) noexcept {
  // bytes() has to provide 16 bytes. memcpy reads them without alignment or aliasing rules getting
  // in the way. The words depend on the host's byte order, so the hash must not be stored or
  // compared between hosts.
  std::uint64_t lo = 0, hi = 0;
  std::memcpy(&lo, a.bytes().data(), 8);
  std::memcpy(&hi, a.bytes().data() + 8, 8);
  // Unsigned overflow wraps, which is well defined. As the two factors differ, exchanging the
  // words normally changes the sum.
  return lo * k1 + hi * k2;
}

}  // namespace

// The family is added so that equal bytes under different families hash apart.
std::size_t PimTunnelGroupSm::AddrHash::operator()(UnderlayAddr const &a) const noexcept {
  return static_cast<std::size_t>(
      mix64(addrWords(a, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full) + static_cast<std::uint64_t>(a.af())));
}

std::size_t PimTunnelGroupSm::ElementHash::operator()(Element const &e) const noexcept {
  // Gives each small field its own bit range: source family from bit 0, tunnel type from 8, VLAN
  // from 16, domain from 32, the overlay families from 40 and 48. VLAN 100 thus contributes 100 <<
  // 16 = 6553600. The casts come before the shifts because shifting a 32-bit integer by 32 or more
  // is undefined. A value too wide for its range would only cause more collisions, since equality
  // tells elements apart.
  std::uint64_t const fields =
      static_cast<std::uint64_t>(e.source.af()) | static_cast<std::uint64_t>(e.tunnelType) << 8 |
      static_cast<std::uint64_t>(e.vlanId.value()) << 16 | static_cast<std::uint64_t>(e.domain) << 32 |
      static_cast<std::uint64_t>(e.overlayRoute.source.af()) << 40 |
      static_cast<std::uint64_t>(e.overlayRoute.group.af()) << 48;
  // Each address has its own pair of constants, so exchanging overlay source and group normally
  // gives another sum. A field that Element's equality ignores must not be hashed here, or equal
  // elements would land in different buckets.
  return static_cast<std::size_t>(mix64(addrWords(e.source, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full) +
                                        addrWords(e.overlayRoute.source, 0x165667b19e3779f9ull, 0x27d4eb2f165667c5ull) +
                                        addrWords(e.overlayRoute.group, 0x85ebca77c2b2ae63ull, 0xd6e8feb86659fd93ull) +
                                        fields * 0xa0761d6478bd642full));
}

// ---- the mapping machines (sources 0 and 1) ----

// One VLAN's overlay-to-underlay table (VlanStatusSm1, VlanStatusSm3).
template <unsigned S>
class PimTunnelGroupSm::VlanStatusSm : public Quorx::InputSmOf<IpTunnelVlanForwardingStatus> {
 public:
  // The create functions of these machines pair construction with hasNotificationActiveIs(true);
  // use them rather than Vorn::make alone.
  static Vorn::Ptr<VlanStatusSm> VlanStatusSmIs(Vorn::PtrConst<IpTunnelVlanForwardingStatus> en,
                                                Quorx::InputSm *parent, Bridging::VlanId key) {
    auto sm = Vorn::make<VlanStatusSm>(std::move(en), parent, key);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  VlanStatusSm(Vorn::PtrConst<IpTunnelVlanForwardingStatus> en, Quorx::InputSm *parent, Bridging::VlanId key)
      : Quorx::InputSmOf<IpTunnelVlanForwardingStatus>(nullptr, parent, machineName(sourceNames[S].nested),
                                                       std::move(en)),
        smKey(key),
        scan(*this, S, std::nullopt,
             {Quorx::tableView<OverlayRoute>(
                  [this] { return this->en() ? &this->en()->overlayToUnderlayColl() : nullptr; }),
              // The scan: no previous mapping, the table's current one (not read while the stream
              // entries are closed: the first pass only builds the machines).
              [this](OverlayRoute const &r) {
                // An entry met by the scan is an insertion without a predecessor. Adding an
                // element its set already holds changes nothing, so scanning an unchanged table
                // again leaves the group-by as it was.
                if (machine()->open()) machine()->eventToMcastGroupStream(S, smKey, r, {}, walked(r));
              },
              nullptr,
              // Withdrawal: every current mapping as the previous one, none new.
              [this](OverlayRoute const &r) { machine()->eventToMcastGroupStream(S, smKey, r, current(r), {}); },
              "overlayToUnderlay"}) {
    // Stays last, since the scan's callbacks read smKey and scan must be complete by then.
    handleInitialized();
  }
  // The cast is unchecked: these machines may only be built below a PimTunnelGroupSm root.
  PimTunnelGroupSm *machine() const { return static_cast<PimTunnelGroupSm *>(root()); }
  std::string smKeyText() const override { return smKey.stringValue(); }

  // A notification: the previous mapping it carries and the table's current one.
  void handleOverlayToUnderlayReactor(OverlayRoute const &r, IpTunnelMapping const *old) {
    if (!initialized() || !machine()) return;
    QTRACE(8, "k: {}", r);
    scan.versionIs(0);
    auto const &coll = en()->overlayToUnderlayColl();
    // current() gives an empty mapping both for an absent entry and for an unreadable one; the
    // corruption count, taken before and after the read, tells them apart. Without it a failed
    // read would look like a removal and could take away the group's last element.
    std::uint64_t const corruptions = coll.corruptionCount();
    OptMapping const now = current(r);
    if (coll.corruptionCount() != corruptions) {
      // The new mapping is unknown: leave the group-by as it is and read the inputs again.
      machine()->drops().drop("overlayToUnderlay", "the new mapping could not be read; the inputs are rescanned");
      machine()->handleMissedNotifications();
      return;
    }
    // old is null for a new key and now is empty for a removed one; with both set, the event is a
    // replacement.
    machine()->eventToMcastGroupStream(S, smKey, r, optOf(old), now);
  }

  // Declared before scan: members are built in declaration order, and the scan's callbacks read
  // the key.
  Bridging::VlanId const smKey;
  Quorx::CollectionScan<OverlayRoute> scan;

 protected:
  // The previous value has to come from the notification, because the table itself is read for the
  // new one. Changes without an OverlayRoute key are passed over.
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == IpTunnelVlanForwardingStatus::attrOverlayToUnderlay_ && c.keyIs<OverlayRoute>())
      handleOverlayToUnderlayReactor(c.key<OverlayRoute>(), c.previous<IpTunnelMapping>());
  }

 private:
  // The mapping of a key the scan's walk stands on (present); none when unreadable.
  OptMapping walked(OverlayRoute const &r) const {
    auto const &coll = en()->overlayToUnderlayColl();
    return ZelSharedMem::readOr<OptMapping>(coll, {}, [&] { return OptMapping(coll.get(r)); });
  }
  // The current mapping of r; none when absent or unreadable (the table's handler hears of it).
  OptMapping current(OverlayRoute const &r) const {
    auto const &coll = en()->overlayToUnderlayColl();
    // The explicit return type lets the lambda return either an empty optional or a mapping.
    return ZelSharedMem::readOr<OptMapping>(coll, {}, [&]() -> OptMapping {
      if (!coll.has(r)) return {};
      return coll.get(r);
    });
  }
};

// A forwarding status's VLANs (TunnelForwardingLocalDomainStatusSm0, TunnelForwardingRemoteDomainStatusSm2).
template <unsigned S>
class PimTunnelGroupSm::TunnelForwardingStatusSm : public Quorx::InputSmOf<IpTunnelForwardingStatus> {
 public:
  using Child = VlanStatusSm<S>;
  static Vorn::Ptr<TunnelForwardingStatusSm> TunnelForwardingStatusSmIs(Vorn::PtrConst<IpTunnelForwardingStatus> en,
                                                                        PimTunnelGroupSm *root) {
    auto sm = Vorn::make<TunnelForwardingStatusSm>(std::move(en), root);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  // A top-level machine passes the root and no parent, a nested one a parent and no root. Its scan
  // also names the stream it feeds, where nested scans give std::nullopt.
  TunnelForwardingStatusSm(Vorn::PtrConst<IpTunnelForwardingStatus> en, PimTunnelGroupSm *root)
      : Quorx::InputSmOf<IpTunnelForwardingStatus>(root, nullptr, machineName(sourceNames[S].top), std::move(en)),
        children(*this),
        scan(*this, S, root->streamIndex(sourceNames[S].stream),
             {Quorx::orderedView<Bridging::VlanId>([this] { return this->en() ? &this->en()->vlanStatus() : nullptr; }),
              [this](Bridging::VlanId const &v) { handleVlanStatus(v); },
              [this](Bridging::VlanId const &v) -> Quorx::ScanLevel * {
                // Lets the scan go down into the VLAN's own scan; null when the VLAN has no nested
                // machine.
                Child *c = children.get(v);
                return c ? &c->scan : nullptr;
              },
              nullptr, "vlanStatus"}) {
    handleInitialized();
  }
  // A nested machine per VLAN entry: a new entry brings in all its mappings in this event, a
  // removed one withdraws them all.
  void handleVlanStatus(Bridging::VlanId v) {
    // The status is read again, so additions, replacements and removals can all come through here.
    // The lambda captures by reference and may therefore only run during this call.
    if (auto const e = en()->vlanStatus(v))
      children.is(v, e.get(), [&] { return Child::VlanStatusSmIs(e, this, v); });
    else
      children.del(v);
  }

  // Declared before scan, whose callbacks look the children up; it is also destroyed after it.
  Quorx::Children<Bridging::VlanId, Child> children;
  Quorx::CollectionScan<Bridging::VlanId> scan;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == IpTunnelForwardingStatus::attrVlanStatus_ && c.keyIs<Bridging::VlanId>())
      scan.handleKey(c.key<Bridging::VlanId>());
  }
  // These three overrides pass activity, deletion and traversal on to the nested machines. A child
  // left active would go on sending events after its parent had stopped.
  void notificationActiveChanged(bool on) override { children.activeIs(on); }
  void deleteChildren() override { children.delAll(); }
  void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override { children.forEach(fn); }
};

// ---- the flood-group machines (sources 2 and 3) ----

// One VLAN's flood groups (VlanToFloodGroupSm5, VlanToFloodGroupSm7).
template <unsigned S>
class PimTunnelGroupSm::VlanToFloodGroupSm : public Quorx::InputSmOf<VlanToFloodGroup> {
 public:
  static Vorn::Ptr<VlanToFloodGroupSm> VlanToFloodGroupSmIs(Vorn::PtrConst<VlanToFloodGroup> en,
                                                            Quorx::InputSm *parent, Bridging::VlanId key) {
    auto sm = Vorn::make<VlanToFloodGroupSm>(std::move(en), parent, key);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  VlanToFloodGroupSm(Vorn::PtrConst<VlanToFloodGroup> en, Quorx::InputSm *parent, Bridging::VlanId key)
      : Quorx::InputSmOf<VlanToFloodGroup>(nullptr, parent, machineName(sourceNames[S].nested), std::move(en)),
        smKey(key),
        scan(*this, S, std::nullopt,
             {Quorx::orderedView<UnderlayRoute>([this] { return this->en() ? &this->en()->floodGroup() : nullptr; }),
              [this](UnderlayRoute const &u) {
                // Presence is read when the callback runs, so one callback serves additions and
                // removals alike. No old value is needed because the UnderlayRoute is itself the
                // key: a changed route shows up as one key gone and another come.
                machine()->eventToFloodGroupStream(S, smKey, u, this->en()->floodGroupHas(u));
              },
              nullptr, [this](UnderlayRoute const &u) { machine()->eventToFloodGroupStream(S, smKey, u, false); },
              "floodGroup"}) {
    handleInitialized();
  }
  PimTunnelGroupSm *machine() const { return static_cast<PimTunnelGroupSm *>(root()); }
  std::string smKeyText() const override { return smKey.stringValue(); }

  Bridging::VlanId const smKey;
  Quorx::CollectionScan<UnderlayRoute> scan;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    // Handing the key to the scan is enough here. The mapping machine cannot do that for its
    // table, as it needs the previous value from the notification.
    if (attr == VlanToFloodGroup::attrFloodGroup_ && c.keyIs<UnderlayRoute>()) scan.handleKey(c.key<UnderlayRoute>());
  }
};

// A VLAN-group status's VLANs (TunnelLocalDomainStatusSm4, TunnelRemoteDomainStatusSm6).
template <unsigned S>
class PimTunnelGroupSm::TunnelVlanGroupStatusSm : public Quorx::InputSmOf<IpTunnelVlanGroupStatus> {
 public:
  using Child = VlanToFloodGroupSm<S>;
  static Vorn::Ptr<TunnelVlanGroupStatusSm> TunnelVlanGroupStatusSmIs(Vorn::PtrConst<IpTunnelVlanGroupStatus> en,
                                                                      PimTunnelGroupSm *root) {
    auto sm = Vorn::make<TunnelVlanGroupStatusSm>(std::move(en), root);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  // Built like TunnelForwardingStatusSm, with a VLAN's flood groups in place of its mappings.
  TunnelVlanGroupStatusSm(Vorn::PtrConst<IpTunnelVlanGroupStatus> en, PimTunnelGroupSm *root)
      : Quorx::InputSmOf<IpTunnelVlanGroupStatus>(root, nullptr, machineName(sourceNames[S].top), std::move(en)),
        children(*this),
        scan(*this, S, root->streamIndex(sourceNames[S].stream),
             {Quorx::orderedView<Bridging::VlanId>(
                  [this] { return this->en() ? &this->en()->vlanToFloodGroup() : nullptr; }),
              [this](Bridging::VlanId const &v) { handleVlanToFloodGroup(v); },
              [this](Bridging::VlanId const &v) -> Quorx::ScanLevel * {
                Child *c = children.get(v);
                return c ? &c->scan : nullptr;
              },
              nullptr, "vlanToFloodGroup"}) {
    handleInitialized();
  }
  void handleVlanToFloodGroup(Bridging::VlanId v) {
    // When a VLAN goes, its nested machine goes with it, and the withdrawal callback reports its
    // flood groups as absent; otherwise their elements would stay in groupBy_ and keep the groups
    // in use.
    if (auto const e = en()->vlanToFloodGroup(v))
      children.is(v, e.get(), [&] { return Child::VlanToFloodGroupSmIs(e, this, v); });
    else
      children.del(v);
  }

  // As in the forwarding machine, this has to precede scan, whose callbacks use it.
  Quorx::Children<Bridging::VlanId, Child> children;
  Quorx::CollectionScan<Bridging::VlanId> scan;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == IpTunnelVlanGroupStatus::attrVlanToFloodGroup_ && c.keyIs<Bridging::VlanId>())
      scan.handleKey(c.key<Bridging::VlanId>());
  }
  void notificationActiveChanged(bool on) override { children.activeIs(on); }
  void deleteChildren() override { children.delAll(); }
  void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override { children.forEach(fn); }
};

// ---- the root ----

PimTunnelGroupSm::PimTunnelGroupSm(Vorn::PtrConst<IpTunnelVlanGroupStatus> tunnelLocalDomainStatus,
                                   Vorn::PtrConst<IpTunnelForwardingStatus> tunnelForwardingLocalDomainStatus,
                                   Vorn::PtrConst<IpTunnelVlanGroupStatus> tunnelRemoteDomainStatus,
                                   Vorn::PtrConst<IpTunnelForwardingStatus> tunnelForwardingRemoteDomainStatus,
                                   Vorn::Ptr<EncapGroupStatus> groupStatus, Quorx::SmControl const &quorrControl)
    : Quorx::Root({"Fanorel::PimTunnelGroupSm",
                   false,
                   {"floodGroupRemoteDomainStream", "floodGroupLocalDomainStream", "mcastGroupRemoteDomainStream",
                    "mcastGroupLocalDomainStream"}},
                  quorrControl),
      tunnelLocalDomainStatus_(std::move(tunnelLocalDomainStatus)),
      tunnelForwardingLocalDomainStatus_(std::move(tunnelForwardingLocalDomainStatus)),
      tunnelRemoteDomainStatus_(std::move(tunnelRemoteDomainStatus)),
      tunnelForwardingRemoteDomainStatus_(std::move(tunnelForwardingRemoteDomainStatus)),
      groupStatus_(std::move(groupStatus)) {
  // Has to be set before handleInitialized(), because events that reach eventToQuorx_pipeline4()
  // dereference output_. The hooks give the output a view of the groups now in groupStatus_ and
  // the means to write or delete one.
  output_ = outputIs<Output>(
      "groupStatusGroupOutput", Quorx::Feeds::all(),
      Output::Hooks{Quorx::orderedView<UnderlayAddr>([this] { return groupStatus_ ? &groupStatus_->groupColl() : nullptr; }),
                    [this](UnderlayAddr const &g, Domain d) { writeGroup(g, d); },
                    [this](UnderlayAddr const &g) { deleteGroup(g); }});
  // Each slot pairs a getter for an input with a builder for its machine. The lambdas read the
  // members, not the constructor's parameters, which have been moved from.
  inputSlotIs(
      "tunnelRemoteDomainStatusSm6", [this] { return tunnelRemoteDomainStatus_.get(); },
      [this] { return TunnelRemoteDomainStatusSm6::TunnelVlanGroupStatusSmIs(tunnelRemoteDomainStatus_, this); });
  inputSlotIs(
      "tunnelLocalDomainStatusSm4", [this] { return tunnelLocalDomainStatus_.get(); },
      [this] { return TunnelLocalDomainStatusSm4::TunnelVlanGroupStatusSmIs(tunnelLocalDomainStatus_, this); });
  inputSlotIs(
      "tunnelForwardingRemoteDomainStatusSm2", [this] { return tunnelForwardingRemoteDomainStatus_.get(); },
      [this] {
        return TunnelForwardingRemoteDomainStatusSm2::TunnelForwardingStatusSmIs(tunnelForwardingRemoteDomainStatus_,
                                                                                 this);
      });
  inputSlotIs(
      "tunnelForwardingLocalDomainStatusSm0", [this] { return tunnelForwardingLocalDomainStatus_.get(); },
      [this] {
        return TunnelForwardingLocalDomainStatusSm0::TunnelForwardingStatusSmIs(tunnelForwardingLocalDomainStatus_,
                                                                                this);
      });
  // Only now are the output and all four input slots in place.
  handleInitialized();
}

PimTunnelGroupSm::~PimTunnelGroupSm() = default;

Vorn::Ptr<PimTunnelGroupSm> PimTunnelGroupSm::PimTunnelGroupSmIs(
    Vorn::PtrConst<IpTunnelVlanGroupStatus> tunnelLocalDomainStatus,
    Vorn::PtrConst<IpTunnelForwardingStatus> tunnelForwardingLocalDomainStatus,
    Vorn::PtrConst<IpTunnelVlanGroupStatus> tunnelRemoteDomainStatus,
    Vorn::PtrConst<IpTunnelForwardingStatus> tunnelForwardingRemoteDomainStatus, Vorn::Ptr<EncapGroupStatus> groupStatus,
    Quorx::SmControl const &quorrControl) {
  auto sm = Vorn::make<PimTunnelGroupSm>(std::move(tunnelLocalDomainStatus), std::move(tunnelForwardingLocalDomainStatus),
                                         std::move(tunnelRemoteDomainStatus),
                                         std::move(tunnelForwardingRemoteDomainStatus), std::move(groupStatus),
                                         quorrControl);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Covers the five pointers; quorrControl is a reference and needs no null check.
void PimTunnelGroupSm::checkArgs() {
  checkArg(tunnelLocalDomainStatus_ != nullptr, "tunnelLocalDomainStatus");
  checkArg(tunnelForwardingLocalDomainStatus_ != nullptr, "tunnelForwardingLocalDomainStatus");
  checkArg(tunnelRemoteDomainStatus_ != nullptr, "tunnelRemoteDomainStatus");
  checkArg(tunnelForwardingRemoteDomainStatus_ != nullptr, "tunnelForwardingRemoteDomainStatus");
  checkArg(groupStatus_ != nullptr, "groupStatus");
}

// ---- the program ----

void PimTunnelGroupSm::eventToMcastGroupStream(unsigned source, Bridging::VlanId vlanId,
                                               OverlayRoute const &overlayRoute, OptMapping const &oldMapping,
                                               OptMapping const &mapping) {
  // Any source but 0 counts as remote, so only the mapping sources 0 and 1 may come here.
  if (source == 0)
    eventToMcastGroupLocalDomainStream(vlanId, overlayRoute, oldMapping, mapping);
  else
    eventToMcastGroupRemoteDomainStream(vlanId, overlayRoute, oldMapping, mapping);
}

void PimTunnelGroupSm::eventToFloodGroupStream(unsigned source, Bridging::VlanId vlanId,
                                               UnderlayRoute const &underlayRoute, bool present) {
  // Any source but 2 counts as remote, so only the flood-group sources 2 and 3 may come here.
  if (source == 2)
    eventToFloodGroupLocalDomainStream(vlanId, underlayRoute, present);
  else
    eventToFloodGroupRemoteDomainStream(vlanId, underlayRoute, present);
}

namespace {
// The old mapping when it gives another element than the new one: an equal element (same
// underlay source, group and tunnel type) would be added and taken out again, though the new
// mapping still uses it.
PimTunnelGroupSm::OptMapping withdrawn(PimTunnelGroupSm::OptMapping const &oldMapping,
                                       PimTunnelGroupSm::OptMapping const &mapping) {
  // Take an old mapping to (S1,G1). If the new one is identical, or differs only outside source,
  // group and tunnel type, nothing is withdrawn, since the element is the same. If the new one is
  // (S1,G2) or none, the old one is returned and leaves G1's set. Withdrawing an equal element
  // would leave a set of 1 at 1 on insertion and take it to 0 on removal, dropping G1 though it is
  // in use.
  if (!oldMapping.has_value() || oldMapping == mapping) return {};
  if (mapping.has_value()) {
    auto const &o = oldMapping.value().underlayRoute;
    auto const &n = mapping.value().underlayRoute;
    if (o.source == n.source && o.group == n.group && o.tunnelType == n.tunnelType) return {};
  }
  return oldMapping;
}
}  // namespace

void PimTunnelGroupSm::eventToMcastGroupLocalDomainStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                                          OptMapping const &oldMapping, OptMapping const &mapping) {
  // Every stage makes this test itself; while open() is false an event is dropped, not kept for
  // later.
  if (!open()) return;
  QTRACE(7,
         "mcastGroupLocalDomainStream = from( tunnelForwardingLocalDomainStatus.vlanStatus[].overlayToUnderlay[] ): "
         "vlanId={} overlayRoute={} oldMapping={} mapping={}",
         vlanId, overlayRoute, oldMapping, mapping);
  // The insertion comes first so that a group in use does not pass through empty. A change from
  // (S1,G) to (S2,G) takes G's set from 1 to 2 and back to 1; the other order would reach 0 and
  // delete G's output, only to write it again.
  std::array<std::pair<OptMapping, bool>, 2> const elements{
      {{mapping, true}, {withdrawn(oldMapping, mapping), false}}};
  QTRACE(6,
         " foreach( [ ( _newValueOpt2, true ), ( if ( _oldValueOpt1 != _newValueOpt2 ) then _oldValueOpt1 else None, "
         "false ) ] ) flattening {} elements",
         elements.size());
  for (auto const &[value, present] : elements) {
    QTRACE(9, "Flattening element: {}", value);
    // An empty optional yields no event. A new key has no old mapping, so only its insertion
    // passes; a removed key has no new one, so only its withdrawal does.
    if (!Quorx::filter(*this, value.has_value(), "_valueOpt3")) continue;
    eventToLocalUnderlayRouteStream(vlanId, overlayRoute, value.value().underlayRoute, present);
  }
}

void PimTunnelGroupSm::eventToMcastGroupRemoteDomainStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                                           OptMapping const &oldMapping, OptMapping const &mapping) {
  if (!open()) return;
  QTRACE(7,
         "mcastGroupRemoteDomainStream = from( tunnelForwardingRemoteDomainStatus.vlanStatus[].overlayToUnderlay[] ): "
         "vlanId={} overlayRoute={} oldMapping={} mapping={}",
         vlanId, overlayRoute, oldMapping, mapping);
  // Insertion before withdrawal, as in the local domain and for the same reason.
  std::array<std::pair<OptMapping, bool>, 2> const elements{
      {{mapping, true}, {withdrawn(oldMapping, mapping), false}}};
  QTRACE(6,
         " foreach( [ ( _newValueOpt7, true ), ( if ( _oldValueOpt6 != _newValueOpt7 ) then _oldValueOpt6 else None, "
         "false ) ] ) flattening {} elements",
         elements.size());
  for (auto const &[value, present] : elements) {
    QTRACE(9, "Flattening element: {}", value);
    if (!Quorx::filter(*this, value.has_value(), "_valueOpt8")) continue;
    eventToRemoteUnderlayRouteStream(vlanId, overlayRoute, value.value().underlayRoute, present);
  }
}

void PimTunnelGroupSm::eventToFloodGroupLocalDomainStream(Bridging::VlanId vlanId, UnderlayRoute const &underlayRoute,
                                                          bool present) {
  if (!open()) return;
  QTRACE(7,
         "floodGroupLocalDomainStream = from( tunnelLocalDomainStatus.vlanToFloodGroup[].floodGroup[] ): vlanId={} "
         "underlayRoute={} present={}",
         vlanId, underlayRoute, present);
  // Flood groups have no overlay route, so a default-constructed one fills that field of the
  // element. Flooding in a VLAN and a mapped route of the same VLAN with a non-default overlay
  // route thus count as separate users of the group.
  eventToLocalUnderlayRouteStream(vlanId, OverlayRoute(), underlayRoute, present);
}

void PimTunnelGroupSm::eventToFloodGroupRemoteDomainStream(Bridging::VlanId vlanId, UnderlayRoute const &underlayRoute,
                                                           bool present) {
  if (!open()) return;
  QTRACE(7,
         "floodGroupRemoteDomainStream = from( tunnelRemoteDomainStatus.vlanToFloodGroup[].floodGroup[] ): vlanId={} "
         "underlayRoute={} present={}",
         vlanId, underlayRoute, present);
  eventToRemoteUnderlayRouteStream(vlanId, OverlayRoute(), underlayRoute, present);
}

void PimTunnelGroupSm::eventToLocalUnderlayRouteStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                                       UnderlayRoute const &underlayRoute, bool present) {
  if (!open()) return;
  QTRACE(7,
         "localUnderlayRouteStream = merge( mcastGroupLocalDomainStream, floodGroupLocalDomainStream ): overlayVlan={} "
         "overlayGroup={} underlayRoute={} present={}",
         vlanId, overlayRoute, underlayRoute, present);
  // The domain becomes part of the element and selects the set it goes into.
  eventToUnderlayGroupStream(underlayRoute, vlanId, overlayRoute, Domain::local, present);
}

void PimTunnelGroupSm::eventToRemoteUnderlayRouteStream(Bridging::VlanId vlanId, OverlayRoute const &overlayRoute,
                                                        UnderlayRoute const &underlayRoute, bool present) {
  if (!open()) return;
  QTRACE(7,
         "remoteUnderlayRouteStream = merge( mcastGroupRemoteDomainStream, floodGroupRemoteDomainStream ): "
         "overlayVlan={} overlayGroup={} underlayRoute={} present={}",
         vlanId, overlayRoute, underlayRoute, present);
  eventToUnderlayGroupStream(underlayRoute, vlanId, overlayRoute, Domain::remote, present);
}

// Number of local elements of g, 0 for a group without an entry. The lookup uses find(), so asking
// never creates an entry.
std::size_t PimTunnelGroupSm::groupByAttr0(UnderlayAddr const &g) const {
  auto it = groupBy_.find(g);
  return it == groupBy_.end() ? 0 : it->second.local.coll.size();
}

// The same for the remote elements.
std::size_t PimTunnelGroupSm::groupByAttr1(UnderlayAddr const &g) const {
  auto it = groupBy_.find(g);
  return it == groupBy_.end() ? 0 : it->second.remote.coll.size();
}

// Returns the size of the set after the change. groups counts the groups whose set is non-empty,
// so it moves only on the steps from 0 to 1 and from 1 to 0: inserting two elements and erasing
// both raises it once and lowers it once. A duplicate insertion or the erasure of an unknown
// element changes neither.
std::size_t PimTunnelGroupSm::groupByUpdate(GroupByCollection &c, UnderlayAddr const &g, Element const &e,
                                            bool insert, std::size_t &groups) {
  auto &set = c.coll;
  if (insert) {
    QTRACE(6, "Inserting value {} with key {} into groupby collection with key {}", e, g, g);
    bool const wasEmpty = set.empty();
    if (set.insert(e).second && wasEmpty) ++groups;
    return set.size();
  }
  // Also reached for the domain the event is not about. As e carries its domain, the erase finds
  // nothing there and the call just reports the size.
  if (set.empty()) return 0;
  QTRACE(6, "Deleting key {} from groupby collection with key {}", e, g);
  if (set.erase(e) != 0 && set.empty()) --groups;
  return set.size();
}

void PimTunnelGroupSm::eventToUnderlayGroupStream(UnderlayRoute const &underlayRoute, Bridging::VlanId vlanId,
                                                  OverlayRoute const &overlayRoute, Domain domain, bool present) {
  if (!open()) return;
  QTRACE(7,
         "underlayGroupStream = merge( localUnderlayRouteStream, remoteUnderlayRouteStream ): underlayRoute={} "
         "overlayVlan={} overlayGroup={} domain={} present={}",
         underlayRoute, vlanId, overlayRoute, domain, present);
  UnderlayAddr const &g = underlayRoute.group;
  // An element is one user of the group. Two VLANs flooding to the same (S,G) hold two elements,
  // and the group stays in use until both are withdrawn.
  Element const e(underlayRoute.source, underlayRoute.tunnelType, vlanId, overlayRoute, domain);
  // One entry per group in use; an event that inserts creates it, the one that empties both sets
  // removes it.
  auto it = present ? groupBy_.try_emplace(g).first : groupBy_.find(g);
  // Both stay 0 when a withdrawal names a group without an entry. The previous value is then empty
  // as well, so the event ends in eventToQuorx_pipeline4() without touching the output.
  std::size_t l = 0, r = 0;
  if (it != groupBy_.end()) {
    GroupByEntry &entry = it->second;
    // An event of one domain changes only that domain's set; the group is re-evaluated either way.
    l = groupByUpdate(entry.local, g, e, present && domain == Domain::local, localGroups_);
    r = groupByUpdate(entry.remote, g, e, present && domain == Domain::remote, remoteGroups_);
    // Kept for eventToQuorx_pipeline4(), which runs later in this same call. It has to be saved
    // before entry.value is overwritten and before the entry may be erased.
    previousValue_ = entry.value;
    // With 2 local elements and 1 remote the value is local; when the last local one goes it turns
    // to remote, and when the remote one goes too it is empty.
    entry.value = l > 0 ? Zel::Optional<Domain>(Domain::local) : r > 0 ? Zel::Optional<Domain>(Domain::remote)
                                                                        : Zel::Optional<Domain>();
    // entry dangles after this erase, so the code below uses only the copies in l, r and
    // previousValue_.
    if (l == 0 && r == 0) groupBy_.erase(it);
  } else {
    previousValue_ = {};
  }
  if (l > 0 && r > 0)
    eventToQuorx_pipeline0(underlayRoute);
  else if (l > 0)
    eventToQuorx_pipeline1(underlayRoute);
  else if (r > 0)
    eventToQuorx_pipeline2(underlayRoute);
  else
    eventToQuorx_pipeline3(underlayRoute);
}

void PimTunnelGroupSm::eventToQuorx_pipeline0(UnderlayRoute const &underlayRoute) {
  QTRACE(7, "Line 91: merge( underlayGroupStream ): underlayRoute={}", underlayRoute);
  // Traced on each event that leaves both sets of the group non-empty, whether or not its value
  // changes.
  QTRACE(0, "Conflict - both evpn domains have the same underlay group {}", underlayRoute.group);
  eventToQuorx_pipeline4(Domain::local, underlayRoute);
}

void PimTunnelGroupSm::eventToQuorx_pipeline1(UnderlayRoute const &underlayRoute) {
  QTRACE(7, "Line 95: merge( underlayGroupStream ): underlayRoute={}", underlayRoute);
  eventToQuorx_pipeline4(Domain::local, underlayRoute);
}

void PimTunnelGroupSm::eventToQuorx_pipeline2(UnderlayRoute const &underlayRoute) {
  QTRACE(7, "Line 97: merge( underlayGroupStream ): underlayRoute={}", underlayRoute);
  eventToQuorx_pipeline4(Domain::remote, underlayRoute);
}

// Neither domain uses the group; the empty value asks for its deletion.
void PimTunnelGroupSm::eventToQuorx_pipeline3(UnderlayRoute const &underlayRoute) {
  QTRACE(7, "Line 97: merge( underlayGroupStream ): underlayRoute={}", underlayRoute);
  eventToQuorx_pipeline4({}, underlayRoute);
}

// Compares with previousValue_, which must hold the group's value from before this event. When a
// group with remote users gains its first local one, remote differs from local and the output is
// overwritten; a second local one finds local on both sides and returns early.
void PimTunnelGroupSm::eventToQuorx_pipeline4(Zel::Optional<Domain> const &domainVal,
                                              UnderlayRoute const &underlayRoute) {
  QTRACE(7, "Line 91: merge( quorx_pipeline0, quorx_pipeline1, quorx_pipeline2, quorx_pipeline3 ): domainVal={} "
            "underlayRoute={}",
         domainVal, underlayRoute);
  UnderlayAddr const &g = underlayRoute.group;
  // The group keeps its value: the output (and, while reconciling, the seen map) has it already.
  if (domainVal == std::exchange(previousValue_, domainVal)) return;
  // The output can hold back a write or a deletion, so a changed value does not by itself mean
  // that groupStatus_ is touched now.
  auto const gate = output_->gate(g, domainVal);
  if (domainVal.has_value()) {
    if (gate.write) writeGroup(g, domainVal.value());
  } else if (gate.del) {
    deleteGroup(g);
  }
}

// Also the output's write hook, so it has to rely on its arguments alone: previousValue_ and
// groupBy_ need not describe g here.
void PimTunnelGroupSm::writeGroup(UnderlayAddr const &g, Domain d) {
  QTRACE(7, "into( groupStatus.group[ underlayRoute.group ] ): inserting k1={}, value={}", g, d);
  groupStatus_->groupIs(g, d);
}

// Also the output's delete hook. It must not expect an entry in groupBy_ for g: on the way through
// the pipeline that entry has already been erased.
void PimTunnelGroupSm::deleteGroup(UnderlayAddr const &g) {
  QTRACE(7, "into( groupStatus.group[ underlayRoute.group ] ): deleting k1={}", g);
  groupStatus_->groupDel(g);
}

}  // namespace Fanorel
