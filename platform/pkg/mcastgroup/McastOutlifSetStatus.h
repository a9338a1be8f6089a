#pragma once
// Pelgar::Multicast::McastOutlifSetStatus: the shared-memory table of the multicast groups that use
// each out-LIF. Per out-LIF (collection "groupKeySet") one GroupKeySet holding the 16-bit group
// indexes of the groups whose output set uses it. The group programmer's out-LIF set machine is the
// only writer; platform code reads it. The table outlives the writer (it is shared memory): a new
// writer finds what the last one left.
//
//   auto set = status->groupKeySet(outlif);          // null: no group uses the out-LIF
//   if (set) for (auto index : set->groupKeyColl()) ...;
//
// Every read may report corruption (vesk/CollectionBase.h); readers hand it to the collection's
// handler (vesk/SafeRead.h).

#include <cstdint>
#include <string>

#include "vesk/Entity.h"
#include "vesk/PelgarValueMap.h"
#include "zel/Notifier.h"

namespace Pelgar::Multicast {

using OutLif = std::uint32_t;
// The low 16 bits of a group key's index.
using GroupIndex = std::uint16_t;

// The groups of one out-LIF.
class GroupKeySet : public Zel::Notifier {
 public:
  explicit GroupKeySet(OutLif outlif) : key_(outlif) {}
  OutLif key() const noexcept { return key_; }

  ZEL_PELGAR_SET(groupKey, GroupKey, GroupIndex)
  // The number of indexes as a reader of the shared table finds it: the read starts at the set's
  // head, so a damaged set raises Vorn::CorruptionDetectedException.
  std::size_t groupKeyMemberCount() const {
    (void)groupKey_.first();
    return groupKey_.size();
  }

  std::string describe() const override { return "Pelgar::Multicast::GroupKeySet " + std::to_string(key_); }

 private:
  OutLif const key_;
};

class McastOutlifSetStatus : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;

  ZEL_PELGAR_MAP(groupKeySet, GroupKeySet, OutLif, Vorn::Ptr<GroupKeySet>)
  // The out-LIF's entry, created empty when absent.
  Vorn::Ptr<GroupKeySet> groupKeySetIs(OutLif outlif) {
    if (auto s = groupKeySet_.get(outlif)) return s;
    auto s = Vorn::make<GroupKeySet>(outlif);
    return groupKeySet_.set(outlif, s) ? s : nullptr;
  }
};

}  // namespace Pelgar::Multicast
