#pragma once
// Pelgar::Multicast::OifSetDedupTable: de-duplication of the published output-interface sets over
// the shared-memory configuration table and the backlog. Built on both; either can be replaced.

#include "state/shm/OifSetBacklog.h"
#include "state/shm/OifSetConfig.h"
#include "vorn/Ptr.h"

namespace Pelgar::Multicast {

class OifSetDedupTable : public Vorn::Node {
 public:
  OifSetDedupTable(Vorn::Ptr<OifSetConfig> config, Vorn::Ptr<OifSetBacklog> backlog)
      : oifSetConfig_(std::move(config)), oifSetBacklog_(std::move(backlog)) {}

  Vorn::Ptr<OifSetConfig> const &oifSetConfig() const noexcept { return oifSetConfig_; }
  void oifSetConfigIs(Vorn::Ptr<OifSetConfig> c) { oifSetConfig_ = std::move(c); }
  Vorn::Ptr<OifSetBacklog> const &oifSetBacklog() const noexcept { return oifSetBacklog_; }
  void oifSetBacklogIs(Vorn::Ptr<OifSetBacklog> b) { oifSetBacklog_ = std::move(b); }

 private:
  Vorn::Ptr<OifSetConfig> oifSetConfig_;
  Vorn::Ptr<OifSetBacklog> oifSetBacklog_;
};

}  // namespace Pelgar::Multicast
