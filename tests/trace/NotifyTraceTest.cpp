/*
 * Checks that deliveries from a notifier to its observer are traced at level 9 under the
 * notification handle, and that the deliveries happen whether or not they are traced. A Source
 * notifies a Probe, which counts calls, while the sink keeps the text of that one handle. The
 * fixture switches the Probe's notifications on before each test and off after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace/DebugHandle.h"
#include "trace/NotifyTrace.h"
#include "trace/TraceLevels.h"
#include "zel/Notifier.h"

namespace {

class Source : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrEntry_, "entry");
  std::string describe() const override { return "Source 'src'"; }
};

class Probe : public Zel::NotifieeConst {
 public:
  explicit Probe(Source *s) : Zel::NotifieeConst(s) {}
  std::string reactorName() const override { return "Probe"; }
  int calls = 0;
  void onAttribute(Zel::AttrId, Zel::Change const &) override { ++calls; }
};

struct TraceNotifyTest : ::testing::Test {
  std::vector<std::string> texts;
  Vorn::Ptr<Source> src = Vorn::make<Source>();
  // Built from src, so it must be declared after it: members are initialized in order of
  // declaration.
  Vorn::Ptr<Probe> probe = Vorn::make<Probe>(src.get());
  void SetUp() override {
    Vorn::Platform::traceReset();
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) {
      if (r.handle->name() == Vorn::NotifyTrace::handleName) texts.push_back(r.text);
    });
    probe->notificationActiveIs(true);
  }
  void TearDown() override {
    probe->notificationActiveIs(false);
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
  }
  void deliverAll() {
    src->notify(Source::attrEntry_);
    src->notifyKey(Source::attrEntry_, std::string("red"));
    src->notifyKey(Source::attrEntry_, 17);  // not a text key: shown without it
  }
};

TEST_F(TraceNotifyTest, TracesEveryDeliveryAtLevelNineWithTextKeysOnly) {
  // The pattern covers the handle Zel:Notify.
  Vorn::Platform::traceLevelIs("Zel:*", 9);
  deliverAll();
  EXPECT_EQ(probe->calls, 3);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Source 'src' -> Probe: entry",
                       "Source 'src' -> Probe: entry red",
                       "Source 'src' -> Probe: entry",
                   }));
}

TEST_F(TraceNotifyTest, NothingIsTracedBelowLevelNineOrAfterReset) {
  Vorn::Platform::traceLevelIs("Zel:Notify", 8);
  deliverAll();
  Vorn::Platform::traceLevelIs("Zel:Notify", 9);
  // Clears level 9 again before a delivery is made, so the second round must be silent.
  Vorn::Platform::traceReset();
  deliverAll();
  // Both rounds reached the probe, 3 calls each, though none left a trace.
  EXPECT_EQ(probe->calls, 6);
  EXPECT_TRUE(texts.empty());
}

}  // namespace
