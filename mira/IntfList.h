#pragma once
// Fanorel::IntfList: the member interfaces of one LAG interface, each with a flag; a working value
// of the route PV-set computation. Fanorel::PortChange: whether a port joined or left a VLAN
// topology, as the root's topology reactor reports it.
//
//   IntfList members(lag); members.intfIs(eth1, true);
//   if (IntfList::isEq(a, b)) ...;
//
// Never: construct an IntfList from text (it holds a collection; the constructor asserts).

#include <cstdint>
#include <string_view>

#include "nivo/IntfId.h"
#include "zel/Collections.h"
#include "zel/Enum.h"

namespace Fanorel {

class IntfList {
 public:
  using Intfs = Zel::OrderedMap<Nivo::IntfId, bool>;

  explicit IntfList(Nivo::IntfId lagIntfId = Nivo::IntfId()) : lagIntfId_(lagIntfId) {}
  // Not supported: fails the assertion "No String constructor for IntfList - has collection".
  explicit IntfList(std::string_view text);
  IntfList(IntfList const &) = default;
  IntfList &operator=(IntfList const &) = default;
  ~IntfList() = default;

  Nivo::IntfId lagIntfId() const noexcept { return lagIntfId_; }
  Intfs const &intf() const noexcept { return intf_; }
  bool intf(Nivo::IntfId i) const;
  std::size_t intfCount() const noexcept { return intf_.size(); }
  // Sets the member's flag, inserting the member when new; returns the member's flag.
  bool const &intfIs(Nivo::IntfId i, bool flag);
  void intfDel(Nivo::IntfId i) { intf_.erase(i); }
  void intfDelAll() { intf_.clear(); }

  // Same LAG and the same members with the same flags, in order.
  static bool isEq(IntfList const &a, IntfList const &b);
  bool operator==(IntfList const &o) const { return isEq(*this, o); }
  // Differs from the default (an empty LAG id and no member).
  explicit operator bool() const noexcept { return !lagIntfId_.isEmpty() || !intf_.empty(); }

 private:
  Nivo::IntfId lagIntfId_;
  Intfs intf_;
};

enum class PortChange : std::uint8_t { portChangeNone = 0, portChangeAdd = 1, portChangeDel = 2 };
ZEL_ENUM(PortChange, "Fanorel::PortChange", portChangeNone, portChangeAdd, portChangeDel);

}  // namespace Fanorel
