// The kernel upcall intake of Fanorel::BoundaryFastdrop::BoundaryFastdropSm: one time-budgeted run
// over the endpoint's waiting messages, each a no-cache upcall to record when its group falls in a
// deny prefix of its arrival interface.

#include <exception>

#include "boundary/FastdropReactors.h"
#include "boundary/MrtUpcall.h"
#include "nivo/IpHdr.h"
#include "nivo/Pkt.h"
#include "trace/DuoTrace.h"
#include "zel/System.h"

namespace Fanorel::BoundaryFastdrop {

namespace {
Vorn::DebugHandle *th() { return Trace::debug(); }
}  // namespace

void BoundaryFastdropSm::rxPkt() {
  DTRACE(th(), 9, "rxPkt");
  // Both early returns leave the waiting messages unread in the endpoint, and neither schedules
  // another run.
  if (!initialized_) {
    DTRACE(th(), 1, "Not initialized yet");
    return;
  }
  if (!vifStatus_) {
    DTRACE(th(), 1, "vifStatus is NULL");
    return;
  }
  auto const pam = mrtPam_ ? mrtPam_->pam() : nullptr;
  if (!pam || zombie_) return;
  // Recording a flow can set off reactions that release this machine, so the hold keeps its
  // members valid until the run returns.
  Vorn::Hold const keep(this);
  double const start = Zel::System::currentTime();
  // The deadline is tested only between messages, so a message once read is finished even if it
  // overruns the budget.
  double const deadline = start + loopQuantum_;
  std::uint32_t count = 0;
  bool drained = false;
  while (Zel::System::currentTime() < deadline) {
    Vorn::Ptr<Nivo::Pkt> const pkt = pam->rxPkt();
    if (!pkt) {
      DTRACE(th(), 1, "Rx: No more packets in buffer");
      drained = true;
      break;
    }
    ++count;
    try {
      recordUpcall(pkt->data().data(), pkt->size());
    } catch (std::exception const &e) {
      // Nothing of a message may end the run: what it set off is counted and the next one read.
      ++drops_.failed;
      DUOTRACE(th(), Trace::ring(), 1, "rxPkt: upcall dropped, {}", std::string(e.what()));
    }
    // A message may have retired the machine; leaving here keeps a retired one from reading on or
    // rescheduling itself through rxClock_.
    if (zombie_) return;
  }
  // The budget ran out: the rest waits for a run on the next turn, arrival or not.
  if (!drained) {
    ++rxRunsCut_;
    rxClock_->timeMinIs(Zel::System::currentTime());
  }
  DTRACE(th(), 3, "Processed {} messages in {} seconds.", count, Zel::System::currentTime() - start);
}

void BoundaryFastdropSm::recordUpcall(std::uint8_t const *data, std::size_t length) {
  MrtUpcall const u = parseMrtUpcall(data, length);
  if (u.verdict == MrtUpcallVerdict::tooShort) {
    ++drops_.tooShort;
    DUOTRACE(th(), Trace::ring(), 1, "MrtNotify Rcv: message of {} bytes is shorter than an upcall, dropped", length);
    return;
  }
  // This relies on rxPkt having checked vifStatus_ before it reads any message.
  Nivo::IntfId const intf = vifStatus_->intfId(u.vif);
  Nivo::IpGenAddr const source{Nivo::IpAddr(u.source)};
  Nivo::IpGenAddr const group{Nivo::IpAddr(u.group)};
  DTRACE(th(), 9, "ipproto: {}", u.ipProto);
  DTRACE(th(), 9, "igmpmsg type: {}", u.type);
  DTRACE(th(), 9, "Headerbytes: {}", Nivo::IpHdr({data, length}).headerBytes());
  DTRACE(th(), 9, "sAddr: {} gAddr: {} vif {} intfId {}", source, group, u.vif, intf);
  if (u.type != MrtUpcall::noCacheType) {
    DTRACE(th(), 1, "MrtNotify Rcv: Wrong vif or whole packet or Invalid igmp Alert {}", u.type);
    return;
  }
  DTRACE(th(), 9, "NoCacheMessage");
  // This is a lookup that creates nothing: upcalls on an interface with no entry or no trie end
  // here, before noCacheCounter_ counts them.
  auto const fd = status_->fastdrop(intf);
  if (!fd || !fd->denyPrefixTrie()) return;
  Nivo::IpGenPrefix const match = fd->denyPrefixTrie()->longestMatch(Nivo::IpGenPrefix(group, 32));
  DTRACE(th(), 9, "longest match is {}", match);
  ++noCacheCounter_;
  // The match is tested first, so a group outside the deny prefixes neither counts as a limit drop
  // nor touches the limit latch.
  if (isNoMatch(match) || !admitFlow(*fd, group, source)) return;
  DTRACE(th(), 9, "adding ({}, {}) to fastdrop collection", group, source);
  auto const g = status_->fastdropIs(intf)->groupIs(group);
  if (!status_->hwMulticastStarGSupported()) g->sourceIs(source);
  // Filing the group under its matched prefix is what lets doCleanupPrefix find and mark it when
  // that prefix goes.
  trieUserMapIs(intf)->trieEntryInfoIs(match)->groupIs(group, true);
}

// A flow already recorded passes even at the limit, since it adds nothing; with star-G support the
// group alone identifies it, otherwise the source must be known too.
bool BoundaryFastdropSm::admitFlow(Fastdrop const &fd, Nivo::IpGenAddr const &group, Nivo::IpGenAddr const &source) {
  auto const g = fd.group(group);
  bool const known = g && (status_->hwMulticastStarGSupported() || g->source(source));
  if (known) return true;
  // With a limit of 1000, a new flow is admitted at a count of 999 and refused at 1000.
  if (status_->flowCount() < fastdropLimitEffective()) {
    fastdropLimitReached_ = false;
    return true;
  }
  ++drops_.limitReached;
  // Each refusal is counted, but the log is raised once until a new flow is admitted again, which
  // rearms it.
  if (!fastdropLimitReached_) {
    fastdropLimitReached_ = true;
    DUOTRACE(th(), Trace::ring(), 1, "fastdrop limit {} reached in VRF {}: upcall ({}, {}) dropped",
             fastdropLimitEffective(), vrfName_, group, source);
    fastdropLimitExceededLog().raise(vrfName_.value());
  }
  return false;
}

}  // namespace Fanorel::BoundaryFastdrop
