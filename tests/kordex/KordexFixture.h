#pragma once
// A state database under a root path of its own, removed again after the test, and a fresh loop.

#include <gtest/gtest.h>

#include <string>

#include "kordex/EntityManager.h"
#include "tumo/EventLoop.h"

namespace KordexTest {

class KordexFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
    rootPath = std::string("kordexTest/") + info->test_suite_name() + "." + info->name();
    em = Vorn::make<Kordex::EntityManager>("kordexTestEm", rootPath);
  }
  void TearDown() override {
    Tumo::eventLoop().resetForTest();
    em = nullptr;
    Zel::globalDir()->deleteEntity("kordexTest");
  }

  std::string rootPath;
  Vorn::Ptr<Kordex::EntityManager> em;
};

}  // namespace KordexTest
