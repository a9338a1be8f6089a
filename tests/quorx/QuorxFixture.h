/*
 * SetUp makes failed assertions throw, resets the process-wide event loop and records each debug
 * record in two parallel vectors, so that an index names the same record in traces and classes.
 * Tests build machines with async() or sync() and then step the loop by hand. The loop, the debug
 * sink and the trace levels are global, so TearDown resets them for the next test.
 */
#pragma once
// The runtime tests' fixture: a fresh virtual loop, a scheduler whose yield policy the test sets,
// and the trace records of the machines under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorx/SmControl.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "tumo/Task.h"
#include "zel/Assert.h"

namespace QuorxTest {

class QuorxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    scheduler = Vorn::make<Tumo::TaskScheduler>();
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) {
      traces.push_back(r.text);
      classes.push_back(std::string(r.className));
    });
  }
  void TearDown() override {
    // The sink's lambda captures this, so it must be gone before the fixture dies, or a later
    // record would be pushed into destroyed vectors.
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Tumo::eventLoop().resetForTest();
  }
  void traceOn(std::string const &handle, int level = 9) { Vorn::Platform::traceLevelIs(handle, level); }
  // Compares the whole record text, trailing spaces included; tracedWith looks for a part of it.
  std::size_t traced(std::string const &text) const {
    return static_cast<std::size_t>(std::count(traces.begin(), traces.end(), text));
  }
  bool tracedWith(std::string const &part) const {
    return std::any_of(traces.begin(), traces.end(),
                       [&](std::string const &t) { return t.find(part) != std::string::npos; });
  }
  Quorx::SmControl async() const {
    Quorx::SmControl c;
    c.scheduler = scheduler;
    c.priority = 3;
    c.synchronous = Quorx::SmControl::asynchronousMode;
    return c;
  }
  Quorx::SmControl sync() const {
    Quorx::SmControl c;
    c.synchronous = Quorx::SmControl::synchronousMode;
    return c;
  }
  // Acts on the scheduler shared by the async() controls, so it can also be called while a machine
  // is already running.
  void yieldAlways() { scheduler->yieldPolicyIs(Tumo::YieldPolicy::always()); }
  void runOnce() { Tumo::eventLoop().runOnce(); }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler;
  std::vector<std::string> traces;
  std::vector<std::string> classes;
};

}  // namespace QuorxTest
