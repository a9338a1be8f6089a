#pragma once
// The overlay tests' common parts: a fresh virtual loop, a scheduler whose yield policy a test
// sets, the control blocks, and a recorder of one collection attribute's changed keys.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "quorx/SmControl.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "tumo/Task.h"
#include "zel/Assert.h"
#include "zel/Notifier.h"

namespace OverlayTest {

// The keys of every published change of one attribute, in order.
template <class K>
class KeyRecorder : public Zel::NotifieeConst {
 public:
  KeyRecorder(Zel::Notifier const *n, Zel::AttrId attr) : Zel::NotifieeConst(n), attr_(attr) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (a == attr_ && c.keyIs<K>()) keys.push_back(c.key<K>());
  }
  std::vector<K> take() { return std::exchange(keys, {}); }
  std::vector<K> keys;

 private:
  Zel::AttrId attr_;
};

// Counts the published changes of one scalar attribute and records a value read at each.
template <class T>
class ScalarWatch : public Zel::NotifieeConst {
 public:
  ScalarWatch(Zel::Notifier const *n, Zel::AttrId attr, std::function<T()> read)
      : Zel::NotifieeConst(n), attr_(attr), read_(std::move(read)) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    if (a == attr_) values.push_back(read_());
  }
  std::vector<T> values;

 private:
  Zel::AttrId attr_;
  std::function<T()> read_;
};

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
  }
  void TearDown() override {
    Vorn::Platform::traceReset();
    Tumo::eventLoop().resetForTest();
  }

  Quorx::SmControl sync() const {
    Quorx::SmControl c;
    c.priority = 3;
    c.synchronous = Quorx::SmControl::synchronousMode;
    return c;
  }
  Quorx::SmControl async() const {
    Quorx::SmControl c;
    c.scheduler = scheduler;
    c.priority = 3;
    c.synchronous = Quorx::SmControl::asynchronousMode;
    return c;
  }
  void yieldAlways() { scheduler->yieldPolicyIs(Tumo::YieldPolicy::always()); }
  // Runs loop turns until `done` holds, calling `between` after each turn; false when the loop
  // went idle first.
  bool runSlices(std::function<bool()> const &done, std::function<void(int)> const &between = {}) {
    for (int turn = 0; turn < 100000 && !done(); ++turn) {
      if (Tumo::eventLoop().idle()) return done();
      Tumo::eventLoop().runOnce();
      if (between) between(turn);
    }
    return done();
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
};

}  // namespace OverlayTest
