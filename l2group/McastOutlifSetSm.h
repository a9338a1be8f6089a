#pragma once
// Fanorel::McastOutlifSetSm: publishes in the shared-memory table McastOutlifSetStatus, per out-LIF,
// the 16-bit group indexes of the kind-21 groups whose output set uses it. Its source is the group
// status the asynchronous programmer writes into its L2 status: each time a group's response
// counter moves, the out-LIFs of the group's output set are published and the ones that left the
// set withdrawn. A record per group key keeps what was last published, so exactly that is
// withdrawn.
//
// The table outlives the process. At construction the machine reconciles it with the requests the
// clients still hold in their "ClientConfig" entities: stale indexes go, and the records of the
// others are rebuilt from the table, so an unchanged first answer changes nothing.
//
//   auto sm = McastOutlifSetSm::McastOutlifSetSmIs(l2Status, configDir, table);
//   ... sm = nullptr;                 // withdraws everything it published (unless testKill)
//
// Only indexes that fit 16 bits are published (a larger index is dropped, counted, traced), and
// only output-set members that are out-LIFs. A damaged table reports to its corruption handler;
// the entry then counts as empty.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pkg/mcastgroup/GroupKey.h"
#include "pkg/mcastgroup/McastOutlifSetStatus.h"
#include "programmer/async/L2Status.h"
#include "zel/Entity.h"
#include "zel/NestedColl.h"
#include "zel/Notifier.h"

namespace Fanorel {

using OutLif = std::uint32_t;

// The group key kind whose groups are published.
inline constexpr std::uint16_t outlifGroupKeyKind = 21;

// The out-LIFs last published for one group key, ascending.
class OutlifSetByGroupKey : public Vorn::Node {
 public:
  explicit OutlifSetByGroupKey(Multicast::Group::GroupKey const &key) : key_(key) {}
  Multicast::Group::GroupKey const &key() const noexcept { return key_; }
  std::vector<OutLif> const &outlif() const noexcept { return outlif_; }
  bool outlifHas(OutLif o) const;
  void outlifIs(OutLif o);
  // Replaces the out-LIFs by these (in any order, repeats allowed).
  void outlifIs(std::vector<OutLif> outlifs);
  void outlifDel(OutLif o);
  void outlifDelAll() noexcept { outlif_.clear(); }

 private:
  Multicast::Group::GroupKey const key_;
  std::vector<OutLif> outlif_;
};

class McastOutlifSetSm final : public Vorn::Node {
 public:
  using GroupKey = Multicast::Group::GroupKey;
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

  // Follows one group status; its response counter drives the publication.
  class NestedSm_McastGroupStatus final : public Zel::NotifieeConst {
   public:
    NestedSm_McastGroupStatus(McastOutlifSetSm *owner, McastGroupStatus const *status)
        : Zel::NotifieeConst(status), owner_(owner) {}
    McastGroupStatus const *status() const noexcept { return static_cast<McastGroupStatus const *>(notifier()); }
    GroupKey groupKey() const { return status() ? status()->key().mcastGroup() : GroupKey(); }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    void handleResponseId();

   protected:
    void postRepoint() override;
    void handleZombieChange(bool zombie) override;

   private:
    void onDelete();
    McastOutlifSetSm *owner_;
  };
  using McastGroupStatuses = Zel::NestedColl<RouteKey, NestedSm_McastGroupStatus,
                                             Zel::HashMap<RouteKey, Vorn::Ptr<NestedSm_McastGroupStatus>>>;

  McastOutlifSetSm(Vorn::PtrConst<L2Status> l2Status, Vorn::PtrConst<Zel::Dir> configDir,
                   Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus);
  ~McastOutlifSetSm() override;
  // Builds the machine and turns its notifications on.
  static Vorn::Ptr<McastOutlifSetSm> McastOutlifSetSmIs(
      Vorn::PtrConst<L2Status> l2Status, Vorn::PtrConst<Zel::Dir> configDir,
      Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus);

  Vorn::PtrConst<L2Status> const &l2Status() const noexcept { return l2Status_; }
  Vorn::PtrConst<Zel::Dir> const &configDir() const noexcept { return configDir_; }
  Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> const &mcastOutlifSetStatus() const noexcept {
    return mcastOutlifSetStatus_;
  }
  bool testKill() const noexcept { return testKill_; }
  void testKillIs(bool v) noexcept { testKill_ = v; }
  // Keys dropped (index above 16 bits) and table reads refused as damaged.
  std::uint64_t droppedCount() const noexcept { return droppedCount_; }

  // Records.
  OutlifSetByGroupKey *outlifSetByGroupKey(GroupKey const &gk) const;
  std::size_t outlifSetByGroupKeyCount() const noexcept { return records_.size(); }
  OutlifSetByGroupKey *outlifSetByGroupKeyIs(GroupKey const &gk);
  void outlifSetByGroupKeyDel(GroupKey const &gk);
  void outlifSetByGroupKeyDelAll() { records_.clear(); }

  // Group-status reactors.
  McastGroupStatuses::Reactors const &mcastGroupStatus() const noexcept { return mcastGroupStatus_.reactors(); }
  NestedSm_McastGroupStatus *mcastGroupStatus(RouteKey const &k) const { return mcastGroupStatus_.find(k); }
  // Null throws Zel::NullArgumentException.
  NestedSm_McastGroupStatus *mcastGroupStatusIs(Vorn::PtrConst<McastGroupStatus> const &status);
  Vorn::PtrConst<McastGroupStatus> mcastGroupStatusDel(RouteKey const &k);
  void mcastGroupStatusDelAll() { mcastGroupStatus_.delAll(); }
  // Takes up every group status of the L2 status: those that came while the machine's
  // notifications were off (its owner's construction) have no reactor yet.
  void handleL2Status();

  void addToMcastOutlifSetStatus(OutLif outlif, GroupKey const &gk);
  void removeFromMcastOutlifSetStatus(OutLif outlif, GroupKey const &gk);
  // Reconciles the table with the clients' requests and rebuilds the records; construction runs it.
  void handleInitialized();

  void hasNotificationActiveIs(bool active);
  bool notificationActive() const noexcept { return active_; }
  // Set on the machine a successor on the same table replaces: its teardown leaves the keys the
  // successor has records of.
  void successorIs(McastOutlifSetSm const *successor);

 private:
  class L2StatusReactor;
  void handleL2StatusEntry(RouteKey const &k);
  void handleAnswer(McastGroupStatus const &s);
  void withdraw(GroupKey const &gk);
  // The out-LIF's entry (created when `create`); false when the table reports it damaged.
  bool readEntry(OutLif outlif, Vorn::Ptr<Pelgar::Multicast::GroupKeySet> *entry, bool create);
  void drop() { ++droppedCount_; }

  Vorn::PtrConst<L2Status> const l2Status_;
  Vorn::PtrConst<Zel::Dir> const configDir_;
  Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> const mcastOutlifSetStatus_;
  bool testKill_ = false;
  bool active_ = false;
  bool tearingDown_ = false;
  std::uint64_t droppedCount_ = 0;
  std::unordered_map<std::uint64_t, Vorn::Ptr<OutlifSetByGroupKey>> records_;
  Vorn::Ptr<L2StatusReactor> l2StatusReactor_;
  McastGroupStatuses mcastGroupStatus_{{.zombie = [this] { return tearingDown_; }, .active = [this] { return active_; }}};
  // The keys a successor on the same table has records of, left alone by the teardown.
  std::unordered_set<std::uint64_t> successorKeys_;
};

inline Vorn::Ptr<McastOutlifSetSm> mcastOutlifSetSmFactory(
    Vorn::PtrConst<L2Status> l2Status, Vorn::PtrConst<Zel::Dir> configDir,
    Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus) {
  return McastOutlifSetSm::McastOutlifSetSmIs(std::move(l2Status), std::move(configDir),
                                              std::move(mcastOutlifSetStatus));
}

}  // namespace Fanorel
