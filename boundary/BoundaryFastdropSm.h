#pragma once
// Fanorel::BoundaryFastdrop::BoundaryFastdropSm: boundary enforcement in software for one VRF, on
// hardware without TCAM boundaries. It keeps a deny-prefix trie per interface with a boundary in
// the VRF's boundary fastdrop status, records every kernel no-cache upcall whose group falls in a
// deny prefix of its arrival interface, and, when a prefix or a whole boundary goes, removes the
// flows recorded for it in time slices of 0.05 s.
//
//   auto sm = boundaryFastdropSmFactory(vrf, mrtPamFactory(ipv4, ns), coll->vrfStatusIs(vrf),
//                                       mfibStatus, vifStatus, routingHwStatus, mode, root);
//   sm->fastdropLimitIs(config->fastdropLimit());   // the root does this
//
// Never open: a deny prefix is in the trie for as long as its interface lists it, whatever way the
// boundary status arrived (a prefix at a time, or an interface's boundary published whole, again
// or anew); a machine built over records kept by an earlier one knows which prefix each recorded
// group matched, and marks the records whose boundary went meanwhile; the deletion review removes
// only what was marked (a whole-interface mark takes the groups recorded at that moment), and
// keeps an interface's entry that still holds groups.
//
// Kernel upcalls are outside input: a message shorter than 20 bytes is dropped, counted and traced;
// a message of another type is traced and skipped; nothing a message holds throws out of rxPkt().
// A VRF records at most its effective fastdrop limit of flows (the MFIB configuration's limit, at
// most 65535): beyond it a new flow's upcall is dropped and counted, and
// "MROUTE_FASTDROP_LIMIT_EXCEEDED" is raised once per crossing.
//
// One intake run reads for at most loopQuantum (0.5 s); messages left then are read by a run on
// the next loop turn. One deletion slice lasts at most 0.05 s plus one removal.

#include <cstdint>
#include <string>

#include "boundary/MrtPam.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/KernelMfibStatus.h"
#include "pkg/routing/MfibStatus.h"
#include "pkg/routing/RoutingHwStatus.h"
#include "state/config/FastdropLimit.h"
#include "state/local/BoundaryFastdropStatus.h"
#include "tumo/Clock.h"
#include "tumo/ReviewTimer.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel::BoundaryFastdrop {

class BoundaryFastdropRootSm;

class BoundaryFastdropSm : public Vorn::Node {
 public:
  using MfibStatus = Routing::Multicast::Fib::Status;

  static constexpr double defaultLoopQuantum = 0.5;
  static constexpr std::uint32_t pktMgrBuffSize = 8124;
  static constexpr std::uint32_t maxRxPktDataSize = 8124;
  static constexpr std::uint32_t pamOptions = 2;
  static constexpr double fillInterval = 0.5;
  static constexpr std::uint32_t maxCredits = 4;
  static constexpr double minDelay = 0.01;
  static constexpr double maxDelay = 0.2;
  static constexpr double defaultBoundaryDelReviewQuantum = 0.05;

  // The marks of one interface: groups to remove, and whether its whole boundary went (its entry is
  // then removed once empty, while it has no trie).
  class DelIntf : public Vorn::Node {
   public:
    using Groups = Zel::OrderedMap<Nivo::IpGenAddr, bool>;
    explicit DelIntf(Nivo::IntfId intf) : intfId_(intf) {}
    Nivo::IntfId intfId() const noexcept { return intfId_; }
    Groups const &group() const noexcept { return group_; }
    bool group(Nivo::IpGenAddr const &g) const {
      auto const *v = group_.find(g);
      return v && *v;
    }
    void groupIs(Nivo::IpGenAddr const &g, bool v) { group_.put(g, v); }
    bool groupDel(Nivo::IpGenAddr const &g) { return group_.erase(g); }
    void groupDelAll() { group_.clear(); }
    bool allGroupsDel() const noexcept { return allGroupsDel_; }
    void allGroupsDelIs(bool v) noexcept { allGroupsDel_ = v; }

   private:
    Nivo::IntfId const intfId_;
    Groups group_;
    bool allGroupsDel_ = false;
  };

  class DelSet : public Vorn::Node {
   public:
    using Intfs = Zel::OrderedMap<Nivo::IntfId, Vorn::Ptr<DelIntf>>;
    Intfs const &intf() const noexcept { return intf_; }
    Vorn::Ptr<DelIntf> intf(Nivo::IntfId i) const {
      auto const *d = intf_.find(i);
      return d ? *d : nullptr;
    }
    bool empty() const noexcept { return intf_.empty(); }
    // The present marks of the interface, or new empty ones.
    Vorn::Ptr<DelIntf> intfIs(Nivo::IntfId i) {
      if (auto const *d = intf_.find(i)) return *d;
      auto d = Vorn::make<DelIntf>(i);
      intf_.put(i, d);
      return d;
    }
    bool intfDel(Nivo::IntfId i) { return intf_.erase(i); }
    void intfDelAll() { intf_.clear(); }

   private:
    Intfs intf_;
  };

  // What the intake dropped, by reason.
  struct Drops {
    std::uint64_t tooShort = 0;      // shorter than the kernel's 20-byte upcall
    std::uint64_t limitReached = 0;  // a new flow beyond the VRF's fastdrop limit
    std::uint64_t failed = 0;        // recording it threw (a subscriber of the status, memory)
  };

  BoundaryFastdropSm(L3::VrfName vrfName, Vorn::Ptr<MrtPam> mrtPam, Vorn::Ptr<Status> status,
                     Vorn::PtrConst<MfibStatus> mfibStatus, Vorn::PtrConst<Routing::KernelMfib::Status> vifStatus,
                     Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode,
                     BoundaryFastdropRootSm *root);
  ~BoundaryFastdropSm() override;
  BoundaryFastdropSm(BoundaryFastdropSm const &) = delete;
  BoundaryFastdropSm &operator=(BoundaryFastdropSm const &) = delete;
  // Builds the machine (initialised at once) and switches it on.
  static Vorn::Ptr<BoundaryFastdropSm> BoundaryFastdropSmIs(
      L3::VrfName const &vrfName, Vorn::Ptr<MrtPam> mrtPam, Vorn::Ptr<Status> status,
      Vorn::PtrConst<MfibStatus> mfibStatus, Vorn::PtrConst<Routing::KernelMfib::Status> vifStatus,
      Vorn::PtrConst<Routing::Hardware::Status> routingHwStatus, BoundarySmMode mode, BoundaryFastdropRootSm *root);

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Vorn::Ptr<MrtPam> const &mrtPam() const noexcept { return mrtPam_; }
  Vorn::Ptr<Status> const &status() const noexcept { return status_; }
  Vorn::PtrConst<MfibStatus> const &mfibStatus() const noexcept { return mfibStatus_; }
  Vorn::PtrConst<Routing::KernelMfib::Status> const &vifStatus() const noexcept { return vifStatus_; }
  Vorn::PtrConst<Routing::Hardware::Status> const &routingHwStatus() const noexcept { return routingHwStatus_; }
  BoundarySmMode mode() const noexcept { return mode_; }
  BoundaryFastdropRootSm *boundaryFastdropRootSm() const noexcept { return root_; }
  bool initialized() const noexcept { return initialized_; }

  double loopQuantum() const noexcept { return loopQuantum_; }
  void loopQuantumIs(double q) noexcept { loopQuantum_ = q; }
  double boundaryDelReviewQuantum() const noexcept { return boundaryDelReviewQuantum_; }
  void boundaryDelReviewQuantumIs(double q) noexcept { boundaryDelReviewQuantum_ = q; }

  // The configured fastdrop limit (the root sets it from the VRF's MFIB configuration) and the
  // limit in force, bounded at 65535.
  std::uint32_t fastdropLimit() const noexcept { return fastdropLimit_; }
  void fastdropLimitIs(std::uint32_t limit) noexcept { fastdropLimit_ = limit; }
  std::uint32_t fastdropLimitEffective() const noexcept { return effectiveFastdropLimit(fastdropLimit_); }
  // The VRF is at its limit: set by the first upcall refused there, cleared by the next upcall
  // that finds room.
  bool fastdropLimitReached() const noexcept { return fastdropLimitReached_; }

  // The per-interface record of which deny prefix each recorded group matched.
  Vorn::Ptr<TrieUserMap> trieUserMap(Nivo::IntfId intf) const {
    auto const *m = trieUserMap_.find(intf);
    return m ? *m : nullptr;
  }
  std::size_t trieUserMapCount() const noexcept { return trieUserMap_.size(); }
  Vorn::Ptr<TrieUserMap> trieUserMapIs(Nivo::IntfId intf);
  Vorn::Ptr<TrieUserMap> trieUserMapDel(Nivo::IntfId intf);
  void trieUserMapDelAll() { trieUserMap_.clear(); }

  // The interfaces whose boundary status the machine follows.
  bool intfBoundaryStatusHas(std::string const &name) const { return intfBoundaryStatus_.has(name); }
  std::size_t intfBoundaryStatusCount() const noexcept { return intfBoundaryStatus_.size(); }

  Vorn::Ptr<DelSet> const &boundaryDelPendingSet() const noexcept { return boundaryDelPendingSet_; }
  Vorn::Ptr<DelSet> const &boundaryDelReviewSet() const noexcept { return boundaryDelReviewSet_; }
  Nivo::IntfId intfDelBookmark() const noexcept { return intfDelBookmark_; }
  Nivo::IpGenAddr const &groupDelBookmark() const noexcept { return groupDelBookmark_; }
  Nivo::IpGenAddr const &sourceDelBookmark() const noexcept { return sourceDelBookmark_; }
  Tumo::ReviewTimer const *boundaryDelReviewTimer() const noexcept { return boundaryDelReviewTimer_.get(); }
  // The wake-up of the deletion review; +infinity while none is scheduled.
  double boundaryDelReviewTime() const noexcept;

  std::uint32_t noCacheCounter() const noexcept { return noCacheCounter_; }
  std::uint32_t noCacheCounterInc(std::uint32_t n = 1) noexcept { return noCacheCounter_ += n; }
  Drops const &drops() const noexcept { return drops_; }
  // Intake runs that stopped on their time budget with messages left.
  std::uint64_t rxRunsCut() const noexcept { return rxRunsCut_; }

  void hasNotificationActiveIs(bool on);
  bool notificationActive() const noexcept { return active_; }

  // Reactions.
  void handleIntfBoundary(std::string const &name);
  void handleIntfBoundary();
  void handleBoundaryDelClock();
  void doKickBoundaryDelReview();
  void rxPkt();
  void handleMulticastStarGSupported();
  void handleInitialized();

  // longestMatch's answer when nothing covers (the all-zero address).
  static bool isNoMatch(Nivo::IpGenPrefix const &match) noexcept;

  // The reactors, defined in boundary/FastdropReactors.h.
  class NestedSm_IntfBoundaryStatus;
  class ZelMrtPam;
  class ZelPamIn;
  class ZelClock;

 private:
  friend class NestedSm_IntfBoundaryStatus;

  enum class Walk : std::uint8_t { done, paused };

  void mfibDispatch(Zel::AttrId attr, Zel::Change const &change);
  void hwDispatch(Zel::AttrId attr, Zel::Change const &change);
  void intfBoundaryStatusIs(std::string const &name, Vorn::PtrConst<Nivo::IntfBoundaryStatus> const &s);
  void intfBoundaryStatusDel(std::string const &name);
  void intfBoundaryStatusDelAll();
  void pamChanged();
  bool rebuildTrieUserMaps();
  void recordUpcall(std::uint8_t const *data, std::size_t length);
  bool admitFlow(Fastdrop const &fd, Nivo::IpGenAddr const &group, Nivo::IpGenAddr const &source);
  Walk walkIntf(Nivo::IntfId intf, DelIntf const &d, double deadline, bool resuming);
  Walk walkGroup(Nivo::IntfId intf, Fastdrop &f, GroupInfo &g, double deadline, bool resuming);
  bool pastDeadline(double deadline) const;
  void pauseAt(Nivo::IntfId intf, Nivo::IpGenAddr const &group, Nivo::IpGenAddr const &source);

  L3::VrfName const vrfName_;
  Vorn::Ptr<MrtPam> const mrtPam_;
  Vorn::Ptr<Status> const status_;
  Vorn::PtrConst<MfibStatus> const mfibStatus_;
  Vorn::PtrConst<Routing::KernelMfib::Status> const vifStatus_;
  Vorn::PtrConst<Routing::Hardware::Status> const routingHwStatus_;
  BoundarySmMode const mode_;
  BoundaryFastdropRootSm *const root_;

  double loopQuantum_ = defaultLoopQuantum;
  double boundaryDelReviewQuantum_ = defaultBoundaryDelReviewQuantum;
  std::uint32_t fastdropLimit_ = fastdropLimitBound;
  bool fastdropLimitReached_ = false;

  Zel::HashMap<Nivo::IntfId, Vorn::Ptr<TrieUserMap>> trieUserMap_;
  Zel::OrderedMap<std::string, Vorn::Ptr<NestedSm_IntfBoundaryStatus>> intfBoundaryStatus_;

  Vorn::Ptr<Zel::Subscription<BoundaryFastdropSm>> mfibReactor_;
  Vorn::Ptr<Zel::Subscription<BoundaryFastdropSm>> hwReactor_;
  Vorn::Ptr<ZelMrtPam> mrtPamReactor_;
  Vorn::Ptr<ZelPamIn> pamInReactor_;
  Vorn::Ptr<ZelClock> boundaryDelClock_;
  // Wakes the intake on the next turn when a run left messages behind.
  Vorn::Ptr<ZelClock> rxClock_;
  Vorn::Ptr<Tumo::ReviewTimer> boundaryDelReviewTimer_;

  Nivo::IntfId intfDelBookmark_;
  Nivo::IpGenAddr groupDelBookmark_;
  Nivo::IpGenAddr sourceDelBookmark_;
  Vorn::Ptr<DelSet> boundaryDelPendingSet_;
  Vorn::Ptr<DelSet> boundaryDelReviewSet_;

  std::uint32_t noCacheCounter_ = 0;
  Drops drops_;
  std::uint64_t rxRunsCut_ = 0;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<BoundaryFastdropSm> boundaryFastdropSmFactory(auto &&...args) {
  return BoundaryFastdropSm::BoundaryFastdropSmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel::BoundaryFastdrop
