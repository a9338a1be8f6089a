#pragma once
// Fanorel::LagExpansion: the active configured members of each LAG, kept in the local shared
// state (one table per process, LocalStatus.lagExpansion). The configured-member machine writes
// it; the LAG resolver reads it when configuredLagMembersInOifSet is set, and a watcher marks the
// LAGs whose entry changes dirty. Fanorel::MemberState is the entry of one LAG. Every change
// publishes the attribute with its key ("lag" on the table, "member" on the entry).
//
//   lagExpansion->lagIs(lag)->memberIs(member);
//   if (auto entry = lagExpansion->lag(lag)) for (auto m : entry->member()) use(m);
//
// An entry without members is still a known LAG: it expands to nothing.

#include <string>

#include "nivo/IntfId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MemberState : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrMember_, "member");

  explicit MemberState(Nivo::IntfId lagIntf) : lagIntf_(lagIntf) {}

  Nivo::IntfId lagIntf() const noexcept { return lagIntf_; }
  using Members = Zel::SetAttr<Nivo::IntfId>;
  Members const &member() const noexcept { return member_; }
  bool memberHas(Nivo::IntfId intf) const { return member_.has(intf); }
  // Publishes only when the member was absent.
  void memberIs(Nivo::IntfId intf) { member_.insert(intf); }
  // True (and published) when the member was present.
  bool memberDel(Nivo::IntfId intf) { return member_.del(intf); }
  // One change per member while someone listens, else a silent clear.
  void memberDelAll() { member_.delAll(); }

  std::string describe() const override;

 private:
  Nivo::IntfId const lagIntf_;
  Members member_{this, attrMember_};
};

class LagExpansion : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrLag_, "lag");

  LagExpansion() = default;
  static Vorn::Ptr<LagExpansion> LagExpansionIs() { return Vorn::make<LagExpansion>(); }

  auto const &lagColl() const noexcept { return lag_; }
  // The LAG's entry; null when the LAG has none.
  Vorn::Ptr<MemberState> lag(Nivo::IntfId lagIntf) const { return lag_.get(lagIntf); }
  bool lagHas(Nivo::IntfId lagIntf) const { return lag_.has(lagIntf); }
  // The present entry, or a new empty one (published).
  Vorn::Ptr<MemberState> lagIs(Nivo::IntfId lagIntf);
  // The removed entry (published), or null when there was none.
  Vorn::Ptr<MemberState> lagDel(Nivo::IntfId lagIntf) { return lag_.del(lagIntf); }
  void lagDelAll() { lag_.delAll(); }

 private:
  Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<MemberState>> lag_{this, attrLag_};
};

inline Vorn::Ptr<LagExpansion> lagExpansionFactory() { return Vorn::make<LagExpansion>(); }

}  // namespace Fanorel
