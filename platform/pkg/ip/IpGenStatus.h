#pragma once
// IpGen::Status: one view of the IP status of either address family. IpGen::Ipv4Status wraps an
// Ip::Status, IpGen::Ipv6Status an Ip6::Status; the wrapped status may be absent (not mounted),
// and then the view knows no interface. The view answers which interfaces exist and to which
// VRF each belongs, and carries the notice "intfInVrfChanged" that the IP package's state
// machine (IpGen::StatusSm) publishes when an interface's VRF changes.
//
//   L3::VrfName vrf = status->vrfName(intf);                  // empty when unknown
//   for (auto intf : IpGen::IpIntfStatusIntfIteratorConst(*status, vrf)) ...

#include <vector>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "pkg/ip/IpStatus.h"
#include "pkg/l3/Vrf.h"
#include "vorn/Ptr.h"
#include "zel/Notifier.h"

namespace IpGen {

// The latest VRF move of one interface: the interface's new VRF (empty when it left every VRF).
struct IntfInVrfChange {
  L3::VrfName vrfName;
  Nivo::IntfId intfId;
};

class Status : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrIntfInVrfChanged_, "intfInVrfChanged");

  virtual Nivo::AddressFamily af() const noexcept = 0;
  // The wrapped interface statuses; null when not mounted.
  virtual Ip::IntfStatusDir const *intfStatusDir() const noexcept = 0;

  // Whether the status has an entry for the interface.
  bool ipIntfStatusHas(Nivo::IntfId intf) const;
  // The VRF of the interface; empty when none is known.
  L3::VrfName vrfName(Nivo::IntfId intf) const;
  // Whether some interface belongs to the VRF.
  bool vrfHas(L3::VrfName const &vrf) const;

  // The notice: every call publishes, also with the same content.
  IntfInVrfChange const &intfInVrfChanged() const noexcept { return intfInVrfChanged_; }
  void intfInVrfChangedIs(L3::VrfName const &vrf, Nivo::IntfId intf);

 private:
  IntfInVrfChange intfInVrfChanged_;
};

class Ipv4Status : public Status {
 public:
  explicit Ipv4Status(Vorn::PtrConst<Ip::Status> status) : status_(std::move(status)) {}
  Nivo::AddressFamily af() const noexcept override { return Nivo::AddressFamily::ipv4; }
  Ip::IntfStatusDir const *intfStatusDir() const noexcept override { return status_.get(); }
  Vorn::PtrConst<Ip::Status> const &ipStatus() const noexcept { return status_; }

 private:
  Vorn::PtrConst<Ip::Status> const status_;
};

class Ipv6Status : public Status {
 public:
  explicit Ipv6Status(Vorn::PtrConst<Ip6::Status> status) : status_(std::move(status)) {}
  Nivo::AddressFamily af() const noexcept override { return Nivo::AddressFamily::ipv6; }
  Ip::IntfStatusDir const *intfStatusDir() const noexcept override { return status_.get(); }
  Vorn::PtrConst<Ip6::Status> const &ip6Status() const noexcept { return status_; }

 private:
  Vorn::PtrConst<Ip6::Status> const status_;
};

// The interfaces of one VRF, in interface order, as they were at construction.
class IpIntfStatusIntfIteratorConst {
 public:
  IpIntfStatusIntfIteratorConst(Status const &status, L3::VrfName const &vrf);
  auto begin() const noexcept { return intfs_.begin(); }
  auto end() const noexcept { return intfs_.end(); }
  std::size_t size() const noexcept { return intfs_.size(); }

 private:
  std::vector<Nivo::IntfId> intfs_;
};

}  // namespace IpGen
