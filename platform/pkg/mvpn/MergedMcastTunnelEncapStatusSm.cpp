/*
 * Drives the merge with two layers of reactors: one per input watches its VRFs come and go, and
 * one per input and VRF watches that VRF's entries. A VRF change renews the entry reactor and
 * merges the whole VRF again, while an entry change merges just its own key. Nothing is applied as
 * a delta: each merge reads the key afresh from the inputs in order, so a change in a lower-ranked
 * input cannot override a higher one. Reactors hold a raw pointer back to the machine, which it
 * clears before letting them go.
 */
#include "pkg/mvpn/MergedMcastTunnelEncapStatusSm.h"

#include <set>
#include <vector>

namespace Routing::Multicast {

// One input status: its VRF statuses come and go.
class MergedMcastTunnelEncapStatusSm::StatusReactor : public Zel::NotifieeConst {
 public:
  StatusReactor(MvpnTunnelEncapStatus const *s, MergedMcastTunnelEncapStatusSm *owner, std::size_t input)
      : Zel::NotifieeConst(s), owner_(owner), input_(input) {}
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (!owner_ || a != MvpnTunnelEncapStatus::attrVrfStatus_ || !c.keyIs<L3::VrfId>()) return;
    // The input no longer holds a removed or replaced status, so the previous value is passed on
    // to supply the keys it had.
    auto const *old = c.previous<Vorn::Ptr<MvpnVrfTunnelEncapStatus>>();
    owner_->handleVrf(input_, c.key<L3::VrfId>(), old ? Vorn::PtrConst<MvpnVrfTunnelEncapStatus>(*old) : nullptr);
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  MergedMcastTunnelEncapStatusSm *owner_;
  std::size_t input_;
};

// One VRF status of one input: its routes come, change and go.
class MergedMcastTunnelEncapStatusSm::VrfReactor : public Zel::NotifieeConst {
 public:
  VrfReactor(MvpnVrfTunnelEncapStatus const *s, MergedMcastTunnelEncapStatusSm *owner, L3::VrfId vrf)
      : Zel::NotifieeConst(s), owner_(owner), vrf_(vrf) {}
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (!owner_) return;
    if (a == MvpnVrfTunnelEncapStatus::attrEncapTunnel_ && c.keyIs<MvpnRouteKey>())
      owner_->mergeRoute(vrf_, c.key<MvpnRouteKey>());
    else if (a == MvpnVrfTunnelEncapStatus::attrEncapIntfTunnel_ && c.keyIs<MvpnRouteIntfKey>())
      owner_->mergeIntf(vrf_, c.key<MvpnRouteIntfKey>());
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  MergedMcastTunnelEncapStatusSm *owner_;
  L3::VrfId vrf_;
};

MergedMcastTunnelEncapStatusSm::MergedMcastTunnelEncapStatusSm(In in1, In in2, In in3,
                                                               Vorn::Ptr<MvpnTunnelEncapStatus> out,
                                                               Quorx::SmControl const &control)
    : in_{std::move(in1), std::move(in2), std::move(in3)}, out_(std::move(out)), control_(control) {
  for (std::size_t i = 0; i < in_.size(); ++i)
    if (in_[i]) statusReactors_[i] = Vorn::make<StatusReactor>(in_[i].get(), this, i);
}

MergedMcastTunnelEncapStatusSm::~MergedMcastTunnelEncapStatusSm() {
  // Notifications stop first, then the back pointers are cleared, so a reactor that outlives the
  // machine cannot reach it.
  hasNotificationActiveIs(false);
  for (auto &r : statusReactors_)
    if (r) r->ownerDel();
  for (auto &m : vrfReactors_)
    for (auto &[vrf, r] : m) r->ownerDel();
}

Vorn::Ptr<MergedMcastTunnelEncapStatusSm> MergedMcastTunnelEncapStatusSm::MergedMcastTunnelEncapStatusSmIs(
    In in1, In in2, In in3, Vorn::Ptr<MvpnTunnelEncapStatus> out, Quorx::SmControl const &control) {
  auto sm = Vorn::make<MergedMcastTunnelEncapStatusSm>(std::move(in1), std::move(in2), std::move(in3), std::move(out),
                                                       control);
  // The constructor leaves the machine idle; this call starts the reactors and runs the first
  // merge.
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MergedMcastTunnelEncapStatusSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  // Set before mergeAll runs, because handleVrf starts new VRF reactors with this value.
  active_ = on;
  for (auto &r : statusReactors_)
    if (r) r->notificationActiveIs(on);
  for (auto &m : vrfReactors_)
    for (auto &[vrf, r] : m) r->notificationActiveIs(on);
  if (on) mergeAll();
}

void MergedMcastTunnelEncapStatusSm::mergeAll() {
  if (!out_) return;
  std::set<L3::VrfId> vrfs;
  for (auto const &in : in_)
    if (in)
      for (auto const &[vrf, s] : in->vrfStatus()) vrfs.insert(vrf);
  // VRFs found just in the output are visited too, so entries left over from a VRF that every
  // input has dropped are removed.
  for (auto const &[vrf, s] : out_->vrfStatus()) vrfs.insert(vrf);
  // handleVrf renews the reactor of a single input, hence one call per input; the repeated merges
  // of the VRF give the same result.
  for (auto const vrf : vrfs)
    for (std::size_t i = 0; i < in_.size(); ++i) handleVrf(i, vrf, nullptr);
}

void MergedMcastTunnelEncapStatusSm::handleVrf(std::size_t input, L3::VrfId vrf,
                                               Vorn::PtrConst<MvpnVrfTunnelEncapStatus> const &old) {
  auto &reactors = vrfReactors_[input];
  auto const now = in_[input] ? Vorn::PtrConst<MvpnVrfTunnelEncapStatus>(in_[input]->vrfStatus(vrf)) : nullptr;
  auto it = reactors.find(vrf);
  Vorn::PtrConst<MvpnVrfTunnelEncapStatus> followed = old;
  // Compared by object, not by id: an input may put a new status under the same VRF id, and the
  // reactor would go on following the old one.
  if (it != reactors.end() && it->second->notifier() != now.get()) {
    // mergeAll passes no old status, so the one the reactor followed stands in; it must be read
    // before the erase below invalidates the iterator.
    if (!followed) followed = static_cast<MvpnVrfTunnelEncapStatus const *>(it->second->notifier());
    it->second->ownerDel();
    it->second->notificationActiveIs(false);
    reactors.erase(it);
    it = reactors.end();
  }
  if (now && it == reactors.end()) {
    auto r = Vorn::make<VrfReactor>(now.get(), this, vrf);
    r->notificationActiveIs(active_);
    reactors.emplace(vrf, r);
  }
  mergeVrf(vrf, followed);
}

// Every key of the VRF in any input, in the output, or in the status that just left an input.
void MergedMcastTunnelEncapStatusSm::mergeVrf(L3::VrfId vrf, Vorn::PtrConst<MvpnVrfTunnelEncapStatus> const &old) {
  if (!out_) return;
  // Keys are gathered first because merging changes the output's maps, which must not happen while
  // they are iterated; the sets also merge a key held by several inputs just once.
  std::set<MvpnRouteKey> routes;
  std::set<MvpnRouteIntfKey> intfs;
  auto collect = [&](MvpnVrfTunnelEncapStatus const *s) {
    if (!s) return;
    for (auto const &[k, v] : s->encapTunnel()) routes.insert(k);
    for (auto const &[k, v] : s->encapIntfTunnel()) intfs.insert(k);
  };
  for (auto const &in : in_)
    if (in) collect(in->vrfStatus(vrf).get());
  collect(out_->vrfStatus(vrf).get());
  collect(old.get());
  bool any = false;
  for (auto const &in : in_) any = any || (in && in->vrfStatusHas(vrf));
  // Creates the VRF even when it has no keys, so an empty VRF held by an input still shows in the
  // output.
  if (any) out_->vrfStatusIs(vrf);
  for (auto const &k : routes) mergeRoute(vrf, k);
  for (auto const &k : intfs) mergeIntf(vrf, k);
  // Comes last, since the merges above may have deleted the VRF's remaining keys.
  dropEmptyVrf(vrf);
}

void MergedMcastTunnelEncapStatusSm::mergeRoute(L3::VrfId vrf, MvpnRouteKey const &k) {
  if (!out_) return;
  // The first holder wins: if inputs 2 and 3 hold the key, input 2's value is written; once input
  // 2 drops it, the next merge writes input 3's, and once that is gone too, the loop falls through
  // to the delete.
  for (auto const &in : in_) {
    auto const s = in ? in->vrfStatus(vrf) : nullptr;
    if (auto const *v = s ? s->lookupEncapTunnel(k) : nullptr) {
      out_->vrfStatusIs(vrf)->encapTunnelIs(k, *v);
      return;
    }
  }
  // Looks the VRF up without creating it, so deleting a key never adds a VRF to the output.
  if (auto const s = out_->vrfStatus(vrf)) s->encapTunnelDel(k);
}

void MergedMcastTunnelEncapStatusSm::mergeIntf(L3::VrfId vrf, MvpnRouteIntfKey const &k) {
  if (!out_) return;
  // Same precedence as for routes, but decided per route and interface: two interfaces of one
  // route may take their tunnels from different inputs.
  for (auto const &in : in_) {
    auto const s = in ? in->vrfStatus(vrf) : nullptr;
    if (auto const *v = s ? s->lookupEncapIntfTunnel(k) : nullptr) {
      out_->vrfStatusIs(vrf)->encapIntfTunnelIs(k, *v);
      return;
    }
  }
  if (auto const s = out_->vrfStatus(vrf)) s->encapIntfTunnelDel(k);
}

void MergedMcastTunnelEncapStatusSm::dropEmptyVrf(L3::VrfId vrf) {
  // Needs a non-null output, which mergeVrf has checked. An input that holds the VRF keeps it,
  // even with no entries.
  for (auto const &in : in_)
    if (in && in->vrfStatusHas(vrf)) return;
  auto const s = out_->vrfStatus(vrf);
  if (s && s->encapTunnel().empty() && s->encapIntfTunnel().empty()) out_->vrfStatusDel(vrf);
}

}  // namespace Routing::Multicast
