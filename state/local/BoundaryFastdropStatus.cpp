/*
 * Adds and removes a VRF's interfaces, groups and sources while keeping its flow count current
 * without a walk. Creators return a present entry unchanged, and settle the tally before they
 * publish a new one. Removers return null for an absent key, and the destructors empty their
 * collections through them.
 */
#include "state/local/BoundaryFastdropStatus.h"

#include <fmt/format.h>

namespace Fanorel::BoundaryFastdrop {

// --- GroupInfo ---

GroupInfo::~GroupInfo() { sourceDelAll(); }

Vorn::Ptr<SourceInfo> GroupInfo::sourceIs(Nivo::IpGenAddr const &addr) {
  if (auto const *s = source_.find(addr)) return *s;
  auto s = Vorn::make<SourceInfo>(addr);
  // The first source turns the group's one (*,G) flow into an (S,G) one.
  if (tally_ && !source_.empty()) tally_->add(1);
  // groupIs already counted one flow, so three sources add 0, 1 and 1, which makes three.
  source_.set(addr, s);
  return s;
}

Vorn::Ptr<SourceInfo> GroupInfo::sourceDel(Nivo::IpGenAddr const &addr) {
  if (!source_.has(addr)) return nullptr;
  // Removing the last source subtracts nothing, because the group, still recorded, counts as one
  // flow again.
  if (tally_ && source_.size() > 1) tally_->add(-1);
  return source_.del(addr);
}

void GroupInfo::sourceDelAll() {
  while (!source_.empty()) sourceDel(source_.begin()->first);
}

std::string GroupInfo::describe() const { return "BoundaryFastdrop::GroupInfo " + ipAddr_.stringValue(); }

// --- Fastdrop ---

Fastdrop::~Fastdrop() { groupDelAll(); }

Vorn::Ptr<GroupInfo> Fastdrop::groupIs(Nivo::IpGenAddr const &addr) {
  if (auto const *g = group_.find(addr)) return *g;
  auto g = Vorn::make<GroupInfo>(addr);
  g->tally_ = tally_;
  tally_->add(1);
  group_.set(addr, g);
  return g;
}

Vorn::Ptr<GroupInfo> Fastdrop::groupDel(Nivo::IpGenAddr const &addr) {
  auto const *present = group_.find(addr);
  if (!present) return nullptr;
  // Leaves the tally first: a subscriber that reads the counts sees the group gone.
  GroupInfo &g = **present;
  tally_->add(-static_cast<std::int64_t>(g.flowCount()));
  // A caller may still hold the group; without a tally, its later source changes leave the
  // interface's count alone.
  g.tally_ = nullptr;
  return group_.del(addr);
}

void Fastdrop::groupDelAll() {
  while (!group_.empty()) groupDel(group_.begin()->first);
}

std::string Fastdrop::describe() const { return "BoundaryFastdrop::Fastdrop " + intfId_.stringValue(); }

// --- Status ---

Status::~Status() { fastdropDelAll(); }

Vorn::Ptr<Fastdrop> Status::fastdropIs(Nivo::IntfId intf) {
  if (auto const *f = fastdrop_.find(intf)) return *f;
  auto f = Vorn::make<Fastdrop>(intf);
  // Linked before the insertion is published, so groups that a subscriber adds in response already
  // count towards the VRF.
  f->tally_->upIs(tally_);
  fastdrop_.set(intf, f);
  return f;
}

Vorn::Ptr<Fastdrop> Status::fastdropDel(Nivo::IntfId intf) {
  auto const *present = fastdrop_.find(intf);
  if (!present) return nullptr;
  (*present)->tally_->upIs(nullptr);
  // The VRF's count has already dropped by this interface's flows, say from 7 to 4 for three.
  return fastdrop_.del(intf);
}

void Status::fastdropDelAll() {
  while (!fastdrop_.empty()) fastdropDel(fastdrop_.begin()->first);
}

std::string Status::describe() const { return "BoundaryFastdrop::Status " + vrfName_.value(); }

}  // namespace Fanorel::BoundaryFastdrop
