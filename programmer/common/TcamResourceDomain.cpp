/*
 * Keeps one process-wide list of live machines, so that a machine reports normal only when neither
 * its own waits function nor that of another machine on its fabric answers true.
 */
#include "programmer/common/TcamResourceDomain.h"

#include <algorithm>
#include <vector>

#include "programmer/common/PrefixMrouteLog.h"

namespace Fanorel {

namespace {
// The machines alive now; a handful per process (prefix and boundary machines per family).
std::vector<TcamResourceDomain const *> &members() {
  static std::vector<TcamResourceDomain const *> m;
  return m;
}
}  // namespace

TcamResourceDomain::TcamResourceDomain(std::function<bool()> waits) : waits_(std::move(waits)) {
  members().push_back(this);
}

TcamResourceDomain::~TcamResourceDomain() { std::erase(members(), this); }

bool TcamResourceDomain::anyWaits() const {
  if (waits_()) return true;
  // Without this test, two machines that both have a null fabric would match in the comparison
  // below and count as sharing one.
  if (!fabric_) return false;
  return std::any_of(members().begin(), members().end(), [this](TcamResourceDomain const *m) {
    return m != this && m->fabric_ == fabric_ && m->waits_();
  });
}

void TcamResourceDomain::raiseFull() const { PrefixMrouteLog::hwResourceFull().raise(); }

void TcamResourceDomain::raiseNormalIfNoneWaits() const {
  if (!anyWaits()) PrefixMrouteLog::hwResourceNormal().raise();
}

}  // namespace Fanorel
