#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "BuiltMac.h"

namespace tarnwick::testing {

// A simulated Mac built once for all tests of a suite, from
// `Suite::description()`, then handed to `Suite::prepare` for changes no
// description can make; removed with the suite.
template <typename Suite>
class SharedMacTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        mac_ = std::make_unique<BuiltMac>(Suite::description());
        Suite::prepare(*mac_);
    }
    static void TearDownTestSuite() { mac_.reset(); }
    static void prepare(const BuiltMac&) {}

    inline static std::unique_ptr<BuiltMac> mac_;
};

}  // namespace tarnwick::testing
