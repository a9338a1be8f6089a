#pragma once
// The process loop is shared by every test: each test starts and ends on a fresh virtual loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tumo/EventLoop.h"
#include "zel/Assert.h"

namespace TumoTest {

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Also installed by the test support's environment; set here so assertion tests never abort.
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
  }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }
  Tumo::EventLoop &loop() { return Tumo::eventLoop(); }
  std::vector<std::string> log;
};

}  // namespace TumoTest
