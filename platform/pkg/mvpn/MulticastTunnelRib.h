#pragma once
// The multicast tunnel RIB: the tunnel of each multicast tree ("entry": tree id -> entry holding the tree's
// tunnel-table id). A tree without an entry reads as the empty entry (tunnel-table id 0); an entry whose id has every
// bit set says the tree has no tunnel. A change carries the entry's previous value. Registered by its type name.
//
// Tunnel::TunnelTable::MplsMulticastTunnelTable: the MPLS multicast tunnel table, which the host hands to the routing
// roots; its presence gates the earlier MVPN underlay.

#include <string>

#include "pkg/mvpn/MulticastTreeId.h"
#include "pkg/mvpn/TunnelTableId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Tunnel::TunnelTable {

struct MulticastTunnelTableEntry {
  TunnelId tunnelId;

  MulticastTunnelTableEntry() = default;
  explicit MulticastTunnelTableEntry(TunnelId id) noexcept : tunnelId(id) {}
  // The tree has a tunnel: the id is not the no-tunnel value.
  bool hasTunnel() const noexcept { return !tunnelId.isNone(); }
  ZEL_VALUE_FIELDS(MulticastTunnelTableEntry, "Tunnel::TunnelTable::MulticastTunnelTableEntry", tunnelId);
};

class MulticastTunnelRib : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath();

  ZEL_ATTR_ID(attrEntry_, "entry");
  using Entries = Zel::MapAttr<Routing::Multicast::MulticastTreeId, MulticastTunnelTableEntry>;
  Entries const &entry() const noexcept { return entry_; }
  // The tree's entry; the empty entry when the tree has none.
  MulticastTunnelTableEntry entry(Routing::Multicast::MulticastTreeId const &tree) const { return entry_.get(tree); }
  // The tree's entry, or null.
  MulticastTunnelTableEntry const *entryFind(Routing::Multicast::MulticastTreeId const &tree) const {
    return entry_.find(tree);
  }
  bool entryHas(Routing::Multicast::MulticastTreeId const &tree) const { return entry_.has(tree); }
  void entryIs(Routing::Multicast::MulticastTreeId const &tree, MulticastTunnelTableEntry const &e) {
    entry_.set(tree, e);
  }
  void entryIs(Routing::Multicast::MulticastTreeId const &tree, TunnelId id) {
    entry_.set(tree, MulticastTunnelTableEntry(id));
  }
  void entryDel(Routing::Multicast::MulticastTreeId const &tree) { entry_.del(tree); }

 private:
  Entries entry_{this, attrEntry_};
};

class MplsMulticastTunnelTable : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Tunnel::TunnelTable
