#pragma once
// Fanorel::VlanPortEntries: the entries of a VLAN's status for ports asked in ascending order, by
// one cursor over the status's ordered entries. A walk over the VLAN's topology ports (ordered
// alike) finds each port's entry in a step or two instead of a look-up per port.
//
//   VlanPortEntries entries(vlanStatus);
//   for (auto const &[port, config] : topo->topoPortConfig())
//     if (Bridging::VlanPortStatus const *s = entries.at(port)) use(*s);
//
// Never ask for a port below the one asked before, nor keep it across a change of the status.
// Without a status every answer is null.

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanStatusDir.h"

namespace Fanorel {

class VlanPortEntries {
 public:
  explicit VlanPortEntries(Bridging::VlanStatus const *status) : status_(status) {
    if (status_) {
      it_ = status_->vlanPortStatus().begin();
      end_ = status_->vlanPortStatus().end();
    }
  }

  // The entry of `port` (what status->vlanPortStatus(port) answers), or null.
  Bridging::VlanPortStatus const *at(Nivo::IntfId port) {
    if (!status_) return nullptr;
    while (it_ != end_ && it_->first < port) ++it_;
    return it_ != end_ && it_->first == port ? &it_->second : nullptr;
  }

 private:
  using Iter = Bridging::VlanStatus::VlanPortStatuses::const_iterator;
  Bridging::VlanStatus const *status_;
  Iter it_{};
  Iter end_{};
};

}  // namespace Fanorel
