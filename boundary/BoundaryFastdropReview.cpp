// The deletion review of Fanorel::BoundaryFastdrop::BoundaryFastdropSm: a snapshot of what was
// marked, walked in slices of boundaryDelReviewQuantum (0.05 s) with bookmarks at interface,
// group and source, removing the sources of each marked group, then the group, then the entry of
// an interface whose boundary went once it is empty.
//
// Between two slices the intake may record, the machine may mark and the route side may prune. The
// walk therefore looks every marked group up when it reaches it (one pruned meanwhile has nothing
// to remove), removes a group's sources until none is left (one recorded behind the bookmark during
// a pause included), and removes an interface's entry only when it holds no group and no trie.

#include "boundary/FastdropReactors.h"
#include "zel/System.h"

namespace Fanorel::BoundaryFastdrop {

namespace {
Vorn::DebugHandle *th() { return Trace::debug(); }
}  // namespace

bool BoundaryFastdropSm::pastDeadline(double deadline) const { return Zel::System::currentTime() > deadline; }

void BoundaryFastdropSm::pauseAt(Nivo::IntfId intf, Nivo::IpGenAddr const &group, Nivo::IpGenAddr const &source) {
  intfDelBookmark_ = intf;
  groupDelBookmark_ = group;
  sourceDelBookmark_ = source;
  doKickBoundaryDelReview();
}

void BoundaryFastdropSm::handleBoundaryDelClock() {
  DTRACE(th(), 4, "BoundaryFastdropSm::handleBoundaryDelClock");
  if (!initialized_) {
    DTRACE(th(), 4, ", not initialized yet");
    return;
  }
  if (zombie_) return;
  Vorn::Hold const keep(this);
  bool const resuming =
      boundaryDelReviewSet_ && !boundaryDelReviewSet_->empty() && intfDelBookmark_ != Nivo::IntfId();
  if (!resuming) {
    DTRACE(th(), 6, ", taking snapshot of intfs to be deleted");
    boundaryDelReviewSet_ = std::exchange(boundaryDelPendingSet_, Vorn::make<DelSet>());
    intfDelBookmark_ = Nivo::IntfId();
    groupDelBookmark_ = Nivo::IpGenAddr();
    sourceDelBookmark_ = Nivo::IpGenAddr();
  }
  if (boundaryDelReviewSet_->empty()) {
    DTRACE(th(), 6, ", no intfs to process");
    return;
  }
  double const deadline = Zel::System::currentTime() + boundaryDelReviewQuantum_;
  // The review set is the walk's alone: marks go to the pending set, so its iterators stay valid.
  Vorn::Ptr<DelSet> const reviewSet = boundaryDelReviewSet_;
  auto const &intfs = reviewSet->intf();
  auto it = resuming ? intfs.lowerBound(intfDelBookmark_) : intfs.begin();
  if (it != intfs.end()) DTRACE(th(), 6, ", intf to process is {}", it->first);
  bool resumeHere = resuming;
  while (it != intfs.end()) {
    if (walkIntf(it->first, *it->second, deadline, resumeHere) == Walk::paused) return;
    resumeHere = false;
    ++it;
    if (pastDeadline(deadline) && it != intfs.end()) {
      pauseAt(it->first, Nivo::IpGenAddr(), Nivo::IpGenAddr());
      return;
    }
  }
  intfDelBookmark_ = Nivo::IntfId();
  groupDelBookmark_ = Nivo::IpGenAddr();
  sourceDelBookmark_ = Nivo::IpGenAddr();
  doKickBoundaryDelReview();
}

BoundaryFastdropSm::Walk BoundaryFastdropSm::walkIntf(Nivo::IntfId intf, DelIntf const &d, double deadline,
                                                      bool resuming) {
  Vorn::Ptr<Fastdrop> const f = status_->fastdrop(intf);
  if (!f) return Walk::done;
  auto const &marks = d.group();
  bool const atGroup = resuming && groupDelBookmark_;
  auto git = atGroup ? marks.lowerBound(groupDelBookmark_) : marks.begin();
  if (atGroup)
    DTRACE(th(), 6, ", gIter is bookmark {}", groupDelBookmark_);
  else if (git != marks.end())
    DTRACE(th(), 6, ", gIter is init to {}", git->first);
  else
    DTRACE(th(), 6, ", gIter is init to NULL");
  // Only the bookmarked group resumes at a source.
  Nivo::IpGenAddr resumeGroup = atGroup ? groupDelBookmark_ : Nivo::IpGenAddr();
  groupDelBookmark_ = Nivo::IpGenAddr();
  while (git != marks.end()) {
    Nivo::IpGenAddr const g = git->first;
    ++git;
    if (Vorn::Ptr<GroupInfo> const gi = f->group(g)) {
      if (walkGroup(intf, *f, *gi, deadline, g == resumeGroup) == Walk::paused) return Walk::paused;
    }
    DTRACE(th(), 6, ", gIter is {}", git != marks.end());
    if (pastDeadline(deadline) && git != marks.end()) {
      pauseAt(intf, git->first, Nivo::IpGenAddr());
      return Walk::paused;
    }
  }
  sourceDelBookmark_ = Nivo::IpGenAddr();
  if (d.allGroupsDel() && !f->denyPrefixTrie()) {
    if (f->groupCount() == 0) {
      DTRACE(th(), 6, ", deleting intf {}", intf);
      status_->fastdropDel(intf);
    } else {
      DTRACE(th(), 6, ", keeping intf {}: it holds {} groups not marked", intf, f->groupCount());
    }
  }
  return Walk::done;
}

BoundaryFastdropSm::Walk BoundaryFastdropSm::walkGroup(Nivo::IntfId intf, Fastdrop &f, GroupInfo &g, double deadline,
                                                       bool resuming) {
  Vorn::Hold const keepGroup(&g);
  auto const &sources = g.source().container();
  Nivo::IpGenAddr from;
  if (resuming && sourceDelBookmark_) {
    DTRACE(th(), 6, ", setting sIter to {}", sourceDelBookmark_);
    from = sourceDelBookmark_;
  } else {
    DTRACE(th(), 6, ", initializing sIter");
  }
  sourceDelBookmark_ = Nivo::IpGenAddr();
  while (g.sourceCount() > 0) {
    auto it = from ? sources.lowerBound(from) : sources.begin();
    // Past the last: sources recorded behind the bookmark during a pause are still to go.
    if (it == sources.end()) it = sources.begin();
    Nivo::IpGenAddr const s = it->first;
    DTRACE(th(), 6, ", delete ({},{})", g.ipAddr(), s);
    g.sourceDel(s);
    from = s;
    if (pastDeadline(deadline) && g.sourceCount() > 0) {
      auto const next = sources.lowerBound(s);
      pauseAt(intf, g.ipAddr(), next != sources.end() ? next->first : sources.begin()->first);
      return Walk::paused;
    }
  }
  DTRACE(th(), 6, ", deleting group {}", g.ipAddr());
  f.groupDel(g.ipAddr());
  return Walk::done;
}

}  // namespace Fanorel::BoundaryFastdrop
