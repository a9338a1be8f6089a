#pragma once
// Fanorel::DirtyChangeSet: a stream of dirty marks (VLANs, ports, LAGs, Ethernet groups) that
// producers record one at a time and handlers react to. A producer first stores the changed key
// (a store of an unchanged value notifies nobody), then adds 1 to the kind's counter; the
// counter increment is what handlers react to, reading the stored key.
//
//   cs->dirtyVlanIs(vlan); cs->dirtyVlanCountInc(1);
//
// Fanorel::DirtyChangeSetRoot: the change sets of the VRFs of one address family. The local
// shared state creates one global change set, and per family a root and the family's own set.

#include <cstdint>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

// A stored key or a counter of the change set: getter, setter (publishes on a change), and for
// counters `...Inc(n)` (wrapping).
#define FANOREL_CHANGESET_KEY(Type, name, Name)                                         \
 public:                                                                                \
  ZEL_ATTR_ID(attr##Name##_, #name);                                                    \
  Type const &name() const noexcept { return name##_; }                                 \
  void name##Is(Type const &v) { ::Zel::assignAttr(*this, name##_, v, attr##Name##_); } \
                                                                                        \
 private:                                                                               \
  Type name##_{};                                                                       \
                                                                                        \
 public:
#define FANOREL_CHANGESET_COUNTER(name, Name)      \
  FANOREL_CHANGESET_KEY(std::uint32_t, name, Name) \
  std::uint32_t name##Inc(std::uint32_t n) { return ::Zel::incAttr(*this, name##_, n, attr##Name##_); }

namespace Fanorel {

class DirtyChangeSet : public Zel::Notifier {
 public:
  DirtyChangeSet() = default;

  FANOREL_CHANGESET_KEY(Bridging::VlanIdOrNone, dirtyVlan, DirtyVlan)
  FANOREL_CHANGESET_KEY(Nivo::IntfId, dirtyIntf, DirtyIntf)
  FANOREL_CHANGESET_KEY(Nivo::EthAddr, dirtyEthGroup, DirtyEthGroup)

  FANOREL_CHANGESET_COUNTER(dirtyVlanCount, DirtyVlanCount)
  FANOREL_CHANGESET_COUNTER(dirtyLagCount, DirtyLagCount)
  FANOREL_CHANGESET_COUNTER(dirtyVlanPortCount, DirtyVlanPortCount)
  FANOREL_CHANGESET_COUNTER(dirtyVlanGroupCount, DirtyVlanGroupCount)
  FANOREL_CHANGESET_COUNTER(allVlansDirtyCount, AllVlansDirtyCount)
  FANOREL_CHANGESET_COUNTER(allMcastTunnelDirtyCount, AllMcastTunnelDirtyCount)
};

class DirtyChangeSetRoot : public Zel::Notifier {
 public:
  DirtyChangeSetRoot() = default;
};

}  // namespace Fanorel
