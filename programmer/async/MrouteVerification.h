#pragma once
// Fanorel::MrouteVerification: what AsyncMrouteSm::doVerify found for one route. Every violated
// condition is a finding (its text names the condition), so a caller from outside learns what is
// inconsistent and the agent goes on; no finding means the route's programming state, its chip
// states and its published status agree.
//
//   auto v = sm->doVerify(key, handles);
//   if (!v->consistent()) for (auto const &f : v->finding()) log(f);
//
// checkStatus compares the published status of one key (the L2 programming status, or the MFIB
// hardware status of an (S,G) route) with what the caller expects and returns its findings.

#include <string>
#include <vector>

#include "pkg/routing/IpGenRouteKey.h"
#include "programmer/async/L2Status.h"
#include "state/pvset/OifSet.h"
#include "state/route/MrouteFailureReason.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class AsyncMrouteSm;

class MrouteVerification : public Vorn::Node {
 public:
  // The route has at least one chip state.
  bool chipStates() const noexcept { return chipStates_; }
  void chipStatesIs(bool v) noexcept { chipStates_ = v; }
  std::vector<std::string> const &finding() const noexcept { return finding_; }
  void findingIs(std::string text) { finding_.push_back(std::move(text)); }
  void findingsAre(std::vector<std::string> const &texts) {
    finding_.insert(finding_.end(), texts.begin(), texts.end());
  }
  bool consistent() const noexcept { return finding_.empty(); }
  // The findings, one a line.
  std::string text() const;

 private:
  bool chipStates_ = false;
  std::vector<std::string> finding_;
};

// The findings of comparing the key's published status with the expected status, failure reason
// and output set (null: none expected).
std::vector<std::string> checkStatus(AsyncMrouteSm const &sm, Routing::Multicast::Fib::IpGenRouteKey const &key,
                                     ProgrammingStatus status, MrouteFailureReason reason, OifSet const *oifSet);

}  // namespace Fanorel
