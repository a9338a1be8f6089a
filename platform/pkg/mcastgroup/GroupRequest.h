#pragma once
// Multicast::Group::Request: one multicast group request of another agent, by its group key,
// with the request id the agent moves on for every new version of the request. The members the
// request asks for come with the group programmer.

#include <cstdint>
#include <string>

#include "pkg/mcastgroup/GroupKey.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Multicast::Group {

class Request : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrRequestId_, "requestId");

  explicit Request(GroupKey const &key) : key_(key) {}

  GroupKey const &key() const noexcept { return key_; }
  std::uint32_t requestId() const noexcept { return requestId_; }
  void requestIdIs(std::uint32_t v) { Zel::assignAttr(*this, requestId_, v, attrRequestId_); }

 private:
  GroupKey const key_;
  std::uint32_t requestId_ = 0;
};

}  // namespace Multicast::Group
