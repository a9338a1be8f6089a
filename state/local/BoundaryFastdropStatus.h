#pragma once
// Fanorel::BoundaryFastdrop: the boundary fastdrop status of each VRF of one address family, the
// one record the two roles share for flows that hit a multicast boundary on hardware without TCAM
// boundaries. The programming side's per-VRF fastdrop machine writes it (a deny-prefix trie per
// interface, the (S,G) flows its kernel upcalls reported); the route-computation side follows it
// and turns each flow into a boundary route.
//
//   auto status = coll->vrfStatusIs(L3::VrfName("default"));
//   auto fd = status->fastdropIs(Nivo::IntfId("Vlan10"));
//   fd->groupIs(group)->sourceIs(source);          // one flow, published to the route side
//   status->flowCount();                           // the VRF's recorded flows
//
// StatusColl < Status (per VRF) < Fastdrop (per interface) < GroupInfo (per group) < SourceInfo.
// The collection itself is silent (readers look their VRF up when they start); every insertion and
// removal below it is published, synchronously, with the key. A child holds no pointer to its
// parent: the only thing shared upwards is the flow tally, so that a VRF knows its recorded flows
// however they leave (the deletion review, the route side's pruning, a removed interface) without
// walking them. A group counts as many flows as it has sources, and one while it has none (a
// (*,G) record).
//
// TrieUserMap and TrieEntryInfo are the fastdrop machine's private record of which deny prefix
// each recorded group matched; they are not published.
//
// Never: keep using a GroupInfo or Fastdrop after its removal to record flows (it no longer
// counts towards its VRF), or insert groups other than through the creators.

#include <cstdint>
#include <utility>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "nivo/IpGenPrefix.h"
#include "nivo/TrieGen.h"
#include "pkg/l3/Vrf.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Enum.h"
#include "zel/Notifier.h"

namespace Fanorel::BoundaryFastdrop {

// Whether the boundary machines run per linecard or once per system; nothing of the fastdrop
// machines depends on it.
enum class BoundarySmMode : std::uint8_t { linecard = 0, system = 1 };
ZEL_ENUM(BoundarySmMode, "Fanorel::BoundaryFastdrop::BoundarySmMode", linecard, system);

namespace detail {
// A count of recorded flows, added up the chain interface -> VRF.
class FlowTally : public Vorn::Node {
 public:
  std::uint64_t count() const noexcept { return count_; }
  void add(std::int64_t delta) noexcept {
    for (FlowTally *t = this; t; t = t->up_.get()) t->count_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(t->count_) + delta);
  }
  // Joins (or, with null, leaves) a tally above, carrying this one's count along.
  void upIs(Vorn::Ptr<FlowTally> up) noexcept {
    if (up_) up_->add(-static_cast<std::int64_t>(count_));
    up_ = std::move(up);
    if (up_) up_->add(static_cast<std::int64_t>(count_));
  }

 private:
  std::uint64_t count_ = 0;
  Vorn::Ptr<FlowTally> up_;
};
}  // namespace detail

// One recorded source of a group.
class SourceInfo : public Vorn::Node {
 public:
  explicit SourceInfo(Nivo::IpGenAddr addr) : ipAddr_(addr) {}
  static Vorn::Ptr<SourceInfo> SourceInfoIs(Nivo::IpGenAddr const &addr) { return Vorn::make<SourceInfo>(addr); }

  Nivo::IpGenAddr const &ipAddr() const noexcept { return ipAddr_; }
  // Not published; the fastdrop machine never changes it.
  double time() const noexcept { return time_; }
  void timeIs(double t) noexcept { time_ = t; }

 private:
  Nivo::IpGenAddr const ipAddr_;
  double time_ = 0.0;
};

// One recorded group of an interface, with its sources.
class GroupInfo : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrSource_, "source");
  using Sources = Zel::MapAttr<Nivo::IpGenAddr, Vorn::Ptr<SourceInfo>>;

  explicit GroupInfo(Nivo::IpGenAddr addr) : ipAddr_(addr) {}
  ~GroupInfo() override;
  static Vorn::Ptr<GroupInfo> GroupInfoIs(Nivo::IpGenAddr const &addr) { return Vorn::make<GroupInfo>(addr); }

  Nivo::IpGenAddr const &ipAddr() const noexcept { return ipAddr_; }
  Sources const &source() const noexcept { return source_; }
  Vorn::Ptr<SourceInfo> source(Nivo::IpGenAddr const &addr) const { return source_.get(addr); }
  std::size_t sourceCount() const noexcept { return source_.size(); }
  // The present source, or a new one (published).
  Vorn::Ptr<SourceInfo> sourceIs(Nivo::IpGenAddr const &addr);
  Vorn::Ptr<SourceInfo> sourceDel(Nivo::IpGenAddr const &addr);
  void sourceDelAll();

  // The flows this group counts: its sources, at least one.
  std::uint64_t flowCount() const noexcept { return source_.empty() ? 1 : source_.size(); }
  std::string describe() const override;

 private:
  friend class Fastdrop;
  Nivo::IpGenAddr const ipAddr_;
  Sources source_{this, attrSource_};
  // The interface's tally while the group is recorded there.
  Vorn::Ptr<detail::FlowTally> tally_;
};

// The boundary state of one interface of one VRF: its deny-prefix trie and its recorded groups.
class Fastdrop : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrDenyPrefixTrie_, "denyPrefixTrie");
  ZEL_ATTR_ID(attrGroup_, "group");
  using Groups = Zel::MapAttr<Nivo::IpGenAddr, Vorn::Ptr<GroupInfo>>;

  explicit Fastdrop(Nivo::IntfId intf) : intfId_(intf), tally_(Vorn::make<detail::FlowTally>()) {}
  ~Fastdrop() override;
  static Vorn::Ptr<Fastdrop> FastdropIs(Nivo::IntfId intf) { return Vorn::make<Fastdrop>(intf); }

  Nivo::IntfId intfId() const noexcept { return intfId_; }

  Vorn::Ptr<Routing::TrieGen> const &denyPrefixTrie() const noexcept { return denyPrefixTrie_; }
  // Published only when the pointer changes; null clears it.
  void denyPrefixTrieIs(Vorn::Ptr<Routing::TrieGen> trie) {
    Zel::assignAttr(*this, denyPrefixTrie_, std::move(trie), attrDenyPrefixTrie_);
  }

  Groups const &group() const noexcept { return group_; }
  Vorn::Ptr<GroupInfo> group(Nivo::IpGenAddr const &addr) const { return group_.get(addr); }
  std::size_t groupCount() const noexcept { return group_.size(); }
  Vorn::Ptr<GroupInfo> groupIs(Nivo::IpGenAddr const &addr);
  Vorn::Ptr<GroupInfo> groupDel(Nivo::IpGenAddr const &addr);
  void groupDelAll();

  // The flows recorded on this interface.
  std::uint64_t flowCount() const noexcept { return tally_->count(); }
  std::string describe() const override;

 private:
  friend class Status;
  Nivo::IntfId const intfId_;
  Vorn::Ptr<Routing::TrieGen> denyPrefixTrie_;
  Groups group_{this, attrGroup_};
  Vorn::Ptr<detail::FlowTally> const tally_;
};

// The boundary fastdrops of one VRF.
class Status : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrFastdrop_, "fastdrop");
  ZEL_ATTR_ID(attrHwMulticastStarGSupported_, "hwMulticastStarGSupported");
  using Fastdrops = Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<Fastdrop>, Zel::HashMap<Nivo::IntfId, Vorn::Ptr<Fastdrop>>>;

  explicit Status(L3::VrfName vrf) : vrfName_(std::move(vrf)), tally_(Vorn::make<detail::FlowTally>()) {}
  ~Status() override;
  static Vorn::Ptr<Status> StatusIs(L3::VrfName const &vrf) { return Vorn::make<Status>(vrf); }

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }

  Fastdrops const &fastdrop() const noexcept { return fastdrop_; }
  Vorn::Ptr<Fastdrop> fastdrop(Nivo::IntfId intf) const { return fastdrop_.get(intf); }
  std::size_t fastdropCount() const noexcept { return fastdrop_.size(); }
  // The present entry (trie and groups unchanged), or a new one without trie or groups.
  Vorn::Ptr<Fastdrop> fastdropIs(Nivo::IntfId intf);
  Vorn::Ptr<Fastdrop> fastdropDel(Nivo::IntfId intf);
  void fastdropDelAll();

  bool hwMulticastStarGSupported() const noexcept { return hwMulticastStarGSupported_; }
  void hwMulticastStarGSupportedIs(bool v) {
    Zel::assignAttr(*this, hwMulticastStarGSupported_, v, attrHwMulticastStarGSupported_);
  }

  // The flows recorded in the VRF, over all its interfaces.
  std::uint64_t flowCount() const noexcept { return tally_->count(); }
  std::string describe() const override;

 private:
  L3::VrfName const vrfName_;
  Fastdrops fastdrop_{this, attrFastdrop_};
  bool hwMulticastStarGSupported_ = false;
  Vorn::Ptr<detail::FlowTally> const tally_;
};

// The status of every VRF of one address family. Silent: nothing is published.
class StatusColl : public Vorn::Node {
 public:
  StatusColl() = default;
  static Vorn::Ptr<StatusColl> StatusCollIs() { return Vorn::make<StatusColl>(); }

  Vorn::Ptr<Status> vrfStatus(L3::VrfName const &vrf) const {
    auto const *s = vrfStatus_.find(vrf);
    return s ? *s : nullptr;
  }
  std::size_t vrfStatusCount() const noexcept { return vrfStatus_.size(); }
  auto begin() const noexcept { return vrfStatus_.begin(); }
  auto end() const noexcept { return vrfStatus_.end(); }
  // The VRF's status, created empty when the VRF has none.
  Vorn::Ptr<Status> vrfStatusIs(L3::VrfName const &vrf) {
    if (auto const *s = vrfStatus_.find(vrf)) return *s;
    auto s = Vorn::make<Status>(vrf);
    vrfStatus_.put(vrf, s);
    return s;
  }
  Vorn::Ptr<Status> vrfStatusDel(L3::VrfName const &vrf) {
    Vorn::Ptr<Status> s;
    vrfStatus_.take(vrf, &s);
    return s;
  }
  void vrfStatusDelAll() { vrfStatus_.clear(); }

 private:
  Zel::OrderedMap<L3::VrfName, Vorn::Ptr<Status>> vrfStatus_;
};

// Per deny prefix of an interface, the groups recorded because they matched it.
class TrieEntryInfo : public Vorn::Node {
 public:
  using Groups = Zel::OrderedMap<Nivo::IpGenAddr, bool>;

  explicit TrieEntryInfo(Nivo::IpGenPrefix prefix) : prefix_(prefix) {}
  static Vorn::Ptr<TrieEntryInfo> TrieEntryInfoIs(Nivo::IpGenPrefix const &p) { return Vorn::make<TrieEntryInfo>(p); }

  Nivo::IpGenPrefix const &prefix() const noexcept { return prefix_; }
  Groups const &group() const noexcept { return group_; }
  bool group(Nivo::IpGenAddr const &addr) const {
    auto const *v = group_.find(addr);
    return v && *v;
  }
  std::size_t groupCount() const noexcept { return group_.size(); }
  // Inserts the address or overwrites its value.
  void groupIs(Nivo::IpGenAddr const &addr, bool value) { group_.put(addr, value); }
  // The removed value; false when absent.
  bool groupDel(Nivo::IpGenAddr const &addr) {
    bool v = false;
    group_.take(addr, &v);
    return v;
  }
  void groupDelAll() { group_.clear(); }

 private:
  Nivo::IpGenPrefix const prefix_;
  Groups group_;
};

// Per interface, the deny prefixes that recorded groups matched.
class TrieUserMap : public Vorn::Node {
 public:
  using Entries = Zel::OrderedMap<Nivo::IpGenPrefix, Vorn::Ptr<TrieEntryInfo>>;

  explicit TrieUserMap(Nivo::IntfId intf) : intfId_(intf) {}
  static Vorn::Ptr<TrieUserMap> TrieUserMapIs(Nivo::IntfId intf) { return Vorn::make<TrieUserMap>(intf); }

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  Entries const &trieEntryInfo() const noexcept { return trieEntryInfo_; }
  Vorn::Ptr<TrieEntryInfo> trieEntryInfo(Nivo::IpGenPrefix const &p) const {
    auto const *e = trieEntryInfo_.find(p);
    return e ? *e : nullptr;
  }
  std::size_t trieEntryInfoCount() const noexcept { return trieEntryInfo_.size(); }
  Vorn::Ptr<TrieEntryInfo> trieEntryInfoIs(Nivo::IpGenPrefix const &p) {
    if (auto const *e = trieEntryInfo_.find(p)) return *e;
    auto e = Vorn::make<TrieEntryInfo>(p);
    trieEntryInfo_.put(p, e);
    return e;
  }
  Vorn::Ptr<TrieEntryInfo> trieEntryInfoDel(Nivo::IpGenPrefix const &p) {
    Vorn::Ptr<TrieEntryInfo> e;
    trieEntryInfo_.take(p, &e);
    return e;
  }
  void trieEntryInfoDelAll() { trieEntryInfo_.clear(); }

 private:
  Nivo::IntfId const intfId_;
  Entries trieEntryInfo_;
};

inline Vorn::Ptr<StatusColl> statusCollFactory() { return StatusColl::StatusCollIs(); }
inline Vorn::Ptr<Status> statusFactory(L3::VrfName const &vrf) { return Status::StatusIs(vrf); }
inline Vorn::Ptr<Fastdrop> fastdropFactory(Nivo::IntfId intf) { return Fastdrop::FastdropIs(intf); }
inline Vorn::Ptr<GroupInfo> groupInfoFactory(Nivo::IpGenAddr const &a) { return GroupInfo::GroupInfoIs(a); }
inline Vorn::Ptr<SourceInfo> sourceInfoFactory(Nivo::IpGenAddr const &a) { return SourceInfo::SourceInfoIs(a); }
inline Vorn::Ptr<TrieUserMap> trieUserMapFactory(Nivo::IntfId intf) { return TrieUserMap::TrieUserMapIs(intf); }
inline Vorn::Ptr<TrieEntryInfo> trieEntryInfoFactory(Nivo::IpGenPrefix const &p) {
  return TrieEntryInfo::TrieEntryInfoIs(p);
}

}  // namespace Fanorel::BoundaryFastdrop
