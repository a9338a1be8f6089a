#pragma once
// Fanorel::PrefixIntfSm: publishes the directly connected subnet of each address of one interface
// (its active address and its secondary ones, as the IP status reports them) as a prefix route of
// the interface in the PIM interface status, and withdraws them all when it ends. The MFIB intake
// holds one per interface with (*,G) registrations.
//
//   auto p = PrefixIntfSm::PrefixIntfSmIs(intf, ipGenStatus, pimIntfStatus);   // publishes now
//   p = nullptr;                                                                // withdraws
//
// Each prefix goes in as its map entry `srcToIntfMap`[(VRF, prefix)] = interface, then its entry
// in the interface's `route` set, and leaves in the same order; readers of the route set rely on
// it. At start the interface's IntfStatus is created, at the end it is removed.
//
// Only the active address's prefix is remembered; the secondary ones live as the route entries
// themselves. A subnet stays published while any configured address of the interface lies in it,
// so removing one of two addresses of a subnet keeps its route.
//
// Every application of a VRF keeps a publisher of its own for an interface it registers, and
// they all publish the same prefixes: the publishers of one interface into one PIM interface
// status share what is published, and it is withdrawn only when the last of them ends. They
// read the same IP status.

#include <string>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddrWithMask.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel {

class PrefixIntfSm : public Vorn::Node {
 public:
  using PimIntfStatus = Routing::Multicast::Fib::PimIntf::Status;

  PrefixIntfSm(Nivo::IntfId intfId, Vorn::Ptr<IpGen::Status> ipGenStatus, Vorn::Ptr<PimIntfStatus> pimIntfStatus);
  ~PrefixIntfSm() override;
  static Vorn::Ptr<PrefixIntfSm> PrefixIntfSmIs(Nivo::IntfId intfId, Vorn::Ptr<IpGen::Status> ipGenStatus,
                                                Vorn::Ptr<PimIntfStatus> pimIntfStatus);

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  Vorn::Ptr<IpGen::Status> const &ipGenStatus() const noexcept { return ipGenStatus_; }
  Vorn::Ptr<PimIntfStatus> const &pimIntfStatus() const noexcept { return pimIntfStatus_; }
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::IntfStatus> const &intfStatus() const noexcept;
  // The prefix published for the active address; empty when none.
  Nivo::IpGenPrefix prefix() const noexcept;
  // The family's zero address with length 0: an active address equal to it counts as none.
  Nivo::IpGenAddrWithMask ipGenAddrWithMask() const noexcept;
  bool initialized() const noexcept;
  // The prefixes published now for the interface.
  std::size_t prefixCount() const noexcept;
  // The publishers of the interface into the status that live now, of every application.
  static std::size_t publisherCount(PimIntfStatus const &pimIntfStatus, Nivo::IntfId intf);

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  void zelDoZombieReactors(bool zombie);

  void handleActiveAddressChange(Nivo::IntfId intf, Nivo::IpGenAddrWithMask const &addr);
  void handleAddressChange(Nivo::IntfId intf, Nivo::IpGenAddrWithMask const &addr);
  void handlePrimary(Nivo::IpGenAddrWithMask const &activeAddrWithMask);
  void handleSecondary(Nivo::IpGenAddrWithMask const &addr);

 private:
  class Publication;
  void ipDispatch(Zel::AttrId attr, Zel::Change const &change);
  Ip::IpIntfStatus const *ipIntf() const;

  Nivo::IntfId const intfId_;
  Vorn::Ptr<IpGen::Status> const ipGenStatus_;
  Vorn::Ptr<PimIntfStatus> const pimIntfStatus_;
  // Shared with the interface's other publishers; none without a PIM interface status.
  Vorn::Ptr<Publication> publication_;
  // The interface statuses of the family, and the interface's own entry.
  Vorn::Ptr<Zel::Subscription<PrefixIntfSm>> dirReactor_;
  Vorn::Ptr<Zel::Subscription<PrefixIntfSm>> intfReactor_;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<PrefixIntfSm> prefixIntfSmFactory(auto &&...args) {
  return PrefixIntfSm::PrefixIntfSmIs(std::forward<decltype(args)>(args)...);
}

}  // namespace Fanorel
