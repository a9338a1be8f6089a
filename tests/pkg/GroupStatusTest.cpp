/*
 * Checks how a multicast group key packs into one number, that a status creates a response once
 * per key, and how response setters publish. A ChangeRecorder attached to a status or response
 * collects what it publishes, which the tests compare with the calls made.
 */
#include <gtest/gtest.h>

#include "pkg/mcastgroup/GroupStatus.h"
#include "tests/pkg/ChangeRecorder.h"

namespace {

using Multicast::Group::GroupKey;
using TestSupport::ChangeRecorder;

TEST(GroupKeyTest, SixtyFourBitForm) {
  // The first number fills bits 32-47 and the second bits 0-31.
  GroupKey const k(0x1234, 0x89ABCDEFu);
  EXPECT_EQ(k.value(), 0x123489ABCDEFull);
  EXPECT_EQ(GroupKey::fromValue(0xFFFF123489ABCDEFull), k);  // bits 48-63 are not part of a key
  EXPECT_LT(GroupKey(1, 9), GroupKey(2, 0));
  EXPECT_EQ(Zel::fromString<GroupKey>(k.stringValue()), k);
  EXPECT_NE(GroupKey(1, 2).hash(), GroupKey(2, 1).hash());
}

TEST(GroupStatusTest, ResponseIsCreatesOnceAndDelRemoves) {
  auto status = Vorn::make<Multicast::Group::Status>("status");
  auto rec = Vorn::make<ChangeRecorder>(status.get());
  auto r = status->responseIs({1, 2});
  EXPECT_EQ(status->responseIs({1, 2}), r);
  EXPECT_EQ(r->key(), GroupKey(1, 2));
  EXPECT_EQ(status->responseDel({1, 2}), r);
  EXPECT_FALSE(status->responseDel({1, 2}));
  // Four calls but two deliveries: the repeated create and the second delete change nothing.
  EXPECT_EQ(rec->count("response"), 2u);
}

TEST(GroupStatusTest, ResponseFieldsPublishOnlyChanges) {
  auto r = Vorn::make<Multicast::Group::Response>(GroupKey(1, 2));
  auto rec = Vorn::make<ChangeRecorder>(r.get());
  r->successIs(true);
  r->successIs(true);
  r->multicastIdIs(7);
  r->requestIdIs(3);
  EXPECT_EQ(r->responseIdInc(1), 1u);
  EXPECT_EQ(r->responseIdInc(0), 1u);  // no change, no publish
  r->responseIdIs(0xFFFFFFFFu);
  EXPECT_EQ(r->responseIdInc(1), 0u);  // wraps
  // Three responseId entries: the increment by 1, the set, and the wrapping increment.
  EXPECT_EQ(rec->names(), (std::vector<std::string>{"success", "multicastId", "requestId", "responseId", "responseId",
                                                    "responseId"}));
}

}  // namespace
