#pragma once
// Multicast::Group::Request and Config: the multicast group requests of other agents. Each client
// agent owns a directory under the group programmer's configuration directory and keeps in it a
// Config named "ClientConfig", whose requests, keyed by group key, name the output ports of a
// group and carry the request id the client moves on for every new version of the request.
//
// Only requestId and the config's request collection publish: the group programmer rebuilds a
// group when its request id moves, and takes new ports with that rebuild.

#include <cstdint>
#include <set>
#include <string>

#include "pkg/mcastgroup/GroupKey.h"
#include "state/pvset/PortVlan.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Multicast::Group {

class Request : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrRequestId_, "requestId");

  using Members = std::set<Fanorel::PortVlan>;

  explicit Request(GroupKey const &key) : key_(key) {}

  GroupKey const &key() const noexcept { return key_; }
  std::uint32_t requestId() const noexcept { return requestId_; }
  void requestIdIs(std::uint32_t v) { Zel::assignAttr(*this, requestId_, v, attrRequestId_); }

  // The requested output ports, in set order.
  Members const &member() const noexcept { return member_; }
  void memberIs(Fanorel::PortVlan const &pv) { member_.insert(pv); }
  void memberDel(Fanorel::PortVlan const &pv) { member_.erase(pv); }
  void memberDelAll() { member_.clear(); }
  // The CPU is part of the group's output.
  bool cpu() const noexcept { return cpu_; }
  void cpuIs(bool v) noexcept { cpu_ = v; }

 private:
  GroupKey const key_;
  std::uint32_t requestId_ = 0;
  Members member_;
  bool cpu_ = false;
};

class Config : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrRequest_, "request");

  using Zel::Entity::Entity;

  using Requests = Zel::MapAttr<GroupKey, Vorn::Ptr<Request>>;
  Requests const &request() const noexcept { return request_; }
  Vorn::Ptr<Request> request(GroupKey const &key) const { return request_.get(key); }
  std::size_t requestCount() const noexcept { return request_.size(); }
  // Creates when absent, else returns the present one.
  Vorn::Ptr<Request> requestIs(GroupKey const &key) {
    if (auto r = request_.get(key)) return r;
    auto r = Vorn::make<Request>(key);
    request_.set(key, r);
    return r;
  }
  // Stores another request object under its key (a replacement is published).
  void requestIs(Vorn::Ptr<Request> r) {
    if (!r) return;
    GroupKey const key = r->key();
    request_.set(key, std::move(r));
  }
  Vorn::Ptr<Request> requestDel(GroupKey const &key) { return request_.del(key); }

 private:
  Requests request_{this, attrRequest_};
};

}  // namespace Multicast::Group
