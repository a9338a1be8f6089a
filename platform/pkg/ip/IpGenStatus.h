#pragma once
// IpGen::Status: one view of the IP status of either address family. IpGen::Ipv4Status wraps an
// Ip::Status, IpGen::Ipv6Status an Ip6::Status; the wrapped status may be absent (not mounted).

#include "nivo/AddressFamily.h"
#include "pkg/ip/IpStatus.h"
#include "vorn/Ptr.h"

namespace IpGen {

class Status : public Vorn::Node {
 public:
  virtual Nivo::AddressFamily af() const noexcept = 0;
};

class Ipv4Status : public Status {
 public:
  explicit Ipv4Status(Vorn::PtrConst<Ip::Status> status) : status_(std::move(status)) {}
  Nivo::AddressFamily af() const noexcept override { return Nivo::AddressFamily::ipv4; }
  Vorn::PtrConst<Ip::Status> const &ipStatus() const noexcept { return status_; }

 private:
  Vorn::PtrConst<Ip::Status> const status_;
};

class Ipv6Status : public Status {
 public:
  explicit Ipv6Status(Vorn::PtrConst<Ip6::Status> status) : status_(std::move(status)) {}
  Nivo::AddressFamily af() const noexcept override { return Nivo::AddressFamily::ipv6; }
  Vorn::PtrConst<Ip6::Status> const &ip6Status() const noexcept { return status_; }

 private:
  Vorn::PtrConst<Ip6::Status> const status_;
};

}  // namespace IpGen
