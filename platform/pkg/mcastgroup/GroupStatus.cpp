#include "pkg/mcastgroup/GroupStatus.h"

#include <fmt/format.h>

namespace Multicast::Group {

std::string Response::describe() const { return fmt::format("Response ({}, {})", key_.kind, key_.index); }

Vorn::Ptr<Response> Status::responseIs(GroupKey const &key) {
  if (auto r = response_.get(key)) return r;
  auto r = Vorn::make<Response>(key);
  response_.set(key, r);
  return r;
}

}  // namespace Multicast::Group
