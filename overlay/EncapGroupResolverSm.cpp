/*
 * Turns a changed group key of either input set into a write or a delete in the merged set. A
 * notification enters OverlayUseSm::onInput, passes through its scan to handleGroup, and goes on
 * through that family's stream into eventToQuorx_pipeline0. No domain travels along this path: the
 * merge looks the key up again in both inputs, so the order in which the two streams deliver a key
 * does not affect the final value.
 */
#include "overlay/EncapGroupResolverSm.h"

#include <utility>

#include "quorx/CollectionScan.h"
#include "quorx/View.h"

namespace Fanorel {

// Fanorel::QuorrCode::EncapGroupResolverSm::Ipv4OverlayUseSm0 (S = 0) and ::Ipv6OverlayUseSm1 (S = 1):
// one scan over the family's groups, each key handed to the family's stream.
template <unsigned S>
class EncapGroupResolverSm::OverlayUseSm : public Quorx::InputSmOf<EncapGroupStatus> {
 public:
  static Vorn::Ptr<OverlayUseSm> OverlayUseSmIs(Vorn::PtrConst<EncapGroupStatus> en, EncapGroupResolverSm *root) {
    auto sm = Vorn::make<OverlayUseSm>(std::move(en), root);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  // S selects the trace name, the scan number and the stream together, and the stream names must
  // match the list given to Quorx::Root below. The view asks en() at each call and yields null
  // when there is no input object.
  OverlayUseSm(Vorn::PtrConst<EncapGroupStatus> en, EncapGroupResolverSm *root)
      : InputSmOf(root, nullptr,
                  S == 0 ? "Fanorel::QuorrCode::EncapGroupResolverSm::Ipv4OverlayUseSm0"
                         : "Fanorel::QuorrCode::EncapGroupResolverSm::Ipv6OverlayUseSm1",
                  std::move(en)),
        scan(*this, S, root->streamIndex(S == 0 ? "quorx_stream0" : "quorx_stream1"),
             {Quorx::orderedView<UnderlayAddr>([this] { return this->en() ? &this->en()->groupColl() : nullptr; }),
              [this](UnderlayAddr const &g) { handleGroup(g); }, nullptr,
              [this](UnderlayAddr const &g) { handleGroup(g); }, "group"}) {
    handleInitialized();
  }
  EncapGroupResolverSm *machine() const { return static_cast<EncapGroupResolverSm *>(root()); }
  Quorx::CollectionScan<UnderlayAddr> scan;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == EncapGroupStatus::attrGroup_) scan.handleKey(c.key<UnderlayAddr>());
  }

 private:
  // The merge reads both sets afresh, so a present, changed or removed group all pass only the key.
  void handleGroup(UnderlayAddr const &g) {
    if constexpr (S == 0)
      machine()->eventToQuorx_stream0(g);
    else
      machine()->eventToQuorx_stream1(g);
  }
};

EncapGroupResolverSm::EncapGroupResolverSm(Vorn::PtrConst<EncapGroupStatus> ipv4OverlayUse,
                                           Vorn::PtrConst<EncapGroupStatus> ipv6OverlayUse,
                                           Vorn::Ptr<EncapGroupStatus> encap, Quorx::SmControl const &control)
    : Quorx::Root({"Fanorel::EncapGroupResolverSm", false, {"quorx_stream0", "quorx_stream1"}}, control),
      ipv4OverlayUse_(std::move(ipv4OverlayUse)),
      ipv6OverlayUse_(std::move(ipv6OverlayUse)),
      encap_(std::move(encap)) {
  // The hooks let the output walk the merged set and delete a key from it; markSeen in the merge
  // tells it which keys were visited.
  output_ = outputIs<Output>(
      "encapGroupOutput", Quorx::Feeds::all(),
      Output::Hooks{Quorx::orderedView<UnderlayAddr>([this] { return encap_ ? &encap_->groupColl() : nullptr; }),
                    [this](UnderlayAddr const &g) { encap_->groupDel(g); }});
  // The IPv6 machine first: at the end of the first pass IPv6 is scanned again before IPv4.
  inputSlotIs(
      "ipv6OverlayUseSm1", [this] { return ipv6OverlayUse_.get(); },
      [this] { return OverlayUseSm<1>::OverlayUseSmIs(ipv6OverlayUse_, this); });
  inputSlotIs(
      "ipv4OverlayUseSm0", [this] { return ipv4OverlayUse_.get(); },
      [this] { return OverlayUseSm<0>::OverlayUseSmIs(ipv4OverlayUse_, this); });
  handleInitialized();
}

EncapGroupResolverSm::~EncapGroupResolverSm() = default;

Vorn::Ptr<EncapGroupResolverSm> EncapGroupResolverSm::EncapGroupResolverSmIs(
    Vorn::PtrConst<EncapGroupStatus> ipv4OverlayUse, Vorn::PtrConst<EncapGroupStatus> ipv6OverlayUse,
    Vorn::Ptr<EncapGroupStatus> encap, Quorx::SmControl const &control) {
  auto sm = Vorn::make<EncapGroupResolverSm>(std::move(ipv4OverlayUse), std::move(ipv6OverlayUse), std::move(encap),
                                             control);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void EncapGroupResolverSm::checkArgs() {
  // The merge dereferences all three pointers without testing them, so each must be non-null.
  checkArg(ipv4OverlayUse_ != nullptr, "ipv4OverlayUse");
  checkArg(ipv6OverlayUse_ != nullptr, "ipv6OverlayUse");
  checkArg(encap_ != nullptr, "encap");
}

void EncapGroupResolverSm::eventToQuorx_stream0(UnderlayAddr const &g) {
  // A key that arrives while the machine is not open is dropped here, before it can touch the
  // merged set or the seen marks.
  if (!open()) return;
  QTRACE(7, "Line 19: from( ipv4OverlayUse.group[] ): key={}", g);
  eventToQuorx_pipeline0(g);
}

void EncapGroupResolverSm::eventToQuorx_stream1(UnderlayAddr const &g) {
  if (!open()) return;
  QTRACE(7, "Line 19: from( ipv6OverlayUse.group[] ): key={}", g);
  eventToQuorx_pipeline0(g);
}

void EncapGroupResolverSm::eventToQuorx_pipeline0(UnderlayAddr const &g) {
  QTRACE(7, "Line 19: merge( quorx_stream0, quorx_stream1 ): key={}", g);
  // The key is marked before the branch because both outcomes settle it, either by writing a
  // domain or by deleting the group.
  output_->markSeen(g);
  if (ipv4OverlayUse_->groupHas(g) || ipv6OverlayUse_->groupHas(g)) {
    // Example: IPv4 maps g to domain A and IPv6 maps it to B, so A is written. When IPv4 drops g,
    // its event comes here again, finds g in the IPv6 set alone and writes B. The test above
    // guarantees that the IPv6 set holds g whenever it is the one read.
    Domain const d = ipv4OverlayUse_->groupHas(g) ? ipv4OverlayUse_->group(g) : ipv6OverlayUse_->group(g);
    QTRACE(7, "Line 19: into( encap.group[ key ] ): inserting k1={}, value={}", g, d);
    encap_->groupIs(g, d);
  } else {
    QTRACE(7, "Line 19: into( encap.group[ key ] ): deleting k1={}", g);
    encap_->groupDel(g);
  }
}

}  // namespace Fanorel
