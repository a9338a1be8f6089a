#pragma once
// The multicast tunnel RIB: the tunnel of each multicast tree ("entry": tree id -> tunnel-table id, the
// tunnel-table id 0 standing for the empty entry). Registered by its type name.

#include <string>

#include "pkg/mvpn/MulticastTreeId.h"
#include "pkg/mvpn/TunnelTableId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Tunnel::TunnelTable {

class MulticastTunnelRib : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath();

  ZEL_ATTR_ID(attrEntry_, "entry");
  using Entries = Zel::MapAttr<Routing::Multicast::MulticastTreeId, TunnelId>;
  Entries const &entry() const noexcept { return entry_; }
  // The tree's tunnel-table id; 0 (the empty entry) when the tree has none.
  TunnelId entry(Routing::Multicast::MulticastTreeId const &tree) const { return entry_.get(tree); }
  void entryIs(Routing::Multicast::MulticastTreeId const &tree, TunnelId id) { entry_.set(tree, id); }
  void entryDel(Routing::Multicast::MulticastTreeId const &tree) { entry_.del(tree); }

 private:
  Entries entry_{this, attrEntry_};
};

}  // namespace Tunnel::TunnelTable
