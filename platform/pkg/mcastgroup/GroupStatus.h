#pragma once
// Multicast::Group::Status: the answers to other agents' multicast group requests, one Response
// per GroupKey. The route programmers and the group programmer write them; the clients read them.

#include <cstdint>
#include <string>

#include "pkg/mcastgroup/GroupKey.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Multicast::Group {

class Response : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrSuccess_, "success");
  ZEL_ATTR_ID(attrMulticastId_, "multicastId");
  ZEL_ATTR_ID(attrRequestId_, "requestId");
  ZEL_ATTR_ID(attrResponseId_, "responseId");

  explicit Response(GroupKey const &key) : key_(key) {}
  GroupKey const &key() const noexcept { return key_; }

  bool success() const noexcept { return success_; }
  void successIs(bool v) { Zel::assignAttr(*this, success_, v, attrSuccess_); }
  std::uint32_t multicastId() const noexcept { return multicastId_; }
  void multicastIdIs(std::uint32_t v) { Zel::assignAttr(*this, multicastId_, v, attrMulticastId_); }
  std::uint32_t requestId() const noexcept { return requestId_; }
  void requestIdIs(std::uint32_t v) { Zel::assignAttr(*this, requestId_, v, attrRequestId_); }
  std::uint32_t responseId() const noexcept { return responseId_; }
  void responseIdIs(std::uint32_t v) { Zel::assignAttr(*this, responseId_, v, attrResponseId_); }
  // Adds n modulo 2^32; publishes only when the sum changes; returns the new value.
  std::uint32_t responseIdInc(std::uint32_t n = 1) { return Zel::incAttr(*this, responseId_, n, attrResponseId_); }

  std::string describe() const override;

 private:
  GroupKey const key_;
  bool success_ = false;
  std::uint32_t multicastId_ = 0;
  std::uint32_t requestId_ = 0;
  std::uint32_t responseId_ = 0;
};

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrResponse_, "response");

  using Zel::Entity::Entity;

  using Responses = Zel::MapAttr<GroupKey, Vorn::Ptr<Response>>;
  Responses const &response() const noexcept { return response_; }
  Vorn::Ptr<Response> response(GroupKey const &key) const { return response_.get(key); }
  bool responseHas(GroupKey const &key) const { return response_.has(key); }
  std::size_t responseCount() const noexcept { return response_.size(); }
  // Creates when absent, else returns the present one.
  Vorn::Ptr<Response> responseIs(GroupKey const &key);
  Vorn::Ptr<Response> responseDel(GroupKey const &key) { return response_.del(key); }
  void responseDelAll() { response_.delAll(); }

 private:
  Responses response_{this, attrResponse_};
};

}  // namespace Multicast::Group
