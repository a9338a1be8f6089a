#pragma once
// Fanorel::DirtyChangeSet: a stream of dirty marks (VLANs, ports, LAGs, tunnels, routes) that
// producers record one at a time and handlers react to. Fanorel::DirtyChangeSetRoot: the change
// sets of the VRFs of one address family. The local shared state creates one global change set,
// and per family a root and the family's own set; the marks, counters and handlers are added
// with the change-tracking machines.

#include "zel/Notifier.h"

namespace Fanorel {

class DirtyChangeSet : public Zel::Notifier {
 public:
  DirtyChangeSet() = default;
};

class DirtyChangeSetRoot : public Zel::Notifier {
 public:
  DirtyChangeSetRoot() = default;
};

}  // namespace Fanorel
